// Runs of the program under the preloaded fault library (support/fault_library.cpp): one
// call made to fail, or the run held at one call while the test looks at it, signals it
// or reads its screen, and then lets it go on. The library and AddressSanitizer cannot
// share a process, so a sanitizer build has no library and its tests skip.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/board.h"

// The library's path; empty in a build without it.
std::string FaultLibrary();

#define SKIP_WITHOUT_FAULT_LIBRARY()                                                   \
  if (FaultLibrary().empty())                                                          \
  GTEST_SKIP() << "no fault library in this build: a preloaded library cannot run "    \
                  "beside AddressSanitizer"

// The Nth call of a kind that counts fails. `path`: only calls on paths holding this text
// count; empty: every call on a descriptor from 3 on, and every rename.
struct Fault {
  std::string call;  // read, pread, readdir, write, fsync, close, rename, fstat or malloc
  int nth = 1;
  std::string path = {};
  std::string error = "EIO";  // or ENOSPC
  std::string thread = {};    // main or other: only that thread's calls count
  long size = 0;              // for malloc: only allocations of at least this many bytes
};

// The environment that preloads the library with `fault` armed.
std::vector<std::string> FaultEnv(const Fault& fault);

// RunProgram with `fault` armed.
RunResult RunWithFault(const std::string& program, const std::string& dir, const Fault& fault,
                       const std::vector<std::string>& args = {}, RunOptions options = {});

// The run stops before the Nth counted call of a kind (counted as for Fault).
struct Hold {
  std::string call = "read";
  int nth = 1;
  std::string path = {};
  std::string thread = {};  // main or other: only that thread's calls count
};

enum class Screen {
  File,       // standard output is collected in RunResult::out
  Pipe,       // standard output is a pipe the test reads: screen()
  ClosedPipe  // standard output is a pipe nobody reads any more
};

struct HeldRunOptions {
  std::vector<std::string> args = {};
  std::vector<std::string> env = {};  // extra NAME=VALUE entries, FaultEnv among them
  Screen screen = Screen::File;
  bool settle = true;          // as for RunOptions
  bool watchLookAhead = true;
  bool keepTrace = false;
};

class HeldRun {
 public:
  // Starts `program` in `dir`, to stop at `hold` (none: it runs straight through).
  HeldRun(const std::string& program, const std::string& dir, const std::optional<Hold>& hold,
          const HeldRunOptions& options = {});
  ~HeldRun();  // lets the run go on and waits for it
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Blocks until the run is held: true, or false when it ended without reaching the hold.
  bool WaitUntilHeld();
  pid_t pid() const { return pid_; }
  int screen() const { return screenFd_; }
  void Signal(int sig) const;
  // The reader of the screen pipe goes away, as `head -c 10` does.
  void CloseScreen();
  void Release();
  // Lets the run go on, waits for its end and collects its output (with Screen::Pipe,
  // what is left unread in the pipe).
  RunResult Finish();
  // The trace of the run so far (with HeldRunOptions::keepTrace).
  std::vector<TraceLine> Trace() const;

 private:
  pid_t pid_ = -1;
  int readyFd_ = -1;
  int goFd_ = -1;
  int screenFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool finished_ = false;
  RunResult result_;
  std::optional<LookAheadWatch> watch_;
  bool watching_ = false;
  bool keepTrace_ = false;
};
