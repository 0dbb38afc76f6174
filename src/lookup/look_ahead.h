// Look-ahead: while the area pass lists one area, other threads read the directories and
// lists of the areas that follow and examine the listed files, a bounded window ahead, and
// hold what they found until the area pass reaches that area. The names of one area are
// examined in parts by as many threads as are free, so that one large area goes as fast as
// many small ones. The threads only make system calls and keep the results: every byte of
// every output, every screen line and every warning still comes from the area pass, in
// area order. They take only the areas they are given: an area left out is never touched.
//
// Memory: what the threads hold (the reads of the lists, the directories' names, what was
// found of the files) is counted in bytes against a fixed window. Work that does not fit
// waits, or is left to the area pass, which then reads for itself as with one job. An
// allocation that fails on a thread drops that work only.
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
#include <string>
#include <vector>

#include "lookup/file_systems.h"
#include "lookup/held_reads.h"

class DirIndex;

// One area for the look-ahead: its number and the host paths of its list and of the
// directory its listed files are looked up in (either may be empty: not looked at).
struct AheadArea {
  std::int16_t number = 0;
  std::string list;
  std::string dir;
};

// Starts `threads` look-ahead threads over `areas`, in the order given (ascending numbers).
// Where the areas lie on a file system whose lookups wait (a network or FUSE file system),
// their number grows to `growTo` when that is more. The threads take no signal: every
// signal goes to the thread that called this.
void StartLookAhead(std::vector<AheadArea> areas, int threads, int growTo = 0);
// Stops the threads and waits for them; nothing is held afterwards. Safe to call at any
// time, also when none were started, and more than once.
void StopLookAhead();
// The area pass begins area `number`: what was held for earlier areas is dropped, the
// window moves on, and the reading of this area's directory and list is waited for while
// a thread makes it (or can make it now).
void LookAheadReached(std::int16_t number);

// The current area's list, when the look-ahead read the file that `st` describes: its reads
// in turn, as the look-ahead makes them.
std::shared_ptr<HeldReads> TakeHeldList(const struct stat& st);
// The current area's directory index, when the look-ahead read the directory that `st`
// describes; without a descriptor of its own (DirIndex::Reopen gives it one). *error gets
// the error a read of that directory met (then the result is null).
std::shared_ptr<DirIndex> TakeHeldDirectory(const struct stat& st, int* error);
