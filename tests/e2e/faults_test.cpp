// Runs that meet faults: inputs that fail to read, listings that fail to be written or put
// in place, ending signals at chosen moments, a screen that goes away, listings that are
// symbolic links, the attributes of a replaced listing, and temporary files that killed
// runs left behind. Wherever a run fails, the earlier listing stays byte for byte and no
// temporary file is left.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"
#include "support/output.h"

namespace fs = std::filesystem;

namespace {

// Each of the four sections prints its own bracketed tag, so a test can tell from the listing
// which sections were reached. The text has bare newlines and goes through Crlf before it is
// written to LIST.PVX.
const char* kTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@areaNum>]\nEnd\n";

// What ALLFILES.TXT holds before a run. Finding it again afterwards means the listing was not
// replaced.
const std::string kOldListing = "old listing\r\n";

// Three listed areas and a members-only one that must never be listed. The template is
// read twice for each listed area, then for the top header and the list footer.
constexpr int kTemplateReads = 8;

// moreIni is appended after the fixed keys and can add a line such as "AllFiles = out/LIST.TXT".
// Without one, the listing is ALLFILES.TXT.
void WriteBoard(const Board& board, const std::string& moreIni = "") {
  board.Write("parvex.ini",
              "Level = 10\r\nTemplate = LIST\r\nHeader = HEAD.TXT\r\nExcludeFlags = M\r\n" + moreIni);
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.Write("HEAD.TXT", "Welcome\r\n");
  // Members is the second record and carries flag M, which ExcludeFlags leaves out. It shares
  // one.bbs with the first area, so its absence from a listing is checked by its name, not by its
  // text.
  board.WriteAreas({Area("One", "one.bbs"), AreaSpec{.name = "Members", .listpath = "one.bbs", .flags = "M"},
                    Area("Two", "two.bbs"), Area("Three", "three.bbs")});
  // The lines of all three lists start with a blank, which makes them text and not file names, so
  // no area needs files on disk. Each listed area has its own list, so a fault or hold on
  // "two.bbs" strikes after area One and before area Three.
  board.Write("one.bbs", " first area's text\r\n");
  board.Write("two.bbs", " second area's text\r\n second line\r\n");
  board.Write("three.bbs", " third area's text\r\n");
  board.Write("ALLFILES.TXT", kOldListing);
}

// Areas are numbered by their place among the records, excluded ones included: Members takes
// number 2, so the listed areas show as 1, 3 and 4.
const std::string kAreaLines = " \xFE Area 1 : One\n \xFE Area 3 : Two\n \xFE Area 4 : Three\n";

// The listing without its banner line, which carries the time of the run.
std::string WithoutBanner(const std::string& listing) {
  ListingParts parts = SplitListing(listing);
  return parts.credit + parts.rest;
}

// The buffer starts zeroed and gethostname is given one byte less than its size, so the name ends
// in a null byte even if it is cut short.
std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The name a run gives its temporary listing on its first attempt: process 123 on host "box"
// writes ".ALLFILES.TXT.box.123.0". Tests that foresee or plant such a file depend on this form
// matching the program's own.
std::string TempName(const std::string& listing, pid_t pid) {
  return "." + listing + "." + HostName() + "." + std::to_string(pid) + ".0";
}

// A process id that no process has any more.
pid_t GonePid() {
  // The child leaves through _exit, so it runs none of the test program's exit handlers and
  // flushes none of its buffers. The waitpid is needed because an ended child keeps its process id
  // until it is reaped.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// The umask belongs to the whole process and is inherited by the programs it starts. Restoring it
// in the destructor keeps it from leaking into later tests, even when an ASSERT returns early.
struct UmaskGuard {
  explicit UmaskGuard(mode_t mask) : previous(umask(mask)) {}
  ~UmaskGuard() { umask(previous); }
  mode_t previous;
};

// Follows symbolic links, as stat does. A failed call is recorded as a test failure and gives back
// a zeroed struct; an ASSERT could not be used here, since the function returns a value.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// The listing of the board without any fault.
std::string CompleteListing() {
  // Runs the program on a fresh board and gives the reference that other tests compare with. It
  // also checks the normal status and screen, and that the members-only area stays out, so those
  // tests need not repeat it.
  Board board(false);
  WriteBoard(board);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating + kAreaLines);
  std::string listing = WithoutBanner(board.Read("ALLFILES.TXT"));
  EXPECT_EQ(listing.find("Members"), std::string::npos);
  return listing;
}

