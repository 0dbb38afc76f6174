#include "entries/process.h"

#include <array>
#include <cstring>
#include <string_view>

#include "entries/split.h"
#include "host/PB_DOS.h"
#include "host/decimal.h"
#include "host/ascii.h"
#include "host/dos_date.h"
#include "host/kilobytes.h"

namespace {

constexpr std::size_t kMaxLookupPath = 255;

void LowerCase(char* text) {
  for (; *text != '\0'; ++text) *text = LowerAscii(*text);
}

// Looks the listed name up in the area's file directory.
bool FindListedFile(const char* name, find_t* ff) {
  std::string_view dir = fa.filepath.data();
  std::size_t nameLength = std::strlen(name);
  if (dir.size() + nameLength > kMaxLookupPath) return false;
  std::array<char, kMaxLookupPath + 1> path;
  std::memcpy(path.data(), dir.data(), dir.size());
  std::memcpy(path.data() + dir.size(), name, nameLength);
  path[dir.size() + nameLength] = '\0';
  return dos_findfirst(path.data(), 0, ff) == 0;
}

}  // namespace

void Strip(char* call) {
  std::size_t blanks = 0;
  while (call[blanks] == ' ') ++blanks;
  if (blanks > 0) std::memmove(call, call + blanks, std::strlen(call + blanks) + 1);
}

std::int32_t DownloadCount(const char* description) {
  if (description[0] == '\0' || description[1] == '\0') return 0;
  if (IsAsciiAlnum(description[0])) return 0;
  return DecimalInt32(description + 1);
}

std::uint64_t Process(char* call, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
                      std::uint64_t& totAreaDLength, ListingStream& fp) {
  if (call[0] == '+') {
    WriteIndent(fp);
    Split(call + 1, fp);
    return 0;
  }
  if (call[0] != '\0' && call[1] == '+') {
    WriteIndent(fp);
    Split(call + 2, fp);
    return 0;
  }
  if (call[0] == ';') {
    fp.Write(call + 1);
    return 0;
  }

  // A file line: the name runs up to the first blank, the description follows it. A line
  // without a blank is a name alone, its description just the line end.
  std::array<char, 256> call2{};
  std::strncpy(call2.data(), call, call2.size() - 1);
  char lineEnd[2] = {'\0', '\0'};
  char* p;
  if (char* blank = std::strchr(call2.data(), ' ')) {
    *blank = '\0';
    p = blank + 1;
  } else {
    if (char* nl = std::strchr(call2.data(), '\n')) {
      *nl = '\0';
      lineEnd[0] = '\n';
    }
    p = lineEnd;
  }
  char* name = call2.data();

  find_t ff;
  if (name[0] != '\0' && FindListedFile(name, &ff)) {
    std::uint64_t length = ff.size;
    DosDate date = UnpackDosDate(ff.wr_date);
    Strip(p);
    LowerCase(name);
    fp.Printf("%-14s %4lluKb %02d/%02d/%02d ", name,
              static_cast<unsigned long long>(KiloBytesAtLeastOne(length)), date.day,
              date.month, date.year % 100);
    Split(p, fp);
    std::int32_t n = DownloadCount(p);
    totAreaFiles += 1;
    totAreaDFiles += static_cast<std::uint32_t>(n);
    totAreaDLength += length * static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
    return length;
  }

  if (std::strchr(name, '.') != nullptr && std::strlen(name) >= 5) {
    Strip(p);
    LowerCase(name);
    fp.Printf("%-14s    *MISSING*    ", name);
    Split(p, fp);
    return 0;
  }

  // A text line: a leading blank is dropped, anything else is written whole.
  fp.Write(call[0] == ' ' ? call + 1 : call);
  return 0;
}
