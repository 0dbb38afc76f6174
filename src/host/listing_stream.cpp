#include "host/listing_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "host/dos_path.h"

namespace {
constexpr std::size_t kFlushSize = 1 << 16;
}

ListingStream::~ListingStream() { Discard(); }

void ListingStream::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

bool ListingStream::Create(std::string_view dosName) {
  std::optional<SplitPath> parent = ResolveParent(HostPath(dosName));
  if (!parent) return false;
  std::string name = FindEntry(parent->dir, parent->name).value_or(parent->name);
  finalPath_ = parent->dir + "/" + name;

  struct stat st;
  bool replacing = stat(finalPath_.c_str(), &st) == 0;
  if (replacing && S_ISDIR(st.st_mode)) return false;

  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = parent->dir + "/." + name + "." + std::to_string(getpid()) + "." +
                std::to_string(attempt);
    fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    return false;
  }
  if (replacing) fchmod(fd_, st.st_mode & 07777);  // a replaced listing keeps its permissions
  return true;
}

void ListingStream::Write(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  for (char c : text) {
    if (c == '\n') buffer_ += '\r';
    buffer_ += c;
  }
  if (buffer_.size() >= kFlushSize) Flush();
}

void ListingStream::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed_ = true;
    else done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

bool ListingStream::Close() {
  if (fd_ < 0) return false;
  Flush();
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failed_ = true;
  if (close(fd_) != 0) failed_ = true;
  fd_ = -1;
  if (!failed_ && rename(tempPath_.c_str(), finalPath_.c_str()) != 0) failed_ = true;
  if (failed_) {
    Discard();
    return false;
  }
  tempPath_.clear();
  return true;
}
