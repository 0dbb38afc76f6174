/*
 * Formats the whole text first, then hands it to Write once.
 */
#include "host/text_sink.h"

#include <cstdarg>

#include "host/format.h"

void TextSink::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Write(text);
}
