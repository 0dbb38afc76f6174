/*
 * Wraps text inside the caller's own buffer, which must therefore be writable and zero-terminated.
 */
#include "entries/split.h"

#include <cstring>
#include <string>
#include <string_view>

void WriteIndent(TextSink& fp) {
  static const std::string indent(kDescriptionColumn, ' ');
  fp.Write(indent);
}

void Split(char* ptr, TextSink& fp) {
  for (;;) {
    std::size_t n = std::strlen(ptr);
    if (n <= kWrapLimit) {
      fp.Write(std::string_view(ptr, n));
      return;
    }
    // Starting at index 49 leaves room for the newline within 50.
    int cut = kWrapLimit - 1;
    while (cut >= 1 && ptr[cut] != ' ') --cut;
    if (cut >= 1) {
      ptr[cut] = '\0';
      fp.Write(std::string_view(ptr, static_cast<std::size_t>(cut)));
      ptr += cut + 1;
    } else {
      // Without a blank to cut at, 49 characters go out and none is lost.
      fp.Write(std::string_view(ptr, kWrapLimit - 1));
      ptr += kWrapLimit - 1;
    }
    fp.Write("\n");
    WriteIndent(fp);
  }
}
