#include "host/listing_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "text/ascii.h"
#include "text/decimal.h"
#include "diagnostics/diagnostics.h"
#include "host/file_kind.h"
#include "host/file_target.h"
#include "host/temp_files.h"

namespace {

constexpr std::size_t kFlushSize = 1 << 18;
constexpr std::size_t kBufferSize = kFlushSize + kFlushSize / 2;
constexpr int kMaxAttempts = 100;

// The process id in a temporary name ".NAME.HOST.PID.N" made on this host, or 0 for a
// name that is not such a temporary file.
pid_t TempOwner(std::string_view entry, std::string_view prefix, std::string_view host) {
  if (!entry.starts_with(prefix)) return 0;
  std::string_view rest = entry.substr(prefix.size());
  std::size_t attemptDot = rest.rfind('.');
  if (attemptDot == std::string_view::npos || !AllAsciiDigits(rest.substr(attemptDot + 1))) return 0;
  rest = rest.substr(0, attemptDot);
  std::size_t pidDot = rest.rfind('.');
  if (pidDot == std::string_view::npos || rest.substr(0, pidDot) != host) return 0;
  return ReadWholeNumber(rest.substr(pidDot + 1), std::numeric_limits<pid_t>::max()).value_or(0);
}

// Our own id counts as living: the file may belong to another listing stream of ours.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files of listing `name` in `dir` that runs of this host left
// when they were killed outright. A file whose process still runs is kept: it may be a
// run under way. Cleaning up is no input of the run: a directory that cannot be read is
// left as it is.
void RemoveStaleTemps(const std::string& dir, const std::string& name) {
  const std::string prefix = "." + name + ".";
  const std::string host = TempHostName();
  std::vector<std::string> stale;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      pid_t owner = TempOwner(e->d_name, prefix, host);
      if (owner > 0 && ProcessIsGone(owner)) stale.emplace_back(e->d_name);
    }
    closedir(d);
  }
  for (const std::string& entry : stale) unlink((dir + "/" + entry).c_str());
}

}  // namespace

std::string TempHostName() {
  static const std::string name = [] {
    std::array<char, 256> buf{};
    if (gethostname(buf.data(), buf.size() - 1) != 0 || buf[0] == '\0') return std::string("localhost");
    std::string host = buf.data();
    for (char& c : host)
      if (c == '/') c = '_';
    return host;
  }();
  return name;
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
  ForgetTempFile(slot_);
  slot_ = -1;
}

std::string ListingStream::ErrorText() const {
  return notRegular_.empty() ? std::strerror(error_) : notRegular_;
}

void ListingStream::Fail(int err) {
  if (failed_) return;
  failed_ = true;
  error_ = err;
}

std::string ListingStream::CreationRefusal(std::string_view dosName) {
  std::string path;
  int err = ::FinalPath(dosName, &path);
  struct stat st;
  // As Create: a final target that exists and is no regular file is never replaced.
  if (err == 0 && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return NotRegularReason(st.st_mode);
  std::string dir = DirOf(path);
  if (err == 0 && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) err = ENOENT;
  if (err == 0 && access(dir.c_str(), W_OK | X_OK) != 0) err = errno;
  return err == 0 ? std::string() : std::string(std::strerror(err));
}

bool ListingStream::Create(std::string_view dosName) {
  shownName_ = dosName;
  if (int err = ::FinalPath(dosName, &finalPath_)) {
    error_ = err;
    return false;
  }
  dir_ = DirOf(finalPath_);
  // Renaming over a device or a FIFO would put a plain file in its place (run as root,
  // /dev/null itself); the final target is no link, so lstat sees what it is.
  struct stat st;
  if (lstat(finalPath_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    notRegular_ = NotRegularReason(st.st_mode);
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
    return false;
  }
  if (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error_ = ENOENT;  // a dangling link into a directory that does not exist
    return false;
  }

  std::string finalName = BaseOf(finalPath_);
  RemoveStaleTemps(dir_, finalName);
  std::string stem = dir_ + "/." + finalName + "." + TempHostName() + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; attempt < kMaxAttempts && fd_ < 0; ++attempt) {
    tempPath_ = stem + std::to_string(attempt);
    fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    tempPath_.clear();
    return false;
  }
  // Without a slot the file is still removed on every ordinary end, only not by a signal.
  slot_ = RegisterTempFile(tempPath_);
  // Read now, while the run has one thread: the umask can only be read by setting it, and
  // another thread may be making a file meanwhile.
  umask_ = umask(0);
  umask(umask_);
  return true;
}

void ListingStream::Write(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  while (!text.empty()) {
    // A byte takes at most two places, a line end being CR LF: a piece that fits so is
    // copied without a further look at the room left.
    std::string_view piece = text.substr(0, (kBufferSize - used_) / 2);
    text.remove_prefix(piece.size());
    char* out = buffer_.get() + used_;
    for (;;) {
      const void* nl = std::memchr(piece.data(), '\n', piece.size());
      std::size_t n = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - piece.data())
                                    : piece.size();
      std::memcpy(out, piece.data(), n);
      out += n;
      if (nl == nullptr) break;
      *out++ = '\r';
      *out++ = '\n';
      piece.remove_prefix(n + 1);
    }
    used_ = static_cast<std::size_t>(out - buffer_.get());
    if (used_ >= kFlushSize) Flush();
  }
}

void ListingStream::WriteBytes(std::string_view bytes) {
  if (fd_ < 0 || failed_) return;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ >= kFlushSize) Flush();
  }
}

void ListingStream::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < used_) {
    ssize_t n = write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    else if (n == 0) Fail(EIO);
    else done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

// The complete listing takes the place of the one it replaces: same mode, and the same
// owner and group where the process may give them (or at least the group).
void ListingStream::TakeOverAttributes() {
  struct stat st;
  if (stat(finalPath_.c_str(), &st) == 0) {
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    fchmod(fd_, st.st_mode & 07777);
    return;
  }
  fchmod(fd_, 0666 & ~umask_);
}

// Without this, a power loss soon after the rename could bring back the old listing, or
// none at all.
void ListingStream::SyncDirectory() {
  int d = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = d < 0 ? errno : 0;
  if (d >= 0 && fsync(d) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  if (d >= 0) close(d);
  if (err != 0)
    Warning("cannot sync the directory of %s: %s", Quoted(shownName_).c_str(), std::strerror(err));
}

void ListingStream::Prepare() {
  if (fd_ < 0 || (prepared_ && used_ == 0)) return;  // text written since: again
  prepared_ = true;
  Flush();
  if (!failed_) TakeOverAttributes();
  // A file system that cannot sync at all has nothing to report.
  if (!failed_ && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
}

bool ListingStream::Close() {
  if (fd_ < 0) return false;
  Prepare();
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (!failed_ && rename(tempPath_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
  if (failed_) {
    Discard();
    return false;
  }
  ForgetTempFile(slot_);
  slot_ = -1;
  tempPath_.clear();
  SyncDirectory();
  return true;
}
