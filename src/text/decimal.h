// Reading decimal numbers the way the C library's atoi family does: leading white space,
// an optional sign, then digits up to the first other character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct Decimal {
  bool negative = false;
  std::uint64_t low = 0;     // the digits' value modulo 2^64
  bool above2To31 = false;   // the digits' value exceeds 2^31 (sticky, whatever low wraps to)
};

Decimal ReadDecimal(const char* text);

// The low 16 bits of the number, read as signed.
std::int16_t DecimalInt16(const char* text);

// The number as a signed 32-bit value, saturated at the ends of its range.
std::int32_t DecimalInt32(const char* text);

// A strict whole number: `text` holds digits and nothing else, and their value is at most
// `max`. Nothing (no sign, no blank, no other character) is skipped.
std::optional<int> ReadWholeNumber(std::string_view text, int max);

// The decimal digits of `value`, written at the end of `buffer` (room for the largest
// 64-bit number); the view points into `buffer`.
inline std::string_view DecimalDigits(std::uint64_t value, std::array<char, 20>& buffer) {
  std::size_t n = buffer.size();
  do {
    buffer[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return {buffer.data() + n, buffer.size() - n};
}
