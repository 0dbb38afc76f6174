// Runs as users run them: every end-to-end run starts on a settled board (nothing changed
// within the last few seconds, as on a board in service), so that the look-ahead takes its
// directories and lists; and a run that uses the look-ahead is watched from outside, through
// the fault library's trace of its calls, so that threads that went idle cannot pass
// unnoticed.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

// Dates back, by a few seconds, every entry below `dir` that changed too shortly before now
// for the look-ahead to take it, never across a local midnight (a listing shows the day);
// waits in the rare case that it cannot. Entries dated further back or in the future keep
// their dates. The file directories of the board's areas that lie outside it are settled
// too, with their entries.
void SettleBoard(const std::string& dir);

// One call of a traced run.
struct TraceLine {
  bool main = false;  // made by the program's first thread (the area pass's)
  std::string call;   // open, opendir, stat, statfs, getdents, read or thread
  int error = 0;
  int flags = 0;
  std::string path;   // absolute, "." and ".." parts taken out
};

std::vector<TraceLine> ReadTrace(const std::string& file);

// Watches one run of `program` with `args` on the board in `dir`.
class LookAheadWatch {
 public:
  // `env` gets what the run needs for it: nothing in a build without the fault library.
  // `otherUser`: the run is made as another user, who must be able to write the trace.
  LookAheadWatch(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& args, std::vector<std::string>& env,
                 bool otherUser = false);
  ~LookAheadWatch();
  LookAheadWatch(const LookAheadWatch&) = delete;
  LookAheadWatch& operator=(const LookAheadWatch&) = delete;

  // After the run: for a listing run that uses more than one job, every area directory that
  // the area pass searched, unchanged during the run and readable, was read by a look-ahead
  // thread. A failure is a failure of the current test.
  void Check();
  // The trace of the run (empty in a build without the fault library).
  std::vector<TraceLine> Trace() const;

 private:
  std::string tracePath_;
  bool listing_ = false;
  int jobs_ = 1;
  std::map<std::string, timespec> areaDirs_;  // each area's file directory, as it was
};

// The number of jobs the tests' program uses by default.
int DefaultTestJobs();
