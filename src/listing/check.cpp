#include "listing/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "entries/diz.h"
#include "entries/listed_entry.h"
#include "entries/process.h"
#include "host/PB_DOS.h"
#include "diagnostics/diagnostics.h"
#include "lookup/dir_index.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "diagnostics/exit_status.h"
#include "host/file_target.h"
#include "host/ini_keys.h"
#include "listing/area_pass.h"
#include "listing/new_files.h"
#include "listing/outputs.h"
#include "listing/selection.h"
#include "listing/writers.h"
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

enum class Kind { kInfo, kMissing, kNotListed, kTwice, kOther };

struct ReportLine {
  Kind kind;
  std::string text;
};

// The report: the board's own lines (area 0) first, then each area's, in area order.
class Report {
 public:
  void Add(int area, Kind kind, std::string text) {
    lines_[area].push_back({kind, std::move(text)});
    switch (kind) {
      case Kind::kInfo: return;
      case Kind::kMissing: ++missing_; break;
      case Kind::kNotListed: ++notListed_; break;
      case Kind::kTwice: ++twice_; break;
      case Kind::kOther: ++other_; break;
    }
  }
  // The warnings given since the last call, as findings of `area`. A warning that names the
  // area itself does not name it twice.
  void TakeWarnings(int area) {
    std::string own = Format("area %d: ", area);
    for (std::string& text : gathered) {
      if (area != 0 && text.starts_with(own)) text.erase(0, own.size());
      Add(area, Kind::kOther, std::move(text));
    }
    gathered.clear();
  }
  void NameArea(int area, std::string_view name) {
    prefixes_[area] = Format("area %d %s: ", area, Quoted(name).c_str());
  }
  bool Found() const { return missing_ + notListed_ + twice_ + other_ != 0; }

  std::string Text(bool quiet, std::uint32_t areas, std::uint64_t listed) const {
    std::string text;
    if (!quiet)
      for (const auto& [area, lines] : lines_)
        for (const ReportLine& line : lines)
          text += ShownText((area == 0 ? std::string() : prefixes_.at(area)) + line.text) + "\n";
    if (quiet && !Found()) return text;
    text += Format("checked %s, %s: %u missing, %u not listed, %u listed twice, %s\n",
                   Counted(areas, "area").c_str(), Counted(listed, "listed file").c_str(),
                   missing_, notListed_, twice_, Counted(other_, "other finding").c_str());
    return text;
  }

 private:
  static std::string Counted(std::uint64_t n, const char* noun) {
    return Format("%llu %s%s", static_cast<unsigned long long>(n), noun, n == 1 ? "" : "s");
  }
  std::map<int, std::vector<ReportLine>> lines_;
  std::map<int, std::string> prefixes_;
  std::uint32_t missing_ = 0;
  std::uint32_t notListed_ = 0;
  std::uint32_t twice_ = 0;
  std::uint32_t other_ = 0;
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

// A file on disk, told by its directory and its name there. The low bits of a listed
// file's key hold the number of the list that names it, so that a key costs 8 bytes.
constexpr int kListBits = 15;
constexpr std::uint64_t kListMask = (std::uint64_t{1} << kListBits) - 1;

std::uint64_t FileIdentity(std::uint64_t dev, std::uint64_t ino, std::string_view name) {
  std::uint64_t h = Mix(dev * 0x9e3779b97f4a7c15ull ^ Mix(ino));
  return HashBytes(h, name, false) & ~kListMask;
}

std::uint64_t NameHash(std::string_view name) { return HashBytes(0xcbf29ce484222325ull, name, true); }

// Reads the current area's list line by line: `each` gets every line read, with its line
// number (a piece of an overlong line has the number of the line it is part of).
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

// A file that no list names, found when its directory's last area was checked.
struct Unlisted {
  std::uint64_t identity;
  std::string name;
  std::uint64_t size;
  time_t mtime;
};

// A directory that lookups search, known by device and inode, with every file that a list
// names in it (FileIdentity | the number of the list), from whatever area's list.
struct Directory {
  int firstArea = 0;         // where its files that no list names are reported; 0: none
  std::string hostDir;       // as resolved for that area
  bool scanned = false;
  bool listMissing = false;  // a list of an area of it cannot be read: no file is judged
  std::vector<std::uint64_t> keys;
  std::vector<Unlisted> unlisted;
};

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

// How the areas' file paths are compared before their directories are resolved: the last
// area of each is where its directory is searched for files that no list names, while the
// lookups of that area have it at hand.
std::string PathKey(const FILEAREA& area) {
  std::string key = HostPath(std::string(area.filepath.data()) + "x", true);
  for (char& c : key) c = LowerAscii(c);
  return key;
}

using DirKey = std::pair<std::uint64_t, std::uint64_t>;

class BoardCheck {
 public:
  BoardCheck(std::int16_t level, const RunOutputs& outputs, const Selection& selection)
      : level_(level), outputs_(outputs), selection_(selection) {
    if (!selection.excludedFiles.Empty()) excludedFiles_ = &selection.excludedFiles;
    for (int i = 0; i < kOutputCount; ++i) {
      OutputIndex out = static_cast<OutputIndex>(i);
      if (!outputs.Wanted(out)) continue;
      if (std::optional<FileTarget> written = TargetOf(outputs.Name(out), true))
        written_.push_back(std::move(*written));
    }
    if (std::optional<std::string> log = LogFileName())
      if (std::optional<FileTarget> written = TargetOf(*log, true)) written_.push_back(std::move(*written));
  }

