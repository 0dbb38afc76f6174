#include "listing/board_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "entries/listed_entry.h"
#include "entries/process.h"
#include "host/PB_DOS.h"
#include "listing/area_pass.h"
#include "lookup/dir_index.h"
#include "lookup/look_ahead.h"
#include "text/ascii.h"
#include "text/format.h"

namespace {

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

// An area's file directory as its path reads, before it is resolved: a CD-ROM area's is
// never resolved, as its medium is never touched.
std::string PathKey(const FILEAREA& area) {
  std::string key = HostPath(std::string(area.filepath.data()) + "x", true);
  for (char& c : key) c = LowerAscii(c);
  return key;
}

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

bool Holds(const std::vector<std::uint64_t>& keys, std::uint64_t file) {
  auto at = std::lower_bound(keys.begin(), keys.end(), file);
  return at != keys.end() && (*at & ~kListMask) == file;
}

}  // namespace

BoardSearch::BoardSearch(std::int16_t level, const RunOutputs& outputs, const Selection& selection,
                         CheckReport& report, std::vector<std::string>& gathered, SearchOptions options)
    : level_(level), outputs_(outputs), selection_(selection), report_(report), gathered_(gathered),
      options_(options) {
  if (!selection.excludedFiles.Empty()) excludedFiles_ = &selection.excludedFiles;
  for (int i = 0; i < kOutputCount; ++i) {
    OutputIndex out = static_cast<OutputIndex>(i);
    if (!outputs.Wanted(out)) continue;
    if (std::optional<FileTarget> written = TargetOf(outputs.Name(out), true))
      written_.push_back(std::move(*written));
  }
  if (std::optional<std::string> log = LogFileName())
    if (std::optional<FileTarget> written = TargetOf(*log, true)) written_.push_back(std::move(*written));
  for (const AreaFiles& area : outputs.Inputs().Areas()) {
    if (area.record.cdrom == 1) cdromPaths_.try_emplace(PathKey(area.record), area.number);
    else lastOfPath_[PathKey(area.record)] = area.number;
  }
}

void BoardSearch::Areas() {
  int count = NumFileAreas();
  report_.TakeWarnings(gathered_);
  for (int counter = 1; counter <= count; ++counter) {
    LookAheadReached(static_cast<std::int16_t>(counter));
    LookupPass lookups;
    if (ReadFileArea(static_cast<std::int16_t>(counter), &fa) == -1) continue;
    report_.BeginArea(counter, fa.name.data());
    if (fa.cdrom == 1) {
      report_.Add(Finding::kInfo, "on CD-ROM, not checked");
      continue;
    }
    LeftOut why = AreaLeftOut(static_cast<std::int16_t>(counter), fa, level_, &selection_.excludedAreas);
    if (why.by != LeftOut::kNothing)
      report_.Add(Finding::kInfo, "not in the listing: " + LeftOutReason(why, fa, level_));
    ++checked_;
    Area(counter, why.by == LeftOut::kNothing);
    report_.TakeWarnings(gathered_);
  }
  report_.BeginArea(0, "");
  report_.TakeWarnings(gathered_);
}

// The directory that the current area's lookups search, when its files can be judged: the
// one of any name appended to filepath.
SearchedDirectory* BoardSearch::Searched(int counter, bool listed, std::optional<SplitPath>* parent) {
  std::string dirName = fa.filepath.data();
  // A drive without its key is warned about under the path as the record gives it.
  HostPath(dirName);
  CheckFilePath(static_cast<std::int16_t>(counter));
  report_.TakeWarnings(gathered_);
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
  DirKey key{(*parent)->index->Device(), (*parent)->index->Inode()};
  SearchedDirectory& dir = dirs_[key];
  dirOfArea_[counter] = key;
  if (dir.firstArea == 0) {
    dir.dev = key.first;
    dir.ino = key.second;
    dir.firstArea = counter;
    dir.areaName = fa.name.data();
    dir.path = dirName;
    dir.hostDir = (*parent)->dir;
  }
  if (dir.addTo == 0 && listed &&
      (options_.takeFiles == nullptr || options_.takeFiles->Contains(counter)))
    dir.addTo = counter;
  // A CD-ROM area that names it too may list its files: that list is never read.
  auto cdrom = cdromPaths_.find(PathKey(fa));
  if (cdrom != cdromPaths_.end() && dir.notJudged.empty())
    dir.notJudged = Format("area %d, on CD-ROM, names it too, and its list is not read", cdrom->second);
  return &dir;
}

