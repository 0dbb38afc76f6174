// Template sections: named blocks of a template file, copied into the listing with their
// macros filled in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos_text.h"
#include "text/text_sink.h"

// The template's base name; the file is this name followed by ".PVX".
extern std::array<char, 128> Template;

// The name of the template file of base name `base`.
std::string TemplateFileName(std::string_view base);

// Writes the section `mode` of the template file to `fp`, its macros filled from fa,
// `areanum` and the four totals. Writes nothing when the file or the section is missing.
void TmpProcess(std::string_view mode, std::int16_t areanum, std::uint64_t totAreaLength,
                std::uint32_t totAreaFiles, std::uint64_t totAreaDLength,
                std::uint32_t totAreaDFiles, TextSink& fp);

// Reads on until a line that begins with `find`, then drops the line after it. True when
// the next read gives the section's first body line.
bool Pos(std::string_view find, DosTextReader& tmp);
