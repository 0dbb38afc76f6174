// Which areas and entries a run lists. An area is listed when it is in use, not on CD-ROM,
// carries none of the excluded flags, needs no more than the run's level and is not kept
// out by number; an entry is kept out by its listed name. The finer selection (numbers and
// names) is read once, at the start of the run, and applies to every output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/PB_DOS.h"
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

// The parts of an ExcludeAreas value, separated by blanks (0x20; a tab belongs to its
// part): "3 7-9 12". A part that is no area number (1 to 32767) or range A-B with A <= B
// gets a warning and is left out. When `cut`, the value's last part is incomplete and is
// left out with a warning.
AreaSet ParseAreaList(std::string_view value, bool cut);

// The patterns of an ExcludeFiles value, separated by blanks; `cut` as above. A pattern
// that holds a tab or another control character gets a warning and is applied as written.
DosPatterns ParseNamePatterns(std::string_view value, bool cut);

// ExcludeAreas and ExcludeFiles from parvex.ini; a missing key keeps nothing out.
Selection ReadSelection();

// What leaves an area out of the listing, the first that applies in this order.
struct LeftOut {
  enum By { kNothing, kCdrom, kFlag, kLevel, kExcludeAreas } by = kNothing;
  char flag = 0;  // with kFlag: the character of ExcludeFlags that names the area's flag
};

// Why the area of record `area`, number `counter`, is left out of the listing: on CD-ROM,
// one of the excluded flags (ExcludeFlags is read afresh), a level above `level`, or among
// `excludedAreas` (which may be null).
LeftOut AreaLeftOut(std::int16_t counter, const FILEAREA& area, std::int16_t level,
                    const AreaSet* excludedAreas);
// The same, with the value of ExcludeFlags as read once (none: the key is not set), for a
// decision on every area at once.
LeftOut AreaLeftOut(std::int16_t counter, const FILEAREA& area, std::int16_t level,
                    const AreaSet* excludedAreas, const std::optional<std::string>& excludeFlags);
// The value of ExcludeFlags, when it is set.
std::optional<std::string> ReadExcludeFlags();

// Why an area whose record is `area` is left out, as a sentence ends: "its level 20 is
// above Level 10", "it has flag X, which ExcludeFlags leaves out", "ExcludeAreas leaves it
// out", "it is on CD-ROM"; empty when nothing leaves it out.
std::string LeftOutReason(const LeftOut& why, const FILEAREA& area, std::int16_t level);

// Whether that area is listed: nothing leaves it out.
inline bool AreaListed(std::int16_t counter, const FILEAREA& area, std::int16_t level,
                       const AreaSet* excludedAreas) {
  return AreaLeftOut(counter, area, level, excludedAreas).by == LeftOut::kNothing;
}

// The flag number (1 to 32) that a character of ExcludeFlags names, or 0 for none.
int ExcludeFlagNumber(char c);
