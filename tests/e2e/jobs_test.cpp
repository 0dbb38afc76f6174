// Runs with several threads: the look-ahead reads and examines what the area pass needs
// next, and the run's every output, screen, standard error and log line are those of a run
// with one. The boards' files are dated well in the past, as on a board in service, so that
// the look-ahead's results are used.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"
#include "support/same_runs.h"

namespace {

const char* kTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName> <@areaDir>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles> <@areaLength> <@areaDFiles> <@areaDLength>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum> <@areaFiles> <@areaLength>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@totFiles> <@totLength> <@totDFiles> <@totDLength>]\nEnd\n";

// Twelve areas, so that several threads have work ahead of the area pass: names in another
// letter case than on disk, missing files, a name with a pattern, a name in a directory
// below the area's, comments, continuations and text lines, two areas sharing one
// directory, a list that cannot be opened, a file directory that is not there, a file path
// without its separator, a name climbing out of its area, a zero byte in a line, and an
// area left out by its flags.
void WriteAreas(const Board& board, const std::string& moreIni) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nExcludeFlags = X\nLogFile = run.log\n" +
                                 moreIni));
  board.Write("LIST.PVX", Crlf(kTemplate));
  std::vector<AreaSpec> areas;
  for (int a = 1; a <= 12; ++a) {
    std::string n = std::to_string(a);
    std::string dir = a == 4 ? "files/d3/" : "files/d" + n + "/";
    // Area 7's directory is not there, area 11's file path lacks its separator.
    std::string filepath = a == 7 ? "files/none/" : a == 11 ? "files/d11" : dir;
    AreaSpec area = Area("Area " + n, "lists/L" + n + ".BBS", filepath);
    if (a == 9) area.flags = "X";
    areas.push_back(area);
    std::string list = "Area " + n + " heading\n;comment\n";
    for (int f = 1; f <= 30; ++f) {
      std::string name = "f" + n + "_" + std::to_string(f) + ".zip";
      if (f % 7 != 0) board.WriteSized(dir + name, static_cast<std::uint64_t>(a * 1000 + f * 37),
                                       LocalDay(1995 + f % 20, 1 + f % 12, 1 + f % 28));
      std::string listed = f % 2 == 0 ? name : "F" + n + "_" + std::to_string(f) + ".ZIP";
      list += listed + " [" + std::to_string(f % 5) + "] file " + std::to_string(f) +
              " of area " + n + "\n";
      if (f % 5 == 0) list += "+ continued\n";
    }
    board.WriteSized(dir + "sub/deep.zip", 4321, LocalDay(2001, 2, 3));
    list += "SUB\\DEEP.ZIP [2] in a directory below\nF" + n + "_1*.ZIP [1] by a pattern\n"
            "..\\d1\\F1_2.ZIP [1] outside the area\n";
    list += std::string_view("NUL\0BYTE.ZIP [1] a zero byte\n", 29);
    if (a != 5) board.Write("lists/L" + n + ".BBS", Crlf(list));
  }
  board.WriteAreas(areas);
}

Outcome RunAt(const std::function<void(const Board&)>& make, const std::string& jobs,
              const std::optional<Fault>& fault = std::nullopt) {
  return RunOn(PARVEX_BINARY, make, {"--jobs", jobs}, fault);
}

