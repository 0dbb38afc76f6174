// The look-ahead as users meet it: it takes only the areas that the listing lists, so that
// an area left out (a CD-ROM that may hang, a sysop's area) is never touched; what it holds
// stays within its window, whatever the size of a list or the number of jobs; and an
// allocation that fails on one of its threads drops that work, never the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"
#include "support/same_runs.h"

namespace {

const char* kTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles> <@areaLength>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@totFiles> <@totLength>]\nEnd\n";

constexpr long kMB = 1000;  // peak memory is counted in kilobytes

// A listed area of `files` files in files/dN, its list lists/LN.BBS naming each in another
// letter case than on disk, a tenth of them missing.
AreaSpec ListedArea(const Board& board, int n, int files) {
  std::string list;
  for (int f = 1; f <= files; ++f) {
    std::string name = "f" + std::to_string(n) + "_" + std::to_string(f) + ".zip";
    if (f % 10 != 0) board.WriteSized("files/d" + std::to_string(n) + "/" + name, 100u * f, LocalDay(1996, 3, 1 + f % 28));
    name[0] = 'F';
    list += name + " [" + std::to_string(f % 4) + "] file " + std::to_string(f) + "\n";
  }
  board.Write("lists/L" + std::to_string(n) + ".BBS", Crlf(list));
  return Area("Area " + std::to_string(n), "lists/L" + std::to_string(n) + ".BBS",
              "files/d" + std::to_string(n) + "/");
}

// Between two listed areas, three that the listing leaves out: on CD-ROM, above Level and
// with an excluded flag. Each list is a FIFO no one writes, each directory one that cannot
// be read (`listMade` makes the lists instead).
void WriteLeftOutAreas(const Board& board, const std::function<void(const std::string&)>& listMade = {}) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nExcludeFlags = X\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  AreaSpec cdrom = Area("CD-ROM", "lists/CD.BBS", "files/cd/");
  cdrom.cdrom = 1;
  AreaSpec sysop = Area("Sysop", "lists/SYSOP.BBS", "files/sysop/", 20);
  AreaSpec members = Area("Members", "lists/MEMBERS.BBS", "files/members/");
  members.flags = "X";
  board.WriteAreas({ListedArea(board, 1, 30), cdrom, sysop, members, ListedArea(board, 5, 30)});
  for (const char* dir : {"cd", "sysop", "members"}) {
    board.WriteSized(std::string("files/") + dir + "/SECRET.ZIP", 100);
    chmod(board.Path(std::string("files/") + dir).c_str(), 0);
  }
  for (const char* list : {"lists/CD.BBS", "lists/SYSOP.BBS", "lists/MEMBERS.BBS"}) {
    if (listMade) listMade(board.Path(list));
    else mkfifo(board.Path(list).c_str(), 0644);
  }
}

// What a run did to the left-out areas: each call on their lists or below their
// directories, with its result, as many times as it was made.
std::multiset<std::tuple<std::string, std::string, int>> LeftOutTouched(const RunResult& r,
                                                                      const std::string& board) {
  std::multiset<std::tuple<std::string, std::string, int>> touched;
  for (const TraceLine& t : r.trace) {
    std::string rel = t.path.starts_with(board + "/") ? t.path.substr(board.size() + 1) : "";
    for (const char* place : {"files/cd", "files/sysop", "files/members", "lists/CD.BBS",
                              "lists/SYSOP.BBS", "lists/MEMBERS.BBS"})
      if (rel == place || rel.starts_with(std::string(place) + "/")) {
        touched.insert({t.call, rel, t.error});
        EXPECT_TRUE(t.main) << "a look-ahead thread made " << t.call << " on " << rel;
      }
  }
  return touched;
}

TEST(LookAhead, AreasTheListingLeavesOutAreNeverTouched) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteLeftOutAreas(board);
  DateInThePast(board.dir());
  RunOptions options;
  options.keepTrace = true;
  options.timeoutSeconds = 60;
  RunResult one = RunUnprivileged(PARVEX_BINARY, board, {"--jobs", "1"}, options);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "");
  RunResult four = RunUnprivileged(PARVEX_BINARY, board, {"--jobs", "4"}, options);
  EXPECT_EQ(four.status, 0);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  std::string dir = std::filesystem::canonical(board.dir()).string();
  auto touchedByOne = LeftOutTouched(one, dir);
  EXPECT_FALSE(touchedByOne.empty()) << "the start-up check looks at every record's list";
  EXPECT_EQ(LeftOutTouched(four, dir), touchedByOne);
}

