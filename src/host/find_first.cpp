#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "host/PB_DOS.h"
#include "host/dos_date.h"
#include "lookup/dir_index.h"
#include "host/dos_path.h"
#include "host/dos_pattern.h"

namespace {

// A dot-name counts as hidden; a symbolic link counts as what it points to.
bool IsVisibleFile(const DirIndex& index, std::string_view name, struct stat* st) {
  if (name.empty() || name[0] == '.') return false;
  return index.StatListed(name, st) && S_ISREG(st->st_mode);
}

// The same for the entry at `place` of the index, with what the look-ahead found of it.
bool IsVisibleFileAt(const DirIndex& index, std::size_t place, struct stat* st) {
  std::string_view name = index.EntryAt(place);
  if (name.empty() || name[0] == '.') return false;
  return index.StatListedAt(place, st) && S_ISREG(st->st_mode);
}

// The first name in byte order that fits and is a visible file: only the names that fit
// are put in order.
std::optional<std::string_view> FirstMatch(const DirIndex& index, std::string_view pattern,
                                           struct stat* st) {
  std::vector<std::string_view> fitting;
  for (std::size_t i = 0; i < index.Size(); ++i) {
    std::string_view name = index.EntryAt(i);
    if (MatchDosPattern(pattern, name)) fitting.push_back(name);
  }
  std::sort(fitting.begin(), fitting.end());
  for (std::string_view name : fitting)
    if (IsVisibleFile(index, name, st)) return name;
  return std::nullopt;
}

// The place of the last separator in `path`, or npos.
std::size_t LastSeparator(std::string_view path) {
  const void* slash = memrchr(path.data(), '/', path.size());
  const void* backslash = memrchr(path.data(), '\\', path.size());
  const void* last = std::max(slash, backslash, std::less<const void*>());
  if (last == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(last) - path.data());
}

// `name` ends the text it lies in.
bool IsPattern(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

// The area's file directory is the same for every file of its list: within a lookup pass,
// the directories that DOS paths name are resolved once and kept here.
class DirectoryCache {
 public:
  // The index, or null; `outside` holds it when no pass does.
  const DirIndex* Resolve(std::string_view dosDir, std::shared_ptr<const DirIndex>& outside) {
    if (!InLookupPass()) {
      outside = ResolveDirectory(HostPath(dosDir));
      return outside.get();
    }
    if (generation_ != LookupGeneration()) {
      for (Entry& e : entries_) e = Entry{};
      generation_ = LookupGeneration();
    }
    for (const Entry& e : entries_)
      if (e.used && e.dosDir == dosDir) return e.index.get();
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.dosDir = std::string(dosDir);
    e.index = ResolveDirectory(HostPath(dosDir));
    e.used = true;
    return e.index.get();
  }

 private:
  struct Entry {
    bool used = false;
    std::string dosDir;
    std::shared_ptr<const DirIndex> index;  // null: not found
  };
  std::array<Entry, 4> entries_{};
  std::size_t next_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace

std::uint16_t dos_findfirst(const char* path, std::uint16_t attrib, find_t* ffblk) {
  (void)attrib;  // only ordinary files are ever asked for
  static DirectoryCache directories;

  std::string_view dosPath = path;
  std::size_t sep = LastSeparator(dosPath);
  std::shared_ptr<const DirIndex> held;
  const DirIndex* index = nullptr;
  std::string_view name;
  std::optional<SplitPath> parent;
  if (sep != std::string_view::npos) {
    // A drive's path keeps its meaning when split after a separator.
    index = directories.Resolve(dosPath.substr(0, sep + 1), held);
    name = dosPath.substr(sep + 1);
  } else {
    parent = ResolveParent(HostPath(dosPath));
    if (parent) {
      index = parent->index.get();
      name = parent->name;
    }
  }
  if (index == nullptr || name.empty()) return kDosFileNotFound;

  struct stat st;
  std::optional<std::string_view> found;
  if (IsPattern(name.data())) {
    found = FirstMatch(*index, name, &st);
  } else if (!index->Listed()) {
    found = index->Find(name);
    if (found && !IsVisibleFile(*index, *found, &st)) found.reset();
  } else if (std::optional<std::size_t> place = index->FindPlace(name)) {
    // By its place: what the look-ahead found of it is at hand without a search.
    if (IsVisibleFileAt(*index, *place, &st)) found = index->EntryAt(*place);
  }
  if (!found) return kDosNoMoreFiles;

  // Field by field: clearing the whole record, its 256-byte name among them, would cost
  // more than the rest of a lookup.
  ffblk->reserved.fill(0);
  ffblk->attrib = 0x20;  // archive
  PackDosTime(st.st_mtime, &ffblk->wr_date, &ffblk->wr_time);
  ffblk->size = static_cast<std::uint64_t>(st.st_size);
  ffblk->mtime = static_cast<std::int64_t>(st.st_mtime);
  ffblk->dirDev = static_cast<std::uint64_t>(index->Device());
  ffblk->dirIno = static_cast<std::uint64_t>(index->Inode());
  std::size_t len = std::min(found->size(), ffblk->name.size() - 1);
  std::memcpy(ffblk->name.data(), found->data(), len);
  ffblk->name[len] = '\0';
  return 0;
}
