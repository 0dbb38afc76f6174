#include "host/listing_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "host/dos_path.h"
#include "host/format.h"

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
  if (buffer_.capacity() < kFlushSize + kFlushSize / 2) buffer_.reserve(kFlushSize + kFlushSize / 2);
  for (;;) {
    std::size_t nl = text.find('\n');
    buffer_.append(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    buffer_.append("\r\n");
    text.remove_prefix(nl + 1);
  }
  if (buffer_.size() >= kFlushSize) Flush();
}

void ListingStream::Put(char c) { Write(std::string_view(&c, 1)); }

void ListingStream::Printf(const char* format, ...) {
  // A list line fits the buffer on the stack; only longer text is formatted on the heap.
  std::array<char, 512> line;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  if (n > 0 && static_cast<std::size_t>(n) < line.size())
    Write(std::string_view(line.data(), static_cast<std::size_t>(n)));
  else if (n > 0)
    Write(VFormat(format, again));
  va_end(again);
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
