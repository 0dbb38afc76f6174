/*
 * Checks, from a trace of a run's calls, that area directories were read ahead by a thread other
 * than the main one. SettleBoard comes first and dates recent files back so that they count as
 * unchanged. The LookAheadWatch constructor then adds the trace entries to the run's environment
 * and records the area directories with their times, and Check compares these with the trace after
 * the run. The settle variables and the working directory are shared by the whole process, so
 * these helpers must not run on two threads at once.
 */
#include "support/look_ahead_watch.h"

#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/PB_DOS.h"
#include "host/dos_path.h"
#include "support/fault_run.h"
#include "text/ascii.h"

namespace fs = std::filesystem;

namespace {

// The look-ahead takes what had not changed for two seconds; a margin on top.
constexpr time_t kSettleSeconds = 2;
constexpr time_t kDatedBack = 5;

// Shared with SettleEntry through globals because nftw hands its callback no argument of the
// caller's.
time_t settleNow = 0;
time_t settleWait = 0;  // how long until what could not be dated back far enough has settled

time_t LocalMidnightOf(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
  // Lets mktime work out whether daylight saving time held at midnight, which can differ from the
  // time given.
  lt.tm_isdst = -1;
  return mktime(&lt);
}

// Moves a fresh entry's time back five seconds, but never past local midnight, so its date stays
// the same. An entry changed at 00:00:01 and settled in that second goes back only to 00:00:00,
// which is too recent, so settleWait becomes 0 + 2 + 1 - 1 = 2 seconds. Returning 0 keeps nftw
// walking.
int SettleEntry(const char* path, const struct stat* st, int, struct FTW*) {
  time_t mtime = st->st_mtime;
  // Older entries have settled already, and times more than a second ahead are left as they are.
  if (mtime < settleNow - kSettleSeconds - 1 || mtime > settleNow + 1) return 0;
  time_t to = std::max(mtime - kDatedBack, LocalMidnightOf(mtime));
  // The access time is left alone; only the modification time is set.
  struct timespec times[2] = {{0, UTIME_OMIT}, {to, 0}};
  utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
  if (to >= settleNow - kSettleSeconds) settleWait = std::max(settleWait, to + kSettleSeconds + 1 - settleNow);
  return 0;
}

// "." and ".." parts taken out, and no "/" doubled.
std::string Normal(const std::string& path) {
  return fs::path(path).lexically_normal().string();
}

// The value of parvex.ini's Jobs key in `dir`, when it is a number of jobs.
std::optional<int> JobsKey(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    // Never a FIFO in its place: opening one would wait for a writer.
    if (!EqualNoCase(e.path().filename().string(), "parvex.ini") || !e.is_regular_file(ec)) continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("Jobs")) continue;
      std::size_t sep = line.find(" = ");
      if (sep == std::string::npos) return std::nullopt;
      // Skips the three characters of " = ": "Jobs = 12" with a carriage return at its end yields
      // "12".
      std::string value = line.substr(sep + 3);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      // The limit of two digits also keeps std::stoi from overflowing.
      if (value.empty() || value.size() > 2 || !AllAsciiDigits(value)) return std::nullopt;
      int n = std::stoi(value);
      return n >= 1 && n <= 64 ? std::optional<int>(n) : std::nullopt;
    }
  }
  return std::nullopt;
}

// The jobs a run with `args` in `dir` uses.
int JobsOf(const std::vector<std::string>& args, const std::string& dir) {
  // The first jobs option decides, ahead of the ini key and the default. A last "-j" with no value
  // after it is passed over.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if ((a == "--jobs" || a == "-j") && i + 1 < args.size()) value = args[i + 1];
    else if (a.starts_with("--jobs=")) value = a.substr(7);
    else if (a.starts_with("-j") && a.size() > 2) value = a.substr(2);
    else continue;
    // "--jobs=8" gives 8, while an empty, non-numeric or three-digit value counts as 1, which
    // makes Check skip the run.
    return AllAsciiDigits(value) && !value.empty() && value.size() < 3 ? std::stoi(value) : 1;
  }
  if (std::optional<int> key = JobsKey(dir)) return *key;
  return DefaultTestJobs();
}

