#include "listing/outputs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "host/PB_DOS.h"
#include "host/ascii.h"
#include "host/diagnostics.h"
#include "host/dos_path.h"
#include "host/exit_status.h"
#include "host/format.h"
#include "host/ini_value.h"
#include "host/screen.h"
#include "host/ini_keys.h"

namespace {

// The key that names each output.
constexpr std::array<const IniKey*, kOutputCount> kKeyOf = {&kAllFilesKey, &kNewFilesKey,
                                                            &kHtmlFileKey, &kJsonFileKey};

// The directory an output is put in, made absolute, and its name as given.
std::optional<std::pair<std::string, std::string>> Place(std::string_view name) {
  std::optional<SplitPath> parent = ResolveParent(HostPath(name));
  if (!parent) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> dir(realpath(parent->dir.c_str(), nullptr), &std::free);
  if (!dir) return std::nullopt;
  return std::make_pair(std::string(dir.get()), parent->name);
}

// Names are DOS names: two spellings of one name in one directory are the same file.
bool SameFile(std::string_view a, std::string_view b) {
  auto placeA = Place(a);
  auto placeB = Place(b);
  if (!placeA || !placeB) return EqualNoCase(HostPath(a), HostPath(b));
  return placeA->first == placeB->first && EqualNoCase(placeA->second, placeB->second);
}

}  // namespace

RunOutputs::RunOutputs(std::string_view listingName) {
  outputs_[kListingOutput].name = listingName;
  outputs_[kListingOutput].wanted = true;
  for (int i = kNewFilesOutput; i < kOutputCount; ++i) {
    RunOutput& out = outputs_[i];
    bool cut;
    const IniKey& key = *kKeyOf[i];
    if (!GetIniValue(kIniName, key.name, out.name, key.limit, cut)) continue;
    out.wanted = true;
    for (int earlier = 0; earlier < i && out.wanted; ++earlier) {
      if (!outputs_[earlier].wanted || !SameFile(outputs_[earlier].name, out.name)) continue;
      Warning("%.*s names the same file as %.*s (%s); it is not written",
              static_cast<int>(key.name.size()), key.name.data(),
              static_cast<int>(kKeyOf[earlier]->name.size()), kKeyOf[earlier]->name.data(),
              out.name.c_str());
      out.wanted = false;
    }
  }
}

bool RunOutputs::Create() {
  bool any = false;
  for (RunOutput& out : outputs_) {
    if (!out.wanted) continue;
    out.created = out.stream.Create(out.name);
    ProgressPrintf(" \xFE Creating %s\n\n", out.name.c_str());
    if (!out.created) {
      ScreenPrintf(" * ERROR * Couldn't create : %s \n\n", out.name.c_str());
      ErrorReason("cannot create %s: %s", out.name.c_str(), std::strerror(out.stream.Error()));
      Log(0, Format("Couldn't create : %s: %s", out.name.c_str(), std::strerror(out.stream.Error())));
      Fail(kExitCreate);
    }
    any = any || out.created;
  }
  return any;
}

void RunOutputs::Close() {
  for (RunOutput& out : outputs_) {
    if (!out.created) continue;
    out.written = out.stream.Close();
    if (out.written) continue;
    ScreenPrintf(" * ERROR * Couldn't write : %s \n\n", out.name.c_str());
    ErrorReason("cannot write %s: %s", out.name.c_str(), std::strerror(out.stream.Error()));
    Log(0, Format("Couldn't write : %s: %s", out.name.c_str(), std::strerror(out.stream.Error())));
    Fail(kExitWrite);
  }
}

std::string RunOutputs::WrittenNames() const {
  std::string names;
  for (const RunOutput& out : outputs_)
    if (out.written) names += (names.empty() ? "" : ", ") + out.name;
  return names;
}