// A CD-ROM's list whose read would never end (a drive that hangs) holds no run at any number
// of jobs: no thread reads it.
TEST(LookAhead, AListOnACdRomThatHangsHoldsNoRun) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (const char* jobs : {"--jobs=1", "--jobs=4", "--jobs=64"}) {
    SCOPED_TRACE(jobs);
    Board board(false);
    WriteLeftOutAreas(board, [&board](const std::string& list) { board.Write(list.substr(board.dir().size() + 1), "GAME.ZIP a game\r\n"); });
    DateInThePast(board.dir());
    HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "lists/CD.BBS"}, {{jobs}});
    EXPECT_FALSE(run.WaitUntilHeld()) << "a read of the CD-ROM's list";
    EXPECT_EQ(run.Finish().status, 0);
  }
}

// One area whose list holds `lines` lines of names that ExcludeFiles leaves out: it is read
// and its names examined, and nothing of it is listed.
AreaSpec LargeArea(const Board& board, int n, std::size_t bytes) {
  std::string dir = "files/d" + std::to_string(n) + "/";
  for (int f = 0; f < 20; ++f) board.WriteSized(dir + "x" + std::to_string(f) + ".zip", 10);
  std::string line = "X1.ZIP " + std::string(60, 'd') + "\r\n";
  std::string list;
  list.reserve(bytes + line.size());
  while (list.size() < bytes) list += line;
  board.Write("lists/L" + std::to_string(n) + ".BBS", list);
  return Area("Large " + std::to_string(n), "lists/L" + std::to_string(n) + ".BBS", dir);
}

void WriteLargeAreas(const Board& board, int areas, std::size_t bytes) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nExcludeFiles = *.ZIP\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  std::vector<AreaSpec> specs;
  for (int n = 1; n <= areas; ++n) specs.push_back(LargeArea(board, n, bytes));
  board.WriteAreas(specs);
}

// What a look-ahead holds is counted in bytes against its window: a list larger than the
// window is read ahead a slice at a time, and many large lists wait their turn, so that 16
// jobs take little more memory than one.
TEST(LookAhead, WhatItHoldsStaysWithinItsWindow) {
  SKIP_WHERE_MEMORY_IS_NOT_THE_PROGRAMS();
  struct Case {
    const char* what;
    int areas;
    std::size_t bytes;
  } const cases[] = {
      {"a list of 40 MiB", 1, 40u << 20},
      {"24 lists of 3 MiB", 24, 3u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&c](const Board& board) { WriteLargeAreas(board, c.areas, c.bytes); };
    RunOptions options;
    options.measurePeak = true;
    Outcome one = RunOn(PARVEX_BINARY, make, {"--jobs", "1"}, std::nullopt, options);
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    options.keepTrace = true;
    Outcome sixteen = RunOn(PARVEX_BINARY, make, {"--jobs", "16"}, std::nullopt, options);
    ExpectSameRuns(one, sixteen);
    EXPECT_LE(sixteen.run.peakKb, std::max(16 * kMB, one.run.peakKb + 8 * kMB))
        << "one job: " << one.run.peakKb << " kB";
    if (!FaultLibrary().empty()) {
      bool readAhead = std::any_of(sixteen.run.trace.begin(), sixteen.run.trace.end(), [](const TraceLine& t) {
        return !t.main && t.call == "read" && t.path.ends_with("/lists/L1.BBS");
      });
      EXPECT_TRUE(readAhead) << "the list is read ahead, a slice at a time";
    }
  }
}

// An allocation that fails on a look-ahead thread drops that work: the area pass does it
// itself, and the run is complete, every output as with one job, no temporary file left.
TEST(LookAhead, AnAllocationThatFailsAheadDropsThatWorkOnly) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  auto make = [](const Board& board) {
    board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n"));
    board.Write("LIST.PVX", Crlf(kTemplate));
    std::vector<AreaSpec> areas;
    for (int n = 1; n <= 6; ++n) areas.push_back(ListedArea(board, n, 200));
    board.WriteAreas(areas);
  };
  Outcome one = RunOn(PARVEX_BINARY, make, {"--jobs", "1"});
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  // The reads of the lists have memory of their own, mapped apart from the heap.
  for (const auto& [call, nth] : std::vector<std::pair<std::string, int>>{
           {"malloc", 1}, {"malloc", 2}, {"malloc", 5}, {"malloc", 20}, {"malloc", 60}, {"mmap", 1}, {"mmap", 3}}) {
    SCOPED_TRACE(call + " " + std::to_string(nth));
    RunOptions options;
    options.watchLookAhead = false;  // the work it dropped, the area pass does
    Fault fault{call, nth, "", "EIO", "other", 0};
    ExpectSameRuns(one, RunOn(PARVEX_BINARY, make, {"--jobs", "4"}, fault, options));
  }
}