TEST(ReadFaults, AnyFailedReadOfAnInputStopsTheRunWithStatusFour) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string complete = CompleteListing();
  // The path both selects the file whose call is to fail and is the name expected in the error
  // texts.
  struct Case {
    const char* what;
    std::string call;
    std::string path;  // and the name shown
  } const cases[] = {
      {"the configuration file, in every lookup", "read", "parvex.ini"},
      {"the area records", "pread", "FILECFG.PRO"},
      {"an area list", "read", "two.bbs"},
      {"the template", "read", "LIST.PVX"},
      {"the header text", "read", "HEAD.TXT"},
  };
  for (const Case& c : cases) {
    // Each read of the input in turn fails, until a run reads it no more often than that.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << c.what << ", read " << nth);
      // A fresh board for each attempt, so that a run that got through cannot affect the next one.
      Board board(false);
      WriteBoard(board);
      auto before = board.Snapshot();
      RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {c.call, nth, c.path});
      // Success means the input was read fewer than nth times, so the fault never struck. The
      // template, for instance, is read 8 times: runs 1 to 8 fail and run 9 completes, which ends
      // the loop.
      if (r.status == 0) {
        // If the very first run succeeds, the fault matched no read at all and the case would have
        // tested nothing.
        EXPECT_GT(nth, 1) << "the input was never read";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(WithoutBanner(board.Read("ALLFILES.TXT")), complete);
        break;
      }
      EXPECT_EQ(r.status, 4);
      // Only the end of the screen is compared, because how many area lines come before the error
      // depends on which read failed.
      EXPECT_TRUE(r.out.ends_with(" * ERROR * Couldn't read : " + c.path + " \n\n")) << r.out;
      EXPECT_EQ(r.err, "parvex: error: cannot read '" + c.path + "': Input/output error\n");
      EXPECT_EQ(board.Snapshot(), before);
      // A bound on the loop, in case the run fails at every nth and never reaches the successful
      // end.
      if (nth == 100) {
        ADD_FAILURE() << "the run never got past the failing reads";
        break;
      }
    }
  }
}

TEST(ReadFaults, ADirectoryThatFailsToBeReadStopsTheRun) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteBoard(board);
  // Replaces the records WriteBoard wrote. The list says GAME.ZIP while the disk has game.zip, so
  // the name can only be matched by reading the directory, which is the call made to fail.
  board.WriteAreas({Area("One", "one.bbs"), Area("Games", "games.bbs", "games/")});
  board.Write("games.bbs", "GAME.ZIP [2] A game\r\n");
  board.WriteSized("games/game.zip", 10);
  auto before = board.Snapshot();
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"readdir", 1, "games"});
  // Not an area of missing files: the run ends as for any input that fails to read.
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.out.ends_with(" * ERROR * Couldn't read : ./games \n\n")) << r.out;
  EXPECT_EQ(r.err, "parvex: error: cannot read './games': Input/output error\n");
  EXPECT_EQ(board.Snapshot(), before);
}

