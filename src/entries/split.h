// Writes a description so that it wraps at 50 characters under the description column.
#pragma once

#include "text/text_sink.h"

inline constexpr int kWrapLimit = 50;
inline constexpr int kDescriptionColumn = 31;  // columns in front of every description piece

// Writes `ptr` in pieces of at most 50 characters, the line end counted. Every piece after
// the first starts on a new line after 31 blanks. At each cut made at a blank, that blank in
// `ptr` is replaced by the end of the text.
void Split(char* ptr, TextSink& fp);

// The 31 blanks in front of a continuation or wrapped piece.
void WriteIndent(TextSink& fp);
