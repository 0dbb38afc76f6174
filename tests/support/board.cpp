/*
 * Builds throwaway directories for tests, fills and inspects them, and runs programs inside them.
 * A Board makes its directory, normally moves the process into it, and on destruction moves back
 * and removes it; CaptureListing relies on the current directory for its scratch file.
 * RunUnprivileged prepares a program copy and directory owners when the tests are root, then hands
 * over to RunProgram, which forks, redirects to temporary files, waits through WaitFor and
 * collects the result. Most helpers report trouble with ADD_FAILURE, which marks the test failed
 * but lets it go on.
 */
#include "support/board.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

AreaRecord EncodeArea(const AreaSpec& area) {
  std::optional<AreaRecord> record = EncodeAreaRecord(area);
  if (!record) {
    ADD_FAILURE() << "unknown flag letter in \"" << area.flags << "\"";
    // ADD_FAILURE does not leave the function, so the caller still gets a record to go on with.
    return AreaRecord{};
  }
  return *record;
}

std::string AreaBytes(const std::vector<AreaSpec>& areas) {
  std::string bytes;
  for (const AreaSpec& a : areas) {
    AreaRecord r = EncodeArea(a);
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return bytes;
}

AreaSpec Area(std::string name, std::string listpath, std::string filepath, std::uint16_t level) {
  AreaSpec a;
  a.name = std::move(name);
  a.listpath = std::move(listpath);
  a.filepath = std::move(filepath);
  a.level = level;
  return a;
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  // struct tm counts years from 1900 and months from 0: 1 January 2001 becomes tm_year 101, tm_mon
  // 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time holds on that date.
  t.tm_isdst = -1;
  return mktime(&t);
}

// At noon, a shift of an hour either way still leaves the same calendar day.
time_t LocalDay(int year, int month, int day) { return LocalTime(year, month, day, 12, 0, 0); }

Board::Board(bool enter) : entered_(enter) {
  std::string pattern = (fs::temp_directory_path() / "parvex-board-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
  dir_ = pattern;
  if (entered_) {
    previous_ = fs::current_path().string();
    fs::current_path(dir_);
  }
}

Board::~Board() {
  // Leaves the directory before it is removed, so the process does not stay in one that is gone.
  if (entered_) fs::current_path(previous_);
  // The walk yields a directory before it goes down into it, so the chmod comes in time to open
  // it. Errors go to `ec` because a destructor must not throw.
  std::error_code ec;
  // Make everything removable again, whatever the test did to the permissions.
  for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
  // The walk covers only what lies below the board, so its own directory is done here.
  chmod(dir_.c_str(), 0755);
  fs::remove_all(dir_, ec);
}

std::string Board::Path(std::string_view relative) const { return dir_ + "/" + std::string(relative); }

void Board::MakeDir(std::string_view relative) const { fs::create_directories(Path(relative)); }

void Board::Write(std::string_view relative, std::string_view bytes) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void Board::WriteSized(std::string_view relative, std::uint64_t size, time_t when) const {
  // Emptying the file first drops old bytes; truncate then extends it, and the added range reads
  // as zeros without being written.
  Write(relative, "");
  std::string path = Path(relative);
  if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) ADD_FAILURE() << "truncate " << path;
  if (when != 0) SetTime(relative, when);
}

void Board::SetTime(std::string_view relative, time_t when) const {
  // Access time and last-write time both become `when`, in whole seconds.
  struct timeval times[2] = {{when, 0}, {when, 0}};
  if (utimes(Path(relative).c_str(), times) != 0) ADD_FAILURE() << "utimes " << Path(relative);
}

std::string Board::Read(std::string_view relative) const { return ReadFile(Path(relative)); }

bool Board::Exists(std::string_view relative) const {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is missing still exists.
  return lstat(Path(relative).c_str(), &st) == 0;
}

std::vector<std::string> Board::List() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets a test compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Board::Snapshot() const {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    std::string rel = e.path().lexically_relative(dir_).string();
    // Links are tested first because is_directory and is_regular_file follow them. A directory "d"
    // holding a file "a" gives the keys "d/" and "d/a".
    if (e.is_symlink()) entries[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) entries[rel + "/"] = "";
    else if (e.is_regular_file()) entries[rel] = Read(rel);
    else entries[rel] = "<special>";  // a FIFO or device is never opened
  }
  return entries;
}

