// parvex --add: the files that the board's check finds on disk but in no list are added to
// the list of an area that searches their directory, each in that list's own dialect with
// the FILE_ID.DIZ inside it as its description. A list is appended to in place, never
// rewritten: every byte it held stays as it was. The areas are the listing's (never a
// CD-ROM area or one left out), or those of them that the command line names; a directory
// that several of them search gives its files to the first of them.
#pragma once

#include <cstdint>
#include <vector>

struct AddOptions {
  std::vector<int> areas;  // --area, as given (1 to 32767); empty: every listed area
  bool dryRun = false;     // show what would be added, and change nothing
  bool quiet = false;      // the summary line only, and only when something was added
};

// Adds the files in no list of the board in the current directory at the configured
// `level` (Template read), reading the board as the check reads it, with the look-ahead's
// `threads` that may grow to `growTo`. A named area that is not listed ends the program as
// a command-line error before anything is written. On standard output: each list's lines as
// they were (or would be) added, under a line naming its area and list, then a summary
// line. The exit status: 0 when every list that had something to take took it; otherwise
// that of the first failure: 2 for a list that cannot be written to, 3 for a write that
// failed (undone), 4 for a read that failed, 3 when standard output cannot be written.
int AddFiles(std::int16_t level, const AddOptions& options, int threads, int growTo);
