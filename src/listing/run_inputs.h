// The files a run reads: parvex.ini, FILECFG.PRO, the template file, the header text and
// the file list of every area record in use, listed or not, each resolved to the file that
// a write under its name would replace. No output and no log may be one of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/PB_DOS.h"
#include "host/file_target.h"
#include "listing/selection.h"
#include "lookup/look_ahead.h"

class RunInputs {
 public:
  // The inputs as parvex.ini and FILECFG.PRO name them now.
  static RunInputs Read();

  void Add(std::string_view dosName);
  // Whether a write to `target` would replace one of the inputs.
  bool Holds(const FileTarget& target) const;
  // Whether `target` is one of the board's own files: parvex.ini, FILECFG.PRO, the template
  // or the header text (an area's list is none of them).
  bool HoldsBoardFile(const FileTarget& target) const;
  // The areas a run lists at `level` with `selection` (ExcludeFlags read once), their
  // paths mapped to the host's, for the look-ahead: it never touches another.
  std::vector<AheadArea> ListedAreasAhead(std::int16_t level, const Selection& selection) const;
  // The areas the board's check reads: every area in use but one on CD-ROM.
  std::vector<AheadArea> CheckedAreasAhead() const;
  // Every record in use, as FILECFG.PRO held it when the run began.
  const std::vector<AreaFiles>& Areas() const { return areas_; }

 private:
  static AheadArea Ahead(const AreaFiles& area);

  std::vector<FileTarget> targets_;
  std::size_t boardFiles_ = 0;  // the first targets: the board's own files
  std::vector<AreaFiles> areas_;
};
