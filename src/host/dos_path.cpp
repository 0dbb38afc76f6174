#include "host/dos_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/PB_DOS.h"
#include "text/ascii.h"
#include "diagnostics/diagnostics.h"
#include "host/ini_keys.h"

namespace {

// A host path's directory part, with its final "/" (empty for a bare name), and its last
// component.
std::pair<std::string_view, std::string_view> DirAndName(std::string_view path) {
  std::size_t sep = path.rfind('/');
  std::string_view dir = sep == std::string_view::npos ? "" : path.substr(0, sep + 1);
  return {dir, path.substr(dir.size())};
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The path of the entry of `dir` that `name` means, with *st filled. A directory on the way
// (often large and busy, as /tmp or /home) is read only when the name is not spelled
// exactly, unless this pass has read it already.
std::optional<std::string> LookUpEntry(const std::string& dir, std::string_view name,
                                       struct stat* st) {
  std::shared_ptr<const DirIndex> index = CheckedIndex(dir);
  if (!index) {
    std::string exact = Join(dir, name);
    if (stat(exact.c_str(), st) == 0) return exact;
    if (lstat(exact.c_str(), st) == 0) return std::nullopt;  // spelled so, but links to nothing
    index = OpenIndex(dir);
    if (!index) return std::nullopt;
  }
  std::optional<std::string_view> entry = index->Find(name);
  if (!entry) return std::nullopt;
  std::string path = Join(dir, *entry);
  if (stat(path.c_str(), st) != 0) return std::nullopt;
  return path;
}

// What identifies one state of the configuration file.
struct IniStamp {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool trusted = false;

  bool SameAs(const IniStamp& o) const {
    if (!trusted || !o.trusted || present != o.present) return false;
    return !present || (dev == o.dev && ino == o.ino && size == o.size &&
                        mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec);
  }
};

IniStamp StampOfIni() {
  IniStamp stamp;
  stamp.trusted = true;
  struct stat st;
  if (!LookUpEntry(".", kIniName, &st) || !S_ISREG(st.st_mode)) return stamp;
  stamp.present = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  stamp.trusted = !MayChangeUnseen(st.st_mtim);
  return stamp;
}

// The value of the key "Drive" + `letter`. Every listed file of an area on a drive needs
// it, so the values are kept while the configuration file stays the same file, of the same
// size and last-change time.
std::optional<std::string> DriveRoot(char letter) {
  struct DriveKeys {
    IniStamp stamp;
    std::array<std::optional<std::string>, 26> roots{};
    std::array<bool, 26> known{};
  };
  static DriveKeys keys;

  IniStamp now = StampOfIni();
  if (!now.SameAs(keys.stamp)) keys = DriveKeys{now};
  std::size_t i = static_cast<std::size_t>(UpperAscii(letter) - 'A');
  if (!keys.known[i]) {
    std::string key(kDriveKey.name);
    key += UpperAscii(letter);
    std::array<char, 256> root{};
    if (GetIniVar(kIniName, key, root.data(), kDriveKey.limit))
      keys.roots[i] = std::string(root.data());
    keys.known[i] = true;
  }
  return keys.roots[i];
}

// LookUpEntry, its answers kept for the rest of the lookup pass: every path of an area (its
// list, its file directory, each listed file) goes through the same few directories.
std::optional<std::string> EntryPath(const std::string& dir, std::string_view name,
                                     struct stat* st) {
  if (!InLookupPass()) return LookUpEntry(dir, name, st);
  struct Answer {
    std::string dir;
    std::string name;
    std::optional<std::string> path;
    struct stat st {};
  };
  static std::array<Answer, 8> answers;
  static std::size_t next = 0;
  static std::uint64_t generation = 0;
  if (generation != LookupGeneration()) {
    for (Answer& a : answers) a = Answer{};
    generation = LookupGeneration();
  }
  for (const Answer& a : answers)
    if (!a.dir.empty() && a.dir == dir && a.name == name) {
      *st = a.st;
      return a.path;
    }
  Answer& a = answers[next];
  next = (next + 1) % answers.size();
  a.path = LookUpEntry(dir, name, st);
  a.dir = dir;
  a.name = std::string(name);
  a.st = *st;
  return a.path;
}

}  // namespace

std::string HostPath(std::string_view dosPath, bool quiet) {
  std::string path(dosPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  bool hasDrive = path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
  if (!hasDrive) return path;

  std::optional<std::string> root = DriveRoot(path[0]);
  if (!root && quiet) return path;
  if (!root) {
    std::string key(kDriveKey.name);
    key += UpperAscii(path[0]);
    WarningOnce(key, "no %s key in %s for %s; the path is looked up as it stands",
                key.c_str(), Quoted(kIniName).c_str(), Quoted(dosPath).c_str());
    return path;
  }
  std::string mapped = *root;
  for (char& c : mapped)
    if (c == '\\') c = '/';
  std::string rest = path.substr(2);
  // "C:FILES" means FILES in the drive's top directory.
  if (!mapped.empty() && mapped.back() != '/' && !rest.empty() && rest.front() != '/')
    mapped += '/';
  return mapped + rest;
}

std::optional<std::string> WritePath(std::string_view dosName, bool quiet) {
  std::optional<WrittenPath> written = ResolveWritePath(dosName, quiet);
  if (!written) return std::nullopt;
  return std::move(written->path);
}

std::optional<WrittenPath> ResolveWritePath(std::string_view dosName, bool quiet) {
  std::string path = HostPath(dosName, quiet);
  if (path.empty() || path.back() == '/') return std::nullopt;
  auto [dirPart, name] = DirAndName(path);
  struct stat st;
  bool known = false;
  std::optional<std::string> dir = DirectoryPath(dirPart, &st, &known);
  if (!dir) return std::nullopt;
  WrittenPath written;
  if (known) written.dir = st;
  // A name spelled as on disk is the entry it means: its directory need not be read.
  written.path = Join(*dir, name);
  struct stat entry;
  if (lstat(written.path.c_str(), &entry) == 0) {
    written.entry = entry;
    return written;
  }
  std::shared_ptr<const DirIndex> index = OpenIndex(*dir, known ? &st : nullptr);
  if (!index) return std::nullopt;
  std::optional<std::string_view> found = index->Find(name);
  written.path = Join(*dir, found ? *found : name);
  return written;
}

std::optional<std::string> DirectoryPath(std::string_view path, struct stat* st, bool* known) {
  std::string dir = !path.empty() && path.front() == '/' ? "/" : ".";
  *known = false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      std::optional<std::string> next = EntryPath(dir, path.substr(start, end - start), st);
      if (!next || !S_ISDIR(st->st_mode)) return std::nullopt;
      dir = std::move(*next);
      *known = true;
    }
    start = end + 1;
  }
  return dir;
}