// Whether `args` make a listing run (not the check, no other command, no help).
bool ListingRun(const std::string& program, const std::vector<std::string>& args) {
  if (fs::path(program).filename() != "parvex") return false;
  for (const std::string& a : args)
    if (a == "--check" || a == "--add" || a == "--help" || a == "-h" || a == "--version" || a == "-V")
      return false;
  return true;
}

// The file directory of every record of the board's FILECFG.PRO, as the area pass resolves
// it, with its last-change time.
std::map<std::string, timespec> AreaDirectories(const std::string& dir) {
  std::map<std::string, timespec> dirs;
  std::string before = fs::current_path().string();
  // Relative area paths resolve from the board's directory, so the process moves there and has to
  // go back before returning.
  if (chdir(dir.c_str()) != 0) return dirs;
  int fd = OpenDosFile(kAreaFileName);
  std::array<std::uint8_t, kFileAreaSize> bytes{};
  // Reads record n at n * kFileAreaSize and stops at the first short read, so a partial last
  // record is ignored.
  for (int n = 0; fd >= 0 && n < 2000 && pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(n) * kFileAreaSize) ==
                                             static_cast<ssize_t>(bytes.size());
       ++n) {
    FILEAREA area = DecodeFileArea(bytes);
    if (area.name[0] == '\0') continue;
    // The added "x" serves as a file name, so the parent that gets resolved is the area directory
    // itself.
    std::optional<SplitPath> parent = ResolveParent(HostPath(std::string(area.filepath.data()) + "x", true));
    struct stat st;
    std::error_code ec;
    if (!parent || stat(parent->dir.c_str(), &st) != 0) continue;
    // Canonical paths make records that name one directory in different ways share one entry, and
    // match the board prefix test in SettleBoard.
    std::string path = fs::canonical(fs::absolute(parent->dir), ec).string();
    if (!ec) dirs[path] = st.st_mtim;
  }
  if (fd >= 0) close(fd);
  if (chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << before;
  return dirs;
}

bool Opens(const TraceLine& t) { return t.call == "open" || t.call == "opendir"; }

}  // namespace

int DefaultTestJobs() {
  // A positive build setting wins. Otherwise the CPUs this process may use count, held between 1
  // and 4: 16 CPUs give 4.
  if (PARVEX_TEST_DEFAULT_JOBS > 0) return PARVEX_TEST_DEFAULT_JOBS;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, 4);
}

void SettleBoard(const std::string& dir) {
  // Both globals must be reset before the walk, as SettleEntry reads them for each entry.
  settleNow = std::time(nullptr);
  settleWait = 0;
  nftw(dir.c_str(), SettleEntry, 16, FTW_PHYS);
  std::error_code ec;
  std::string board = fs::canonical(dir, ec).string();
  for (const auto& [area, mtime] : AreaDirectories(dir)) {
    // The walk has covered these already. The added slash keeps /tmp/board2 from passing as part
    // of /tmp/board.
    if (area == board || area.starts_with(board + "/")) continue;
    for (const auto& e : fs::directory_iterator(area, ec)) {
      struct stat st;
      if (lstat(e.path().c_str(), &st) == 0) SettleEntry(e.path().c_str(), &st, 0, nullptr);
    }
    struct stat st;
    if (lstat(area.c_str(), &st) == 0) SettleEntry(area.c_str(), &st, 0, nullptr);
  }
  // One sleep for the longest wait covers all the entries.
  if (settleWait > 0) std::this_thread::sleep_for(std::chrono::seconds(settleWait));
}

// A line holds the thread letter, call, error, flags and path. "M open 0 0 /a//b c" gives a
// main-thread open of "/a/b c".
std::vector<TraceLine> ReadTrace(const std::string& file) {
  std::vector<TraceLine> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    TraceLine t;
    char thread = 0;
    fields >> thread >> t.call >> t.error >> t.flags;
    // Takes the one space before the path; getline then reads the rest, so spaces within the path
    // survive.
    fields.get();
    std::getline(fields, t.path);
    t.main = thread == 'M';
    if (t.path != "-") t.path = Normal(t.path);
    lines.push_back(std::move(t));
  }
  return lines;
}

