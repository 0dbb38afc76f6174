// The look-ahead's work on one area, without a word to anyone: it resolves the area's paths,
// reads its directory and its list, and examines the listed names. A failure is kept or
// simply leaves nothing held; what is kept is only ever used for the very directory or file
// that the area pass finds unchanged, and only when it had not changed for a while before
// it was read (its last-change time might not show a change made soon after).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/dir_index.h"
#include "lookup/owned_fd.h"

// The host path `path` with every component taken without regard to letter case where it
// is not spelled as on disk; empty when a component cannot be found.
std::string ResolveCaseless(const std::string& path);

// Whether a directory or file last changed at `mtime` has settled: it had not changed for a
// while before now.
bool Settled(const struct timespec& mtime);

// The same file, unchanged: device, inode, size and last-change time.
bool SameFile(const struct stat& a, const struct stat& b);
// The same directory, unchanged: device, inode and last-change time.
bool SameDirectory(const struct stat& a, const struct stat& b);

// A directory read ahead.
struct AheadDirectoryRead {
  bool read = false;  // it was there, settled, and its names were read (or failed to be)
  struct stat st {};  // what it was when it was opened
  int error = 0;      // what a read of its names failed with
  std::shared_ptr<DirIndex> index;  // its names, when they were read
  OwnedFd fd;         // open, with the index: for the examinations
  bool spent = false;  // the budget ran out: nothing is held
};

class AheadDirectory {
 public:
  // Reads directory `path` (a resolved host path) within `budget`.
  static AheadDirectoryRead Read(const std::string& path, GrowthBudget* budget);

  // Examines, relative to the open directory `fd`, each of `names` (each followed by a
  // zero byte) that names an entry of `index`, as a listed file's lookup would find it; an
  // entry that someone examines already is passed over.
  static void Examine(const DirIndex& index, int fd, std::string_view names);

 private:
  // Examines the entry that `word` names, unless someone does already.
  static void ExamineWord(const DirIndex& index, int fd, std::string_view word);
};

// The names that the lines of `text` that end in a line end begin with, as a listed file's
// lookup takes them (a line's first word, up to a blank or a zero byte, without carriage
// returns), each followed by a zero byte, in groups of at most `lines` lines; names that
// no lookup of a single entry would take (empty, hidden, patterns, paths) are left out.
std::vector<std::string> ListedNames(std::string_view text, std::size_t lines);

// A list opened ahead: its descriptor, or none (-1) when it is not there, is no regular
// file, had not settled, or changed while it was opened.
OwnedFd OpenAheadList(const std::string& path, struct stat* st);
