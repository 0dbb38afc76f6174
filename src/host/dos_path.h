// Maps DOS-style names onto the POSIX file system: "\" as "/", drive letters through the
// configuration, and letter case resolved the way DOS would ignore it.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/dir_index.h"

// "\" becomes "/", and a leading drive ("C:") is replaced by the value of the key
// "DriveC" of the configuration file; an unmapped drive is left as it stands. The drive
// keys are read from the configuration file again only when it has changed. An unmapped
// drive gets a warning, once per drive, unless `quiet`.
std::string HostPath(std::string_view dosPath, bool quiet = false);

// The host path under which the file `dosName` is written: an existing entry that the name
// means (spelled so, else the lowest in byte order of those equal but for letter case) under
// its own spelling, a new file under the name as given. Null when its directory cannot be
// resolved, or the name is empty or ends in "/". `quiet` as for HostPath.
std::optional<std::string> WritePath(std::string_view dosName, bool quiet = false);

// WritePath, with what was learnt of the path on the way, so that it need not be asked
// again: the lstat of the entry when it exists spelled as given, and the stat of its
// directory when one of its components was looked up.
struct WrittenPath {
  std::string path;
  std::optional<struct stat> entry;
  std::optional<struct stat> dir;
};
std::optional<WrittenPath> ResolveWritePath(std::string_view dosName, bool quiet = false);

// The host path of directory `path`, every component resolved, without reading the last
// one; *known tells whether *st was filled with what it is. Null as for ResolveDirectory.
std::optional<std::string> DirectoryPath(std::string_view path, struct stat* st, bool* known);

// Resolves every component of `path` as a directory; an empty path is ".". Null when one
// of them is not found or is no directory. *resolved, when given, gets the host path.
std::shared_ptr<const DirIndex> ResolveDirectory(std::string_view path,
                                                 std::string* resolved = nullptr);

// Resolves the directory of `path` and returns the directory and the last component.
struct SplitPath {
  std::string dir;   // resolved directory, "." for a bare name
  std::string name;  // last component as given
  std::shared_ptr<const DirIndex> index{};  // the index of dir
};
std::optional<SplitPath> ResolveParent(std::string_view path);

// Opens a DOS name for reading: mapped, resolved, and accepted only when it is a regular
// file. Never blocks on a FIFO or device. -1 when it cannot be opened, with errno telling
// why (ENOENT for a name that resolves to no regular file). *st, when given, gets what
// the open file is.
int OpenDosFile(std::string_view dosPath, struct stat* st = nullptr);
