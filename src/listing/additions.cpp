#include "listing/additions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "archive/archive.h"
#include "diagnostics/diagnostics.h"
#include "entries/diz.h"
#include "entries/listed_entry.h"
#include "entries/process.h"
#include "lookup/dir_index.h"
#include "lookup/owned_fd.h"
#include "text/ascii.h"

namespace {

// A FILE_ID.DIZ is written for lines of 45 columns, ten at most: so is a description added.
constexpr std::size_t kDescriptionWidth = 45;
constexpr std::size_t kDescriptionLines = 10;
// The heads of this many files are read at a time: what they give is held until written.
constexpr std::size_t kPart = 1024;

// Names in the byte order of their upper-case form; names alike but for case by their bytes.
bool UpperCaseOrder(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(UpperAscii(a[i]));
    auto y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Why the file `name` of directory `dir` is not added to a list of `dialect` in area fa: a
// name the list cannot hold, or one by which a lookup in the area would not find this very
// file. Empty when it is added.
std::string NotAddedReason(const ListDialect& dialect, std::string_view name, const SearchedDirectory& dir) {
  std::string reason = UnwritableReason(dialect, name);
  if (!reason.empty()) return reason;
  find_t ff;
  if (!FindListedFile(name, &ff) || ff.dirDev != dir.dev || ff.dirIno != dir.ino || name != ff.name.data())
    return "the listing would not find it by that name";
  return {};
}

// The directory where the search found `dir`'s names, for reading its files; -1 when it is
// no longer there (its files are then not described).
int OpenDirectory(const SearchedDirectory& dir) {
  int fd = open(dir.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != dir.dev || st.st_ino != dir.ino)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The files in no list of the areas' directories that can be added, sorted, each once.
Additions::Found Additions::Find(BoardSearch& search, const std::vector<AddingArea>& areas,
                                 const std::string& listName, const ListDialect& dialect) {
  Found found;
  std::size_t most = 0;  // the search's count, of which a later list may have named some
  for (const AddingArea& area : areas) most += area.dir->unlisted.size();
  found.names.reserve(most);
  for (std::size_t a = 0; a < areas.size(); ++a) {
    fa = areas[a].record;
    search.ForEachUnlisted(*areas[a].dir, [&](std::string_view name, const struct stat&, const DirIndex&) {
      std::string reason = NotAddedReason(dialect, name, *areas[a].dir);
      if (!reason.empty()) {
        Warning("area %d: %s is not added to %s: %s", areas[a].number, Quoted(name).c_str(),
                Quoted(listName).c_str(), reason.c_str());
        return;
      }
      found.names.push_back({static_cast<std::uint32_t>(found.pool.size()), static_cast<std::uint16_t>(a),
                             static_cast<std::uint16_t>(name.size())});
      found.pool += name;
    });
  }
  std::stable_sort(found.names.begin(), found.names.end(),
                   [&found](const Name& x, const Name& y) { return UpperCaseOrder(found.View(x), found.View(y)); });
  // One entry names the file of that name in the directory of every area that reads the list.
  auto same = [&found](const Name& x, const Name& y) { return found.View(x) == found.View(y); };
  found.names.erase(std::unique(found.names.begin(), found.names.end(), same), found.names.end());
  return found;
}

void Additions::Collect(BoardSearch& search, const std::vector<AddingArea>& areas, const std::string& listName,
                        const ListDialect& dialect, int threads) {
  Found found = Find(search, areas, listName, dialect);
  if (found.names.empty()) return;
  std::vector<OwnedFd> dirs;
  std::vector<int> dirFds;
  for (const AddingArea& area : areas) {
    dirs.emplace_back(ArchiveSupportBuilt() ? OpenDirectory(*area.dir) : -1);
    dirFds.push_back(dirs.back().get());
  }
  if (!ArchiveSupportBuilt())
    WarningOnce("FILE_ID.DIZ without archive support", "FILE_ID.DIZ: %s; the files are added without a description",
                ArchiveSupportMissing().c_str());
  // Most entries are a name and what follows it on one line.
  entries_.reserve(found.names.size());
  std::size_t least = 0;
  for (const Name& n : found.names)
    least += std::max<std::size_t>(n.length + 1, dialect.nameWidth) + dialect.counter.size() + dialect.lineEnd.size();
  text_.reserve(least);
  for (std::size_t from = 0; from < found.names.size(); from += kPart)
    Write(found, from, std::min(from + kPart, found.names.size()), areas, dirFds, dialect, threads);
}

void Additions::Write(const Found& found, std::size_t from, std::size_t to, const std::vector<AddingArea>& areas,
                      const std::vector<int>& dirFds, const ListDialect& dialect, int threads) {
  std::vector<DizFile> files;
  for (std::size_t i = from; i < to; ++i) files.push_back({dirFds[found.names[i].area], found.View(found.names[i])});
  std::vector<DizRead> read = ReadDizAt(files, threads);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::uint16_t a = found.names[from + i].area;
    if (!read[i].unreadable.empty()) {
      std::string dosPath = std::string(areas[a].record.filepath.data()) + std::string(files[i].name);
      WarningOnce("FILE_ID.DIZ of " + dosPath, "%s: cannot read FILE_ID.DIZ: %s", Quoted(dosPath).c_str(),
                  read[i].unreadable.c_str());
    }
    entries_.push_back({static_cast<std::uint32_t>(text_.size()), a, static_cast<std::uint16_t>(files[i].name.size())});
    text_ += EntryLines(dialect, files[i].name, DescriptionLines(read[i].lines, kDescriptionWidth, kDescriptionLines));
  }
}

void Additions::LeaveOutNamed(std::string_view lines, const std::vector<AddingArea>& areas) {
  std::vector<bool> named(entries_.size());
  bool any = false;
  while (!lines.empty()) {
    std::size_t nl = lines.find('\n');
    std::string call(lines.substr(0, nl));
    lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
    if (call.ends_with('\r')) call.pop_back();
    call += '\n';
    for (std::size_t a = 0; a < areas.size(); ++a) {
      fa = areas[a].record;
      ListedEntry entry = ReadListedEntry(call.c_str(), nullptr);
      if (entry.kind != ListedEntry::kFound) continue;
      // The entries are in the order of their names, each name once.
      std::string_view found = entry.ff.name.data();
      auto at = std::lower_bound(entries_.begin(), entries_.end(), found, [this](const Entry& e, std::string_view name) {
        return UpperCaseOrder(NameOf(e), name);
      });
      if (at != entries_.end() && at->area == a && NameOf(*at) == found)
        named[static_cast<std::size_t>(at - entries_.begin())] = any = true;
    }
  }
  if (!any) return;
  std::string kept;
  std::vector<Entry> left;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (named[i]) continue;
    left.push_back({static_cast<std::uint32_t>(kept.size()), entries_[i].area, entries_[i].nameLength});
    kept.append(text_, entries_[i].at, EndOf(i) - entries_[i].at);
  }
  text_ = std::move(kept);
  entries_ = std::move(left);
}

std::string_view Additions::Lines(std::size_t i) const {
  return std::string_view(text_).substr(entries_[i].at, EndOf(i) - entries_[i].at);
}
