// The screen: progress and error lines on standard output, in code page 437, shown as
// UTF-8 when the locale asks for it. Each call writes whole lines and they go out at once,
// whether standard output is a terminal, a pipe or a file, so a reader sees every line as
// the run reaches it. A screen that cannot be written to (a closed pipe) is not an error
// of the run: what does not reach it is dropped.
#pragma once

#include <string>
#include <string_view>

// A name from the board (an area name, a file name) for a "%s" of a screen line, which
// takes no other text. On a UTF-8 screen the name is converted here, its control bytes
// shown as their code page 437 glyphs like the rest of its bytes, so that none reaches the
// terminal raw; otherwise it stays as it is.
std::string ScreenName(std::string_view name);

// Screen lines: the format is code page 437 text, every "%s" a ScreenName.
// Error lines: always shown.
void ScreenPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress lines of a run (the creation line, the area lines): left out on a quiet screen.
void ProgressPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A quiet screen shows only the error lines.
void SetScreenQuiet(bool quiet);
