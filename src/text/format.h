// printf-style formatting into a std::string of whatever length the result needs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

std::string VFormat(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1 area", "2 areas": `n` and the noun, with an "s" but for one.
std::string Counted(std::uint64_t n, const char* noun);
