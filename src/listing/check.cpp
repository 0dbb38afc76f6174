#include "listing/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "entries/diz.h"
#include "entries/listed_entry.h"
#include "host/PB_DOS.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/file_target.h"
#include "host/ini_keys.h"
#include "listing/area_pass.h"
#include "listing/check_report.h"
#include "listing/new_files.h"
#include "listing/outputs.h"
#include "listing/selection.h"
#include "listing/writers.h"
#include "lookup/dir_index.h"
#include "lookup/look_ahead.h"
#include "templates/tmp_process.h"
#include "text/ascii.h"
#include "text/format.h"
#include "text/text_sink.h"

namespace {

std::vector<std::string> gathered;  // warnings not yet placed in the report

// Text that goes nowhere: the template and the header text are read as a run reads them,
// for their warnings only.
class NullSink final : public TextSink {
 public:
  void Write(std::string_view) override {}
};

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

std::uint64_t HashBytes(std::uint64_t h, std::string_view bytes, bool foldCase) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(foldCase ? LowerAscii(c) : c);
    h *= 0x100000001b3ull;
  }
  return Mix(h);
}

// A file on disk, told by its directory and its name there (a link and its target are two
// files). The low bits of a listed file's key hold the number of the list that names it, so
// that a key costs 8 bytes.
constexpr int kListBits = 15;
constexpr std::uint64_t kListMask = (std::uint64_t{1} << kListBits) - 1;

std::uint64_t FileIdentity(std::uint64_t dev, std::uint64_t ino, std::string_view name) {
  std::uint64_t h = Mix(dev * 0x9e3779b97f4a7c15ull ^ Mix(ino));
  return HashBytes(h, name, false) & ~kListMask;
}

std::uint64_t NameHash(std::string_view name) { return HashBytes(0xcbf29ce484222325ull, name, true); }

// Reads a list line by line: `each` gets every line read, with its line number (a piece of
// an overlong line has the number of the line it is part of).
template <typename LineFn>
void ForEachLine(DosTextReader& list, LineFn each) {
  std::array<char, 256> call;
  int number = 1;
  while (list.ReadLine(call.data(), kLineLimit)) {
    each(static_cast<const char*>(call.data()), number);
    if (std::string_view(call.data()).ends_with('\n')) ++number;
  }
}

