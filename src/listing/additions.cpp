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

void Additions::Collect(BoardSearch& search, const std::vector<AddingArea>& areas, const std::string& listName,
                        const ListDialect& dialect, int threads) {
  std::string pool;
  std::vector<Name> names;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    fa = areas[a].record;
    search.ForEachUnlisted(*areas[a].dir, [&](std::string_view name, const struct stat&, const DirIndex&) {
      std::string reason = NotAddedReason(dialect, name, *areas[a].dir);
      if (!reason.empty()) {
        Warning("area %d: %s is not added to %s: %s", areas[a].number, Quoted(name).c_str(),
                Quoted(listName).c_str(), reason.c_str());
        return;
      }
      names.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(pool.size()),
                       static_cast<std::uint32_t>(name.size())});
      pool += name;
    });
  }
  auto view = [&pool](const Name& n) { return std::string_view(pool.data() + n.at, n.length); };
  std::stable_sort(names.begin(), names.end(),
                   [&view](const Name& x, const Name& y) { return UpperCaseOrder(view(x), view(y)); });
  // One entry names the file of that name in the directory of every area that reads the list.
  names.erase(std::unique(names.begin(), names.end(),
                          [&view](const Name& x, const Name& y) { return view(x) == view(y); }),
              names.end());
  std::vector<OwnedFd> dirs;
  std::vector<int> dirFds;
  for (const AddingArea& area : areas) {
    dirs.emplace_back(names.empty() || !ArchiveSupportBuilt() ? -1 : OpenDirectory(*area.dir));
    dirFds.push_back(dirs.back().get());
  }
  if (!names.empty() && !ArchiveSupportBuilt())
    WarningOnce("FILE_ID.DIZ without archive support", "FILE_ID.DIZ: %s; the files are added without a description",
                ArchiveSupportMissing().c_str());
  for (std::size_t from = 0; from < names.size(); from += kPart)
    Write(names, from, std::min(from + kPart, names.size()), pool, areas, dirFds, dialect, threads);
}

void Additions::Write(const std::vector<Name>& names, std::size_t from, std::size_t to, const std::string& pool,
                      const std::vector<AddingArea>& areas, const std::vector<int>& dirFds,
                      const ListDialect& dialect, int threads) {
  std::vector<DizFile> files;
  for (std::size_t i = from; i < to; ++i)
    files.push_back({dirFds[names[i].area], std::string_view(pool.data() + names[i].at, names[i].length)});
  std::vector<DizRead> read = ReadDizAt(files, threads);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const AddingArea& area = areas[names[from + i].area];
    if (!read[i].unreadable.empty()) {
      std::string dosPath = std::string(area.record.filepath.data()) + std::string(files[i].name);
      WarningOnce("FILE_ID.DIZ of " + dosPath, "%s: cannot read FILE_ID.DIZ: %s", Quoted(dosPath).c_str(),
                  read[i].unreadable.c_str());
    }
    std::string lines =
        EntryLines(dialect, files[i].name, DescriptionLines(read[i].lines, kDescriptionWidth, kDescriptionLines));
    entries_.push_back({names[from + i].area, static_cast<std::uint32_t>(text_.size()),
                        static_cast<std::uint32_t>(files[i].name.size()), static_cast<std::uint32_t>(lines.size())});
    text_ += lines;
  }
}

void Additions::LeaveOutNamed(std::string_view lines, const std::vector<AddingArea>& areas) {
  std::size_t before = entries_.size();
  while (!lines.empty() && !entries_.empty()) {
    std::size_t nl = lines.find('\n');
    std::string call(lines.substr(0, nl));
    lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
    if (call.ends_with('\r')) call.pop_back();
    call += '\n';
    for (std::size_t a = 0; a < areas.size(); ++a) {
      fa = areas[a].record;
      ListedEntry entry = ReadListedEntry(call.c_str(), nullptr);
      if (entry.kind != ListedEntry::kFound) continue;
      std::string_view found = entry.ff.name.data();
      std::erase_if(entries_, [&](const Entry& e) { return e.area == a && NameOf(e) == found; });
    }
  }
  if (entries_.size() == before) return;
  std::string kept;
  for (Entry& e : entries_) {
    std::uint32_t at = static_cast<std::uint32_t>(kept.size());
    kept.append(text_, e.at, e.length);
    e.at = at;
  }
  text_ = std::move(kept);
}

std::string_view Additions::Lines(std::size_t i) const {
  return std::string_view(text_).substr(entries_[i].at, entries_[i].length);
}