std::map<std::string, std::string> Board::Times() const {
  std::map<std::string, std::string> times;
  auto stamp = [&times](const std::string& name, const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    // Nanoseconds are not padded, so 1 s and 5 ns reads "1.5": the strings serve to tell equal
    // from changed, not to order times.
    times[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                  std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  };
  stamp(".", dir_);
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    stamp(e.path().lexically_relative(dir_).string(), e.path().string());
  return times;
}

void Board::WriteAreas(const std::vector<AreaSpec>& areas) const {
  Write("FILECFG.PRO", AreaBytes(areas));
}

void Board::WriteRecords(const std::vector<AreaRecord>& records) const {
  std::string bytes;
  for (const AreaRecord& r : records) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  Write("FILECFG.PRO", bytes);
}

std::string CaptureListing(const std::function<void(ListingStream&)>& write) {
  {
    // The inner block ends the stream's life before the file is read back.
    ListingStream fp;
    if (!fp.Create("capture.out")) {
      ADD_FAILURE() << "cannot create capture.out";
      return {};
    }
    write(fp);
    if (!fp.Close()) ADD_FAILURE() << "cannot close capture.out";
  }
  std::ifstream in("capture.out", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  in.close();
  // Removes the scratch file so that it does not show up in a later List or Snapshot.
  unlink("capture.out");
  return s.str();
}

std::string CaptureScreen(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  // Text still in stdio's buffer must reach the descriptor while the capture is on.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads from the descriptor's present position, so a caller that wants the whole file rewinds
// first. A read error ends the text just as the end of the file does.
std::string ReadAndClose(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

RunResult RunUnprivileged(const std::string& program, const Board& board,
                          const std::vector<std::string>& args, RunOptions options) {
  if (geteuid() != 0) return RunProgram(program, board.dir(), args, options);
  std::string folder = (fs::temp_directory_path() / "parvex-program-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  // mkdtemp gives the folder to its owner alone; the other user must be able to enter it.
  chmod(folder.c_str(), 0755);
  std::string copy = folder + "/" + fs::path(program).filename().string();
  fs::copy_file(program, copy);
  chmod(copy.c_str(), 0755);
  std::error_code ec;
  if (lchown(board.dir().c_str(), kOtherUser, kOtherGroup) != 0) ADD_FAILURE() << "chown " << board.dir();
  for (auto it = fs::recursive_directory_iterator(board.dir(), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec) && lchown(it->path().c_str(), kOtherUser, kOtherGroup) != 0)
      ADD_FAILURE() << "chown " << it->path();
  // `options` is this function's own copy, so the caller's is not changed.
  options.uid = kOtherUser;
  options.gid = kOtherGroup;
  RunResult r = RunProgram(copy, board.dir(), args, options);
  fs::remove_all(folder, ec);
  return r;
}

namespace {

// Waits for `pid` at most `seconds`, then kills it; its status and its peak memory.
int WaitFor(pid_t pid, int seconds, long* peakKb) {
  // The descriptor becomes readable when the process ends, which lets poll wait with a time limit.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    struct pollfd p = {pidfd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, seconds * 1000)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
      ADD_FAILURE() << "the run did not end within " << seconds << " s: killed";
      // The killed child is still collected by wait4 below, giving 128 + 9 = 137.
      kill(pid, SIGKILL);
    }
    close(pidfd);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::string& dir,
                     const std::vector<std::string>& args, const RunOptions& options) {
  // Settling comes before the watch is made and before the fork, so the run starts on a settled
  // board.
  if (options.settle) SettleBoard(dir);
  std::vector<std::string> env = options.env;
  std::optional<LookAheadWatch> watch;
  if (options.keepTrace || (options.settle && options.watchLookAhead))
    watch.emplace(program, dir, args, env, options.uid.has_value());
  // Output goes to files, so that a large output cannot fill a pipe and stall the child.
  std::string outPath = fs::temp_directory_path() / "parvex-run-XXXXXX";
  // Copied while the X's are still there: each mkstemp fills in its own name.
  std::string errPath = outPath;
  std::string peakPath = outPath;
  int outFd = mkstemp(outPath.data());
  int errFd = mkstemp(errPath.data());
  if (options.measurePeak) close(mkstemp(peakPath.data()));
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, so the test process's exit handlers and buffered output are not
    // run a second time. 126 means no chdir, 125 no change of user, 127 no exec.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"}) unsetenv(name);
    // Follows the unsetenv calls, so a LANG given by the test survives. putenv keeps the pointer
    // itself, hence the modifiable strings in `env`, which live until the exec.
    for (std::string& e : env) putenv(e.data());
    // Must follow the dup2 calls, which would open the descriptors again.
    for (int fd : options.closed) close(fd);
    if (options.uid) {
      // Groups go first and the user last: once setuid has given up root, the groups can no longer
      // be set.
      if (setgroups(options.groups.size(), options.groups.data()) != 0 || setgid(options.gid) != 0 ||
          setuid(*options.uid) != 0)
        _exit(125);
    }
    // The limits outlast the exec. This one also bounds the files that take standard output and
    // error.
    if (options.fileSizeLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.addressSpaceLimit),
                             static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    if (options.measurePeak) {
      // The measuring launcher becomes the program executed, with the peak file, the real program
      // and its arguments after it.
      argv.push_back(const_cast<char*>(PARVEX_RUN_MEASURED));
      argv.push_back(peakPath.data());
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  result.pid = pid;
  long launcherPeak = 0;
  result.status = WaitFor(pid, options.timeoutSeconds, &launcherPeak);
  if (options.measurePeak) {
    std::ifstream peak(peakPath);
    // The launcher's report replaces `pid`, which until here is the forked child's.
    peak >> result.peakKb >> result.pid;
    unlink(peakPath.c_str());
  }
  // The child wrote through the same open file, so the shared offset stands where its output
  // ended.
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  result.out = ReadAndClose(outFd);
  result.err = ReadAndClose(errFd);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  if (watch) {
    if (options.settle && options.watchLookAhead) watch->Check();
    if (options.keepTrace) result.trace = watch->Trace();
  }
  return result;
}
