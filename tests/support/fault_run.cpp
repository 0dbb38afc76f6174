/*
 * Runs a program with environment entries that arm a preloaded library, either through RunProgram
 * or as a forked child that can be held at one call. For a held run the constructor makes the
 * pipes and output files, forks and execs. WaitUntilHeld then reads the ready pipe, Release closes
 * the go pipe, and Finish releases, drains, reaps and closes. If a pipe cannot be made, pid_ stays
 * -1, so signalling does nothing and Finish returns an empty result.
 */
#include "support/fault_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// On a pipe this blocks until every write end is closed.
std::string DrainFd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

int TempFile() {
  std::string path = (fs::temp_directory_path() / "parvex-held-XXXXXX").string();
  int fd = mkstemp(path.data());
  // With the name gone at once, the file lasts only as long as its descriptors and needs no
  // cleanup.
  unlink(path.c_str());
  return fd;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a second close harmless, so Release, CloseScreen, Finish and the destructor may
  // overlap.
  fd = -1;
}

}  // namespace

std::string FaultLibrary() {
#ifdef PARVEX_FAULT_LIBRARY
  return PARVEX_FAULT_LIBRARY;
#else
  return "";
#endif
}

std::vector<std::string> FaultEnv(const Fault& fault) {
  return {"LD_PRELOAD=" + FaultLibrary(), "PARVEX_FAULT_CALL=" + fault.call,
          "PARVEX_FAULT_NTH=" + std::to_string(fault.nth), "PARVEX_FAULT_PATH=" + fault.path,
          "PARVEX_FAULT_ERROR=" + fault.error, "PARVEX_FAULT_THREAD=" + fault.thread,
          "PARVEX_FAULT_SIZE=" + std::to_string(fault.size)};
}

RunResult RunWithFault(const std::string& program, const std::string& dir, const Fault& fault,
                       const std::vector<std::string>& args, RunOptions options) {
  std::vector<std::string> env = FaultEnv(fault);
  options.env.insert(options.env.end(), env.begin(), env.end());
  return RunProgram(program, dir, args, options);
}

HeldRun::HeldRun(const std::string& program, const std::string& dir,
                 const std::optional<Hold>& hold, const HeldRunOptions& options) {
  int ready[2] = {-1, -1};
  int go[2] = {-1, -1};
  if (hold && (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0)) return;
  int screen[2] = {-1, -1};
  if (options.screen != Screen::File && pipe2(screen, O_CLOEXEC) != 0) return;
  // With no reader left before the fork, the child's first write to standard output already meets
  // a broken pipe.
  if (options.screen == Screen::ClosedPipe) CloseFd(screen[0]);
  outFd_ = TempFile();
  errFd_ = TempFile();
  // This must come before the watch is built: it changes directory times, which the watch records
  // and later compares.
  if (options.settle) SettleBoard(dir);

  std::vector<std::string> env = options.env;
  if (hold) {
    env.push_back("LD_PRELOAD=" + FaultLibrary());
    env.push_back("PARVEX_HOLD_CALL=" + hold->call);
    env.push_back("PARVEX_HOLD_NTH=" + std::to_string(hold->nth));
    env.push_back("PARVEX_HOLD_PATH=" + hold->path);
    env.push_back("PARVEX_HOLD_THREAD=" + hold->thread);
    env.push_back("PARVEX_HOLD_READY_FD=" + std::to_string(ready[1]));
    env.push_back("PARVEX_HOLD_GO_FD=" + std::to_string(go[0]));
  }
  watching_ = options.settle && options.watchLookAhead;
  keepTrace_ = options.keepTrace;
  // The watch appends its own entries to env, so it has to be made after the hold's LD_PRELOAD is
  // there and before the fork.
  if (options.keepTrace || watching_) watch_.emplace(program, dir, options.args, env);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(options.screen == Screen::File ? outFd_ : screen[1], 1);
    dup2(errFd_, 2);
    if (hold) {
      // The numbers passed in the environment stay valid only if these two ends survive execv; all
      // other pipe ends close there.
      fcntl(ready[1], F_SETFD, 0);
      fcntl(go[0], F_SETFD, 0);
    }
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"}) unsetenv(name);
    // putenv keeps the pointer, and env lives until execv. Coming after the unsetenv calls, an
    // entry such as LANG from the options still takes effect.
    for (std::string& e : env) putenv(e.data());
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or reads of the ready and screen pipes
  // would never see end of file.
  CloseFd(ready[1]);
  CloseFd(go[0]);
  CloseFd(screen[1]);
  readyFd_ = ready[0];
  goFd_ = go[1];
  screenFd_ = screen[0];
}

HeldRun::~HeldRun() {
  Finish();
  CloseFd(screenFd_);
}

bool HeldRun::WaitUntilHeld() {
  if (readyFd_ < 0) return false;
  char byte;
  ssize_t n;
  while ((n = read(readyFd_, &byte, 1)) < 0 && errno == EINTR) {
  }
  // One byte means held; 0 is end of file, when the run ended first.
  return n == 1;
}

void HeldRun::Signal(int sig) const {
  // The guard matters: kill with pid -1 would signal every process the user may reach.
  if (pid_ > 0) kill(pid_, sig);
}

void HeldRun::CloseScreen() { CloseFd(screenFd_); }

void HeldRun::Release() { CloseFd(goFd_); }

RunResult HeldRun::Finish() {
  if (finished_ || pid_ <= 0) return result_;
  finished_ = true;
  Release();
  // Drained before the wait, since a child blocked on a full pipe would never exit.
  if (screenFd_ >= 0) result_.out = DrainFd(screenFd_);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Death by signal 9 gives 137, as in a shell; 126 and 127 also come from a failed chdir or execv
  // in the child.
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.peakKb = usage.ru_maxrss;
  // The child shared this file offset, so it stands after the output and must be rewound.
  if (outFd_ >= 0 && lseek(outFd_, 0, SEEK_SET) == 0) result_.out += DrainFd(outFd_);
  if (errFd_ >= 0 && lseek(errFd_, 0, SEEK_SET) == 0) result_.err = DrainFd(errFd_);
  CloseFd(readyFd_);
  CloseFd(outFd_);
  CloseFd(errFd_);
  if (watch_) {
    if (watching_) watch_->Check();
    if (keepTrace_) result_.trace = watch_->Trace();
  }
  return result_;
}

std::vector<TraceLine> HeldRun::Trace() const { return watch_ ? watch_->Trace() : std::vector<TraceLine>{}; }
