// A library preloaded into the program under test (LD_PRELOAD) that makes one chosen call
// fail, or holds the run at one chosen call until the test lets it go on.
//
// Failing a call:
//   PARVEX_FAULT_CALL   read, pread, readdir (getdents64 too), write (writev too), fsync,
//                       close, rename, fstat, malloc, mmap (of the program's own; not the C
//                       library's) or open (any of its forms; counted by the name opened)
//   PARVEX_FAULT_NTH    the Nth counted call of that kind fails (from 1; default 1)
//   PARVEX_FAULT_PATH   count only calls on a path holding this text (for rename, either
//                       name); unset: every call on a descriptor from 3 on, every rename
//   PARVEX_FAULT_THREAD main: count only calls of the program's first thread; other: only
//                       those of its other threads; unset: all
//   PARVEX_FAULT_SIZE   for malloc and mmap: count only allocations of at least this many bytes
//   PARVEX_FAULT_ERROR  EIO (default) or ENOSPC
// A failed call does nothing (close still closes: the system never keeps the descriptor)
// and returns -1, or a null entry for readdir, or a null pointer for malloc (MAP_FAILED for
// mmap), with errno set (ENOMEM for malloc and mmap).
//
// Holding the run:
//   PARVEX_HOLD_CALL, PARVEX_HOLD_NTH, PARVEX_HOLD_PATH, PARVEX_HOLD_THREAD   which call,
//                       counted as above (the call defaults to read)
//   PARVEX_HOLD_READY_FD  a descriptor to which one byte is written when the run is held
//   PARVEX_HOLD_GO_FD     a descriptor from which one byte (or its end) is read before
//                       the held call goes on
// The two descriptors never count. A call both held and failed fails after the hold.
//
// Tracing the run's file system calls:
//   PARVEX_TRACE_FILE   a file to which one line is appended for each open, opendir, stat
//                       (stat, lstat, fstatat), statfs, getdents64 and read the program
//                       makes, once it has returned, and for each thread it starts:
//                       "THREAD CALL ERRNO FLAGS PATH", THREAD being M for the program's
//                       first thread and O for the others, ERRNO 0 for a call that
//                       succeeded, FLAGS the open flags (0 for other calls), PATH absolute
//                       (for a descriptor, what the system shows it as).
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Call { kNone, kRead, kPread, kReaddir, kWrite, kFsync, kClose, kRename, kFstat, kMalloc, kMmap, kOpen };

enum class Thread { kAny, kMain, kOther };

// The program's threads may make counted calls at once: every call is counted once.
struct Trigger {
  Call call = kNone;
  long nth = 1;
  const char* path = nullptr;
  Thread thread = Thread::kAny;
  size_t size = 0;
  std::atomic<long> seen{0};
};

Trigger fault;
Trigger hold;
int faultErrno = EIO;
int readyFd = -1;
int goFd = -1;
int traceFd = -1;

Call CallNamed(const char* name) {
  if (name == nullptr) return kNone;
  static const struct { const char* name; Call call; } kCalls[] = {
      {"read", kRead},   {"pread", kPread}, {"readdir", kReaddir}, {"write", kWrite},
      {"fsync", kFsync}, {"close", kClose}, {"rename", kRename},   {"fstat", kFstat},
      {"malloc", kMalloc}, {"mmap", kMmap},  {"open", kOpen},
  };
  for (const auto& c : kCalls)
    if (strcmp(name, c.name) == 0) return c.call;
  return kNone;
}

Thread ThreadNamed(const char* name) {
  if (name == nullptr) return Thread::kAny;
  if (strcmp(name, "main") == 0) return Thread::kMain;
  if (strcmp(name, "other") == 0) return Thread::kOther;
  return Thread::kAny;
}

bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

long Number(const char* text, long fallback) { return text != nullptr && *text ? atol(text) : fallback; }

const char* NonEmpty(const char* text) { return text != nullptr && *text ? text : nullptr; }

// The trace's descriptor is moved out of the way of the program's own: a run started with
// a standard descriptor closed must find it still closed.
int OpenTrace(const char* path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 500);
  close(fd);
  return high;
}