// Anywhere else, an allocation that fails ends the run as a failed write does: its error
// line, status 3, the earlier listing kept and no temporary file left.
TEST(OutOfMemory, EndsTheRunAsAFailedWrite) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  struct Case {
    const char* what;
    int nth;  // of the allocations of the area pass's thread of 300,000 bytes or more
  } const cases[] = {
      {"the listing's buffer", 1},
      {"a list's read", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteLargeAreas(board, 1, 3u << 20);
    board.Write("ALLFILES.TXT", "the listing of an earlier run\r\n");
    auto before = board.Snapshot();
    Fault fault{"malloc", c.nth, "", "EIO", "main", 300000};
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), fault, {"--jobs", "1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find(" * ERROR * Couldn't write : ALLFILES.TXT \n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "parvex: error: cannot write 'ALLFILES.TXT': Cannot allocate memory\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// On the thread that writes the page and the JSON document, an allocation that fails fails
// those two as failed writes: their error lines, status 3, their earlier files kept; the
// listing and the new-files listing are put in place.
TEST(OutOfMemory, OnTheWriterOfThePageItFailsThePageAndTheDocument) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nNewFiles = NEW.TXT\nNewDays = 3650\n"
                                 "HtmlFile = ALL.HTM\nJsonFile = ALL.JSN\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({ListedArea(board, 1, 20), ListedArea(board, 2, 20)});
  board.Write("ALL.HTM", "an earlier page\n");
  board.Write("ALL.JSN", "an earlier document\n");
  // The page's buffer, the writer's first large allocation.
  Fault fault{"malloc", 1, "", "EIO", "other", 300000};
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), fault, {"--jobs", "3"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find(" * ERROR * Couldn't write : ALL.HTM \n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" * ERROR * Couldn't write : ALL.JSN \n\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "parvex: error: cannot write 'ALL.HTM': Cannot allocate memory\n"
                   "parvex: error: cannot write 'ALL.JSN': Cannot allocate memory\n");
  EXPECT_EQ(board.Read("ALL.HTM"), "an earlier page\n");
  EXPECT_EQ(board.Read("ALL.JSN"), "an earlier document\n");
  EXPECT_NE(board.Read("ALLFILES.TXT").find("[FOOT "), std::string::npos);
  EXPECT_TRUE(board.Exists("NEW.TXT"));
}

}  // namespace

namespace {

// What the look-ahead holds is used only for what had settled and is unchanged: each slip of
// those rules shows in the trace of the run or in its listing.

void WriteSmallAreas(const Board& board, int areas) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  std::vector<AreaSpec> specs;
  for (int n = 1; n <= areas; ++n) specs.push_back(ListedArea(board, n, 20));
  board.WriteAreas(specs);
}

// Changed a moment ago: a second back, so that what takes the time of this very second
// for settled could not pass.
void Touch(const Board& board, const std::string& relative) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 1, 0}};
  utimensat(AT_FDCWD, board.Path(relative).c_str(), times, 0);
}

bool ThreadCalled(const std::vector<TraceLine>& trace, bool main, const std::string& call,
                  const std::string& pathEnd, int error = 0) {
  return std::any_of(trace.begin(), trace.end(), [&](const TraceLine& t) {
    return t.main == main && t.call == call && t.error == error && t.path.ends_with(pathEnd);
  });
}

// Waits until the run's trace holds what `seen` looks for.
template <typename Seen>
bool WaitForTrace(const HeldRun& run, Seen seen) {
  for (int i = 0; i < 5000; ++i) {
    if (seen(run.Trace())) return true;
    usleep(1000);
  }
  return false;
}

// The board as the test made it, its files dated an hour back but what `fresh` names.
HeldRunOptions Unsettled(const Board& board, const std::vector<std::string>& fresh,
                         std::vector<std::string> args) {
  DateInThePast(board.dir());
  for (const std::string& f : fresh) Touch(board, f);
  HeldRunOptions options;
  options.args = std::move(args);
  options.settle = false;
  options.keepTrace = true;
  return options;
}

