// The two small writers of the listing's head.
#pragma once

#include "text/text_sink.h"

// The separator: 79 times the box line, with no line end after it.
void Line(TextSink& fp);

// A line end, then the text file `call` copied as DOS text: its CR bytes are dropped, a
// Ctrl-Z ends it, and every line end goes out as the listing's CR LF. Nothing follows the
// line end when the file cannot be opened.
void AddFile(const char* call, TextSink& fp);