TEST(Jobs, EveryOutputScreenWarningAndLogLineAsWithOneJob) {
  struct Case {
    const char* what;
    std::string ini;
  } const cases[] = {
      {"the listing", ""},
      {"every output", "NewFiles = NEW.TXT\nNewDays = 3650\nHtmlFile = ALL.HTM\nJsonFile = ALL.JSN\n"},
      {"left out by name and area", "ExcludeFiles = F2_1*.ZIP\nExcludeAreas = 8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto make = [&c](const Board& board) { WriteAreas(board, c.ini); };
    Outcome one = RunAt(make, "1");
    EXPECT_EQ(one.run.status, 0);
    EXPECT_NE(one.run.err.find("area 7: file directory"), std::string::npos) << one.run.err;
    EXPECT_NE(one.run.err.find("area 5: cannot open file list"), std::string::npos) << one.run.err;
    EXPECT_NE(one.run.err.find("area 11: file path"), std::string::npos) << one.run.err;
    EXPECT_NE(one.run.err.find("names a file outside the area's directory"), std::string::npos)
        << one.run.err;
    ExpectSameRuns(one, RunAt(make, "4"));
  }
}

// Lists long enough that the page and the JSON document take many batches.
void WriteLongAreas(const Board& board) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nNewFiles = NEW.TXT\nNewDays = 3650\n"
                                 "HtmlFile = ALL.HTM\nJsonFile = ALL.JSN\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  std::vector<AreaSpec> areas;
  for (int a = 1; a <= 2; ++a) {
    std::string n = std::to_string(a);
    areas.push_back(Area("Long area " + n, "lists/L" + n + ".BBS", "files/d" + n + "/"));
    std::string list;
    for (int f = 1; f <= 1500; ++f) {
      std::string name = "f" + std::to_string(f) + ".zip";
      if (f % 10 == 0) board.WriteSized("files/d" + n + "/" + name, 100u * f, LocalDay(1990 + f % 30, 6, 1));
      list += name + " [" + std::to_string(f % 9) + "] " + std::string(90, static_cast<char>('a' + f % 26)) +
              " <&> \x84\xB0 end of " + std::to_string(f) + "\n+ more about " + std::to_string(f) + "\n";
    }
    board.Write("lists/L" + n + ".BBS", Crlf(list));
  }
  board.WriteAreas(areas);
}

// The main thread of run `pid` waits for another thread (in futex).
bool MainThreadWaits(pid_t pid) {
  std::string call = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  return call.rfind("202 ", 0) == 0;
}

// The page and the JSON document are written by a thread of their own from a record of
// what the area pass gave them, handed over in batches. Their writer is held at its first
// write until the area pass has handed over all it may and waits: the batches are then
// written in the order they were made, and every byte is as with one job.
// (Where no call can be held, as beside a sanitizer, the run goes straight through.)
TEST(Jobs, ThePageAndTheJsonDocumentOfLongListsAsWithOneJob) {
  Outcome one = RunAt(WriteLongAreas, "1");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  EXPECT_GT(one.board["ALL.HTM"].size() + one.board["ALL.JSN"].size(), 1500000u);
  if (FaultLibrary().empty()) {
    ExpectSameRuns(one, RunAt(WriteLongAreas, "4"));
    return;
  }

  Board board(false);
  WriteLongAreas(board);
  DateInThePast(board.dir());
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"write", 1, "ALL.HTM"}, {{"--jobs", "4"}});
  ASSERT_TRUE(run.WaitUntilHeld());
  while (!MainThreadWaits(run.pid())) usleep(1000);
  Outcome four;
  four.run = run.Finish();
  four.run.out = Masked(four.run.out, board.dir());
  four.run.err = Masked(four.run.err, board.dir());
  for (auto& [name, content] : board.Snapshot()) four.board[name] = Masked(content, board.dir());
  ExpectSameRuns(one, four);
}

// The Jobs key: a number from 1 to 64; anything else is warned about and the default used.
// The command line wins, and then the key is not read at all.
TEST(Jobs, TheJobsKeyAndTheOptionThatWins) {
  struct Case {
    const char* what;
    std::string value;
    std::vector<std::string> args;
    bool warned;
  } const cases[] = {
      {"two", "2", {}, false},
      {"the most", "64", {}, false},
      {"none", "0", {}, true},
      {"too many", "65", {}, true},
      {"a word", "four", {}, true},
      {"a sign", "+3", {}, true},
      {"empty", "", {}, true},
      {"the option wins", "four", {"--jobs", "2"}, false},
  };
  const std::regex warning(
      "parvex: warning: Jobs: '[^']*' is not a number of jobs from 1 to 64; [0-9]+ is used\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteAreas(board, "Jobs = " + c.value + "\n");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::regex_search(r.err, warning), c.warned) << r.err;
    EXPECT_NE(board.Read("ALLFILES.TXT").find("[FOOT "), std::string::npos);
  }
}