// A name spelled as on disk is the entry it means, so the board's own directory, whose
// names every area looks up again, is read only for a name spelled otherwise. The areas'
// files and the listing lie outside the board, so that a failing read of the board's
// directory is the only one that can end the run.
TEST(ReadFaults, TheBoardsDirectoryIsReadOnlyForANameNotSpelledAsOnDisk) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  struct Case {
    const char* templateName;
    bool drive;  // the area's files named through a drive key of parvex.ini
    bool readsTheDirectory;
  } const cases[] = {
      {"LIST", false, false},
      {"LIST", true, false},
      {"List", false, true},  // "List.PVX" is not spelled as on disk: it is looked for
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      SCOPED_TRACE(testing::Message() << "Template = " << c.templateName << ", drive "
                                      << c.drive << ", " << jobs);
      // The first board holds the configuration and lists, the second the area's files and the
      // listing.
      Board board(false);
      Board uploads(false);
      std::string ini = std::string("Level = 10\r\nTemplate = ") + c.templateName +
                        "\r\nAllFiles = " + uploads.dir() + "/ALLFILES.TXT\r\n";
      if (c.drive) ini += "DriveD = " + uploads.dir() + "\r\n";
      board.Write("parvex.ini", ini);
      board.Write("LIST.PVX", Crlf(kTemplate));
      // With the drive key, "D:\area\" leads to the same directory that the other cases name
      // outright, so both ways of naming it must find game.zip.
      std::string files = c.drive ? std::string("D:\\area\\") : uploads.dir() + "/area/";
      board.WriteAreas({Area("One", "one.bbs", files), Area("Two", "two.bbs", files)});
      board.Write("one.bbs", "GAME.ZIP A game\r\n");
      board.Write("two.bbs", " text only\r\n");
      uploads.WriteSized("area/game.zip", 10);
      auto before = board.Snapshot();
      // The canonical path has its symbolic links resolved, so the fault names the real directory
      // of the board. The uploads directory has another path and stays readable.
      std::string own = fs::canonical(board.dir()).string();
      RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"readdir", 1, own}, {jobs});
      if (!c.readsTheDirectory) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string listing = uploads.Read("ALLFILES.TXT");
        // The list has GAME.ZIP and the listing must show game.zip, the spelling on disk: the
        // area's directory was read while the board's own was not needed.
        EXPECT_NE(listing.find("game.zip"), std::string::npos) << listing;
        EXPECT_NE(listing.find("[FOOT "), std::string::npos) << listing;  // to its end
      } else {
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "parvex: error: cannot read '.': Input/output error\n");
        EXPECT_EQ(board.Snapshot(), before);
      }
    }
  }
}

TEST(ReadFaults, AFailedReadInTheLevelOrTemplateLookupIsNoMissingKey) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (int nth : {1, 2}) {  // the Level lookup reads the file first, then the Template lookup
    SCOPED_TRACE(nth);
    Board board(false);
    WriteBoard(board);
    auto before = board.Snapshot();
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"read", nth, "parvex.ini"});
    EXPECT_EQ(r.status, 4);
    // The whole screen is compared, not just its end: the run must stop before it announces any
    // listing.
    EXPECT_EQ(r.out, " * ERROR * Couldn't read : parvex.ini \n\n");
    EXPECT_EQ(r.err, "parvex: error: cannot read 'parvex.ini': Input/output error\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// The cases follow the listing's way to disk: written, synced, closed and renamed into place.
// "ALLFILES" is part of both the temporary name and the final one.
TEST(WriteFaults, AListingNotWrittenOrNotPutInPlaceLeavesTheOldOne) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  struct Case {
    const char* what;
    Fault fault;
    const char* reason;
  } const cases[] = {
      {"write, disk full", {"write", 1, "ALLFILES", "ENOSPC"}, "No space left on device"},
      {"write, I/O error", {"write", 1, "ALLFILES", "EIO"}, "Input/output error"},
      {"sync", {"fsync", 1, "ALLFILES", "EIO"}, "Input/output error"},
      {"close", {"close", 1, "ALLFILES", "ENOSPC"}, "No space left on device"},
      {"rename", {"rename", 1, "ALLFILES", "EIO"}, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board);
    auto before = board.Snapshot();
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), c.fault);
    EXPECT_EQ(r.status, 3);
    // All the area lines come before the error, even where the first write fails: the screen shows
    // the failure only after the last area.
    EXPECT_EQ(r.out, kCreating + kAreaLines + " * ERROR * Couldn't write : ALLFILES.TXT \n\n");
    EXPECT_EQ(r.err, std::string("parvex: error: cannot write 'ALLFILES.TXT': ") + c.reason + "\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

TEST(WriteFaults, AFailedSyncOfTheDirectoryIsAWarning) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string complete = CompleteListing();
  Board board(false);
  WriteBoard(board);
  // The listing's own sync comes first, then its directory's.
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"fsync", 2, "", "EIO"});
  // By the time the directory is synced the new listing is already in place, so the run still
  // succeeds and the listing is complete.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating + kAreaLines);
  EXPECT_EQ(r.err, "parvex: warning: cannot sync the directory of 'ALLFILES.TXT': Input/output error\n");
  EXPECT_EQ(WithoutBanner(board.Read("ALLFILES.TXT")), complete);
}

