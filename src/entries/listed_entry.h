// What the listing makes of one line of an area file list, found without writing it: an
// entry of a file that exists, an entry of one that is missing, or a line that names no
// file (a comment, a continuation, a text line, an entry kept out by name). The same
// choice as Process makes, for readers that only need to know which files a list names.
#pragma once

#include <string_view>

#include "host/PB_DOS.h"
#include "host/dos_pattern.h"

struct ListedEntry {
  enum Kind { kNone, kFound, kMissing } kind = kNone;
  std::string_view name;  // an entry: its name as listed, within the line read
  find_t ff{};            // found: the lookup's record
};

// Reads one line of the current area's (fa) list as the listing reads it, looking the
// name up in the area's file directory; names that fit `excluded` (which may be null) are
// kept out as the listing keeps them out.
ListedEntry ReadListedEntry(const char* call, const DosPatterns* excluded);
