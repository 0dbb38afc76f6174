// The screen: progress and error lines on standard output, in code page 437, shown as
// UTF-8 when the locale asks for it.
#pragma once

#include <string_view>

// True when the first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the
// codeset UTF-8.
bool LocaleIsUtf8();

void ScreenPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