TEST(LookAheadFreshness, WhatChangedAMomentAgoIsNotReadAhead) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteSmallAreas(board, 3);
  HeldRun run(PARVEX_BINARY, board.dir(), std::nullopt,
              Unsettled(board, {"lists/L2.BBS", "files/d3"}, {"--jobs", "4"}));
  ASSERT_EQ(run.Finish().status, 0);
  std::vector<TraceLine> trace = run.Trace();
  EXPECT_TRUE(ThreadCalled(trace, false, "read", "/lists/L1.BBS")) << "a settled list is read ahead";
  EXPECT_TRUE(ThreadCalled(trace, false, "getdents", "/files/d1")) << "a settled directory is read ahead";
  EXPECT_FALSE(ThreadCalled(trace, false, "read", "/lists/L2.BBS"));
  EXPECT_FALSE(ThreadCalled(trace, false, "getdents", "/files/d3"));
}

// A list the look-ahead read that then changes in size alone (its last-change time set back,
// as a copy that keeps times may leave it) is read afresh.
TEST(LookAheadFreshness, AListThatChangedInSizeOnlyIsReadAfresh) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteSmallAreas(board, 2);
  // The area pass reads area 1's list itself, as it changed a moment ago: it is held there
  // until the look-ahead has read area 2's list to its end.
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "L1.BBS", "main"},
              Unsettled(board, {"lists/L1.BBS"}, {"--jobs", "4"}));
  ASSERT_TRUE(run.WaitUntilHeld());
  ASSERT_TRUE(WaitForTrace(run, [](const std::vector<TraceLine>& trace) {
    return std::count_if(trace.begin(), trace.end(), [](const TraceLine& t) {
             return !t.main && t.call == "read" && t.path.ends_with("/lists/L2.BBS");
           }) >= 2;
  }));
  struct stat before;
  ASSERT_EQ(stat(board.Path("lists/L2.BBS").c_str(), &before), 0);
  board.Write("lists/L2.BBS", board.Read("lists/L2.BBS") + "ADDED.ZIP [1] a line added\r\n");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  utimensat(AT_FDCWD, board.Path("lists/L2.BBS").c_str(), times, 0);
  ASSERT_EQ(run.Finish().status, 0);
  EXPECT_NE(board.Read("ALLFILES.TXT").find("added.zip         *MISSING*    [1] a line added"),
            std::string::npos);
}

// A directory that changes as the look-ahead opens it is not read ahead.
TEST(LookAheadFreshness, ADirectoryThatChangesAsItIsOpenedIsNotReadAhead) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteSmallAreas(board, 2);
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"open", 1, "files/d2", "other"},
              Unsettled(board, {}, {"--jobs", "4"}));
  ASSERT_TRUE(run.WaitUntilHeld());
  board.WriteSized("files/d2/NEW.ZIP", 10);
  ASSERT_EQ(run.Finish().status, 0);
  std::vector<TraceLine> trace = run.Trace();
  EXPECT_TRUE(ThreadCalled(trace, false, "getdents", "/files/d1"));
  EXPECT_FALSE(ThreadCalled(trace, false, "getdents", "/files/d2"));
}

// A list that changes while the look-ahead reads it: what was read before the change is
// dropped, and the area pass reads on from there by itself, as with one job.
TEST(LookAheadFreshness, AListChangedWhileItIsReadAheadIsReadOnByTheAreaPass) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Long", "lists/L1.BBS", "files/d1/")});
  board.MakeDir("files/d1");
  const std::string oldLine = ";OLD " + std::string(57, 'o') + "\r\n";  // 64 bytes
  const std::string newLine = ";NEW " + std::string(57, 'n') + "\r\n";
  std::string list;
  for (int i = 0; i < 3 * 16384; ++i) list += oldLine;  // three reads of 1 MiB
  board.Write("lists/L1.BBS", list);
  // Held after its second read, before it looks whether the list changed meanwhile; the
  // other thread examines the names of the first.
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"fstat", 3, "L1.BBS", "other"},
              Unsettled(board, {}, {"--jobs", "3"}));
  ASSERT_TRUE(run.WaitUntilHeld());
  ASSERT_TRUE(WaitForTrace(run, [](const std::vector<TraceLine>& trace) {
    return ThreadCalled(trace, true, "open", "/lists/L1.BBS");
  }));
  for (int i = 16384; i < 2 * 16384; ++i) list.replace(static_cast<std::size_t>(i) * 64, 64, newLine);
  int fd = open(board.Path("lists/L1.BBS").c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, list.data() + (1 << 20), 1 << 20, 1 << 20), 1 << 20);
  close(fd);
  ASSERT_EQ(run.Finish().status, 0);
  std::string listing = board.Read("ALLFILES.TXT");
  EXPECT_NE(listing.find("NEW " + std::string(57, 'n')), std::string::npos);
  std::size_t old = 0;
  for (std::size_t at = 0; (at = listing.find("OLD ", at)) != std::string::npos; ++at) ++old;
  EXPECT_EQ(old, 2u * 16384) << "the OLD lines of the first and the last read";
}

