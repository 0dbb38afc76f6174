#include "listing/run_inputs.h"

#include <array>
#include <optional>
#include <utility>

#include "host/PB_DOS.h"
#include "host/dir_index.h"
#include "host/ini_keys.h"
#include "templates/tmp_process.h"

RunInputs RunInputs::Read() {
  RunInputs inputs;
  // The lists of a board often share their directories: each is read once for all of them.
  LookupPass lookups;
  inputs.Add(kIniName);
  inputs.Add(kAreaFileName);
  std::array<char, 256> value{};
  if (GetIniVar(kIniName, kTemplateKey.name, value.data(), kTemplateKey.limit))
    inputs.Add(TemplateFileName(value.data()));
  if (GetIniVar(kIniName, kHeaderKey.name, value.data(), kHeaderKey.limit)) inputs.Add(value.data());
  std::int16_t count = FileAreasThere() ? NumFileAreas() : 0;
  for (int counter = 1; counter <= count; ++counter) {
    FILEAREA area{};
    if (ReadFileArea(static_cast<std::int16_t>(counter), &area) == 0) inputs.Add(area.listpath.data());
  }
  return inputs;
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