  void Areas();
  void ListedByTwoAreas();
  void NotListed();
  Report& report() { return report_; }
  std::uint32_t checked() const { return checked_; }
  std::uint64_t listed() const { return listed_; }

 private:
  // Checks the current area; its directory, when it can be searched for unlisted files, is
  // left in *dir and *index.
  void Area(int counter, Directory** dir, std::shared_ptr<const DirIndex>* index);
  void ListedTwice(int counter, const std::string& listName);
  void Scan(Directory& dir, const DirIndex& index);
  bool Exempt(std::uint64_t dev, std::uint64_t ino, std::string_view name) const;
  // The directory that a found file lies in.
  Directory& DirectoryOf(const find_t& ff) {
    DirKey key{ff.dirDev, ff.dirIno};
    if (lastDir_ == nullptr || lastKey_ != key) {
      lastDir_ = &dirs_[key];
      lastKey_ = key;
    }
    return *lastDir_;
  }

  std::int16_t level_;
  const RunOutputs& outputs_;
  const Selection& selection_;
  const DosPatterns* excludedFiles_ = nullptr;
  std::vector<FileTarget> written_;  // the outputs and the log
  Report report_;
  std::uint32_t checked_ = 0;
  std::uint64_t listed_ = 0;

  std::map<DirKey, Directory> dirs_;
  Directory* lastDir_ = nullptr;
  DirKey lastKey_{};
  std::vector<std::uint64_t> names_;  // NameHash of the names of the list being read
  // Lists by their final target, with the number of the first area that reads each; and
  // the areas that read them, by that number.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string>, int> lists_;
  std::map<int, std::vector<int>> readers_;
};

void BoardCheck::Areas() {
  int count = NumFileAreas();
  report_.TakeWarnings(0);
  std::map<std::string, int> lastOfPath;
  for (int counter = 1; counter <= count; ++counter)
    if (ReadFileArea(static_cast<std::int16_t>(counter), &fa) == 0 && fa.cdrom != 1)
      lastOfPath[PathKey(fa)] = counter;
  gathered.clear();  // each path is warned about where its area is checked

  for (int counter = 1; counter <= count; ++counter) {
    LookupPass lookups;
    if (ReadFileArea(static_cast<std::int16_t>(counter), &fa) == -1) continue;
    report_.NameArea(counter, fa.name.data());
    if (fa.cdrom == 1) {
      report_.Add(counter, Kind::kInfo, "on CD-ROM, not checked");
      continue;
    }
    std::string leftOut = LeftOutText(counter, fa, level_, selection_);
    if (!leftOut.empty()) report_.Add(counter, Kind::kInfo, leftOut);
    ++checked_;
    Directory* dir = nullptr;
    std::shared_ptr<const DirIndex> index;
    Area(counter, &dir, &index);
    if (dir != nullptr && lastOfPath[PathKey(fa)] == counter && !dir->scanned && !dir->listMissing)
      Scan(*dir, *index);
    report_.TakeWarnings(counter);
  }
}

void BoardCheck::Area(int counter, Directory** searched, std::shared_ptr<const DirIndex>* searchedIndex) {
  std::string listName = fa.listpath.data();
  std::string dirName = fa.filepath.data();
  // The directory that the lookups search: the one of any name appended to filepath. A
  // drive without its key is warned about under the path as the record gives it.
  HostPath(dirName);
  CheckFilePath(static_cast<std::int16_t>(counter));
  report_.TakeWarnings(counter);
  std::optional<SplitPath> parent = ResolveParent(HostPath(dirName + "x", true));
  Directory* dir = nullptr;
  if (!parent) {
    report_.Add(counter, Kind::kOther, Format("file directory %s not found", Quoted(dirName).c_str()));
  } else if (!parent->index->Listed()) {
    report_.Add(counter, Kind::kOther, Format("cannot read file directory %s: %s",
                                              Quoted(dirName).c_str(), std::strerror(EACCES)));
  } else {
    dir = &dirs_[{parent->index->Device(), parent->index->Inode()}];
    if (dir->firstArea == 0) {
      dir->firstArea = counter;
      dir->hostDir = parent->dir;
    }
    *searched = dir;
    *searchedIndex = parent->index;
  }

  DosTextReader list(listName);
  if (!list.IsOpen()) {
    report_.Add(counter, Kind::kOther, Format("cannot open file list %s: %s", Quoted(listName).c_str(),
                                              std::strerror(list.OpenError())));
    if (dir != nullptr) dir->listMissing = true;
    return;
  }
  // Areas that read one list file are one list.
  int listNumber = counter;
  if (std::optional<FileTarget> target = TargetOf(listName, true)) {
    auto [known, added] = lists_.try_emplace({target->dev, target->ino, target->name}, counter);
    listNumber = known->second;
    for (int reader : added ? std::vector<int>{} : readers_[listNumber]) {
      FILEAREA other{};
      ReadFileArea(static_cast<std::int16_t>(reader), &other);
      std::optional<SplitPath> otherParent =
          ResolveParent(HostPath(std::string(other.filepath.data()) + "x", true));
      if (parent && otherParent && otherParent->index->Device() == parent->index->Device() &&
          otherParent->index->Inode() == parent->index->Inode()) {
        report_.Add(counter, Kind::kInfo,
                    Format("file list and file directory as area %d, checked there", reader));
        return;
      }
    }
  }
  readers_[listNumber].push_back(counter);

  names_.clear();
  list.EndAtReadError();
  ForEachLine(list, [&](const char* call, int number) {
    ListedEntry entry = ReadListedEntry(call, excludedFiles_);
    if (entry.kind != ListedEntry::kNone) {
      if (LeavesItsDirectory(entry.name))
        WarnOutside(static_cast<std::int16_t>(counter), std::string(entry.name));
      ++listed_;
      names_.push_back(NameHash(entry.name));
      if (entry.kind == ListedEntry::kFound)
        DirectoryOf(entry.ff).keys.push_back(
            FileIdentity(entry.ff.dirDev, entry.ff.dirIno, entry.ff.name.data()) |
            static_cast<std::uint64_t>(listNumber));
      else
        report_.Add(counter, Kind::kMissing,
                    Format("%s (line %d of %s) is listed but not found", Quoted(entry.name).c_str(),
                           number, Quoted(listName).c_str()));
    }
    if (!gathered.empty()) report_.TakeWarnings(counter);
  });
  if (list.ReadError() != 0) {
    // What the list names past the failed read is not known: its directory is not judged.
    report_.Add(counter, Kind::kOther, Format("cannot read file list %s: %s", Quoted(listName).c_str(),
                                              std::strerror(list.ReadError())));
    if (dir != nullptr) dir->listMissing = true;
    return;
  }
  if (listNumber == counter) ListedTwice(counter, listName);
}

// Names listed more than once in the list just read: found by their hashes, then named
// and numbered, each equal to the others but for letter case, from a second read.
void BoardCheck::ListedTwice(int counter, const std::string& listName) {
  std::sort(names_.begin(), names_.end());
  std::vector<std::uint64_t> repeated;
  for (std::size_t i = 1; i < names_.size(); ++i)
    if (names_[i] == names_[i - 1] && (repeated.empty() || repeated.back() != names_[i]))
      repeated.push_back(names_[i]);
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
    report_.Add(counter, Kind::kTwice,
                Format("%s is listed %s (%s)", Quoted(r.name).c_str(), times.c_str(),
                       LineNumbers(r.lines).c_str()));
  }
}

