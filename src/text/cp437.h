// Code page 437, the character set of the listing and of everything the board stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Converts code page 437 text to UTF-8; bytes below 0x80 stay as they are.
std::string Cp437ToUtf8(std::string_view text);

// The Unicode character that code page 437 shows for `byte`: the control bytes 0x01 to 0x1F
// and 0x7F as their glyphs (a smiling face for 0x01, a house for 0x7F), NUL as U+0000.
std::uint16_t Cp437Glyph(unsigned char byte);

// True when the first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the
// codeset UTF-8: text in code page 437 is then shown converted.
bool LocaleIsUtf8();

// Appends `cp` (below U+10000) in UTF-8.
void AppendUtf8(std::string& out, std::uint16_t cp);
