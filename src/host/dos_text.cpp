#include "host/dos_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "host/dos_path.h"

namespace {
constexpr char kCtrlZ = 0x1A;

// The place of the first of the sixteen bytes at `block` that a line read must decide on
// (a line end, a carriage return, a Ctrl-Z or a NUL), or 16 when there is none.
std::size_t FirstDecisive(const char* block) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  constexpr Bytes kLineEnd = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                              '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
  constexpr Bytes kReturn = {'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                             '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'};
  constexpr Bytes kEnd = {0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A,
                          0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A};
  constexpr Bytes kZero = {};
  Bytes b;
  std::memcpy(&b, block, 16);
  auto hit = (b == kLineEnd) | (b == kReturn) | (b == kEnd) | (b == kZero);
  std::uint64_t half[2];
  std::memcpy(half, &hit, 16);
  // A hit is a byte of all ones; the first in memory is the lowest on a little-endian
  // machine, the highest on a big-endian one.
  auto first = [](std::uint64_t h) {
    int bit = std::endian::native == std::endian::little ? std::countr_zero(h) : std::countl_zero(h);
    return static_cast<std::size_t>(bit / 8);
  };
  if (half[0] != 0) return first(half[0]);
  if (half[1] != 0) return 8 + first(half[1]);
  return 16;
}

// The place of the first byte of `text` that a line read must decide on, or `size` when
// there is none. The last sixteen bytes may overlap those before: no byte of the overlap
// is one.
std::size_t PlainRun(const char* text, std::size_t size) {
  if (size < 16) {
    for (std::size_t at = 0; at < size; ++at) {
      char c = text[at];
      if (c == '\n' || c == '\r' || c == kCtrlZ || c == '\0') return at;
    }
    return size;
  }
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16)
    if (std::size_t first = FirstDecisive(text + at); first < 16) return at + first;
  if (at == size) return size;
  std::size_t last = size - 16;
  std::size_t first = FirstDecisive(text + last);
  return first < 16 ? last + first : size;
}
}  // namespace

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

void DosTextReader::UseHeld(std::shared_ptr<HeldReads> held) { held_ = std::move(held); }

bool DosTextReader::Fill() {
  if (ended_ || fd_ < 0) return false;
  if (held_) {
    HeldReads::Read read = held_->Take();
    switch (read.kind) {
      case HeldReads::Read::kBytes:
        // The bytes stay valid until the next Take.
        data_ = read.bytes.data();
        pos_ = 0;
        len_ = read.bytes.size();
        return true;
      case HeldReads::Read::kEnd:
        ended_ = true;
        return false;
      case HeldReads::Read::kError:
        return Failed(read.error);
      case HeldReads::Read::kOwn:
        held_.reset();
        if (lseek(fd_, read.offset, SEEK_SET) < 0) return Failed(errno);
        break;
    }
  }
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(size_);
  data_ = buf_.get();
  ssize_t n;
  do {
    n = read(fd_, buf_.get(), size_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Failed(errno);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return true;
}

bool DosTextReader::Failed(int err) {
  if (!endAtReadError_) ReadFailure(name_, err);
  readError_ = err;
  ended_ = true;
  return false;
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
    std::size_t plain = PlainRun(start, run);
    std::memcpy(buf + n, start, plain);
    n += plain;
    pos_ += plain;
    if (plain == run) continue;
    char c = data_[pos_++];
    if (c == '\0') {
      if (SkipRestOfLine() == '\n') buf[n++] = '\n';
      break;
    }
    if (c == '\r') {
      // The usual end of a DOS line, CR and LF, is taken at once.
      if (pos_ < len_ && data_[pos_] == '\n') {
        ++pos_;
        buf[n++] = '\n';
        break;
      }
      continue;
    }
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
