// Where a file that the run writes finally lands, and whether two names stand for the same
// file. An output is put in place at the final target of its name (an existing entry in
// another letter case taken under its own spelling, then symbolic links followed), so that
// is where two names are compared: the same entry of the same directory, the directory
// known by its device and inode, so that any path to it counts.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// The host path that a write under the DOS name `dosName` finally replaces or creates:
// the name resolved as WritePath resolves it, then followed through its symbolic links to
// an existing file that is no link, or to the missing target of a dangling link. 0, or an
// errno (ENOENT for an empty name or one whose directory cannot be resolved, EISDIR for a
// name that ends in a separator). `quiet`: an unmapped drive gets no warning.
int FinalPath(std::string_view dosName, std::string* path, bool quiet = false);

// The directory part of a host path ("." for a bare name, "/" for the root) and its last
// component.
std::string DirOf(const std::string& path);
std::string BaseOf(const std::string& path);

struct FileTarget {
  dev_t dev = 0;  // of the directory that holds it
  ino_t ino = 0;
  std::string name;     // the entry in that directory
  bool exists = false;  // false: a write would create it
};

// The final target of `dosName`, or nothing when it has none (its directory is missing).
// `quiet` as for FinalPath.
std::optional<FileTarget> TargetOf(std::string_view dosName, bool quiet = false);

// Two targets are one file when they are the same entry of the same directory: spelled
// alike when both exist, alike but for letter case when one of them does not exist yet
// (the name that a DOS lookup of it would then find).
bool SameTarget(const FileTarget& a, const FileTarget& b);
