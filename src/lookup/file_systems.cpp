#include "lookup/file_systems.h"

#include <sched.h>
#include <sys/vfs.h>

#include <algorithm>

namespace {

constexpr int kMaxLocalJobs = 4;

}  // namespace

int DefaultJobs(bool lookupsWait) {
  if (lookupsWait) return kMaxJobs;
  // A build may fix the default (a test build, to run every test with the look-ahead).
  if (PARVEX_DEFAULT_JOBS > 0) return PARVEX_DEFAULT_JOBS;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, kMaxLocalJobs);
}

bool FileSystemWaits(long type) {
  // The types as the kernel names them (linux/magic.h and the file systems' own sources).
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x0BD00BD0:  // Lustre
    case 0x564C:      // NCP
      return true;
    default:
      return false;
  }
}

bool LookupsWaitOn(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && FileSystemWaits(static_cast<long>(fs.f_type));
}

bool LookupsWaitAt(const char* path) {
  struct statfs fs;
  return statfs(path, &fs) == 0 && FileSystemWaits(static_cast<long>(fs.f_type));
}
