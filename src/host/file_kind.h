// Only a regular file is ever replaced by a file that Parvex or mkfilecfg writes: renaming
// over a device, a FIFO or a socket (run as root, /dev/null itself) would put a regular file
// in its place.
#pragma once

#include <sys/stat.h>

#include <string>

// Why a file of type `mode` (from stat) is not replaced: "it is a character device, not a
// regular file", and so for a directory, a block device, a FIFO and a socket. Empty for a
// regular file.
inline std::string NotRegularReason(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a directory"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISREG(mode)  ? nullptr
                                      : "a special file";
  return kind == nullptr ? "" : std::string("it is ") + kind + ", not a regular file";
}
