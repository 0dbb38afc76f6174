// The board's health in one report: everything a listing run reads is read, compared with
// what lies on disk, and every fault a sysop can mend is one line on standard output:
// listed files that are gone, files on disk that no list names, names listed twice, lists
// and directories that cannot be read, outputs that could not be created, and every
// warning a run would give. Nothing is written, logged, created or removed.
#pragma once

#include <cstdint>

// From here on warnings are gathered for the report instead of going to standard error,
// and the run writes no log line.
void BeginCheck();

// When parvex.ini lacks Level or Template the check ends as a run does, without a report:
// the warnings gathered so far then go to standard error, as in a run.
void ReleaseWarningsWhenUnconfigured();

// Checks the board in the current directory at the configured `level` (Template read) and
// prints the report as it goes, area by area, then the files in no list and the summary
// line; `quiet`: the summary only, and nothing when nothing was found. The look-ahead takes
// the areas the check reads, with `threads` threads that may grow to `growTo` (as for a
// run). The exit status: 0 when nothing was found, 5 when something was, 3 when the report
// could not be written.
int CheckBoard(std::int16_t level, bool quiet, int threads, int growTo);
