#include "host/dos_text.h"

#include <unistd.h>

#include <cerrno>

#include "host/diagnostics.h"
#include "host/dos_path.h"

namespace {
constexpr char kCtrlZ = 0x1A;
}

DosTextReader::DosTextReader(std::string_view dosPath)
    : name_(dosPath), fd_(OpenDosFile(dosPath)) {
  if (fd_ < 0) openError_ = errno;
}

DosTextReader::~DosTextReader() {
  if (fd_ >= 0) close(fd_);
}

bool DosTextReader::Fill() {
  if (ended_ || fd_ < 0) return false;
  ssize_t n;
  do {
    n = read(fd_, buf_.data(), buf_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) ReadFailure(name_, errno);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return true;
}

int DosTextReader::ReadChar() {
  for (;;) {
    if (pos_ == len_ && !Fill()) return -1;
    char c = buf_[pos_++];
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
  int n = 0;
  while (n < limit - 1) {
    int c = ReadChar();
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n > 0;
}
