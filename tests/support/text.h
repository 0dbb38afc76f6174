// Text helpers for building the lines a test expects and the fields it fills.
#pragma once

#include <array>
#include <cstdio>
#include <ctime>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// The 31 columns in front of a description's continuation line.
inline const std::string kIndent(31, ' ');

// `n` times the character `c`.
inline std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// `text` filled with blanks on the right to `width` characters; a longer text stays whole.
inline std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// `text` filled with blanks on the left to `width` characters; a longer text stays whole.
inline std::string PadLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Today's date as the listing shows a file's date: DD/MM/YY in local time.
inline std::string Today() {
  time_t now = std::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  return text;
}

// Puts `text` into a zero-terminated character field, the rest of it zero.
template <std::size_t N>
void SetText(std::array<char, N>& field, std::string_view text) {
  ASSERT_LT(text.size(), N);
  field.fill('\0');
  std::memcpy(field.data(), text.data(), text.size());
}