TEST(CreateFaults, TheReasonFollowsTheCreationError) {
  struct Case {
    const char* what;
    std::string ini;
    std::string shown;
    const char* reason;
  } const cases[] = {
      {"missing directory", "AllFiles = nodir/LIST.TXT\r\n", "nodir/LIST.TXT", "No such file or directory"},
      {"a directory in its place", "AllFiles = sub\r\n", "sub", "it is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    // Made in both cases, though only the second names it as its listing.
    board.MakeDir("sub");
    auto before = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    // A listing that cannot be created gives status 2, while one that fails later, on being
    // written or put in place, gives 3. The "Creating" line is already on the screen by then.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, " \xFE Creating " + c.shown + "\n\n * ERROR * Couldn't create : " + c.shown + " \n\n");
    EXPECT_EQ(r.err, "parvex: error: cannot create '" + c.shown + "': " + c.reason + "\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// Matches by the start of the name alone, whatever the host or process id, so an empty result
// means that no run has left a temporary file for ALLFILES.TXT.
std::vector<std::string> TempFiles(const Board& board) {
  std::vector<std::string> temps;
  for (const std::string& name : board.List())
    if (name.starts_with(".ALLFILES.TXT.")) temps.push_back(name);
  return temps;
}

TEST(Signals, AnEndingSignalRemovesTheTemporaryListingAndEndsTheRun) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  // hold names the call at which the run is stopped until it is signalled or let go.
  // listingStarted tells whether a temporary listing must exist by then.
  struct Moment {
    const char* what;
    Hold hold;
    bool listingStarted;
  } const moments[] = {
      {"before the listing is created", {"read", 1, "parvex.ini"}, false},
      {"in the middle of the areas", {"read", 1, "two.bbs"}, true},
      {"in the closing sections", {"read", kTemplateReads, "LIST.PVX"}, true},
  };
  for (const Moment& m : moments) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(testing::Message() << m.what << ", " << strsignal(sig));
      Board board(false);
      WriteBoard(board);
      // The old listing is made readable by others, so that the 0600 expected of the temporary
      // file cannot have been taken from it.
      chmod(board.Path("ALLFILES.TXT").c_str(), 0644);
      auto before = board.Snapshot();
      HeldRun run(PARVEX_BINARY, board.dir(), m.hold);
      // The signal must find the run at the chosen call. Without this wait it could arrive
      // earlier, or after the run had ended.
      ASSERT_TRUE(run.WaitUntilHeld());
      if (m.listingStarted) {
        EXPECT_EQ(TempFiles(board), std::vector<std::string>{TempName("ALLFILES.TXT", run.pid())});
        // Not readable by others before it is complete, whatever the listing it replaces.
        EXPECT_EQ(StatOf(board.Path(TempName("ALLFILES.TXT", run.pid()))).st_mode & 07777, 0600u);
      } else {
        EXPECT_TRUE(TempFiles(board).empty());
      }
      run.Signal(sig);
      RunResult r = run.Finish();
      // The shell's way of showing an end by signal: SIGTERM is 15, so the status is 143.
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_EQ(board.Snapshot(), before);
    }
  }

  // The hold of the closing sections is at the last read of the template: the list footer.
  Board board(false);
  // Guards kTemplateReads: a hold on read 9 must never be reached. If the template came to be read
  // more often, the hold at read 8 above would no longer be at the list footer, and this would
  // fail.
  WriteBoard(board);
  HeldRun past(PARVEX_BINARY, board.dir(), Hold{"read", kTemplateReads + 1, "LIST.PVX"});
  EXPECT_FALSE(past.WaitUntilHeld());
  EXPECT_EQ(past.Finish().status, 0);
}

TEST(Signals, ASignalIgnoredByWhoeverStartedTheRunStaysIgnored) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string complete = CompleteListing();
  Board board(false);
  WriteBoard(board);
  // An ignored signal stays ignored in a program that is started, whereas a handler would not. So
  // SIGHUP is ignored just while HeldRun starts the program and then restored for the test itself.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);  // as nohup starts a program
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "two.bbs"});
  sigaction(SIGHUP, &previous, nullptr);
  ASSERT_TRUE(run.WaitUntilHeld());
  run.Signal(SIGHUP);
  RunResult r = run.Finish();
  // Not 128 + SIGHUP: the run goes on past the signal to a complete listing.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutBanner(board.Read("ALLFILES.TXT")), complete);
}

