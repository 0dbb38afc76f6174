#include "host/dos_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/diagnostics.h"
#include "host/dos_path.h"
#include "host/look_ahead.h"

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kSmallestRead = 8192;
constexpr std::size_t kLargestRead = 1 << 20;
}

std::size_t TextReadSize(long long size) {
  std::size_t whole = size < 0 ? 0 : static_cast<std::size_t>(size) + 1;
  return std::clamp(whole, kSmallestRead, kLargestRead);
}

DosTextReader::DosTextReader(std::string_view dosPath) : name_(dosPath) {
  fd_ = OpenDosFile(dosPath, &st_);
  if (fd_ < 0) {
    openError_ = errno;
    return;
  }
  size_ = TextReadSize(st_.st_size);
}

DosTextReader::~DosTextReader() {
  if (fd_ >= 0) close(fd_);
}

void DosTextReader::UseHeld(HeldList held) {
  held_ = std::make_unique<HeldList>(std::move(held));
  heldNext_ = 0;
}

bool DosTextReader::Fill() {
  if (ended_ || fd_ < 0) return false;
  if (held_) {
    if (heldNext_ == held_->reads.size()) {
      if (held_->error != 0 && !endAtReadError_) ReadFailure(name_, held_->error);
      readError_ = held_->error;
      ended_ = true;
      return false;
    }
    std::string& next = held_->reads[heldNext_++];
    data_ = next.data();
    pos_ = 0;
    len_ = next.size();
    return true;
  }
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(size_);
  data_ = buf_.get();
  ssize_t n;
  do {
    n = read(fd_, data_, size_);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && !endAtReadError_) ReadFailure(name_, errno);
  if (n < 0) {
    readError_ = errno;
    ended_ = true;
    return false;
  }
  if (n == 0) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return true;
}

int DosTextReader::SkipRestOfLine() {
  for (;;) {
    if (pos_ == len_ && !Fill()) return -1;
    const char* start = data_ + pos_;
    std::size_t run = len_ - pos_;
    const void* nl = std::memchr(start, '\n', run);
    const void* z = std::memchr(start, kCtrlZ, nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : run);
    if (z != nullptr) {
      ended_ = true;
      pos_ = len_ = 0;
      return -1;
    }
    if (nl != nullptr) {
      pos_ += static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
      return '\n';
    }
    pos_ = len_;
  }
}

int DosTextReader::ReadChar() {
  for (;;) {
    if (pos_ == len_ && !Fill()) return -1;
    char c = data_[pos_++];
    if (c == '\0') return SkipRestOfLine();
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      ended_ = true;
      pos_ = len_ = 0;
      return -1;
    }
    return static_cast<unsigned char>(c);
  }
}

bool DosTextReader::ReadLine(char* buf, int limit) {
  if (limit <= 0) return false;
  const std::size_t room = static_cast<std::size_t>(limit - 1);
  std::size_t n = 0;
  // Plain bytes are copied in runs; only a CR, a line end and a Ctrl-Z need a decision.
  while (n < room) {
    if (pos_ == len_ && !Fill()) break;
    const char* start = data_ + pos_;
    std::size_t run = std::min(len_ - pos_, room - n);
    auto before = [start](const void* at) {
      return static_cast<std::size_t>(static_cast<const char*>(at) - start);
    };
    std::size_t plain = run;
    if (const void* nl = std::memchr(start, '\n', plain)) plain = before(nl);
    if (const void* cr = std::memchr(start, '\r', plain)) plain = before(cr);
    if (const void* z = std::memchr(start, kCtrlZ, plain)) plain = before(z);
    if (const void* nul = std::memchr(start, '\0', plain)) plain = before(nul);
    std::memcpy(buf + n, start, plain);
    n += plain;
    pos_ += plain;
    if (plain == run) continue;
    char c = data_[pos_++];
    if (c == '\0') {
      if (SkipRestOfLine() == '\n') buf[n++] = '\n';
      break;
    }
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      ended_ = true;
      pos_ = len_ = 0;
      break;
    }
    buf[n++] = '\n';
    break;
  }
  buf[n] = '\0';
  return n > 0;
}
