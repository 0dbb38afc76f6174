// printf-style formatting into a std::string of whatever length the result needs.
#pragma once

#include <cstdarg>
#include <string>

std::string VFormat(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
