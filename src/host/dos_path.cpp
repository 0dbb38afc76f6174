#include "host/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/PB_DOS.h"
#include "host/ascii.h"
#include "host/diagnostics.h"

namespace {

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsKind(const std::string& path, EntryKind kind) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return kind == EntryKind::Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string HostPath(std::string_view dosPath) {
  std::string path(dosPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  bool hasDrive = path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
  if (!hasDrive) return path;

  std::string key = "Drive";
  key += UpperAscii(path[0]);
  std::array<char, 256> root{};
  if (!GetIniVar(kIniName, key, root.data(), 250)) {
    WarningOnce(key, "no %s key in %s for %s; the path is looked up as it stands",
                key.c_str(), std::string(kIniName).c_str(), std::string(dosPath).c_str());
    return path;
  }
  std::string mapped = root.data();
  for (char& c : mapped)
    if (c == '\\') c = '/';
  std::string rest = path.substr(2);
  // "C:FILES" means FILES in the drive's top directory.
  if (!mapped.empty() && mapped.back() != '/' && !rest.empty() && rest.front() != '/')
    mapped += '/';
  return mapped + rest;
}

std::optional<std::string> FindEntry(const std::string& dir, std::string_view name) {
  std::string exact = Join(dir, name);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);

  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (EqualNoCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

std::optional<SplitPath> ResolveParent(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  std::vector<std::string_view> parts = Components(path);
  if (parts.empty()) return std::nullopt;
  std::string dir = path.front() == '/' ? "/" : ".";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<std::string> entry = FindEntry(dir, parts[i]);
    if (!entry) return std::nullopt;
    std::string next = Join(dir, *entry);
    if (!IsKind(next, EntryKind::Directory)) return std::nullopt;
    dir = std::move(next);
  }
  return SplitPath{dir, std::string(parts.back())};
}

std::optional<std::string> ResolvePath(std::string_view path, EntryKind kind) {
  std::optional<SplitPath> parent = ResolveParent(path);
  if (!parent) return std::nullopt;
  std::optional<std::string> entry = FindEntry(parent->dir, parent->name);
  if (!entry) return std::nullopt;
  std::string full = Join(parent->dir, *entry);
  if (!IsKind(full, kind)) return std::nullopt;
  return full;
}

int OpenDosFile(std::string_view dosPath) {
  std::optional<std::string> path = ResolvePath(HostPath(dosPath), EntryKind::RegularFile);
  // A name that resolves to no regular file counts as not found.
  if (!path) {
    errno = ENOENT;
    return -1;
  }
  int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The entry may have been replaced since it was resolved.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}