LookAheadWatch::LookAheadWatch(const std::string& program, const std::string& dir,
                               const std::vector<std::string>& args, std::vector<std::string>& env,
                               bool otherUser) {
  // Without the library or a trace file, tracePath_ stays empty, env is untouched, Trace returns
  // nothing and Check does nothing.
  if (FaultLibrary().empty()) return;
  std::string path = (fs::temp_directory_path() / "parvex-trace-XXXXXX").string();
  int fd = mkstemp(path.data());
  if (fd < 0) return;
  // mkstemp makes the file private to its owner, so a run under another user could not write to
  // it.
  if (otherUser) fchmod(fd, 0666);
  close(fd);
  tracePath_ = path;
  bool preloaded = false;
  // An LD_PRELOAD entry already in env, as a held or faulted run has, is kept and not added twice.
  for (const std::string& e : env) preloaded = preloaded || e.starts_with("LD_PRELOAD=");
  if (!preloaded) env.push_back("LD_PRELOAD=" + FaultLibrary());
  env.push_back("PARVEX_TRACE_FILE=" + tracePath_);
  listing_ = ListingRun(program, args);
  jobs_ = JobsOf(args, dir);
  // Taken before the run starts, so that Check can tell which directories changed since.
  if (listing_ && jobs_ > 1) areaDirs_ = AreaDirectories(dir);
}

LookAheadWatch::~LookAheadWatch() {
  if (!tracePath_.empty()) unlink(tracePath_.c_str());
}

std::vector<TraceLine> LookAheadWatch::Trace() const {
  return tracePath_.empty() ? std::vector<TraceLine>{} : ReadTrace(tracePath_);
}

void LookAheadWatch::Check() {
  if (tracePath_.empty() || !listing_ || jobs_ <= 1 || areaDirs_.empty()) return;
  std::vector<TraceLine> trace = Trace();
  // The area loop begins once the temporary listing is made.
  auto began = std::find_if(trace.begin(), trace.end(), [](const TraceLine& t) {
    return t.main && t.call == "open" && (t.flags & O_CREAT) != 0 &&
           fs::path(t.path).filename().string().starts_with(".");
  });
  if (began == trace.end()) return;
  bool threads = std::any_of(trace.begin(), trace.end(), [](const TraceLine& t) { return t.call == "thread"; });
  for (const auto& area : areaDirs_) {
    // Named apart: clang 14 cannot capture a structured binding in the lambdas below.
    const auto& dir = area.first;
    const auto& mtime = area.second;
    // Only directories the main thread opened after the loop began are judged; an area the run
    // never reached proves nothing.
    auto searched = std::find_if(began, trace.end(), [&](const TraceLine& t) {
      return t.main && Opens(t) && t.path == dir;
    });
    if (searched == trace.end()) continue;
    struct stat st;
    // A directory that changed after the snapshot may not have counted as settled, so nothing is
    // expected of it.
    bool changed = stat(dir.c_str(), &st) != 0 || st.st_mtim.tv_sec != mtime.tv_sec ||
                   st.st_mtim.tv_nsec != mtime.tv_nsec;
    bool denied = std::any_of(trace.begin(), trace.end(), [&](const TraceLine& t) {
      return Opens(t) && t.path == dir && t.error == EACCES;
    });
    if (changed || denied) continue;
    // Looks through the whole trace, not just from began, because another thread may read a
    // directory before the main thread gets to it.
    bool ahead = std::any_of(trace.begin(), trace.end(), [&](const TraceLine& t) {
      return !t.main && t.call == "getdents" && t.error == 0 && t.path == dir;
    });
    EXPECT_TRUE(threads) << "a run with " << jobs_ << " jobs started no look-ahead thread";
    EXPECT_TRUE(ahead) << "the look-ahead did not take area directory " << dir;
  }
}
