/*
 * Formats in two passes, the first to measure and the second to write.
 */
#include "text/format.h"

#include <cstdio>

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up its va_list, so it gets a copy and `args` stays fresh for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One byte more for the terminating NUL, cut off again below.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

std::string Counted(std::uint64_t n, const char* noun) {
  return Format("%llu %s%s", static_cast<unsigned long long>(n), noun, n == 1 ? "" : "s");
}
