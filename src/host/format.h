// printf-style formatting into a std::string of whatever length the result needs.
#pragma once

#include <cstdarg>
#include <string>

std::string VFormat(const char* format, va_list args);
