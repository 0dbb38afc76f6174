// A file descriptor owned by one scope: closed when the scope ends. A negative descriptor
// (a failed open) is held as it is and never closed.
#pragma once

#include <unistd.h>

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};
