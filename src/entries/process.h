// Turns one line of an area file list into listing lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/PB_DOS.h"
#include "host/dos_pattern.h"
#include "text/text_sink.h"

enum class LineKind {
  kContinuation,  // "+text" or " +text"
  kComment,       // ";text"
  kText,          // a file line that is neither an entry nor a missing entry
  kFound,         // an entry of a file that exists
  kMissing,       // an entry of a file that is not there
  kExcluded,      // an entry (found or not) whose name is kept out: nothing is written
};

// What one line of a file list was.
struct ListedLine {
  LineKind kind = LineKind::kText;
  std::uint64_t size = 0;       // found: the file's size in bytes
  std::int32_t downloads = 0;   // found: the download count of its description
  std::int64_t mtime = 0;       // found: its last-write time in seconds
  // An entry whose name climbs above the area's file directory by its ".." parts: that name
  // as listed (empty for every other line).
  std::string outsideName = {};
};

// A line's parts as the listing shows them before they are wrapped, for the outputs that
// keep them apart. No line end is kept.
struct LineParts {
  std::string name;   // an entry: its name as the list gives it
  std::string found;  // a found entry: the name of the file on disk
  std::string text;   // an entry: its description; any other line: its text
  std::vector<std::string> more;  // an entry described by its FILE_ID.DIZ: the further lines
};

// Handles one line of the current area's (fa) file list: a continuation line, a comment
// line, or a file line that becomes a file entry, a missing entry or a text line, and tells
// which it was. A found file adds one file, its download count and count times size to
// the totals; its size is the result's `size` (0 for every other line). An entry whose
// listed name fits `excluded` (which may be null) writes nothing and counts nowhere.
// With `dizDescriptions`, a found file listed with no description but its download count
// is described by the FILE_ID.DIZ inside it, when it is an archive that holds one; the
// count is still read from the list line; but never for a name whose ".." parts climb
// above the area's file directory (outsideName). `call` may be changed in place. When `parts` is
// given, it receives the line's parts (an excluded entry leaves it as it was).
ListedLine Process(char* call, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
                   std::uint64_t& totAreaDLength, TextSink& fp,
                   const DosPatterns* excluded = nullptr, bool dizDescriptions = false,
                   LineParts* parts = nullptr);

// Adds a found file to totals: one file, its download count, count times size.
void CountFile(const ListedLine& line, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
               std::uint64_t& totAreaDLength);

// Looks the listed name up in the current area's (fa) file directory: its path is
// filepath followed by the name.
bool FindListedFile(std::string_view name, find_t* ff);

// A name that is not found is still shown as a missing entry when it looks like a file
// name: it holds a "." and has 5 characters or more.
bool LooksLikeFileName(std::string_view name);

// Whether the ".." parts of a listed name climb above the directory that it is looked up
// in, judged on the name alone ("..\..\etc\passwd" does, "sub\..\a.zip" does not).
bool LeavesItsDirectory(std::string_view name);

// Removes leading blanks (0x20 only) in place.
void Strip(char* call);

// The download count of a description: the number from its second character, read only
// when the first character is neither an ASCII letter nor a digit.
std::int32_t DownloadCount(const char* description);
