// A configuration value together with whether it was cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Looks `varname` up as GetIniVar does and stores at most `max` characters of its value.
// `cut` tells whether the value went on: beyond `max`, or beyond the part of its line that
// one read takes.
bool GetIniValue(std::string_view fname, std::string_view varname, std::string& value,
                 std::size_t max, bool& cut);
