// Locale-free character tests: names and keys are compared as DOS compares them, whatever
// the locale says. Nothing else in the program calls <cctype>.
#pragma once

#include <string_view>

inline constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
inline constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline constexpr bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

inline constexpr char LowerAscii(char c) { return IsAsciiUpper(c) ? static_cast<char>(c + 32) : c; }
inline constexpr char UpperAscii(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 32) : c; }

// True when `text` is one or more digits and nothing else.
inline constexpr bool AllAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  return true;
}

// True when two names are equal when ASCII letter case is ignored.
inline constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}