TEST(Signals, TheNextRunRemovesWhatAKilledRunLeft) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string complete = CompleteListing();
  Board board(false);
  WriteBoard(board);
  std::string left;
  {
    HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "two.bbs"});
    ASSERT_TRUE(run.WaitUntilHeld());
    // Taken while the run is held, since the name depends on its process id.
    left = TempName("ALLFILES.TXT", run.pid());
    // SIGKILL cannot be caught, so the run has no chance to remove its temporary file. Finish then
    // waits for its end, after which the process id counts as gone for the next run.
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Finish().status, 128 + SIGKILL);
  }
  EXPECT_TRUE(board.Exists(left));
  EXPECT_EQ(board.Read("ALLFILES.TXT"), kOldListing);

  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(board.Exists(left));
  EXPECT_TRUE(TempFiles(board).empty());
  EXPECT_EQ(WithoutBanner(board.Read("ALLFILES.TXT")), complete);
}

// A file is removed only if its name has this listing, this host and the id of a process that is
// gone. Each case that must stay breaks one of these; getpid() is this test, which is alive
// throughout.
TEST(Signals, OnlyTemporaryFilesOfGoneRunsOfThisHostAreRemoved) {
  pid_t gone = GonePid();
  struct Case {
    const char* what;
    std::string name;
    bool removed;
  } const cases[] = {
      {"a gone process of this host", TempName("ALLFILES.TXT", gone), true},
      {"a later attempt of a gone process", "." + std::string("ALLFILES.TXT.") + HostName() + "." +
                                                std::to_string(gone) + ".7", true},
      {"a living process of this host", TempName("ALLFILES.TXT", getpid()), false},
      {"another host", ".ALLFILES.TXT.elsewhere." + std::to_string(gone) + ".0", false},
      {"another listing", TempName("OTHER.TXT", gone), false},
      {"no process id", "." + std::string("ALLFILES.TXT.") + HostName() + ".x.0", false},
  };
  Board board(false);
  WriteBoard(board);
  for (const Case& c : cases) board.Write(c.name, "partial");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(board.Exists(c.name), !c.removed);
  }
}

