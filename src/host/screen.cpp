#include "host/screen.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/cp437.h"
#include "text/ascii.h"
#include "text/format.h"

namespace {

bool quietScreen = false;

bool Utf8Screen() {
  static const bool utf8 = LocaleIsUtf8();
  return utf8;
}

// The line of `format` and `args`. On a UTF-8 screen the format is converted before the
// names (converted already) are put in, so that each byte is converted once.
std::string ScreenLine(const char* format, va_list args) {
  if (!Utf8Screen()) return VFormat(format, args);
  return VFormat(Cp437ToUtf8(format).c_str(), args);
}

// Straight to the descriptor: no stdio buffer holds a line back until the end of the run.
void Show(const std::string& text) {
  std::fflush(stdout);  // anything printed through stdio stays in order before it
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace


std::string ScreenName(std::string_view name) {
  if (!Utf8Screen()) return std::string(name);
  std::string shown;
  for (char c : name) AppendUtf8(shown, Cp437Glyph(static_cast<unsigned char>(c)));
  return shown;
}

void ScreenPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = ScreenLine(format, args);
  va_end(args);
  Show(text);
}

void ProgressPrintf(const char* format, ...) {
  if (quietScreen) return;
  va_list args;
  va_start(args, format);
  std::string text = ScreenLine(format, args);
  va_end(args);
  Show(text);
}

void SetScreenQuiet(bool quiet) { quietScreen = quiet; }
