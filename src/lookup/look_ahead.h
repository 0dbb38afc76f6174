// Look-ahead: while the area pass lists one area, other threads read the directories and
// examine the listed files of the areas that follow, a bounded window ahead, and hold what
// they found until the area pass reaches that area. They only make system calls and keep
// the results: every byte of every output, every screen line and every warning still comes
// from the area pass, in area order.
//
// Freshness: a result is used only for the very file or directory that the area pass finds
// (same device, inode and last-change time, and for a list the same size), and only when it
// had not changed for a while before the look-ahead read it, as for an index kept between
// passes; anything else is looked up afresh. A file rewritten in place without its
// directory changing may show what the look-ahead saw of it, at most one window earlier.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DirIndex;

// One area for the look-ahead: its number and the host paths of its list and of the
// directory its listed files are looked up in (either may be empty: not looked at).
struct AheadArea {
  std::int16_t number = 0;
  std::string list;
  std::string dir;
};

// Starts `threads` look-ahead threads over `areas`, in the order given (ascending numbers).
// The threads take no signal: every signal goes to the thread that called this.
void StartLookAhead(std::vector<AheadArea> areas, int threads);
// Stops the threads and waits for them; nothing is held afterwards. Safe to call at any
// time, also when none were started, and more than once.
void StopLookAhead();
// The area pass begins area `number`: what was held for earlier areas is dropped, the
// window moves on, and work on this area that is under way is waited for.
void LookAheadReached(std::int16_t number);

// The reads of a list as the look-ahead made them, each read's bytes in turn; `error`, when
// not 0, is what the read after the last one failed with (0: that read found the end).
struct HeldList {
  std::vector<std::string> reads;
  int error = 0;
};
// The current area's list, when the look-ahead read the file that `st` describes.
std::optional<HeldList> TakeHeldList(const struct stat& st);
// The current area's directory index, when the look-ahead read the directory that `st`
// describes; without a descriptor of its own (DirIndex::Reopen gives it one). *error gets
// the error a read of that directory met (then the result is null).
std::shared_ptr<DirIndex> TakeHeldDirectory(const struct stat& st, int* error);

// The number of jobs a run uses when neither the command line nor parvex.ini says: the
// processors the program may run on, at most 4.
int DefaultJobs();
