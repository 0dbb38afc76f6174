// Turns one line of an area file list into listing lines.
#pragma once

#include <cstdint>

#include "host/listing_stream.h"

// Handles one line of the current area's (fa) file list: a continuation line, a comment
// line, or a file line that becomes a file entry, a missing entry or a text line. Adds the
// found file, its download count and count times size to the totals, and a missing entry
// to `filesMissing`. Returns the size of the listed file when it exists, 0 for every other
// line. `call` may be changed in place.
std::uint64_t Process(char* call, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
                      std::uint64_t& totAreaDLength, std::uint32_t& filesMissing,
                      ListingStream& fp);

// Removes leading blanks (0x20 only) in place.
void Strip(char* call);

// The download count of a description: the number from its second character, read only
// when the first character is neither an ASCII letter nor a digit.
std::int32_t DownloadCount(const char* description);