// Areas that read one list file are one list: an area whose list and directory are both an
// earlier area's is checked there.
bool BoardSearch::CheckedWithAnEarlierArea(int counter, const std::optional<SplitPath>& parent,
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

void BoardSearch::Area(int counter, bool listed) {
  std::optional<SplitPath> parent;
  SearchedDirectory* dir = Searched(counter, listed, &parent);
  AreaList(counter, dir, parent);
  // Its last area searches the directory for files in no list once its list is read, with
  // the directory's names at hand.
  if (dir != nullptr && lastOfPath_[PathKey(fa)] == counter && !dir->searched && dir->notJudged.empty())
    Search(*dir, *parent->index);
}

void BoardSearch::AreaList(int counter, SearchedDirectory* dir, const std::optional<SplitPath>& parent) {
  std::string listName = fa.listpath.data();
  std::string unread = Format("the file list of area %d cannot be read", counter);

  DosTextReader list(listName);
  if (!list.IsOpen()) {
    report_.Add(Finding::kOther, Format("cannot open file list %s: %s", Quoted(listName).c_str(),
                                        std::strerror(list.OpenError())));
    listOfArea_[counter] = {list.OpenError()};
    if (dir != nullptr && dir->notJudged.empty()) dir->notJudged = unread;
    return;
  }
  listOfArea_[counter] = {0, list.Opened().st_dev, list.Opened().st_ino, list.Opened().st_size};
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
void BoardSearch::ReadList(DosTextReader& list, int counter, int listNumber, const std::string& listName) {
  names_.clear();
  found_.clear();
  if (!options_.stopAtReadError) list.EndAtReadError();
  ForEachLine(list, [&](const char* call, int number) {
    ListedEntry entry = ReadListedEntry(call, excludedFiles_);
    if (entry.kind != ListedEntry::kNone) {
      if (LeavesItsDirectory(entry.name))
        WarnOutside(static_cast<std::int16_t>(counter), std::string(entry.name));
      ++listed_;
      names_.push_back(NameHash(entry.name));
      if (entry.kind == ListedEntry::kFound) {
        SearchedDirectory* in = &dirs_[{entry.ff.dirDev, entry.ff.dirIno}];
        found_.emplace_back(in, FileIdentity(entry.ff.dirDev, entry.ff.dirIno, entry.ff.name.data()) |
                                    static_cast<std::uint64_t>(listNumber));
      } else {
        report_.Add(Finding::kMissing,
                    Format("%s (line %d of %s) is listed but not found", Quoted(entry.name).c_str(),
                           number, Quoted(listName).c_str()));
      }
    }
    if (!gathered_.empty()) report_.TakeWarnings(gathered_);
  });
}

// Names listed more than once in the list just read: found by their hashes, then named
// and numbered, each equal to the others but for letter case, from a second read.
void BoardSearch::ListedTwice(const std::string& listName) {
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
  gathered_.clear();  // the second read says nothing new
  for (const Repeat& r : repeats) {
    if (r.lines.size() < 2) continue;
    std::string times = r.lines.size() == 2 ? "twice" : std::to_string(r.lines.size()) + " times";
    report_.Add(Finding::kTwice, Format("%s is listed %s (%s)", Quoted(r.name).c_str(), times.c_str(),
                                        LineNumbers(r.lines).c_str()));
  }
}

// The files of the list just read that an earlier list names too, each named once, from a
// second read; then the list's keys join those of the earlier lists.
void BoardSearch::AlsoListed(int listNumber, const std::string& listName) {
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
  gathered_.clear();
}

bool BoardSearch::Written(const FileTarget& target) const {
  for (const FileTarget& written : written_)
    if (SameTarget(written, target)) return true;
  return false;
}

// A file of the run's own: an input, an output or the log.
bool BoardSearch::Exempt(std::uint64_t dev, std::uint64_t ino, std::string_view name) const {
  FileTarget target;
  target.dev = static_cast<dev_t>(dev);
  target.ino = static_cast<ino_t>(ino);
  target.name = std::string(name);
  target.exists = true;
  return outputs_.Inputs().Holds(target) || Written(target);
}

// Searches `dir` for the regular files that no list read so far names.
void BoardSearch::Search(SearchedDirectory& dir, const DirIndex& index) {
  dir.searched = true;
  for (std::size_t i = 0; i < index.Size(); ++i) {
    std::string_view name = index.EntryAt(i);
    if (name.empty() || name[0] == '.') continue;
    std::uint64_t file = FileIdentity(dir.dev, dir.ino, name);
    if (Holds(dir.keys, file)) continue;
    if (excludedFiles_ != nullptr && excludedFiles_->Matches(name)) continue;
    struct stat st;
    if (!index.Stat(name, &st) || !S_ISREG(st.st_mode) || Exempt(dir.dev, dir.ino, name)) continue;
    dir.unlisted.push_back(file);
  }
  std::sort(dir.unlisted.begin(), dir.unlisted.end());
  gathered_.clear();
}

void BoardSearch::ForEachUnlisted(SearchedDirectory& dir, const UnlistedFn& each) {
  if (!dir.notJudged.empty() || (dir.searched && dir.unlisted.empty())) return;
  LookupPass lookups;
  std::shared_ptr<const DirIndex> index = OpenIndex(dir.hostDir);
  if (!index || !index->Listed() || index->Device() != dir.dev || index->Inode() != dir.ino) return;
  if (!dir.searched) Search(dir, *index);
  // Those that a later list names are named no more.
  std::erase_if(dir.unlisted, [&dir](std::uint64_t file) { return Holds(dir.keys, file); });
  for (std::size_t i = 0; i < index->Size() && !dir.unlisted.empty(); ++i) {
    std::string_view name = index->NameAt(i);
    if (!std::binary_search(dir.unlisted.begin(), dir.unlisted.end(), FileIdentity(dir.dev, dir.ino, name)))
      continue;
    struct stat st;
    if (!index->Stat(name, &st) || !S_ISREG(st.st_mode)) continue;
    each(name, st, *index);
  }
}

std::vector<SearchedDirectory*> BoardSearch::Directories() {
  std::vector<SearchedDirectory*> order;
  for (auto& [key, dir] : dirs_)
    if (dir.firstArea != 0) order.push_back(&dir);
  std::stable_sort(order.begin(), order.end(),
                   [](const SearchedDirectory* a, const SearchedDirectory* b) { return a->firstArea < b->firstArea; });
  return order;
}

const ListSeen* BoardSearch::ListOf(int area) const {
  auto at = listOfArea_.find(area);
  return at == listOfArea_.end() ? nullptr : &at->second;
}

SearchedDirectory* BoardSearch::DirectoryOf(int area) {
  auto at = dirOfArea_.find(area);
  return at == dirOfArea_.end() ? nullptr : &dirs_[at->second];
}
