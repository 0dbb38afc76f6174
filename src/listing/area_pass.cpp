#include "listing/area_pass.h"

#include <array>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "host/ascii.h"
#include "host/dir_index.h"
#include "host/kilobytes.h"
#include "host/dos_text.h"
#include "host/screen.h"
#include "listing/area_top.h"
#include "templates/tmp_process.h"

int ExcludeFlagNumber(char c) {
  c = UpperAscii(c);
  if (IsAsciiUpper(c)) return c - 64;
  if (c >= '1' && c <= '6') return c - 22;
  return 0;
}

namespace {

bool Excluded(const FILEAREA& area) {
  std::array<char, 256> call{};
  if (!GetIniVar(kIniName, "ExcludeFlags", call.data(), 100)) return false;
  for (const char* c = call.data(); *c != '\0'; ++c) {
    int flag = ExcludeFlagNumber(*c);
    if (flag != 0 && GetFlag(static_cast<std::uint32_t>(area.flags), static_cast<std::int16_t>(flag)))
      return true;
  }
  return false;
}

}  // namespace

void CreateArea(std::int16_t counter, ListingStream& fp, std::int16_t level,
                std::uint64_t& totLength, std::uint32_t& totFiles, std::uint64_t& totDLength,
                std::uint32_t& totDFiles) {
  std::uint64_t totAreaLength = 0;
  std::uint32_t totAreaFiles = 0;
  std::uint64_t totAreaDLength = 0;
  std::uint32_t totAreaDFiles = 0;
  // Every lookup of the area sees its directories as they were when the area began.
  LookupPass lookups;

  if (ReadFileArea(counter, &fa) == -1) return;
  if (fa.cdrom == 1) return;
  if (Excluded(fa)) return;
  if (fa.level > static_cast<std::uint16_t>(level)) return;

  TmpProcess("AreaHeader", counter, 0, 0, 0, 0, fp);
  ScreenPrintf(" \xFE Area %d : %s\n", counter, fa.name.data());

  DosTextReader files(fa.listpath.data());
  if (!files.IsOpen()) {
    TmpProcess("AreaFooter", counter, 0, 0, 0, 0, fp);
    return;
  }
  std::array<char, 256> call;
  while (files.ReadLine(call.data(), kLineLimit))
    totAreaLength += Process(call.data(), totAreaFiles, totAreaDFiles, totAreaDLength, fp);

  totLength += totAreaLength;
  totFiles += totAreaFiles;
  totDLength += totAreaDLength;
  totDFiles += totAreaDFiles;
  if (totAreaDFiles != 0) OfferAreaTop(totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);

  TmpProcess("AreaFooter", counter, KiloBytes(totAreaLength), totAreaFiles,
             KiloBytes(totAreaDLength), totAreaDFiles, fp);
}
