// Replaces one macro of a template line by its value, honouring an optional width spec
// written directly after the macro: "<-20>" left-aligns in 20 columns, "<8>" right-aligns
// in 8; a value longer than its field is cut to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Replaces the first occurrence of `search` in `line` by `replace`.
void ReplaceS(std::string& line, std::string_view search, std::string_view replace);
// The number in decimal, "None" for 0.
void ReplaceL(std::string& line, std::string_view search, std::uint64_t replace);
// "YES" for a set flag, "NO" otherwise.
void ReplaceB(std::string& line, std::string_view search, std::uint8_t replace);
