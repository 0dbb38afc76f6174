#include "host/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cp437.h"
#include "host/ascii.h"
#include "host/format.h"

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale = value;
    std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return EqualNoCase(codeset, "UTF-8") || EqualNoCase(codeset, "utf8");
  }
  return false;
}

void ScreenPrintf(const char* format, ...) {
  static const bool utf8 = LocaleIsUtf8();
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  if (utf8) text = Cp437ToUtf8(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
}
