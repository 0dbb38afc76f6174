#include "lookup/ahead_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ctime>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace {

// As for an index kept between passes: what changed this shortly before it was read may
// change again without its last-change time showing it.
constexpr time_t kSettleSeconds = 2;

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

bool Settled(const struct timespec& mtime) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return mtime.tv_sec < now.tv_sec - kSettleSeconds;
}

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
  std::optional<std::string_view> entry = index.Find(name);
  if (!entry) return;
  std::size_t place = index.PlaceOf(*entry);
  if (place == std::string_view::npos || !index.Claim(place)) return;
  // An entry of the index is followed by its zero byte.
  struct stat st;
  bool there = fstatat(fd, entry->data(), &st, 0) == 0;
  index.Publish(place, there ? &st : nullptr);
}

void AheadDirectory::Examine(const DirIndex& index, int fd, std::string_view names) {
  while (!names.empty()) {
    std::size_t end = names.find('\0');
    ExamineWord(index, fd, names.substr(0, end));
    names.remove_prefix(end + 1);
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
      groups.emplace_back();
      inGroup = 0;
    }
    ++inGroup;
    // A name is a few bytes long: a plain loop finds its end sooner than a search would.
    std::string& group = groups.back();
    std::size_t start = group.size();
    bool plain = true;
    for (std::size_t at = 0; at < line.size() && line[at] != ' ' && line[at] != '\0'; ++at) {
      char c = line[at];
      if (c == '\r') continue;
      if (c == '/' || c == '\\' || c == '*' || c == '?') plain = false;
      group.push_back(c);
    }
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