TEST(Screen, AScreenThatGoesAwayDoesNotStopTheRun) {
  // Enough areas that the screen is written to long before the end of the run.
  std::vector<AreaSpec> areas;
  // All 400 areas share one list, so only the number of lines on the screen grows.
  for (int i = 0; i < 400; ++i) areas.push_back(Area("Area number " + std::to_string(i), "one.bbs"));
  // CompleteListing covers the usual three areas, so this test makes its own reference from the
  // same 400 areas.
  Board clean(false);
  WriteBoard(clean);
  clean.WriteAreas(areas);
  ASSERT_EQ(RunProgram(PARVEX_BINARY, clean.dir()).status, 0);
  const std::string complete = WithoutBanner(clean.Read("ALLFILES.TXT"));

  for (bool readSome : {false, true}) {
    SCOPED_TRACE(readSome ? "read a little, then closed" : "closed from the start");
    Board board(false);
    WriteBoard(board);
    board.WriteAreas(areas);
    // With no hold the run goes freely from the start.
    HeldRun run(PARVEX_BINARY, board.dir(), std::nullopt,
                {.screen = readSome ? Screen::Pipe : Screen::ClosedPipe});
    if (readSome) {
      char start[10];
      // Reading ten bytes first makes sure the run has begun to write to the screen before it is
      // closed. Writes after that meet a pipe without a reader, which by default would end a
      // program with SIGPIPE.
      ASSERT_EQ(read(run.screen(), start, sizeof start), 10);
      run.CloseScreen();
    }
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(WithoutBanner(board.Read("ALLFILES.TXT")), complete);
    EXPECT_TRUE(TempFiles(board).empty());
  }
}

// Reads `size` bytes from the pipe; a guard ends the wait should they never come.
std::string ReadScreen(int fd, std::size_t size) {
  // A pipe may deliver the text in pieces, so reading goes on until size bytes are there. On a
  // ten-second silence, an end of file or an error it returns what it has, and the caller's
  // comparison shows what is missing.
  std::string text;
  while (text.size() < size) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[256];
    // Never asks for more than is still wanted, so that anything beyond size stays in the pipe for
    // the caller's poll or for Finish.
    ssize_t n = read(fd, buf, std::min(sizeof buf, size - text.size()));
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(Screen, EachLineReachesAPipeAsTheRunGoes) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteBoard(board);
  HeldRun run(PARVEX_BINARY, board.dir(), Hold{"read", 1, "two.bbs"}, {.screen = Screen::Pipe});
  ASSERT_TRUE(run.WaitUntilHeld());
  // Held at the second listed area's list: its line is out, the third area's is not yet.
  const std::string sofar = kCreating + " \xFE Area 1 : One\n \xFE Area 3 : Two\n";
  EXPECT_EQ(ReadScreen(run.screen(), sofar.size()), sofar);
  struct pollfd p = {run.screen(), POLLIN, 0};
  // A timeout of 0 asks only whether something is waiting at this moment, and 0 as the answer
  // means nothing is.
  EXPECT_EQ(poll(&p, 1, 0), 0) << "more on the screen than the run has done";
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0);
  // Finish gives only what had not yet been read from the pipe, so the earlier lines are not
  // expected again.
  EXPECT_EQ(r.out, " \xFE Area 4 : Three\n");
}