// The files of `dir` that no list read so far names; a later list may still name some.
void BoardCheck::Scan(Directory& dir, const DirIndex& index) {
  dir.scanned = true;
  std::sort(dir.keys.begin(), dir.keys.end());
  dir.keys.shrink_to_fit();
  std::uint64_t dev = index.Device();
  std::uint64_t ino = index.Inode();
  for (std::size_t i = 0; i < index.Size(); ++i) {
    std::string_view name = index.EntryAt(i);
    if (name.empty() || name[0] == '.') continue;
    std::uint64_t file = FileIdentity(dev, ino, name);
    auto at = std::lower_bound(dir.keys.begin(), dir.keys.end(), file);
    if (at != dir.keys.end() && (*at & ~kListMask) == file) continue;
    if (excludedFiles_ != nullptr && excludedFiles_->Matches(name)) continue;
    struct stat st;
    if (!index.Stat(name, &st) || !S_ISREG(st.st_mode)) continue;
    if (Exempt(dev, ino, name)) continue;
    dir.unlisted.push_back({file, std::string(name), static_cast<std::uint64_t>(st.st_size), st.st_mtime});
  }
}

// Files that two lists name: each is reported in the areas of the later list, naming the
// first; the names come from a second read of those lists.
void BoardCheck::ListedByTwoAreas() {
  std::map<int, std::vector<std::pair<std::uint64_t, int>>> wanted;  // list: file, first list
  for (auto& [key, dir] : dirs_) {
    std::vector<std::uint64_t>& keys = dir.keys;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t end = i + 1;
      std::uint64_t file = keys[i] & ~kListMask;
      int first = static_cast<int>(keys[i] & kListMask);
      for (; end < keys.size() && (keys[end] & ~kListMask) == file; ++end) {
        int list = static_cast<int>(keys[end] & kListMask);
        if (list != static_cast<int>(keys[end - 1] & kListMask)) wanted[list].emplace_back(file, first);
      }
      i = end;
    }
  }

  for (auto& [list, wantedFiles] : wanted) {
    std::vector<std::pair<std::uint64_t, int>>& files = wantedFiles;  // for the lambda below
    std::sort(files.begin(), files.end());
    std::vector<bool> named(files.size());
    for (int counter : readers_[list]) {
      LookupPass lookups;
      if (ReadFileArea(static_cast<std::int16_t>(counter), &fa) == -1) continue;
      DosTextReader reader(fa.listpath.data());
      reader.EndAtReadError();
      ForEachLine(reader, [&](const char* call, int) {
        ListedEntry entry = ReadListedEntry(call, excludedFiles_);
        if (entry.kind != ListedEntry::kFound) return;
        std::uint64_t file = FileIdentity(entry.ff.dirDev, entry.ff.dirIno, entry.ff.name.data());
        auto at = std::lower_bound(files.begin(), files.end(), std::make_pair(file, 0));
        if (at == files.end() || at->first != file) return;
        std::size_t place = static_cast<std::size_t>(at - files.begin());
        if (named[place]) return;
        named[place] = true;
        report_.Add(counter, Kind::kTwice,
                    Format("%s is also listed by area %d", Quoted(entry.name).c_str(), at->second));
      });
      gathered.clear();
    }
  }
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

