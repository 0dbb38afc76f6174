#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "host/PB_DOS.h"
#include "text/cp437.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "host/dos_path.h"
#include "host/file_kind.h"
#include "host/file_target.h"
#include "text/format.h"
#include "host/ini_keys.h"
#include "lookup/run_threads.h"
#include "host/screen.h"
#include "host/temp_files.h"

std::array<std::uint8_t, 3> LoginDate{};
std::array<std::uint8_t, 3> LoginTime{};
std::int16_t BaudRate = 0;
const char* SysPath = "C:\\PB\\";

namespace {

// Only async-signal-safe work: the temporary names were prepared when the files were made.
// The action is reset on entry, so the raised signal ends the program as it would have.
extern "C" void RemoveTempFilesAndEnd(int sig) {
  RemoveTempFiles();
  raise(sig);
}

void EndCleanlyOn(int sig) {
  struct sigaction now {};
  // A signal ignored by whoever started the run (nohup) stays ignored.
  if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(sig, &action, nullptr);
}

// The log file is named once, at the start: a run whose listing is already in place must
// not end on a failed read of parvex.ini when it comes to log that.
std::array<char, 256> logFile{};
bool logging = false;
// The run's one log line is written as it ends: Log gathers its parts until then. A part
// kept for a failed run only is left out of a complete run's line.
struct LogPart {
  std::string text;
  bool failureOnly;
};
std::vector<LogPart> logParts;
std::string boardDir;
enum class LogCheck { kPending, kAllowed, kRefused };
LogCheck logCheck = LogCheck::kPending;

// A read of an input that failed ends the run here: the threads stop before anything of
// the run is undone, the temporary files go, and the reason goes to the screen, standard
// error and the log.
void EndOnReadFailure(std::string_view name, int err) {
  // The log line's file is looked up, which may read a directory: a failure there must not
  // start this over.
  static bool ending = false;
  if (ending) HangUp(kExitRead);
  ending = true;
  StopRunThreads();
  std::string shown(name);
  RemoveTempFiles();
  ScreenPrintf(" * ERROR * Couldn't read : %s \n\n", ScreenName(shown).c_str());
  ErrorReason("cannot read %s: %s", Quoted(shown).c_str(), std::strerror(err));
  Log(0, "Couldn't read : " + shown + ": " + std::strerror(err));
  HangUp(kExitRead);
}

}  // namespace

void ini_PBDOS() {
  SetReadFailureEnd(EndOnReadFailure);
  // A listing that outgrows the file size limit is reported as a failed write, not
  // ended by a signal halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  // A screen that goes away (a closed pipe) must not cost the listing.
  std::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) EndCleanlyOn(sig);

  logging = GetIniVar(kIniName, kLogFileKey.name, logFile.data(), kLogFileKey.limit);
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  boardDir = cwd ? cwd.get() : "(unknown directory)";

  time_t now = std::time(nullptr);
  struct tm t;
  if (localtime_r(&now, &t) == nullptr) return;
  LoginDate = {static_cast<std::uint8_t>(t.tm_mday), static_cast<std::uint8_t>(t.tm_mon + 1),
               static_cast<std::uint8_t>(t.tm_year)};
  LoginTime = {static_cast<std::uint8_t>(t.tm_hour), static_cast<std::uint8_t>(t.tm_min),
               static_cast<std::uint8_t>(t.tm_sec)};
}

namespace {

// "2026-12-23 21:30:05 parvex[4711]: board /srv/bbs: TEXT" and a line end.
std::string LogLineText(std::string_view text) {
  time_t now = std::time(nullptr);
  struct tm t;
  if (localtime_r(&now, &t) == nullptr) t = {};
  return Format("%04d-%02d-%02d %02d:%02d:%02d parvex[%ld]: board ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<long>(getpid())) +
         OneLine(boardDir) + ": " + Cp437ToUtf8(OneLine(text)) + "\n";
}

// Whether the log may be appended to in the place of `path`: a regular file, a character
// device (/dev/stderr) or a FIFO; a directory, a block device or a socket is never written.
// Empty when it may be, or when nothing is there yet; otherwise why not.
std::string LogKindRefused(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return "";
  return NotRegularReason(st.st_mode);
}

// Appends one line to the log file `dosName`, resolved like every other name: an existing
// file spelled in another letter case is taken, a new one is created as given. Empty, or
// why the line was not written.
std::string AppendLogLine(std::string_view dosName, const std::string& line) {
  std::optional<std::string> path = WritePath(dosName);
  if (!path) return std::strerror(ENOENT);
  std::string refused = LogKindRefused(*path);
  if (!refused.empty()) return refused;
  // Non-blocking, so that a FIFO without a reader in the log's place cannot hold the run.
  int fd = open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                0666);
  if (fd < 0) return std::strerror(errno);
  // What was opened is what was checked: the name may have changed in between.
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    close(fd);
    return NotRegularReason(st.st_mode);
  }
  // One write with O_APPEND: lines of runs that end at the same moment do not mix.
  ssize_t n;
  do {
    n = write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : (static_cast<std::size_t>(n) < line.size() ? EIO : 0);
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err == 0 ? "" : std::strerror(err);
}

}  // namespace

std::optional<std::string> LogFileName() {
  if (!logging) return std::nullopt;
  return std::string(logFile.data());
}

void AllowLog(bool allowed) { logCheck = allowed ? LogCheck::kAllowed : LogCheck::kRefused; }

std::int16_t Log(std::int8_t, std::string_view LogLine) {
  logParts.push_back({std::string(LogLine), false});
  return 0;
}

void LogIfFailed(std::string_view LogLine) { logParts.push_back({std::string(LogLine), true}); }

namespace {

// The parts of the run's log line joined by "; ", then the status of a run that failed.
void WriteLogLine(int status) {
  // Looking the log's file up may fail a read and end the run from inside: once is enough.
  static bool written = false;
  if (!logging || written || logCheck == LogCheck::kRefused) return;
  written = true;
  if (logCheck == LogCheck::kPending) {
    // The log might be one of the files the run reads or writes: better no line than one
    // appended to a listing or a list.
    Warning("LogFile %s is not written: the run ended before the log could be checked against "
            "the files of the run",
            Quoted(logFile.data()).c_str());
    return;
  }
  std::string text;
  for (const LogPart& part : logParts)
    if (status != 0 || !part.failureOnly) text += (text.empty() ? "" : "; ") + part.text;
  if (status != 0) text += Format("%sstatus %d", text.empty() ? "" : "; ", status);
  std::string failed = AppendLogLine(logFile.data(), LogLineText(text));
  // The log is a record of the run, not part of it: the run's status stays as it is.
  if (!failed.empty())
    Warning("cannot write log file %s: %s", Quoted(logFile.data()).c_str(), failed.c_str());
}

}  // namespace

void HangUp(int status) {
  StopRunThreads();
  WriteLogLine(status);
  std::fflush(stdout);
  std::exit(status);
}
