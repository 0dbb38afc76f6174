#include "host/list_append.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "diagnostics/exit_status.h"
#include "host/file_kind.h"
#include "text/format.h"

namespace {

AppendFailure Failure(int status, int err) { return {status, std::strerror(err)}; }

// Reads from `fd` up to its end into *bytes, from `offset` (pread) or, without one, from
// where the descriptor stands (read); 0, or the errno of a read that failed.
int ReadOn(int fd, std::optional<off_t> offset, std::string* bytes) {
  char buf[65536];
  for (;;) {
    ssize_t n = offset ? pread(fd, buf, sizeof buf, *offset) : read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes->append(buf, static_cast<std::size_t>(n));
    if (offset) *offset += n;
  }
}

}  // namespace

AppendFailure ListAppend::Open(const std::string& path, bool write) {
  struct stat looked;
  if (stat(path.c_str(), &looked) != 0) return Failure(kExitCreate, errno);
  std::string kind = NotRegularReason(looked.st_mode);
  if (!kind.empty()) return {kExitCreate, kind};
  int flags = (write ? O_RDWR | O_APPEND : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  fd_ = OwnedFd(open(path.c_str(), flags));
  if (fd_.get() < 0) return Failure(kExitCreate, errno);
  if (fstat(fd_.get(), &st_) != 0) return Failure(kExitRead, errno);
  // What was opened must be a regular file too: the name may have changed in between.
  kind = NotRegularReason(st_.st_mode);
  if (!kind.empty()) return {kExitCreate, kind};
  if (!write && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return Failure(kExitCreate, errno);
  // Read in turn from the start; the tail alone is read by its place, so that its read is
  // a call of its own.
  bytes_.clear();
  if (int err = ReadOn(fd_.get(), std::nullopt, &bytes_)) return Failure(kExitRead, err);
  end_ = bytes_.size();
  return {};
}

AppendFailure ListAppend::ReadTail(std::string* tail) {
  tail->clear();
  if (int err = ReadOn(fd_.get(), static_cast<off_t>(end_), tail)) return Failure(kExitRead, err);
  end_ += tail->size();
  return {};
}

AppendFailure ListAppend::Append(std::string_view lineEnd, std::string_view text) {
  struct iovec parts[2] = {{const_cast<char*>(lineEnd.data()), lineEnd.size()},
                           {const_cast<char*>(text.data()), text.size()}};
  std::size_t size = lineEnd.size() + text.size();
  ssize_t n;
  do {
    n = writev(fd_.get(), parts, 2);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Undo(std::strerror(errno), 0);
  auto written = static_cast<std::size_t>(n);
  if (written < size) return Undo(Format("only %zu of %zu bytes could be written", written, size), written);
  if (fsync(fd_.get()) != 0) return Undo(Format("cannot sync it: %s", std::strerror(errno)), written);
  int fd = fd_.Release();
  // The bytes are written and synced: a close that fails says so, but leaves them.
  if (close(fd) != 0 && errno != EINTR) return {kExitWrite, std::strerror(errno)};
  return {};
}

bool ListAppend::CutBack(std::size_t written) {
  // With O_APPEND the offset is the end of what the write wrote; what another writer
  // appended after it is never cut.
  off_t end = lseek(fd_.get(), 0, SEEK_CUR);
  struct stat now;
  if (end < 0 || fstat(fd_.get(), &now) != 0 || now.st_size != end) return false;
  if (ftruncate(fd_.get(), end - static_cast<off_t>(written)) != 0) return false;
  fsync(fd_.get());
  return true;
}

AppendFailure ListAppend::Undo(std::string reason, std::size_t written) {
  if (written == 0 || CutBack(written)) reason += "; the list is left as it was";
  else reason += Format("; the %zu bytes written stay at its end", written);
  fd_ = OwnedFd();
  return {kExitWrite, reason};
}
