// A library preloaded into the program under test (LD_PRELOAD) that makes one chosen call
// fail, or holds the run at one chosen call until the test lets it go on.
//
// Failing a call:
//   PARVEX_FAULT_CALL   read, pread, readdir (getdents64 too), write, fsync, close or rename
//   PARVEX_FAULT_NTH    the Nth counted call of that kind fails (from 1; default 1)
//   PARVEX_FAULT_PATH   count only calls on a path holding this text (for rename, either
//                       name); unset: every call on a descriptor from 3 on, every rename
//   PARVEX_FAULT_ERROR  EIO (default) or ENOSPC
// A failed call does nothing (close still closes: the system never keeps the descriptor)
// and returns -1, or a null entry for readdir, with errno set.
//
// Holding the run:
//   PARVEX_HOLD_CALL, PARVEX_HOLD_NTH, PARVEX_HOLD_PATH   which call, counted as above
//                       (the call defaults to read)
//   PARVEX_HOLD_READY_FD  a descriptor to which one byte is written when the run is held
//   PARVEX_HOLD_GO_FD     a descriptor from which one byte (or its end) is read before
//                       the held call goes on
// The two descriptors never count. A call both held and failed fails after the hold.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Call { kNone, kRead, kPread, kReaddir, kWrite, kFsync, kClose, kRename };

// The program's threads may make counted calls at once: every call is counted once.
struct Trigger {
  Call call = kNone;
  long nth = 1;
  const char* path = nullptr;
  std::atomic<long> seen{0};
};

Trigger fault;
Trigger hold;
int faultErrno = EIO;
int readyFd = -1;
int goFd = -1;

Call CallNamed(const char* name) {
  if (name == nullptr) return kNone;
  static const struct { const char* name; Call call; } kCalls[] = {
      {"read", kRead},   {"pread", kPread}, {"readdir", kReaddir}, {"write", kWrite},
      {"fsync", kFsync}, {"close", kClose}, {"rename", kRename},
  };
  for (const auto& c : kCalls)
    if (strcmp(name, c.name) == 0) return c.call;
  return kNone;
}

long Number(const char* text, long fallback) { return text != nullptr && *text ? atol(text) : fallback; }

const char* NonEmpty(const char* text) { return text != nullptr && *text ? text : nullptr; }

__attribute__((constructor)) void Configure() {
  fault.call = CallNamed(getenv("PARVEX_FAULT_CALL"));
  fault.nth = Number(getenv("PARVEX_FAULT_NTH"), 1);
  fault.path = NonEmpty(getenv("PARVEX_FAULT_PATH"));
  const char* error = getenv("PARVEX_FAULT_ERROR");
  if (error != nullptr && strcmp(error, "ENOSPC") == 0) faultErrno = ENOSPC;

  readyFd = static_cast<int>(Number(getenv("PARVEX_HOLD_READY_FD"), -1));
  goFd = static_cast<int>(Number(getenv("PARVEX_HOLD_GO_FD"), -1));
  if (readyFd >= 0 && goFd >= 0) {
    const char* call = getenv("PARVEX_HOLD_CALL");
    hold.call = call != nullptr ? CallNamed(call) : kRead;
    hold.nth = Number(getenv("PARVEX_HOLD_NTH"), 1);
    hold.path = NonEmpty(getenv("PARVEX_HOLD_PATH"));
  }
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// What a descriptor names, as the system shows it.
bool FdPath(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, size - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return true;
}

bool Counts(const Trigger& t, Call call, int fd, const char* path1, const char* path2) {
  if (t.call != call) return false;
  if (fd >= 0 && (fd == readyFd || fd == goFd)) return false;
  if (t.path == nullptr) return fd < 0 || fd >= 3;
  char own[4096];
  if (fd >= 0 && FdPath(fd, own, sizeof own)) path1 = own;
  return (path1 != nullptr && strstr(path1, t.path) != nullptr) ||
         (path2 != nullptr && strstr(path2, t.path) != nullptr);
}

bool Hits(Trigger& t, Call call, int fd, const char* path1 = nullptr, const char* path2 = nullptr) {
  return Counts(t, call, fd, path1, path2) && t.seen.fetch_add(1) + 1 == t.nth;
}

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);

void Hold() {
  static const ReadFn realRead = Real<ReadFn>("read");
  static const WriteFn realWrite = Real<WriteFn>("write");
  char byte = 'h';
  while (realWrite(readyFd, &byte, 1) < 0 && errno == EINTR) {
  }
  while (realRead(goFd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Runs the hold and tells whether the call fails: every hooked call starts with this.
bool Intercept(Call call, int fd, const char* path1 = nullptr, const char* path2 = nullptr) {
  int saved = errno;
  if (Hits(hold, call, fd, path1, path2)) Hold();
  bool fails = Hits(fault, call, fd, path1, path2);
  errno = saved;
  return fails;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t count) {
  static const ReadFn real = Real<ReadFn>("read");
  if (Intercept(kRead, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static const Fn real = Real<Fn>("pread");
  if (Intercept(kPread, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off64_t);
  static const Fn real = Real<Fn>("pread64");
  if (Intercept(kPread, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count, offset);
}

struct dirent* readdir(DIR* dir) {
  using Fn = struct dirent* (*)(DIR*);
  static const Fn real = Real<Fn>("readdir");
  if (Intercept(kReaddir, dirfd(dir))) {
    errno = faultErrno;
    return nullptr;
  }
  return real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  using Fn = struct dirent64* (*)(DIR*);
  static const Fn real = Real<Fn>("readdir64");
  if (Intercept(kReaddir, dirfd(dir))) {
    errno = faultErrno;
    return nullptr;
  }
  return real(dir);
}

// The directory records that readdir reads, asked for directly: counted as readdir.
ssize_t getdents64(int fd, void* buf, size_t count) {
  using Fn = ssize_t (*)(int, void*, size_t);
  static const Fn real = Real<Fn>("getdents64");
  if (Intercept(kReaddir, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static const WriteFn real = Real<WriteFn>("write");
  if (Intercept(kWrite, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count);
}

int fsync(int fd) {
  using Fn = int (*)(int);
  static const Fn real = Real<Fn>("fsync");
  if (Intercept(kFsync, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  using Fn = int (*)(int);
  static const Fn real = Real<Fn>("close");
  bool fails = Intercept(kClose, fd);
  int result = real(fd);
  if (fails) {
    errno = faultErrno;
    return -1;
  }
  return result;
}

int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static const Fn real = Real<Fn>("rename");
  if (Intercept(kRename, -1, from, to)) {
    errno = faultErrno;
    return -1;
  }
  return real(from, to);
}

}  // extern "C"
