// Code page 437, the character set of the listing and of everything the board stores.
#pragma once

#include <string>
#include <string_view>

// Converts code page 437 text to UTF-8; bytes below 0x80 stay as they are.
std::string Cp437ToUtf8(std::string_view text);