// A read that fails ahead of the area pass stops the run where the area pass reaches it.
TEST(Jobs, AReadErrorMetAheadEndsTheRunAsWithOneJob) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  auto make = [](const Board& board) { WriteAreas(board, "NewFiles = NEW.TXT\nNewDays = 3650\n"); };
  for (const Fault& fault : {Fault{"read", 1, "L6.BBS"}, Fault{"readdir", 1, "files/d8"}}) {
    SCOPED_TRACE(fault.call + " " + fault.path);
    Outcome one = RunAt(make, "1", fault);
    EXPECT_EQ(one.run.status, 4);
    ExpectSameRuns(one, RunAt(make, "4", fault));
  }
}

// A fault while the page and the JSON document are being written apart ends the run as
// with one job. A read failure stops their writer, and nothing of theirs is put in place
// or left behind; a failed write or sync of one of them fails that one only.
TEST(Jobs, AFaultWhileThePageAndJsonDocumentAreWrittenApartEndsAsWithOneJob) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string earlierPage = "the page of an earlier run\n";
  auto make = [&earlierPage](const Board& board) {
    WriteAreas(board, "NewFiles = NEW.TXT\nNewDays = 3650\nHtmlFile = ALL.HTM\nJsonFile = ALL.JSN\n");
    board.Write("ALL.HTM", earlierPage);
  };
  struct Case {
    Fault fault;
    int status;
    bool pageWritten;
    bool jsonWritten;
  } const cases[] = {
      {{"read", 1, "L10.BBS"}, 4, false, false},
      {{"readdir", 1, "files/d12"}, 4, false, false},
      {{"write", 1, "ALL.JSN"}, 3, true, false},
      {{"fsync", 1, "ALL.HTM"}, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.call + " " + c.fault.path);
    Outcome one = RunAt(make, "1", c.fault);
    EXPECT_EQ(one.run.status, c.status);
    EXPECT_EQ(one.board["ALL.HTM"] != earlierPage, c.pageWritten);
    EXPECT_EQ(one.board.count("ALL.JSN"), c.jsonWritten ? 1u : 0u);
    ExpectSameRuns(one, RunAt(make, "4", c.fault));
  }
}

// The thread that the run is held in, when its own main thread is not the one held.
bool HeldInAnotherThread(pid_t pid) {
  std::string call = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  return !call.empty() && call.rfind("0 ", 0) != 0;  // the main thread is not in read()
}

// A directory that changes after the look-ahead read it and before the area pass reaches
// its area is looked up afresh: the file added in between is listed.
TEST(Jobs, ADirectoryChangedAfterTheLookAheadIsLookedUpAfresh) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  // The look-ahead reads an area's directory, then its list: the run is held at that read,
  // and so after the directory was read. Where the area pass itself read the list first,
  // the moment is not the one wanted, and the run is made again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    Board board(false);
    WriteAreas(board, "");
    DateInThePast(board.dir());
    HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "L10.BBS"}, {{"--jobs", "4"}});
    ASSERT_TRUE(run.WaitUntilHeld());
    if (!HeldInAnotherThread(run.pid())) {
      run.Finish();
      continue;
    }
    board.WriteSized("files/d10/f10_7.zip", 5000, LocalDay(2003, 4, 5));  // listed as missing
    RunResult r = run.Finish();
    ASSERT_EQ(r.status, 0) << r.err;
    std::string listing = board.Read("ALLFILES.TXT");
    EXPECT_NE(listing.find("f10_7.zip         5Kb 05/04/03 [2] file 7 of area 10"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("f12_7.zip         *MISSING*"), std::string::npos);  // it was missing
    return;
  }
  FAIL() << "the look-ahead never read the list before the area pass";
}

}  // namespace
