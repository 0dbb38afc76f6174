// One file area of the board: selected or left out, then framed and listed.
#pragma once

#include <cstdint>
#include <string>

#include "host/PB_DOS.h"
#include "text/text_sink.h"
#include "listing/selection.h"

class NewFilesListing;
class SideOutputs;

// The outputs a run writes beside the listing, and its finer selection; each may be absent.
struct AreaOutputs {
  SideOutputs* side = nullptr;  // the page and the JSON document
  NewFilesListing* newFiles = nullptr;
  const Selection* selection = nullptr;
  bool dizDescriptions = false;  // bare entries take the FILE_ID.DIZ of their archive
};

// What a run counts besides the totals of the listing, for its log line.
struct RunCounts {
  std::uint32_t areasListed = 0;
  std::uint32_t filesMissing = 0;  // missing entries written
};

// Warns when the current area's (fa) file path does not end in a separator, so that its
// files are looked up under a name that runs the last directory and the file together.
void CheckFilePath(std::int16_t counter);

// Warns, once a run for each name, that the current area's list names `name`, whose ".."
// parts climb above the area's file directory.
void WarnOutside(std::int16_t counter, const std::string& name);

// Lists area number `counter` when it is in use, not on CD-ROM, carries none of the
// excluded flags and needs no more than `level`; adds its totals to the grand totals and
// offers it to the download ranking, and counts it in `counts`. Warns about a file list
// that cannot be opened and a file directory that cannot be found or read. The area's lines
// also go to the outputs of `more`, each list file being read once for all of them.
void CreateArea(std::int16_t counter, TextSink& fp, std::int16_t level,
                std::uint64_t& totLength, std::uint32_t& totFiles, std::uint64_t& totDLength,
                std::uint32_t& totDFiles, RunCounts& counts, const AreaOutputs& more = {});
