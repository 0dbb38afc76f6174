/*
 * Copies one named section of the template file into a sink, line by line, with its macros filled
 * in. Each call opens the file anew and searches from its top, so sections may stand in any order.
 * Pos leaves the reader at the first body line, and the loop after it runs to the end mark or the
 * end of the file. Besides the arguments, it reads the globals Template and fa, which must be set
 * for the current area beforehand.
 */
#include "templates/tmp_process.h"

#include <cstring>
#include <string>

#include "host/PB_DOS.h"
#include "diagnostics/diagnostics.h"
#include "templates/replace.h"

std::array<char, 128> Template{};

std::string TemplateFileName(std::string_view base) { return std::string(base) + ".PVX"; }

// The match is on a prefix, so a name that merely begins with `find` is taken too.
bool Pos(std::string_view find, DosTextReader& tmp) {
  std::array<char, 256> call;
  while (tmp.ReadLine(call.data(), kLineLimit)) {
    if (std::string_view(call.data()).starts_with(find)) {
      tmp.ReadLine(call.data(), kLineLimit);  // the line after the name is never written
      return true;
    }
  }
  return false;
}

void TmpProcess(std::string_view mode, std::int16_t areanum, std::uint64_t totAreaLength,
                std::uint32_t totAreaFiles, std::uint64_t totAreaDLength,
                std::uint32_t totAreaDFiles, TextSink& fp) {
  std::string file = TemplateFileName(Template.data());
  DosTextReader tmp(file);
  if (!tmp.IsOpen()) {
    // The template is opened for every section of every area: its warning is given once.
    WarningOnce("template file", "cannot open template file %s: %s", Quoted(file).c_str(),
                std::strerror(tmp.OpenError()));
    return;
  }
  if (!Pos(mode, tmp)) return;

  // Area fields are 32-bit values: a negative maxkb, maxfiles or areanum shows as the
  // unsigned value of its two's complement.
  auto widen = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); };

  std::array<char, 256> read;
  while (tmp.ReadLine(read.data(), kLineLimit)) {
    std::string line = read.data();
    // Tested before the macros are filled, so an area name holding "End" does not stop the
    // section, while template text with it anywhere does.
    if (line.find("End") != std::string::npos) return;

    ReplaceS(line, "<@areaName>", fa.name.data());
    ReplaceS(line, "<@areaDir>", fa.filepath.data());
    ReplaceL(line, "<@areaLevel>", fa.level);
    ReplaceL(line, "<@areaMaxKb>", widen(fa.maxkb));
    ReplaceL(line, "<@areaMaxFiles>", widen(fa.maxfiles));
    ReplaceB(line, "<@areaFree>", fa.free);
    // An areanum of -1 is first sign-extended to 32 bits and shows as 4294967295.
    ReplaceL(line, "<@areaNum>", widen(areanum));
    ReplaceL(line, "<@areaFiles>", totAreaFiles);
    ReplaceL(line, "<@areaDFiles>", totAreaDFiles);
    ReplaceL(line, "<@areaLength>", totAreaLength);
    ReplaceL(line, "<@areaDLength>", totAreaDLength);
    // The footer's totals come from the same four arguments; in other sections these macros stay
    // as text.
    if (mode == "ListFooter") {
      ReplaceL(line, "<@totFiles>", totAreaFiles);
      ReplaceL(line, "<@totDFiles>", totAreaDFiles);
      ReplaceL(line, "<@totLength>", totAreaLength);
      ReplaceL(line, "<@totDLength>", totAreaDLength);
    }
    fp.Write(line);
  }
}
