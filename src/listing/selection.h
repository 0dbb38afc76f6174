// The finer selection of a run: areas kept out by number and list entries kept out by name,
// whatever their flags or level. Read once, at the start of the run; applies to every output.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dos_pattern.h"

// Area numbers and ranges of them.
class AreaSet {
 public:
  void Add(int from, int to) { ranges_.emplace_back(from, to); }
  bool Contains(int area) const;

 private:
  std::vector<std::pair<int, int>> ranges_;
};

struct Selection {
  AreaSet excludedAreas;
  DosPatterns excludedFiles;
};

// The parts of an ExcludeAreas value, separated by blanks: "3 7-9 12". A part that is no
// area number (1 to 32767) or range A-B with A <= B gets a warning and is left out. When
// `cut`, the value's last part is incomplete and is left out with a warning.
AreaSet ParseAreaList(std::string_view value, bool cut);

// The patterns of an ExcludeFiles value, separated by blanks; `cut` as above.
DosPatterns ParseNamePatterns(std::string_view value, bool cut);

// ExcludeAreas and ExcludeFiles from parvex.ini; a missing key keeps nothing out.
Selection ReadSelection();
