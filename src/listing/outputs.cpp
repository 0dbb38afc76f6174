/*
 * Decides which files a run writes, connects the listing's text to them and puts them in place at
 * the end. The constructor settles names and conflicts, Create opens the streams and builds the
 * sinks on top of them, and WriteClosing must come before Close, which finishes the streams. The
 * flags of each output carry its state through these steps: wanted, then created, then written. A
 * failure is reported for its own output and the others go on, while the run keeps the first
 * failure's status.
 */
#include "listing/outputs.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "diagnostics/allocation.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "host/PB_DOS.h"
#include "host/dos_path.h"
#include "host/file_target.h"
#include "host/ini_value.h"
#include "host/screen.h"
#include "host/temp_files.h"
#include "listing/title.h"
#include "lookup/run_threads.h"
#include "text/ascii.h"
#include "text/format.h"

namespace {

constexpr const char* kDefaultListing = "ALLFILES.TXT";

// The key that names each output, in the order of OutputIndex.
constexpr std::array<const IniKey*, kOutputCount> kKeyOf = {&kAllFilesKey, &kNewFilesKey,
                                                            &kHtmlFileKey, &kJsonFileKey,
                                                            &kZipFileKey};

// A string_view need not end in a NUL, so the name is copied for use with %s.
std::string KeyName(const IniKey& key) { return std::string(key.name); }

// Whether writes under two names land in one file. Names whose directory cannot be found
// are the same when they are spelled alike but for letter case: neither can be written.
bool SameFile(std::string_view a, std::string_view b) {
  // With just one of the two directories found, the names count as different.
  std::optional<FileTarget> targetA = TargetOf(a, true);
  std::optional<FileTarget> targetB = TargetOf(b, true);
  if (targetA && targetB) return SameTarget(*targetA, *targetB);
  return !targetA && !targetB && EqualNoCase(HostPath(a, true), HostPath(b, true));
}

// The name a listing has inside the archive: the last component of its name.
std::string MemberName(std::string_view name) {
  std::string path = HostPath(name);
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Outputs are settled in index order, so in a conflict the earlier one keeps the file. The inputs
// are read first, since KeepLogAway at the end needs them along with the finished outputs.
RunOutputs::RunOutputs(bool judged) : inputs_(RunInputs::Read()) {
  for (int i = 0; i < kOutputCount; ++i) {
    RunOutput& out = outputs_[i];
    const IniKey& key = *kKeyOf[i];
    bool cut;
    if (!GetIniValue(kIniName, key.name, out.name, key.limit, cut)) {
      // Without its key an output stays unwanted; the listing alone has a default name.
      if (i != kListingOutput) continue;
      out.name = kDefaultListing;
    }
    if (i == kZipOutput) {
      std::string missing = ArchiveSupportMissing();
      if (!missing.empty()) {
        if (judged)
          Warning("%.*s: %s; it is not applied", static_cast<int>(key.name.size()), key.name.data(),
                  missing.c_str());
        continue;
      }
    }
    out.wanted = true;
    // Only outputs that are still wanted can block this one, and the loop ends at the first
    // conflict, so there is at most one such warning for each output.
    for (int earlier = 0; earlier < i && out.wanted; ++earlier) {
      if (!outputs_[earlier].wanted || !SameFile(outputs_[earlier].name, out.name)) continue;
      if (judged)
        Warning("%s %s names the same file as %s; it is not written", KeyName(key).c_str(),
                Quoted(out.name).c_str(), KeyName(*kKeyOf[earlier]).c_str());
      out.wanted = false;
    }
  }

  const RunOutput& listing = outputs_[kListingOutput];
  const RunOutput& newFiles = outputs_[kNewFilesOutput];
  packNewFiles_ = outputs_[kZipOutput].wanted && newFiles.wanted;
  // Members are stored without their directory, so two listings in different directories can still
  // collide: both being called LIST.TXT is enough. The new-files listing is then left out of the
  // archive but still written as a file.
  if (packNewFiles_ && EqualNoCase(MemberName(listing.name), MemberName(newFiles.name))) {
    if (judged)
      Warning("%.*s: %s and %s have the same name in the archive; %s is not packed",
              static_cast<int>(kZipFileKey.name.size()), kZipFileKey.name.data(),
              Quoted(listing.name).c_str(), Quoted(newFiles.name).c_str(),
              Quoted(newFiles.name).c_str());
    packNewFiles_ = false;
  }
  // The page and the JSON document share their title; it is read only for them.
  if (judged && (outputs_[kPageOutput].wanted || outputs_[kJsonOutput].wanted)) title_ = ReadTitle();
  KeepLogAway();
}

// The log is checked on every path of the run, before anything could be logged.
void RunOutputs::KeepLogAway() {
  std::optional<std::string> log = LogFileName();
  if (!log) return;
  std::optional<FileTarget> target = TargetOf(*log, true);
  if (target && inputs_.Holds(*target)) {
    Warning("LogFile %s is an input of this run; no line is written to it", Quoted(*log).c_str());
    AllowLog(false);
    return;
  }
  for (int i = 0; i < kOutputCount; ++i) {
    if (!outputs_[i].wanted || !SameFile(outputs_[i].name, *log)) continue;
    Warning("LogFile %s names the same file as %s; no line is written to it",
            Quoted(*log).c_str(), KeyName(*kKeyOf[i]).c_str());
    AllowLog(false);
    return;
  }
  // Reached when the log has a name that is neither an input nor a wanted output.
  AllowLog(true);
}

// After false the sinks do not exist, so Head() and ListingAndPage() must not be called.
bool RunOutputs::Create(std::int16_t level, const Selection& selection, std::int64_t runStart,
                        std::string_view version) {
  bool any = false;
  for (RunOutput& out : outputs_) {
    if (!out.wanted) continue;
    std::optional<FileTarget> target = TargetOf(out.name);
    bool input = target && inputs_.Holds(*target);
    // The input test comes first, so the stream's Create is never called on a file that the run
    // reads.
    out.created = !input && out.stream.Create(out.name);
    ProgressPrintf(" \xFE Creating %s\n\n", ScreenName(out.name).c_str());
    if (!out.created) {
      ScreenPrintf(" * ERROR * Couldn't create : %s \n\n", ScreenName(out.name).c_str());
      std::string reason = input ? "it is an input of this run" : out.stream.ErrorText();
      ErrorReason("cannot create %s: %s", Quoted(out.name).c_str(), reason.c_str());
      Log(0, Format("Couldn't create : %s: %s", out.name.c_str(), reason.c_str()));
      Fail(kExitCreate);
    }
    // One created output is enough for the run to go on; those that failed stay out through
    // Stream(), which gives null for them.
    any = any || out.created;
  }
  if (!any) return false;

  // The listing's text goes to the page as well; the head goes to every output.
  if (TextSink* out = Stream(kPageOutput)) {
    page_.emplace(*out);
    page_->WriteOpening(level, selection, title_);
  }
  if (TextSink* out = Stream(kNewFilesOutput))
    newFiles_.emplace(*out, NewSince(runStart, ReadNewDays()));
  if (TextSink* out = Stream(kJsonOutput)) json_.emplace(*out, version, runStart, title_);
  // The order of these steps matters: side_ points to the page, the JSON document and their
  // streams, listingAndPage_ takes its second sink from side_, and head_ writes through
  // listingAndPage_. These pointers lead into this object, which is why it cannot be copied.
  if (page_ || json_)
    side_.emplace(page_ ? &*page_ : nullptr, &outputs_[kPageOutput].stream,
                  json_ ? &*json_ : nullptr, &outputs_[kJsonOutput].stream);
  listingAndPage_.emplace(Listing(), side_ ? side_->PageText() : nullptr);
  head_.emplace(*listingAndPage_, Stream(kNewFilesOutput));
  return true;
}

// A null pointer stands for an output that is not written. The result points into this object and
// to `selection`, so both must outlive it.
AreaOutputs RunOutputs::Areas(const Selection& selection, bool dizDescriptions) {
  return {Side(), newFiles_ ? &*newFiles_ : nullptr, &selection, dizDescriptions};
}

void RunOutputs::WriteClosing(std::int16_t counter, std::uint64_t totLength,
                              std::uint32_t totFiles, std::uint64_t totDLength,
                              std::uint32_t totDFiles) {
  if (newFiles_) newFiles_->WriteClosing(counter);
  if (side_) side_->WriteClosing(totLength, totFiles, totDLength, totDFiles);
}

// The same failure goes to the screen, to the error output and to the log, the last two with the
// reason. The status changes only if no earlier failure has set it.
void RunOutputs::WriteFailed(RunOutput& out, const char* reason) {
  ScreenPrintf(" * ERROR * Couldn't write : %s \n\n", ScreenName(out.name).c_str());
  ErrorReason("cannot write %s: %s", Quoted(out.name).c_str(), reason);
  Log(0, Format("Couldn't write : %s: %s", out.name.c_str(), reason));
  Fail(kExitWrite);
}

namespace {

// The listing's name, for the end of a run that ran out of memory.
std::string* listingOnOutOfMemory = nullptr;

// A plain function without access to the RunOutputs object, so the listing's name reaches it
// through the pointer above. It does not return: HangUp ends the run.
[[noreturn]] void EndOutOfMemory() {
  StopRunThreads();  // before anything of the run is undone
  RemoveTempFiles();
  const std::string& name = *listingOnOutOfMemory;
  ScreenPrintf(" * ERROR * Couldn't write : %s \n\n", ScreenName(name).c_str());
  ErrorReason("cannot write %s: %s", Quoted(name).c_str(), std::strerror(ENOMEM));
  Log(0, Format("Couldn't write : %s: %s", name.c_str(), std::strerror(ENOMEM)));
  HangUp(kExitWrite);
}

}  // namespace

void RunOutputs::EndRunOutOfMemory() {
  // The name is set before the handler, which uses the pointer unchecked. It points into this
  // object, which must therefore live as long as the handler can be called.
  listingOnOutOfMemory = &outputs_[kListingOutput].name;
  SetOutOfMemoryEnd(EndOutOfMemory);
}

void RunOutputs::Close(time_t runStart) {
  // Stops before the archive, which can be packed only when the listings are in place.
  for (int i = 0; i < kZipOutput; ++i) {
    RunOutput& out = outputs_[i];
    // The listings are put in place while the page and the JSON document may still be
    // written beside them.
    if (i == kPageOutput && side_) side_->Finish();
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
    // One unwritten member is enough to give up the whole archive; its name becomes the reason in
    // the error line.
    if (!out.written) {
      failed = Quoted(out.name) + " was not written";
      break;
    }
    members.push_back({MemberName(out.name), out.stream.FinalPath()});
  }
  // WriteZip is skipped once a reason is set; an empty result from it means success. On failure
  // the stream is discarded, not closed, so the unfinished archive does not replace an earlier
  // one.
  if (failed.empty()) failed = WriteZip(zip.stream, members, runStart);
  if (!failed.empty()) {
    zip.stream.Discard();
    WriteFailed(zip, failed.c_str());
    return;
  }
  zip.written = zip.stream.Close();
  if (!zip.written) WriteFailed(zip, std::strerror(zip.stream.Error()));
}

// Makes the same input test as Create, with the same words, before asking the stream, so that a
// check without writing gives the reason a run would give.
std::string RunOutputs::Refusal(OutputIndex i) const {
  const RunOutput& out = outputs_[i];
  std::optional<FileTarget> target = TargetOf(out.name, true);
  if (target && inputs_.Holds(*target)) return "it is an input of this run";
  return ListingStream::CreationRefusal(out.name);
}

std::string_view RunOutputs::KeyOf(OutputIndex i) { return kKeyOf[i]->name; }

// Empty until Close has put something in place. With the listing and the page written it reads
// like "ALLFILES.TXT, LIST.HTM", in the order of OutputIndex.
std::string RunOutputs::WrittenNames() const {
  std::string names;
  for (const RunOutput& out : outputs_)
    if (out.written) names += (names.empty() ? "" : ", ") + out.name;
  return names;
}