// A read error that the look-ahead met on a directory that has changed since is not the
// area pass's: it reads the directory afresh.
TEST(LookAheadFreshness, AReadErrorMetAheadOnADirectoryChangedSinceIsNotMet) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteSmallAreas(board, 2);
  HeldRunOptions options = Unsettled(board, {"lists/L1.BBS"}, {"--jobs", "4"});
  options.env = FaultEnv(Fault{"readdir", 1, "files/d2", "EIO", "other"});
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "L1.BBS", "main"}, options);
  ASSERT_TRUE(run.WaitUntilHeld());
  ASSERT_TRUE(WaitForTrace(run, [](const std::vector<TraceLine>& trace) {
    return ThreadCalled(trace, false, "getdents", "/files/d2", EIO);
  }));
  board.WriteSized("files/d2/NEW.ZIP", 10);
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// One large area whose list takes two reads and whose names are examined in many parts by
// several threads at once, between an area whose list cannot be opened and a small one.
void WriteOneLargeArea(const Board& board) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nNewFiles = NEW.TXT\nNewDays = 3650\n"
                                 "HtmlFile = ALL.HTM\nJsonFile = ALL.JSN\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  std::string list;
  for (int f = 1; f <= 5000; ++f) {
    std::string name = "big" + std::to_string(f) + ".zip";
    if (f % 10 != 0) board.WriteSized("files/big/" + name, 37u * (f % 97), LocalDay(1990 + f % 30, 1 + f % 12, 1 + f % 28));
    std::string listed = f % 3 == 0 ? name : "BIG" + std::to_string(f) + ".ZIP";
    list += listed + " [" + std::to_string(f % 7) + "] " + std::string(200, static_cast<char>('a' + f % 26)) + "\r\n";
  }
  board.Write("lists/BIG.BBS", list);
  board.MakeDir("lists/LOCKED.BBS");  // a directory where the list should be: it cannot be opened
  board.WriteAreas({ListedArea(board, 1, 20), Area("Big", "lists/BIG.BBS", "files/big/"),
                    Area("Locked", "lists/LOCKED.BBS", "files/d1/"), ListedArea(board, 4, 20)});
}

TEST(LookAhead, OneLargeAreaTakenInPartsByManyThreadsIsListedAsWithOneJob) {
  auto make = [](const Board& board) { WriteOneLargeArea(board); };
  std::vector<std::optional<Fault>> faults = {std::nullopt};
  if (!FaultLibrary().empty()) faults.push_back(Fault{"read", 2, "BIG.BBS"});  // in the middle
  for (const std::optional<Fault>& fault : faults) {
    SCOPED_TRACE(fault ? "a read error in the middle of the large list" : "every read as it should be");
    Outcome one = RunOn(PARVEX_BINARY, make, {"--jobs", "1"}, fault);
    EXPECT_EQ(one.run.status, fault ? 4 : 0) << one.run.err;
    if (!fault) {
      EXPECT_NE(one.run.err.find("cannot open file list 'lists/LOCKED.BBS'"), std::string::npos) << one.run.err;
    }
    RunOptions options;
    options.keepTrace = true;
    Outcome eight = RunOn(PARVEX_BINARY, make, {"--jobs", "8"}, fault, options);
    ExpectSameRuns(one, eight);
    if (fault || FaultLibrary().empty()) continue;
    long examinedAhead = std::count_if(eight.run.trace.begin(), eight.run.trace.end(), [](const TraceLine& t) {
      return !t.main && t.call == "stat" && t.path.find("/files/big/") != std::string::npos;
    });
    EXPECT_GT(examinedAhead, 2250) << "most of the large area's 4500 files are examined ahead";
  }
}

}  // namespace