// "lines 1 and 3", "lines 1, 3 and 7".
std::string LineNumbers(const std::vector<int>& lines) {
  std::string text = "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

// The reason an area is left out of the listing, or "" when it is listed. An area on
// CD-ROM is not checked at all, so it never gets here.
std::string LeftOutText(int counter, const FILEAREA& area, std::int16_t level, const Selection& selection) {
  LeftOut why = AreaLeftOut(static_cast<std::int16_t>(counter), area, level, &selection.excludedAreas);
  switch (why.by) {
    case LeftOut::kFlag:
      return Format("not in the listing: it has flag %c, which ExcludeFlags leaves out",
                    UpperAscii(why.flag));
    case LeftOut::kLevel:
      return Format("not in the listing: its level %u is above Level %d", area.level, level);
    case LeftOut::kExcludeAreas:
      return "not in the listing: ExcludeAreas leaves it out";
    case LeftOut::kCdrom:
    case LeftOut::kNothing:
      break;
  }
  return {};
}

std::string DayOf(time_t when) {
  struct tm t;
  if (localtime_r(&when, &t) == nullptr) return "unknown date";
  return Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// An area's file directory as its path reads, before it is resolved: a CD-ROM area's is
// never resolved, as its medium is never touched.
std::string PathKey(const FILEAREA& area) {
  std::string key = HostPath(std::string(area.filepath.data()) + "x", true);
  for (char& c : key) c = LowerAscii(c);
  return key;
}

using DirKey = std::pair<std::uint64_t, std::uint64_t>;

// Merges the keys of [from, to), in order, into the ordered `keys`, from the back: no more
// memory than the keys themselves take.
template <typename It>
void MergeKeys(std::vector<std::uint64_t>& keys, It from, It to) {
  std::size_t old = keys.size();
  keys.resize(old + static_cast<std::size_t>(to - from));
  std::size_t i = old;
  std::size_t w = keys.size();
  while (to != from) {
    std::uint64_t next = (to - 1)->second;
    if (i > 0 && keys[i - 1] > next) {
      keys[--w] = keys[--i];
    } else {
      keys[--w] = next;
      --to;
    }
  }
}

// A directory that lookups search, known by device and inode, with a key for every file that
// a list read so far names in it (FileIdentity | the number of the list), in order.
struct Directory {
  int firstArea = 0;  // where its files that no list names are reported
  std::string areaName;
  std::string path;     // its file path, as that area's record gives it
  std::string hostDir;  // as resolved for that area
  std::string notJudged;  // why its files in no list are not looked for; empty: they are
  std::vector<std::uint64_t> keys;
};

class BoardCheck {
 public:
  BoardCheck(std::int16_t level, const RunOutputs& outputs, const Selection& selection,
             CheckReport& report);

  void Areas();
  void NotListed();
  std::uint32_t checked() const { return checked_; }
  std::uint64_t listed() const { return listed_; }

 private:
  void Area(int counter);
  Directory* SearchedDirectory(int counter, std::optional<SplitPath>* parent);
  bool CheckedWithAnEarlierArea(int counter, const std::optional<SplitPath>& parent, int listNumber);
  void ReadList(DosTextReader& list, int counter, int listNumber, const std::string& listName);
  void ListedTwice(const std::string& listName);
  void AlsoListed(int listNumber, const std::string& listName);
  void Judge(const DirKey& key, Directory& dir);
  bool Exempt(std::uint64_t dev, std::uint64_t ino, std::string_view name) const;

  std::int16_t level_;
  const RunOutputs& outputs_;
  const Selection& selection_;
  CheckReport& report_;
  const DosPatterns* excludedFiles_ = nullptr;
  std::vector<FileTarget> written_;  // the outputs and the log
  std::map<std::string, int> cdromPaths_;  // the file paths of the CD-ROM areas: the first
  std::uint32_t checked_ = 0;
  std::uint64_t listed_ = 0;

  std::map<DirKey, Directory> dirs_;
  std::vector<std::uint64_t> names_;  // NameHash of the names of the list being read
  std::vector<std::pair<Directory*, std::uint64_t>> found_;  // the keys it adds
  // Lists by their final target, with the number of the first area that reads each; and
  // the areas that read them, by that number.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string>, int> lists_;
  std::map<int, std::vector<int>> readers_;
};

BoardCheck::BoardCheck(std::int16_t level, const RunOutputs& outputs, const Selection& selection,
                       CheckReport& report)
    : level_(level), outputs_(outputs), selection_(selection), report_(report) {
  if (!selection.excludedFiles.Empty()) excludedFiles_ = &selection.excludedFiles;
  for (int i = 0; i < kOutputCount; ++i) {
    OutputIndex out = static_cast<OutputIndex>(i);
    if (!outputs.Wanted(out)) continue;
    if (std::optional<FileTarget> written = TargetOf(outputs.Name(out), true))
      written_.push_back(std::move(*written));
  }
  if (std::optional<std::string> log = LogFileName())
    if (std::optional<FileTarget> written = TargetOf(*log, true)) written_.push_back(std::move(*written));
  for (const AreaFiles& area : outputs.Inputs().Areas())
    if (area.record.cdrom == 1) cdromPaths_.try_emplace(PathKey(area.record), area.number);
}

void BoardCheck::Areas() {
  int count = NumFileAreas();
  report_.TakeWarnings(gathered);
  for (int counter = 1; counter <= count; ++counter) {
    LookAheadReached(static_cast<std::int16_t>(counter));
    LookupPass lookups;
    if (ReadFileArea(static_cast<std::int16_t>(counter), &fa) == -1) continue;
    report_.BeginArea(counter, fa.name.data());
    if (fa.cdrom == 1) {
      report_.Add(Finding::kInfo, "on CD-ROM, not checked");
      continue;
    }
    std::string leftOut = LeftOutText(counter, fa, level_, selection_);
    if (!leftOut.empty()) report_.Add(Finding::kInfo, leftOut);
    ++checked_;
    Area(counter);
    report_.TakeWarnings(gathered);
  }
  report_.BeginArea(0, "");
  report_.TakeWarnings(gathered);
}

// The directory that the current area's lookups search, when its files can be judged: the
// one of any name appended to filepath.
Directory* BoardCheck::SearchedDirectory(int counter, std::optional<SplitPath>* parent) {
  std::string dirName = fa.filepath.data();
  // A drive without its key is warned about under the path as the record gives it.
  HostPath(dirName);
  CheckFilePath(static_cast<std::int16_t>(counter));
  report_.TakeWarnings(gathered);
  *parent = ResolveParent(HostPath(dirName + "x", true));
  if (!*parent) {
    report_.Add(Finding::kOther, Format("file directory %s not found", Quoted(dirName).c_str()));
    return nullptr;
  }
  if (!(*parent)->index->Listed()) {
    report_.Add(Finding::kOther, Format("cannot read file directory %s: %s", Quoted(dirName).c_str(),
                                        std::strerror(EACCES)));
    return nullptr;
  }
  Directory& dir = dirs_[{(*parent)->index->Device(), (*parent)->index->Inode()}];
  if (dir.firstArea == 0) {
    dir.firstArea = counter;
    dir.areaName = fa.name.data();
    dir.path = dirName;
    dir.hostDir = (*parent)->dir;
  }
  // A CD-ROM area that names it too may list its files: that list is never read.
  auto cdrom = cdromPaths_.find(PathKey(fa));
  if (cdrom != cdromPaths_.end() && dir.notJudged.empty())
    dir.notJudged = Format("area %d, on CD-ROM, names it too, and its list is not read", cdrom->second);
  return &dir;
}

// Areas that read one list file are one list: an area whose list and directory are both an
// earlier area's is checked there.
bool BoardCheck::CheckedWithAnEarlierArea(int counter, const std::optional<SplitPath>& parent,
                                          int listNumber) {
  if (listNumber == counter) return false;
  for (int reader : readers_[listNumber]) {
    FILEAREA other{};
    ReadFileArea(static_cast<std::int16_t>(reader), &other);
    std::optional<SplitPath> otherParent =
        ResolveParent(HostPath(std::string(other.filepath.data()) + "x", true));
    if (parent && otherParent && otherParent->index->Device() == parent->index->Device() &&
        otherParent->index->Inode() == parent->index->Inode()) {
      report_.Add(Finding::kInfo, Format("file list and file directory as area %d, checked there", reader));
      return true;
    }
  }
  return false;
}

void BoardCheck::Area(int counter) {
  std::string listName = fa.listpath.data();
  std::optional<SplitPath> parent;
  Directory* dir = SearchedDirectory(counter, &parent);
  std::string unread = Format("the file list of area %d cannot be read", counter);

  DosTextReader list(listName);
  if (!list.IsOpen()) {
    report_.Add(Finding::kOther, Format("cannot open file list %s: %s", Quoted(listName).c_str(),
                                        std::strerror(list.OpenError())));
    if (dir != nullptr && dir->notJudged.empty()) dir->notJudged = unread;
    return;
  }
  if (std::shared_ptr<HeldReads> held = TakeHeldList(list.Opened())) list.UseHeld(std::move(held));
  int listNumber = counter;
  if (std::optional<FileTarget> target = TargetOf(listName, true))
    listNumber = lists_.try_emplace({target->dev, target->ino, target->name}, counter).first->second;
  if (CheckedWithAnEarlierArea(counter, parent, listNumber)) return;
  readers_[listNumber].push_back(counter);

  ReadList(list, counter, listNumber, listName);
  if (list.ReadError() != 0) {
    // What the list names past the failed read is not known: its directory is not judged.
    report_.Add(Finding::kOther, Format("cannot read file list %s: %s", Quoted(listName).c_str(),
                                        std::strerror(list.ReadError())));
    if (dir != nullptr && dir->notJudged.empty()) dir->notJudged = unread;
  } else if (listNumber == counter) {
    ListedTwice(listName);
  }
  AlsoListed(listNumber, listName);
}

// Reads the list: its missing files are reported as they are met, its names and the files
// it names are kept for what the list as a whole shows.
void BoardCheck::ReadList(DosTextReader& list, int counter, int listNumber, const std::string& listName) {
  names_.clear();
  found_.clear();
  list.EndAtReadError();
  ForEachLine(list, [&](const char* call, int number) {
    ListedEntry entry = ReadListedEntry(call, excludedFiles_);
    if (entry.kind != ListedEntry::kNone) {
      if (LeavesItsDirectory(entry.name))
        WarnOutside(static_cast<std::int16_t>(counter), std::string(entry.name));
      ++listed_;
      names_.push_back(NameHash(entry.name));
      if (entry.kind == ListedEntry::kFound) {
        Directory* in = &dirs_[{entry.ff.dirDev, entry.ff.dirIno}];
        found_.emplace_back(in, FileIdentity(entry.ff.dirDev, entry.ff.dirIno, entry.ff.name.data()) |
                                    static_cast<std::uint64_t>(listNumber));
      } else {
        report_.Add(Finding::kMissing,
                    Format("%s (line %d of %s) is listed but not found", Quoted(entry.name).c_str(),
                           number, Quoted(listName).c_str()));
      }
    }
    if (!gathered.empty()) report_.TakeWarnings(gathered);
  });
}

// Names listed more than once in the list just read: found by their hashes, then named
// and numbered, each equal to the others but for letter case, from a second read.
void BoardCheck::ListedTwice(const std::string& listName) {
  std::sort(names_.begin(), names_.end());
  std::vector<std::uint64_t> repeated;
  for (std::size_t i = 1; i < names_.size(); ++i)
    if (names_[i] == names_[i - 1] && (repeated.empty() || repeated.back() != names_[i]))
      repeated.push_back(names_[i]);
  names_.clear();
  if (repeated.empty()) return;

  struct Repeat {
    std::string name;  // as first listed
    std::vector<int> lines;
  };
  std::vector<Repeat> repeats;
  std::map<std::string, std::size_t> byName;  // lower-case name: place in repeats
  DosTextReader list(listName);
  list.EndAtReadError();
  ForEachLine(list, [&](const char* call, int number) {
    ListedEntry entry = ReadListedEntry(call, excludedFiles_);
    if (entry.kind == ListedEntry::kNone ||
        !std::binary_search(repeated.begin(), repeated.end(), NameHash(entry.name)))
      return;
    std::string lower(entry.name);
    for (char& c : lower) c = LowerAscii(c);
    auto [at, added] = byName.try_emplace(lower, repeats.size());
    if (added) repeats.push_back({std::string(entry.name), {}});
    repeats[at->second].lines.push_back(number);
  });
  gathered.clear();  // the second read says nothing new
  for (const Repeat& r : repeats) {
    if (r.lines.size() < 2) continue;
    std::string times = r.lines.size() == 2 ? "twice" : std::to_string(r.lines.size()) + " times";
    report_.Add(Finding::kTwice, Format("%s is listed %s (%s)", Quoted(r.name).c_str(), times.c_str(),
                                        LineNumbers(r.lines).c_str()));
  }
}

// The files of the list just read that an earlier list names too, each named once, from a
// second read; then the list's keys join those of the earlier lists.
void BoardCheck::AlsoListed(int listNumber, const std::string& listName) {
  std::sort(found_.begin(), found_.end());
  std::vector<std::pair<std::uint64_t, int>> earlier;  // file, the first list naming it
  for (const auto& [dir, key] : found_) {
    std::uint64_t file = key & ~kListMask;
    auto at = std::lower_bound(dir->keys.begin(), dir->keys.end(), file);
    if (at != dir->keys.end() && (*at & ~kListMask) == file && static_cast<int>(*at & kListMask) != listNumber)
      earlier.emplace_back(file, static_cast<int>(*at & kListMask));
  }
  for (std::size_t i = 0; i < found_.size();) {
    std::size_t end = i;
    while (end < found_.size() && found_[end].first == found_[i].first) ++end;
    MergeKeys(found_[i].first->keys, found_.begin() + static_cast<std::ptrdiff_t>(i),
              found_.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  found_.clear();
  if (earlier.empty()) return;

  std::sort(earlier.begin(), earlier.end());
  earlier.erase(std::unique(earlier.begin(), earlier.end()), earlier.end());
  std::vector<bool> named(earlier.size());
  DosTextReader reader(listName);
  reader.EndAtReadError();
  ForEachLine(reader, [&](const char* call, int) {
    ListedEntry entry = ReadListedEntry(call, excludedFiles_);
    if (entry.kind != ListedEntry::kFound) return;
    std::uint64_t file = FileIdentity(entry.ff.dirDev, entry.ff.dirIno, entry.ff.name.data());
    auto at = std::lower_bound(earlier.begin(), earlier.end(), std::make_pair(file, 0));
    if (at == earlier.end() || at->first != file) return;
    std::size_t place = static_cast<std::size_t>(at - earlier.begin());
    if (named[place]) return;
    named[place] = true;
    report_.Add(Finding::kTwice, Format("%s is also listed by area %d", Quoted(entry.name).c_str(), at->second));
  });
  gathered.clear();
}

// A file of the run's own: an input, an output or the log.
bool BoardCheck::Exempt(std::uint64_t dev, std::uint64_t ino, std::string_view name) const {
  FileTarget target;
  target.dev = static_cast<dev_t>(dev);
  target.ino = static_cast<ino_t>(ino);
  target.name = std::string(name);
  target.exists = true;
  if (outputs_.Inputs().Holds(target)) return true;
  for (const FileTarget& written : written_)
    if (SameTarget(written, target)) return true;
  return false;
}

// The regular files of `dir` that no list names, in byte order of their names.
void BoardCheck::Judge(const DirKey& key, Directory& dir) {
  LookupPass lookups;
  std::shared_ptr<const DirIndex> index = OpenIndex(dir.hostDir);
  if (!index || !index->Listed() || index->Device() != key.first || index->Inode() != key.second) return;
  for (std::size_t i = 0; i < index->Size(); ++i) {
    std::string_view name = index->NameAt(i);
    if (name.empty() || name[0] == '.') continue;
    std::uint64_t file = FileIdentity(key.first, key.second, name);
    auto at = std::lower_bound(dir.keys.begin(), dir.keys.end(), file);
    if (at != dir.keys.end() && (*at & ~kListMask) == file) continue;
    if (excludedFiles_ != nullptr && excludedFiles_->Matches(name)) continue;
    struct stat st;
    if (!index->Stat(name, &st) || !S_ISREG(st.st_mode) || Exempt(key.first, key.second, name)) continue;
    auto size = static_cast<unsigned long long>(st.st_size);
    report_.Add(Finding::kNotListed,
                Format("%s (%llu byte%s, %s) is on disk but in no list", Quoted(name).c_str(), size,
                       size == 1 ? "" : "s", DayOf(st.st_mtime).c_str()));
  }
}

// Once every list has been read (a later list may name a file through ".."), the files of
// each directory that no list names, under the first area of the directory, in area order.
void BoardCheck::NotListed() {
  std::vector<std::pair<int, std::map<DirKey, Directory>::iterator>> order;
  for (auto it = dirs_.begin(); it != dirs_.end(); ++it)
    if (it->second.firstArea != 0) order.emplace_back(it->second.firstArea, it);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [area, it] : order) {
    Directory& dir = it->second;
    report_.BeginArea(area, dir.areaName);
    if (dir.notJudged.empty()) {
      Judge(it->first, dir);
    } else {
      report_.Add(Finding::kInfo, Format("files in no list are not looked for in %s: %s",
                                         Quoted(dir.path).c_str(), dir.notJudged.c_str()));
    }
    gathered.clear();
  }
  report_.BeginArea(0, "");
}

// The warnings a run gives about its template and header text, its keys and its outputs.
void CheckSettings(const RunOutputs& outputs, CheckReport& report) {
  NullSink nowhere;
  for (const char* section : {"AreaHeader", "AreaFooter", "AreaTopHeader", "ListFooter"})
    TmpProcess(section, 0, 0, 0, 0, 0, nowhere);
  std::array<char, 256> header{};
  if (GetIniVar(kIniName, kHeaderKey.name, header.data(), kHeaderKey.limit)) AddFile(header.data(), nowhere);
  ReadDizDescriptions();
  if (outputs.Wanted(kNewFilesOutput)) ReadNewDays();
  report.TakeWarnings(gathered);
  for (int i = 0; i < kOutputCount; ++i) {
    OutputIndex out = static_cast<OutputIndex>(i);
    if (!outputs.Wanted(out)) continue;
    std::string refusal = outputs.Refusal(out);
    if (!refusal.empty())
      report.Add(Finding::kOther,
                 Format("%.*s %s cannot be created: %s", static_cast<int>(RunOutputs::KeyOf(out).size()),
                        RunOutputs::KeyOf(out).data(), Quoted(outputs.Name(out)).c_str(),
                        refusal.c_str()));
    report.TakeWarnings(gathered);
  }
}

}  // namespace

void BeginCheck() {
  AllowLog(false);
  DivertWarnings(&gathered);
}

void ReleaseWarningsWhenUnconfigured() {
  std::array<char, 256> value{};
  if (GetIniVar(kIniName, kLevelKey.name, value.data(), kLevelKey.limit) &&
      GetIniVar(kIniName, kTemplateKey.name, value.data(), kTemplateKey.limit))
    return;
  DivertWarnings(nullptr);
  for (const std::string& text : gathered) Warning("%s", text.c_str());
  gathered.clear();
}

int CheckBoard(std::int16_t level, bool quiet, int threads, int growTo) {
  RunOutputs outputs;  // names the outputs and reads the inputs, as a run does
  AllowLog(false);
  Selection selection = ReadSelection();
  CheckReport report(quiet);
  BoardCheck check(level, outputs, selection, report);
  report.TakeWarnings(gathered);
  CheckSettings(outputs, report);

  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) {
    report.Add(Finding::kOther, Format("cannot open %s: %s", Quoted(kAreaFileName).c_str(), std::strerror(errno)));
  } else {
    close(fd);
    StartLookAhead(outputs.Inputs().CheckedAreasAhead(), threads, growTo);
    check.Areas();
    StopLookAhead();
    check.NotListed();
  }
  report.TakeWarnings(gathered);
  DivertWarnings(nullptr);
  if (!report.Finish(check.checked(), check.listed())) {
    ErrorReason("cannot write the report to standard output: %s", std::strerror(errno));
    return kExitWrite;
  }
  return report.Found() ? kExitFound : kExitComplete;
}