std::shared_ptr<const DirIndex> ResolveDirectory(std::string_view path, std::string* resolved) {
  struct stat st;
  bool known = false;
  std::optional<std::string> dir = DirectoryPath(path, &st, &known);
  if (!dir) return nullptr;
  std::shared_ptr<const DirIndex> index = OpenIndex(*dir, known ? &st : nullptr);
  if (index && resolved != nullptr) *resolved = std::move(*dir);
  return index;
}

std::optional<SplitPath> ResolveParent(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  auto [dir, name] = DirAndName(path);
  SplitPath split;
  split.name = std::string(name);
  split.index = ResolveDirectory(dir, &split.dir);
  if (!split.index) return std::nullopt;
  return split;
}

int OpenDosFile(std::string_view dosPath, struct stat* st) {
  // Every component resolved without regard to letter case; the name is chosen first, and
  // only then must it be a regular file: anything else counts as not found. The entry is
  // opened without waiting (a FIFO or a device never blocks the open), and what it is is
  // asked of the open descriptor, so that it is never read unless it is a regular file,
  // even when it was replaced since it was resolved.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string path = HostPath(dosPath);
  if (path.empty() || path.back() == '/') {
    errno = ENOENT;
    return -1;
  }
  auto [dirPart, name] = DirAndName(path);
  struct stat dirSt;
  bool known = false;
  std::optional<std::string> dir = DirectoryPath(dirPart, &dirSt, &known);
  if (!dir) {
    errno = ENOENT;
    return -1;
  }
  // A name spelled as on disk is the entry it means, the one the directory's index would
  // choose: the directory is read only when there is none of that spelling, when the whole
  // path is too long to be opened by it, or when access is refused (a directory that
  // cannot be searched holds no name the run can find).
  int fd = open(Join(*dir, name).c_str(), kFlags);
  if (fd < 0 && (errno == ENOENT || errno == ENAMETOOLONG || errno == EACCES)) {
    std::shared_ptr<const DirIndex> index = OpenIndex(*dir, known ? &dirSt : nullptr);
    std::optional<std::string_view> entry;
    if (index) entry = index->Find(name);
    if (!entry) {
      errno = ENOENT;
      return -1;
    }
    fd = index->OpenAt(*entry, kFlags);
  }
  if (fd < 0) {
    // A dangling link, a socket, a device without its driver: no regular file either.
    if (errno != EACCES && errno != EPERM && errno != EMFILE && errno != ENFILE && errno != ENOMEM)
      errno = ENOENT;
    return -1;
  }
  struct stat own;
  if (st == nullptr) st = &own;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}
