#include "listing/run_inputs.h"

#include <array>
#include <optional>
#include <utility>

#include "host/PB_DOS.h"
#include "lookup/dir_index.h"
#include "host/dos_path.h"
#include "host/ini_keys.h"
#include "templates/tmp_process.h"

RunInputs RunInputs::Read() {
  RunInputs inputs;
  inputs.Add(kIniName);
  inputs.Add(kAreaFileName);
  std::array<char, 256> value{};
  if (GetIniVar(kIniName, kTemplateKey.name, value.data(), kTemplateKey.limit))
    inputs.Add(TemplateFileName(value.data()));
  if (GetIniVar(kIniName, kHeaderKey.name, value.data(), kHeaderKey.limit)) inputs.Add(value.data());
  inputs.boardFiles_ = inputs.targets_.size();
  // The area passes need these directories again: what the memory allows is kept for them.
  KeepIndexesForLater keep;
  std::vector<AreaFiles> areas = FileAreaLists();
  for (const AreaFiles& area : areas) {
    // One pass a list, as the area pass makes one an area: the directories that the lists
    // share are kept from one list to the next.
    LookupPass lookups;
    inputs.Add(area.listpath);
  }
  inputs.areas_ = std::move(areas);
  return inputs;
}

AheadArea RunInputs::Ahead(const AreaFiles& area) {
  // A listed name is appended to the file path: its directory is that of path + name.
  std::string files = HostPath(area.filepath, true) + "x";
  std::size_t slash = files.rfind('/');
  files = slash == std::string::npos ? "." : slash == 0 ? "/" : files.substr(0, slash);
  return {area.number, HostPath(area.listpath, true), std::move(files)};
}

std::vector<AheadArea> RunInputs::ListedAreasAhead(std::int16_t level, const Selection& selection) const {
  std::optional<std::string> excludeFlags = ReadExcludeFlags();
  std::vector<AheadArea> ahead;
  for (const AreaFiles& area : areas_)
    if (AreaLeftOut(area.number, area.record, level, &selection.excludedAreas, excludeFlags).by ==
        LeftOut::kNothing)
      ahead.push_back(Ahead(area));
  return ahead;
}

std::vector<AheadArea> RunInputs::CheckedAreasAhead() const {
  std::vector<AheadArea> ahead;
  for (const AreaFiles& area : areas_)
    if (area.record.cdrom != 1) ahead.push_back(Ahead(area));
  return ahead;
}

void RunInputs::Add(std::string_view dosName) {
  // Only compared, never opened here: a drive without its key is warned about when a list
  // on it is read.
  std::optional<FileTarget> target = TargetOf(dosName, true);
  if (target) targets_.push_back(std::move(*target));
}

bool RunInputs::Holds(const FileTarget& target) const {
  for (const FileTarget& input : targets_)
    if (SameTarget(input, target)) return true;
  return false;
}

bool RunInputs::HoldsBoardFile(const FileTarget& target) const {
  for (std::size_t i = 0; i < boardFiles_; ++i)
    if (SameTarget(targets_[i], target)) return true;
  return false;
}
