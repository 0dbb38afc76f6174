// The listing's line ends as a test states them: every "\n" of a text as CR LF. Shared by
// the tests and the fuzz targets, so it needs nothing but the standard library.
#pragma once

#include <string>
#include <string_view>

inline std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