// The files found by the scans that no later list named either, each in the first area of
// its directory, in byte order of their names.
void BoardCheck::NotListed() {
  // A directory named in more than one way may not have been at hand in its last area.
  for (auto& [key, dir] : dirs_) {
    if (dir.firstArea == 0 || dir.scanned || dir.listMissing) continue;
    LookupPass lookups;
    std::shared_ptr<const DirIndex> index = OpenIndex(dir.hostDir);
    if (index && index->Listed() && index->Device() == key.first && index->Inode() == key.second)
      Scan(dir, *index);
    gathered.clear();
  }
  std::vector<std::pair<int, Directory*>> order;
  for (auto& [key, dir] : dirs_)
    if (dir.firstArea != 0 && !dir.listMissing && !dir.unlisted.empty()) order.emplace_back(dir.firstArea, &dir);
  std::sort(order.begin(), order.end());
  for (auto& [area, dir] : order) {
    std::sort(dir->unlisted.begin(), dir->unlisted.end(),
              [](const Unlisted& a, const Unlisted& b) { return a.name < b.name; });
    for (const Unlisted& file : dir->unlisted) {
      auto at = std::lower_bound(dir->keys.begin(), dir->keys.end(), file.identity);
      if (at != dir->keys.end() && (*at & ~kListMask) == file.identity) continue;
      report_.Add(area, Kind::kNotListed,
                  Format("%s (%llu byte%s, %s) is on disk but in no list", Quoted(file.name).c_str(),
                         static_cast<unsigned long long>(file.size), file.size == 1 ? "" : "s",
                         DayOf(file.mtime).c_str()));
    }
  }
}

