// One file area of the board: selected or left out, then framed and listed.
#pragma once

#include <cstdint>

#include "host/listing_stream.h"

// What a run counts besides the totals of the listing, for its log line.
struct RunCounts {
  std::uint32_t areasListed = 0;
  std::uint32_t filesMissing = 0;  // missing entries written
};

// Lists area number `counter` when it is in use, not on CD-ROM, carries none of the
// excluded flags and needs no more than `level`; adds its totals to the grand totals and
// offers it to the download ranking, and counts it in `counts`. Warns about a file list
// that cannot be opened and a file directory that cannot be found or read.
void CreateArea(std::int16_t counter, ListingStream& fp, std::int16_t level,
                std::uint64_t& totLength, std::uint32_t& totFiles, std::uint64_t& totDLength,
                std::uint32_t& totDFiles, RunCounts& counts);

// The flag number (1 to 32) that a character of ExcludeFlags names, or 0 for none.
int ExcludeFlagNumber(char c);
