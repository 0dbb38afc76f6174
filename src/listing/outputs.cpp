#include "listing/outputs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/PB_DOS.h"
#include "host/archive.h"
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
                                                            &kHtmlFileKey, &kZipFileKey};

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

// The name a listing has inside the archive: the last component of its name.
std::string MemberName(std::string_view name) {
  std::string path = HostPath(name);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
    if (i == kZipOutput && !HaveArchiveSupport()) {
      Warning("%.*s: this build has no archive support; it is not applied",
              static_cast<int>(key.name.size()), key.name.data());
      continue;
    }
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

  const RunOutput& listing = outputs_[kListingOutput];
  const RunOutput& newFiles = outputs_[kNewFilesOutput];
  packNewFiles_ = outputs_[kZipOutput].wanted && newFiles.wanted;
  if (packNewFiles_ && EqualNoCase(MemberName(listing.name), MemberName(newFiles.name))) {
    Warning("%.*s: %s and %s have the same name in the archive; %s is not packed",
            static_cast<int>(kZipFileKey.name.size()), kZipFileKey.name.data(),
            listing.name.c_str(), newFiles.name.c_str(), newFiles.name.c_str());
    packNewFiles_ = false;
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

void RunOutputs::WriteFailed(RunOutput& out, const char* reason) {
  ScreenPrintf(" * ERROR * Couldn't write : %s \n\n", out.name.c_str());
  ErrorReason("cannot write %s: %s", out.name.c_str(), reason);
  Log(0, Format("Couldn't write : %s: %s", out.name.c_str(), reason));
  Fail(kExitWrite);
}

void RunOutputs::Close(time_t runStart) {
  for (int i = 0; i < kZipOutput; ++i) {
    RunOutput& out = outputs_[i];
    if (!out.created) continue;
    out.written = out.stream.Close();
    if (!out.written) WriteFailed(out, std::strerror(out.stream.Error()));
  }
  if (outputs_[kZipOutput].created) CloseArchive(runStart);
}

// The archive packs what this run put in place, or nothing: a caller never gets an old
// listing packed as a new one.
void RunOutputs::CloseArchive(time_t runStart) {
  RunOutput& zip = outputs_[kZipOutput];
  std::vector<ZipMember> members;
  std::string failed;
  for (OutputIndex i : {kListingOutput, kNewFilesOutput}) {
    const RunOutput& out = outputs_[i];
    if (i == kNewFilesOutput && !packNewFiles_) continue;
    if (!out.written) {
      failed = out.name + " was not written";
      break;
    }
    members.push_back({MemberName(out.name), out.stream.FinalPath()});
  }
  if (failed.empty()) failed = WriteZip(zip.stream, members, runStart);
  if (!failed.empty()) {
    zip.stream.Discard();
    WriteFailed(zip, failed.c_str());
    return;
  }
  zip.written = zip.stream.Close();
  if (!zip.written) WriteFailed(zip, std::strerror(zip.stream.Error()));
}

std::string RunOutputs::WrittenNames() const {
  std::string names;
  for (const RunOutput& out : outputs_)
    if (out.written) names += (names.empty() ? "" : ", ") + out.name;
  return names;
}