// The warnings a run gives about its template and header text, its keys and its outputs.
void CheckSettings(const RunOutputs& outputs, Report& report) {
  NullSink nowhere;
  for (const char* section : {"AreaHeader", "AreaFooter", "AreaTopHeader", "ListFooter"})
    TmpProcess(section, 0, 0, 0, 0, 0, nowhere);
  std::array<char, 256> header{};
  if (GetIniVar(kIniName, kHeaderKey.name, header.data(), kHeaderKey.limit)) AddFile(header.data(), nowhere);
  ReadDizDescriptions();
  if (outputs.Wanted(kNewFilesOutput)) ReadNewDays();
  report.TakeWarnings(0);
  for (int i = 0; i < kOutputCount; ++i) {
    OutputIndex out = static_cast<OutputIndex>(i);
    if (!outputs.Wanted(out)) continue;
    std::string refusal = outputs.Refusal(out);
    if (!refusal.empty())
      report.Add(0, Kind::kOther,
                 Format("%.*s %s cannot be created: %s", static_cast<int>(RunOutputs::KeyOf(out).size()),
                        RunOutputs::KeyOf(out).data(), Quoted(outputs.Name(out)).c_str(),
                        refusal.c_str()));
    report.TakeWarnings(0);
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

int CheckBoard(std::int16_t level, bool quiet) {
  RunOutputs outputs;  // names the outputs and reads the inputs, as a run does
  AllowLog(false);
  Selection selection = ReadSelection();
  BoardCheck check(level, outputs, selection);
  check.report().TakeWarnings(0);
  CheckSettings(outputs, check.report());

  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) {
    check.report().Add(0, Kind::kOther,
                       Format("cannot open %s: %s", Quoted(kAreaFileName).c_str(), std::strerror(errno)));
  } else {
    close(fd);
    check.Areas();
    check.ListedByTwoAreas();
    check.NotListed();
  }
  check.report().TakeWarnings(0);

  std::string text = check.report().Text(quiet, check.checked(), check.listed());
  DivertWarnings(nullptr);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ErrorReason("cannot write the report to standard output: %s", std::strerror(errno));
    return kExitWrite;
  }
  return check.report().Found() ? kExitFound : kExitComplete;
}
