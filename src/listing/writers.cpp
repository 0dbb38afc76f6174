/*
 * Writes a separator and copies a header file into a sink.
 */
#include "listing/writers.h"

#include <cstring>
#include <string>

#include "diagnostics/diagnostics.h"
#include "host/dos_text.h"

void Line(TextSink& fp) { fp.Write(std::string(79, '\xC4')); }

void AddFile(const char* call, TextSink& fp) {
  fp.Write("\n");
  DosTextReader header(call);
  if (!header.IsOpen())
    Warning("cannot open header text %s: %s", Quoted(call).c_str(), std::strerror(header.OpenError()));
  // This runs even after a failed open, so ReadChar must then return a negative value.
  for (int c; (c = header.ReadChar()) >= 0;) fp.Put(static_cast<char>(c));
}
