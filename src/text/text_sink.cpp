#include "text/text_sink.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "text/format.h"

void TextSink::Printf(const char* format, ...) {
  // An entry head fits a buffer on the stack; only longer text is formatted on the heap.
  std::array<char, 512> line;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  if (n > 0 && static_cast<std::size_t>(n) < line.size())
    Write(std::string_view(line.data(), static_cast<std::size_t>(n)));
  else if (n > 0)
    Write(VFormat(format, again));
  va_end(again);
}
