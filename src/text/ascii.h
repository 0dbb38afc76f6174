// Locale-free character tests: names and keys are compared as DOS compares them, whatever
// the locale says. Nothing else in the program calls <cctype>.
#pragma once

#include <cstdint>
#include <cstring>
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

// Eight bytes with their ASCII capitals made small letters, as LowerAscii does one byte.
inline constexpr std::uint64_t LowerAsciiWord(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t low7 = w & ~kHigh;  // no sum below carries into the next byte
  std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;     // top bit: at least 'A'
  std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit: above 'Z'
  std::uint64_t capitals = fromA & ~pastZ & ~w & kHigh;    // and no byte of 0x80 or more
  return w | (capitals >> 2);                              // 0x20 in each capital
}

// EqualNoCase eight bytes at a time, for names that are compared often; the last eight
// may overlap the ones before.
inline bool EqualNoCaseWords(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8) return EqualNoCase(a, b);
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return LowerAsciiWord(w);
  };
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (word(a.data() + i) != word(b.data() + i)) return false;
  return word(a.data() + n - 8) == word(b.data() + n - 8);
}
