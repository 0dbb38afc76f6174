/*
 * Formats printf-style text for a sink and enlarges the line buffer.
 */
#include "text/text_sink.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "text/format.h"

void TextSink::Printf(const char* format, ...) {
  // An entry head fits a buffer on the stack; only longer text is formatted on the heap.
  std::array<char, 512> line;
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a copy is kept for a second pass.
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

void LineBuffer::Grow(std::size_t more) {
  // Doubling until the text fits: with 500 of 512 bytes used and 700 to come, 1024 leaves 524, so
  // the room becomes 2048.
  std::size_t room = std::max<std::size_t>(2 * room_, 512);
  while (room - size_ < more) room *= 2;
  auto data = std::make_unique_for_overwrite<char[]>(room);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  room_ = room;
}
