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
  inputs.Add(kIniName);
  inputs.Add(kAreaFileName);
  std::array<char, 256> value{};
  if (GetIniVar(kIniName, kTemplateKey.name, value.data(), kTemplateKey.limit))
    inputs.Add(TemplateFileName(value.data()));
  if (GetIniVar(kIniName, kHeaderKey.name, value.data(), kHeaderKey.limit)) inputs.Add(value.data());
  // The area passes need these directories again: what the memory allows is kept for them.
  KeepIndexesForLater keep;
  for (const std::string& list : FileAreaLists()) {
    // One pass a list, as the area pass makes one an area: the directories that the lists
    // share are kept from one list to the next.
    LookupPass lookups;
    inputs.Add(list);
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
