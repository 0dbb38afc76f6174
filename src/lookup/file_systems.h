// How many threads a run uses by default: on a local disk the processors the program may
// run on, at most 4, since a lookup there costs the processor more than the wait; where
// every lookup waits a round trip (a network or FUSE file system), many more, as the number
// of lookups in flight decides the time there, not the processor.
#pragma once

// The most jobs a run uses.
inline constexpr int kMaxJobs = 64;

// The number of jobs a run uses by default: where lookups wait, as many as pay off, the
// most; elsewhere the processors the program may run on, at most 4.
int DefaultJobs(bool lookupsWait);

// Whether lookups on a file system of this type (statfs's f_type) wait on another
// machine or process: NFS, SMB/CIFS, 9P, Ceph, AFS, Coda, GlusterFS and Lustre, and
// everything served through FUSE (sshfs, virtiofs, ...).
bool FileSystemWaits(long type);

// Whether the file system of open file `fd` is such a one (false when it cannot be told).
bool LookupsWaitOn(int fd);
// The same for the file system of `path`.
bool LookupsWaitAt(const char* path);
