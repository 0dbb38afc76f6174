#include "lookup/ahead_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entry of directory `dir` equal to `part` but for letter case, lowest in byte order.
std::string CaselessEntry(const std::string& dir, std::string_view part) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (EqualNoCase(name, part) && (best.empty() || name < best)) best = name;
  }
  closedir(d);
  return best;
}

}  // namespace

// As for an index kept between passes.
bool Settled(const struct timespec& mtime) { return !MayChangeUnseen(mtime); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameTime(a.st_mtim, b.st_mtim);
}

bool SameDirectory(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && SameTime(a.st_mtim, b.st_mtim);
}

std::string ResolveCaseless(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) == 0) return path;
  std::string done = path.front() == '/' ? "/" : ".";
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string exact = done + "/" + std::string(part);
    if (lstat(exact.c_str(), &st) == 0) {
      done = std::move(exact);
      continue;
    }
    std::string entry = CaselessEntry(done, part);
    if (entry.empty()) return {};
    done += "/" + entry;
  }
  return done;
}

AheadDirectoryRead AheadDirectory::Read(const std::string& path, GrowthBudget* budget) {
  AheadDirectoryRead got;
  struct stat before;
  if (path.empty() || stat(path.c_str(), &before) != 0 || !S_ISDIR(before.st_mode) ||
      !Settled(before.st_mtim))
    return got;
  // A directory's size tells about the bytes of its names (a little more on most file
  // systems); its index takes about twice as much. One that cannot fit is not begun.
  if (budget != nullptr && !budget->Affords(2 * static_cast<std::size_t>(std::max<off_t>(before.st_size, 0)))) {
    got.spent = true;
    return got;
  }
  OwnedFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  // What is read must be the directory that was found settled.
  if (fd.get() < 0 || fstat(fd.get(), &got.st) != 0 || !SameDirectory(got.st, before)) return got;
  std::shared_ptr<DirIndex> index(new DirIndex);
  int err = index->ReadNames(fd.get(), budget);
  if (err == ENOMEM || (err == 0 && !index->Hash(budget))) {
    got.spent = true;
    return got;
  }
  got.read = true;
  got.error = err;
  if (err != 0) return got;
  index->listed_ = true;
  index->settled_ = true;
  index->dev_ = got.st.st_dev;
  index->ino_ = got.st.st_ino;
  index->mtime_ = got.st.st_mtim;
  got.index = std::move(index);
  got.fd = std::move(fd);
  return got;
}

// The entry that `name` names, unless someone examines it already.
void AheadDirectory::ExamineWord(const DirIndex& index, int fd, std::string_view name) {
  std::optional<std::size_t> place = index.FindPlace(name);
  if (!place || !index.Claim(*place)) return;
  // An entry of the index is followed by its zero byte.
  struct stat st;
  bool there = fstatat(fd, index.EntryAt(*place).data(), &st, 0) == 0;
  index.Publish(*place, there ? &st : nullptr);
}

void AheadDirectory::Examine(const DirIndex& index, int fd, std::string_view names) {
  // From the last name back: the area pass, which meets them from the first on, then works
  // towards the thread rather than behind it, and they meet once.
  while (!names.empty()) {
    names.remove_suffix(1);  // the last name's zero byte
    std::size_t start = names.rfind('\0');
    start = start == std::string_view::npos ? 0 : start + 1;
    ExamineWord(index, fd, names.substr(start));
    names.remove_suffix(names.size() - start);
  }
}

std::vector<std::string> ListedNames(std::string_view text, std::size_t lines) {
  std::vector<std::string> groups;
  std::size_t inGroup = lines;
  while (!text.empty()) {
    const void* nl = std::memchr(text.data(), '\n', text.size());
    if (nl == nullptr) break;  // runs on into the next read
    std::size_t size = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
    std::string_view line = text.substr(0, size);
    text.remove_prefix(size + 1);
    if (inGroup == lines) {
      groups.emplace_back().reserve(lines * 16);
      inGroup = 0;
    }
    ++inGroup;
    // A name is a few bytes long: a plain loop finds its end sooner than a search would.
    std::size_t end = 0;
    bool plain = true;
    bool cr = false;
    for (; end < line.size() && line[end] != ' ' && line[end] != '\0'; ++end) {
      char c = line[end];
      cr = cr || c == '\r';
      plain = plain && c != '/' && c != '\\' && c != '*' && c != '?';
    }
    std::string& group = groups.back();
    std::size_t start = group.size();
    group.append(line.data(), end);
    if (cr) std::erase(group, '\r');  // only this word's can be there
    std::size_t length = group.size() - start;
    if (!plain || length == 0 || length >= 255 || group[start] == '.') group.resize(start);
    else group.push_back('\0');
  }
  return groups;
}

OwnedFd OpenAheadList(const std::string& path, struct stat* st) {
  struct stat before;
  if (path.empty() || stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
      !Settled(before.st_mtim))
    return OwnedFd();
  OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 || fstat(fd.get(), st) != 0 || !SameFile(*st, before)) return OwnedFd();
  return fd;
}