TEST(LinkedListing, TheLinkStaysAndItsTargetIsReplaced) {
  const std::string complete = CompleteListing();
  struct Case {
    const char* what;
    std::string ini;                              // the AllFiles line, if any
    std::map<std::string, std::string> links;     // link -> target
    std::string target;                           // where the listing must land
  } const cases[] = {
      {"into another directory", "", {{"ALLFILES.TXT", "www/list.txt"}}, "www/list.txt"},
      {"an absolute link", "", {{"ALLFILES.TXT", "@/www/list.txt"}}, "www/list.txt"},
      {"a chain of links", "", {{"ALLFILES.TXT", "step.lnk"}, {"step.lnk", "www/list.txt"}}, "www/list.txt"},
      {"relative to the link's own directory", "AllFiles = out/LIST.TXT\r\n",
       {{"out/LIST.TXT", "../www/list.txt"}}, "www/list.txt"},
      {"dangling, its directory exists", "", {{"ALLFILES.TXT", "www/new.txt"}}, "www/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    // A symbolic link cannot be created over an existing name, so the listing WriteBoard made has
    // to go first.
    fs::remove(board.Path("ALLFILES.TXT"));
    board.Write("www/list.txt", kOldListing);
    board.MakeDir("out");
    for (const auto& [link, target] : c.links) {
      // A leading "@" stands for the board's directory, which is not known when the cases are
      // written: "@/www/list.txt" becomes an absolute path into this board.
      std::string to = target.starts_with("@") ? board.dir() + target.substr(1) : target;
      fs::create_symlink(to, board.Path(link));
    }
    auto expected = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto after = board.Snapshot();
    EXPECT_EQ(WithoutBanner(after[c.target]), complete);
    // Only the target's entry is taken over from the new state, after its content has been
    // checked. The comparison that follows therefore fails on any other difference, such as a link
    // replaced by a file.
    expected[c.target] = after[c.target];
    EXPECT_EQ(after, expected);  // every link as it was, nothing else made or left
  }
}

TEST(LinkedListing, ALinkThatLeadsNowhereWritableIsNotCreated) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> links;
    const char* reason;
  } const cases[] = {
      {"dangling into a missing directory", {{"ALLFILES.TXT", "nodir/new.txt"}}, "No such file or directory"},
      {"to a directory", {{"ALLFILES.TXT", "www"}}, "it is a directory, not a regular file"},
      {"a loop", {{"ALLFILES.TXT", "loop.lnk"}, {"loop.lnk", "ALLFILES.TXT"}}, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board);
    fs::remove(board.Path("ALLFILES.TXT"));
    board.MakeDir("www");
    // In the loop case the two links point at each other. Creating them works all the same,
    // because a link's target need not exist.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, board.Path(link));
    auto before = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kCreating + " * ERROR * Couldn't create : ALLFILES.TXT \n\n");
    EXPECT_EQ(r.err, std::string("parvex: error: cannot create 'ALLFILES.TXT': ") + c.reason + "\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

TEST(ListingAttributes, ANewListingGetsTheUmasksMode) {
  // The expected mode is 0666 without the bits of the mask: 027 gives 0640, and 077 gives 0600.
  for (mode_t mask : {022, 027, 077, 0}) {
    SCOPED_TRACE(testing::Message() << std::oct << mask);
    Board board(false);
    WriteBoard(board);
    fs::remove(board.Path("ALLFILES.TXT"));
    // Set only after the board is written, so that the mask applies to the run and not to the
    // board's own files.
    UmaskGuard guard(mask);
    ASSERT_EQ(RunProgram(PARVEX_BINARY, board.dir()).status, 0);
    EXPECT_EQ(StatOf(board.Path("ALLFILES.TXT")).st_mode & 07777, 0666 & ~mask);
  }
}

TEST(ListingAttributes, AReplacedListingKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const uid_t owner = 4321;
  const gid_t group = 8765;
  Board board(false);
  WriteBoard(board);
  ASSERT_EQ(chown(board.Path("ALLFILES.TXT").c_str(), owner, group), 0);
  // 0640 is neither the 0644 that umask 022 would give a new listing nor the 0600 of a temporary
  // one, so finding it afterwards shows that it came from the old listing.
  ASSERT_EQ(chmod(board.Path("ALLFILES.TXT").c_str(), 0640), 0);
  UmaskGuard guard(022);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  // Without this the test would also pass if the old file had simply been left alone, its
  // attributes with it.
  EXPECT_NE(board.Read("ALLFILES.TXT"), kOldListing);
  struct stat st = StatOf(board.Path("ALLFILES.TXT"));
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
