#include "listing/writers.h"

#include <string>

#include "host/dos_text.h"

void Line(TextSink& fp) { fp.Write(std::string(79, '\xC4')); }

void AddFile(const char* call, TextSink& fp) {
  fp.Write("\n");
  DosTextReader header(call);
  for (int c; (c = header.ReadChar()) >= 0;) fp.Put(static_cast<char>(c));
}
