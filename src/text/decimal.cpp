/*
 * Parses decimal text under two policies. ReadDecimal is lenient and stops at the first non-digit;
 * from its result DecimalInt16 wraps and DecimalInt32 saturates. ReadWholeNumber instead rejects
 * anything but digits within its limit.
 */
#include "text/decimal.h"

#include "text/ascii.h"

Decimal ReadDecimal(const char* text) {
  Decimal d;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  if (*text == '+' || *text == '-') d.negative = *text++ == '-';
  for (; *text >= '0' && *text <= '9'; ++text) {
    d.low = d.low * 10 + static_cast<std::uint64_t>(*text - '0');
    // Has to be noted digit by digit, since low can wrap round to a small value later.
    if (d.low > 0x80000000u) d.above2To31 = true;
  }
  return d;
}

std::int16_t DecimalInt16(const char* text) {
  Decimal d = ReadDecimal(text);
  // "40000" comes out as -25536, and "-3" as -3.
  std::uint64_t value = d.negative ? 0 - d.low : d.low;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

std::int32_t DecimalInt32(const char* text) {
  Decimal d = ReadDecimal(text);
  if (d.negative) {
    if (d.above2To31) return INT32_MIN;
    return static_cast<std::int32_t>(0 - d.low);  // -2^31 .. 0
  }
  // Exactly 2147483648 does not set above2To31, hence the second test.
  if (d.above2To31 || d.low > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(d.low);
}

std::optional<int> ReadWholeNumber(std::string_view text, int max) {
  if (!AllAsciiDigits(text)) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so the value cannot overflow however long the text is.
    if (value > max) return std::nullopt;
  }
  return static_cast<int>(value);
}