__attribute__((constructor)) void Configure() {
  fault.call = CallNamed(getenv("PARVEX_FAULT_CALL"));
  fault.nth = Number(getenv("PARVEX_FAULT_NTH"), 1);
  fault.path = NonEmpty(getenv("PARVEX_FAULT_PATH"));
  fault.thread = ThreadNamed(getenv("PARVEX_FAULT_THREAD"));
  fault.size = static_cast<size_t>(Number(getenv("PARVEX_FAULT_SIZE"), 0));
  const char* error = getenv("PARVEX_FAULT_ERROR");
  if (error != nullptr && strcmp(error, "ENOSPC") == 0) faultErrno = ENOSPC;

  readyFd = static_cast<int>(Number(getenv("PARVEX_HOLD_READY_FD"), -1));
  goFd = static_cast<int>(Number(getenv("PARVEX_HOLD_GO_FD"), -1));
  if (readyFd >= 0 && goFd >= 0) {
    const char* call = getenv("PARVEX_HOLD_CALL");
    hold.call = call != nullptr ? CallNamed(call) : kRead;
    hold.nth = Number(getenv("PARVEX_HOLD_NTH"), 1);
    hold.path = NonEmpty(getenv("PARVEX_HOLD_PATH"));
    hold.thread = ThreadNamed(getenv("PARVEX_HOLD_THREAD"));
  }
  if (const char* trace = NonEmpty(getenv("PARVEX_TRACE_FILE"))) traceFd = OpenTrace(trace);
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
  if (fd >= 0 && (fd == readyFd || fd == goFd || fd == traceFd)) return false;
  if (t.thread != Thread::kAny && OnMainThread() != (t.thread == Thread::kMain)) return false;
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

// Appends one line to the trace, in one write so that the threads' lines never mix.
void Trace(const char* call, int err, int flags, const char* path) {
  if (traceFd < 0) return;
  static const WriteFn realWrite = Real<WriteFn>("write");
  char line[4400];
  int n = snprintf(line, sizeof line, "%c %s %d %d %s\n", OnMainThread() ? 'M' : 'O', call, err,
                   flags, path);
  if (n > 0) realWrite(traceFd, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// `name` relative to directory `dirfd` as an absolute path.
void Absolute(int dirfd, const char* name, char* out, size_t size) {
  char base[4096] = "";
  if (name[0] == '/') {
    snprintf(out, size, "%s", name);
    return;
  }
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == nullptr) base[0] = '\0';
  } else if (!FdPath(dirfd, base, sizeof base)) {
    base[0] = '\0';
  }
  snprintf(out, size, "%s/%s", base, name);
}

void TraceAt(const char* call, int result, int err, int dirfd, const char* name, int flags = 0) {
  if (traceFd < 0 || name == nullptr) return;
  char path[4200];
  Absolute(dirfd, name, path, sizeof path);
  Trace(call, result < 0 ? err : 0, flags, path);
}

void TraceFd(const char* call, int result, int err, int fd) {
  if (traceFd < 0 || fd < 3 || fd == traceFd || fd == readyFd || fd == goFd) return;
  char path[4096];
  if (FdPath(fd, path, sizeof path)) Trace(call, result < 0 ? err : 0, 0, path);
}

// An open: what was opened as the system shows it, else the name asked for.
int TracedOpen(int result, int dirfd, const char* name, int flags) {
  int err = errno;
  if (traceFd >= 0) {
    char path[4200];
    if (result < 0 || !FdPath(result, path, sizeof path)) Absolute(dirfd, name, path, sizeof path);
    Trace("open", result < 0 ? err : 0, flags, path);
  }
  errno = err;
  return result;
}

bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Before an open: the hold, and whether it fails.
bool OpenFails(const char* path) {
  if (!Intercept(kOpen, -1, path)) return false;
  errno = faultErrno;
  return true;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using OpenAt2Fn = int (*)(int, const char*, int);

// The mode that an open which creates a file takes after its flags, as `mode`. A macro: the
// arguments after the flags can only be read in the function that is given them.
#define MODE_AFTER(flags)        \
  mode_t mode = 0;               \
  if (TakesMode(flags)) {        \
    va_list args;                \
    va_start(args, flags);       \
    mode = va_arg(args, mode_t); \
    va_end(args);                \
  }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  if (OpenFails(path)) return -1;
  static const OpenFn real = Real<OpenFn>("open");
  MODE_AFTER(flags)
  return TracedOpen(real(path, flags, mode), AT_FDCWD, path, flags);
}

int open64(const char* path, int flags, ...) {
  if (OpenFails(path)) return -1;
  static const OpenFn real = Real<OpenFn>("open64");
  MODE_AFTER(flags)
  return TracedOpen(real(path, flags, mode), AT_FDCWD, path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  if (OpenFails(path)) return -1;
  static const OpenAtFn real = Real<OpenAtFn>("openat");
  MODE_AFTER(flags)
  return TracedOpen(real(dirfd, path, flags, mode), dirfd, path, flags);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  if (OpenFails(path)) return -1;
  static const OpenAtFn real = Real<OpenAtFn>("openat64");
  MODE_AFTER(flags)
  return TracedOpen(real(dirfd, path, flags, mode), dirfd, path, flags);
}

// The fortified forms that a build with _FORTIFY_SOURCE calls.
int __open_2(const char* path, int flags) {
  if (OpenFails(path)) return -1;
  static const Open2Fn real = Real<Open2Fn>("__open_2");
  return TracedOpen(real(path, flags), AT_FDCWD, path, flags);
}

int __open64_2(const char* path, int flags) {
  if (OpenFails(path)) return -1;
  static const Open2Fn real = Real<Open2Fn>("__open64_2");
  return TracedOpen(real(path, flags), AT_FDCWD, path, flags);
}

int __openat_2(int dirfd, const char* path, int flags) {
  if (OpenFails(path)) return -1;
  static const OpenAt2Fn real = Real<OpenAt2Fn>("__openat_2");
  return TracedOpen(real(dirfd, path, flags), dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
  if (OpenFails(path)) return -1;
  static const OpenAt2Fn real = Real<OpenAt2Fn>("__openat64_2");
  return TracedOpen(real(dirfd, path, flags), dirfd, path, flags);
}

DIR* opendir(const char* path) {
  using Fn = DIR* (*)(const char*);
  static const Fn real = Real<Fn>("opendir");
  DIR* dir = real(path);
  int err = errno;
  TraceAt("opendir", dir == nullptr ? -1 : 0, err, AT_FDCWD, path);
  errno = err;
  return dir;
}

int stat(const char* path, struct stat* st) {
  using Fn = int (*)(const char*, struct stat*);
  static const Fn real = Real<Fn>("stat");
  int result = real(path, st);
  int err = errno;
  TraceAt("stat", result, err, AT_FDCWD, path);
  errno = err;
  return result;
}

int lstat(const char* path, struct stat* st) {
  using Fn = int (*)(const char*, struct stat*);
  static const Fn real = Real<Fn>("lstat");
  int result = real(path, st);
  int err = errno;
  TraceAt("stat", result, err, AT_FDCWD, path);
  errno = err;
  return result;
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  using Fn = int (*)(int, const char*, struct stat*, int);
  static const Fn real = Real<Fn>("fstatat");
  int result = real(dirfd, path, st, flags);
  int err = errno;
  if ((flags & AT_EMPTY_PATH) == 0 || path[0] != '\0') TraceAt("stat", result, err, dirfd, path);
  errno = err;
  return result;
}

int fstat(int fd, struct stat* st) {
  using Fn = int (*)(int, struct stat*);
  static const Fn real = Real<Fn>("fstat");
  if (Intercept(kFstat, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, st);
}

int statfs(const char* path, struct statfs* fs) {
  using Fn = int (*)(const char*, struct statfs*);
  static const Fn real = Real<Fn>("statfs");
  int result = real(path, fs);
  int err = errno;
  TraceAt("statfs", result, err, AT_FDCWD, path);
  errno = err;
  return result;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Fn real = Real<Fn>("pthread_create");
  int result = real(thread, attr, start, arg);
  Trace("thread", result, 0, "-");
  return result;
}

void* __libc_malloc(size_t size);

void* malloc(size_t size) {
  if (fault.call == kMalloc && size >= fault.size && Hits(fault, kMalloc, -1)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  using Fn = void* (*)(void*, size_t, int, int, int, off_t);
  static const Fn real = Real<Fn>("mmap");
  if (fault.call == kMmap && length >= fault.size && Hits(fault, kMmap, -1)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real(addr, length, prot, flags, fd, offset);
}

ssize_t read(int fd, void* buf, size_t count) {
  static const ReadFn real = Real<ReadFn>("read");
  ssize_t result;
  if (Intercept(kRead, fd)) {
    errno = faultErrno;
    result = -1;
  } else {
    result = real(fd, buf, count);
  }
  int err = errno;
  TraceFd("read", result < 0 ? -1 : 0, err, fd);
  errno = err;
  return result;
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
  ssize_t result;
  if (Intercept(kReaddir, fd)) {
    errno = faultErrno;
    result = -1;
  } else {
    result = real(fd, buf, count);
  }
  int err = errno;
  TraceFd("getdents", result < 0 ? -1 : 0, err, fd);
  errno = err;
  return result;
}

ssize_t write(int fd, const void* buf, size_t count) {
  static const WriteFn real = Real<WriteFn>("write");
  if (Intercept(kWrite, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, buf, count);
}

// One write of several pieces: counted as a write.
ssize_t writev(int fd, const struct iovec* iov, int count) {
  using Fn = ssize_t (*)(int, const struct iovec*, int);
  static const Fn real = Real<Fn>("writev");
  if (Intercept(kWrite, fd)) {
    errno = faultErrno;
    return -1;
  }
  return real(fd, iov, count);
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
