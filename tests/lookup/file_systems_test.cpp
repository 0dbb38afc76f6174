#include "lookup/file_systems.h"

#include <gtest/gtest.h>

namespace {

// Where every lookup waits on another machine or process, many threads pay; on a local
// disk, the processors'.
TEST(FileSystems, TheDefaultJobsFollowTheFileSystem) {
  struct Case {
    const char* what;
    long type;  // statfs's f_type
    bool waits;
  } const cases[] = {
      {"FUSE (sshfs, virtiofs, a NAS's share through FUSE)", 0x65735546, true},
      {"NFS", 0x6969, true},
      {"CIFS", 0xFF534D42, true},
      {"SMB2", 0xFE534D42, true},
      {"SMB", 0x517B, true},
      {"9P (a virtual machine's shared folder)", 0x01021997, true},
      {"Ceph", 0x00C36400, true},
      {"ext4", 0xEF53, false},
      {"XFS", 0x58465342, false},
      {"Btrfs", 0x9123683E, false},
      {"tmpfs", 0x01021994, false},
      {"overlayfs", 0x794C7630, false},
      {"ISO 9660 (a CD-ROM)", 0x9660, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileSystemWaits(c.type), c.waits);
    // f_type is a signed long: a type with its top bit set may come sign-extended.
    EXPECT_EQ(FileSystemWaits(static_cast<long>(static_cast<int>(c.type))), c.waits);
    EXPECT_EQ(DefaultJobs(c.waits), c.waits ? 64 : DefaultJobs(false));
  }
  EXPECT_GE(DefaultJobs(false), 1);
  EXPECT_LE(DefaultJobs(false), 4);
}

}  // namespace
