#include "host/file_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "text/ascii.h"
#include "host/dos_path.h"

namespace {

constexpr int kMaxLinks = 40;  // as many links as the system itself follows in a path

// Follows `path` through its symbolic links to the name that is finally written: an
// existing file that is no link, or the missing target of a dangling link. 0, or an errno;
// *exists, when given, tells which of the two it is. `first`, when given, is the lstat of
// `path` made just now.
int FollowLinks(std::string& path, bool* exists = nullptr, const struct stat* first = nullptr) {
  bool ignored;
  if (exists == nullptr) exists = &ignored;
  *exists = false;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (hops == 0 && first != nullptr)
      st = *first;
    else if (lstat(path.c_str(), &st) != 0)
      return errno == ENOENT ? 0 : errno;
    *exists = true;
    if (!S_ISLNK(st.st_mode)) return 0;
    *exists = false;
    std::array<char, PATH_MAX> target;
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
    std::string next(target.data(), static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : DirOf(path) + "/" + next;
  }
  return ELOOP;
}

}  // namespace

std::string DirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// *dir, when given, gets the stat of the final path's directory when the lookup made it and
// no link led elsewhere.
int FinalPathOf(std::string_view dosName, std::string* path, bool quiet, bool* exists,
                std::optional<struct stat>* dir = nullptr) {
  std::string host = HostPath(dosName, quiet);
  if (host.empty()) return ENOENT;
  if (host.back() == '/') return EISDIR;
  std::optional<WrittenPath> written = ResolveWritePath(dosName, quiet);
  if (!written) return ENOENT;
  *path = std::move(written->path);
  const std::string resolved = *path;
  int err = FollowLinks(*path, exists, written->entry ? &*written->entry : nullptr);
  if (dir != nullptr && *path == resolved) *dir = written->dir;
  return err;
}

}  // namespace

int FinalPath(std::string_view dosName, std::string* path, bool quiet) {
  return FinalPathOf(dosName, path, quiet, nullptr);
}

std::optional<FileTarget> TargetOf(std::string_view dosName, bool quiet) {
  std::string path;
  bool exists = false;
  std::optional<struct stat> dir;
  if (FinalPathOf(dosName, &path, quiet, &exists, &dir) != 0) return std::nullopt;
  struct stat st;
  if (dir)
    st = *dir;
  else if (stat(DirOf(path).c_str(), &st) != 0)
    return std::nullopt;
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  FileTarget target;
  target.dev = st.st_dev;
  target.ino = st.st_ino;
  target.name = BaseOf(path);
  target.exists = exists;
  return target;
}

bool SameTarget(const FileTarget& a, const FileTarget& b) {
  if (a.dev != b.dev || a.ino != b.ino) return false;
  return a.exists && b.exists ? a.name == b.name : EqualNoCase(a.name, b.name);
}
