// parvex --check: a board with one of every fault the report names, its whole report and
// status; the same board mended; and that the check leaves every file of the board as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"

namespace fs = std::filesystem;

namespace {

const char* const kTemplate = kMarkingTemplate;

// The outputs and the log lie in an area's directory, beside a killed run's temporary
// listing: the check counts none of them as a file in no list, and touches none.
const std::string kOutputs =
    "AllFiles = files\\util\\ALLFILES.TXT\r\nNewFiles = NEWFILES.TXT\r\nLogFile = files\\util\\run.log\r\n"
    "ExcludeFiles = *.TMP\r\nExcludeFlags = X\r\nExcludeAreas = 3\r\nHeader = HEAD.TXT\r\n";

// The board's records, with their faults or mended.
std::vector<AreaSpec> BoardAreas(bool mended) {
  return {
      Area("Utilities", "lists\\util.bbs", "files\\util\\"),
      Area("Games", "files\\games\\FILES.BBS", "files\\games\\"),
      Area("More games", "lists\\more.bbs", "files\\games\\"),
      Area("Sysop", "lists\\sysop.bbs", "files\\sysop\\", 20),
      [] {
        AreaSpec cd = Area("CD-ROM", "lists\\cd.bbs", "cd\\");
        cd.cdrom = 1;
        return cd;
      }(),
      Area("Old", "lists\\old.bbs", "D:\\OLD\\"),
      Area("Games again", "FILES\\GAMES\\files.bbs", "FILES\\GAMES\\"),
      [] {
        AreaSpec members = Area("Members", "lists\\members.bbs", "files\\members\\");
        members.flags = "X";
        return members;
      }(),
      // Its files are looked up as "files\nosepNAME" until its path ends in "\".
      Area("No separator", "lists\\nosep.bbs", mended ? "files\\nosep\\" : "files\\nosep"),
  };
}

// Every fault the report names, and what it must not report: the faults are undone by
// Mend.
void WriteFaultyBoard(const Board& b) {
  b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n" + kOutputs +
                            "HtmlFile = nodir\\ALLFILES.HTM\r\nJsonFile = lists\\util.bbs\r\n"
                            "allfiles = X\r\n");
  b.WriteAreas(BoardAreas(false));
  b.Write("lists/util.bbs",
          "; Utilities\r\nALPHA.ZIP [3] Alpha tool\r\nGONE.ZIP Not there\r\nGAMMA.ZIP First\r\n"
          "+ continued\r\nKEEP.TMP kept out\r\ngamma.zip Second\r\nGamma.Zip Third\r\n"
          // Lines that name no file: a text line, one with a leading blank, a continuation.
          "Tools of the trade\r\n ALPHA.ZIP a text line\r\n +GONE.ZIP continued\r\n");
  b.WriteSized("files/util/alpha.zip", 100, LocalDay(1996, 11, 5));
  b.WriteSized("files/util/gamma.zip", 100, LocalDay(1996, 11, 5));
  b.WriteSized("files/util/keep.tmp", 1, LocalDay(1996, 11, 5));
  b.WriteSized("files/util/skip.tmp", 1, LocalDay(1996, 11, 5));  // kept out, so in no list
  b.WriteSized("files/util/extra.zip", 5, LocalDay(1996, 11, 5));  // listed through ".."
  b.WriteSized("files/util/orphan.zip", 12345, LocalDay(1996, 11, 5));
  b.WriteSized("files/util/.hidden", 3, LocalDay(1996, 11, 5));
  b.WriteSized("files/util/." + std::string("ALLFILES.TXT.") + TempHostName() + ".999999999.0", 7);
  b.Write("files/util/ALLFILES.TXT", "an earlier listing\r\n");
  b.Write("files/util/run.log", "an earlier log line\n");
  b.MakeDir("files/util/sub");
  // One directory, two lists that share its files between them.
  b.Write("files/games/FILES.BBS", "DOOM.ZIP Doom\r\nQUAKE.ZIP Quake\r\n");
  b.Write("lists/more.bbs", "HERETIC.ZIP Heretic\r\n");
  for (const char* name : {"doom.zip", "quake.zip", "heretic.zip"})
    b.WriteSized(std::string("files/games/") + name, 2048, LocalDay(1997, 1, 2));
  b.Write("lists/sysop.bbs", "TOOL.ZIP Tool\r\n..\\games\\DOOM.ZIP Doom again\r\n"
                             "..\\util\\EXTRA.ZIP Extra\r\n");
  b.WriteSized("files/sysop/tool.zip", 1, LocalDay(1997, 1, 2));
  b.Write("lists/members.bbs", "SECRET.ZIP Secret\r\n");
  b.WriteSized("files/members/secret.zip", 1, LocalDay(1997, 1, 2));
  b.WriteSized("files/members/stray.zip", 1, LocalDay(2001, 9, 30));
  b.Write("lists/nosep.bbs", "A.ZIP x\r\n");
  b.WriteSized("files/nosep/a.zip", 1, LocalDay(2001, 9, 30));
  // An output that is no regular file is never replaced.
  ASSERT_EQ(mkfifo(b.Path("NEWFILES.TXT").c_str(), 0644), 0);
}

void Mend(const Board& b) {
  b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n" + kOutputs +
                            "HtmlFile = ALLFILES.HTM\r\nJsonFile = ALLFILES.JSN\r\nDriveD = files\r\n");
  b.WriteAreas(BoardAreas(true));
  b.Write("LIST.PVX", Crlf(kTemplate));
  b.Write("HEAD.TXT", "The board's files\r\n");
  b.Write("lists/util.bbs",
          "; Utilities\r\nALPHA.ZIP [3] Alpha tool\r\nGAMMA.ZIP First\r\n+ continued\r\n"
          "KEEP.TMP kept out\r\nORPHAN.ZIP Found a list\r\nEXTRA.ZIP No longer through ..\r\n");
  b.Write("lists/sysop.bbs", "TOOL.ZIP Tool\r\n");
  fs::remove(b.Path("NEWFILES.TXT"));
  b.Write("lists/old.bbs", "; nothing yet\r\n");
  b.MakeDir("files/old");
  b.Write("lists/members.bbs", "SECRET.ZIP Secret\r\nSTRAY.ZIP Stray\r\n");
}

const std::string kFaultyReport =
    "'parvex.ini' line 12: 'allfiles = X' is not read: a setting is written \"AllFiles = value\"\n"
    "cannot open template file 'LIST.PVX': No such file or directory\n"
    "cannot open header text 'HEAD.TXT': No such file or directory\n"
    "NewFiles 'NEWFILES.TXT' cannot be created: it is a FIFO, not a regular file\n"
    "HtmlFile 'nodir\\ALLFILES.HTM' cannot be created: No such file or directory\n"
    "JsonFile 'lists\\util.bbs' cannot be created: it is an input of this run\n"
    "area 1 'Utilities': 'GONE.ZIP' (line 3 of 'lists\\util.bbs') is listed but not found\n"
    "area 1 'Utilities': 'GAMMA.ZIP' is listed 3 times (lines 4, 7 and 8)\n"
    "area 3 'More games': not in the listing: ExcludeAreas leaves it out\n"
    "area 4 'Sysop': not in the listing: its level 20 is above Level 10\n"
    "area 4 'Sysop': '..\\games\\DOOM.ZIP' in 'lists\\sysop.bbs' names a file outside the area's "
    "directory 'files\\sysop\\'\n"
    "area 4 'Sysop': '..\\util\\EXTRA.ZIP' in 'lists\\sysop.bbs' names a file outside the area's "
    "directory 'files\\sysop\\'\n"
    "area 4 'Sysop': '..\\games\\DOOM.ZIP' is also listed by area 2\n"
    "area 5 'CD-ROM': on CD-ROM, not checked\n"
    "area 6 'Old': no DriveD key in 'parvex.ini' for 'D:\\OLD\\'; the path is looked up as it "
    "stands\n"
    "area 6 'Old': file directory 'D:\\OLD\\' not found\n"
    "area 6 'Old': cannot open file list 'lists\\old.bbs': No such file or directory\n"
    "area 7 'Games again': file list and file directory as area 2, checked there\n"
    "area 8 'Members': not in the listing: it has flag X, which ExcludeFlags leaves out\n"
    "area 9 'No separator': file path 'files\\nosep' does not end in '\\'; its files are looked up "
    "as 'files\\nosepNAME'\n"
    "area 9 'No separator': 'A.ZIP' (line 1 of 'lists\\nosep.bbs') is listed but not found\n"
    // Once every list is read: the files that none names, by the first area of their directory.
    "area 1 'Utilities': 'orphan.zip' (12345 bytes, 1996-11-05) is on disk but in no list\n"
    "area 8 'Members': 'stray.zip' (1 byte, 2001-09-30) is on disk but in no list\n"
    "checked 8 areas, 13 listed files: 2 missing, 2 not listed, 2 listed twice, 12 other findings\n";

const std::string kMendedReport =
    "area 3 'More games': not in the listing: ExcludeAreas leaves it out\n"
    "area 4 'Sysop': not in the listing: its level 20 is above Level 10\n"
    "area 5 'CD-ROM': on CD-ROM, not checked\n"
    "area 7 'Games again': file list and file directory as area 2, checked there\n"
    "area 8 'Members': not in the listing: it has flag X, which ExcludeFlags leaves out\n"
    "checked 8 areas, 11 listed files: 0 missing, 0 not listed, 0 listed twice, 0 other findings\n";

// Runs the check on `board` and expects its report and status, and every file as it was.
void ExpectCheck(const Board& board, const std::vector<std::string>& args, const std::string& out,
                 int status) {
  std::map<std::string, std::string> before = board.Snapshot();
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(board.Snapshot(), before);  // nothing written, made or removed
}

TEST(Check, ReportsEveryFaultOfTheBoardAndLeavesItAsItWas) {
  Board board(false);
  WriteFaultyBoard(board);
  ExpectCheck(board, {"--check"}, kFaultyReport, 5);
  ExpectCheck(board, {"--check", "--quiet"},
              "checked 8 areas, 13 listed files: 2 missing, 2 not listed, 2 listed twice, 12 other "
              "findings\n",
              5);
}

TEST(Check, MendedBoardHasNoFinding) {
  Board board(false);
  WriteFaultyBoard(board);
  Mend(board);
  ExpectCheck(board, {"--check"}, kMendedReport, 0);
  ExpectCheck(board, {"--quiet", "--check"}, "", 0);
  ExpectCheck(board, {"--check", "--board", board.dir(), "--quiet"}, "", 0);
  // The mended board is one a run lists without a warning.
  RunResult run = RunProgram(PARVEX_BINARY, board.dir(), {"--quiet"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A list and a directory that an ordinary user may not read, and an output directory that
// the user may not write.
TEST(Check, UnreadableListAndDirectory) {
  Board board(false);
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\nAllFiles = ro/ALLFILES.TXT\r\n");
  board.MakeDir("ro");
  chmod(board.Path("ro").c_str(), 0555);
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Locked list", "lists/locked.bbs", "files/a/"),
                    Area("Locked directory", "lists/b.bbs", "files/b/")});
  board.Write("lists/locked.bbs", "A.ZIP x\r\n");
  board.WriteSized("files/a/a.zip", 10);
  board.Write("lists/b.bbs", "b.zip spelled as on disk\r\nC.ZIP not so\r\n");
  board.WriteSized("files/b/b.zip", 10);
  board.WriteSized("files/b/c.zip", 10);
  chmod(board.Path("lists/locked.bbs").c_str(), 0);
  chmod(board.Path("files/b").c_str(), 0311);
  RunResult r = RunUnprivileged(PARVEX_BINARY, board, {"--check"});
  EXPECT_EQ(r.out,
            "AllFiles 'ro/ALLFILES.TXT' cannot be created: Permission denied\n"
            "area 1 'Locked list': cannot open file list 'lists/locked.bbs': Permission denied\n"
            "area 2 'Locked directory': cannot read file directory 'files/b/': Permission denied\n"
            "area 2 'Locked directory': 'C.ZIP' (line 2 of 'lists/b.bbs') is listed but not found\n"
            "area 1 'Locked list': files in no list are not looked for in 'files/a/': the file "
            "list of area 1 cannot be read\n"
            "checked 2 areas, 2 listed files: 1 missing, 0 not listed, 0 listed twice, 3 other "
            "findings\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 5);
}

TEST(Check, StatusOfAnUnconfiguredBoardAndOfAReportNotWritten) {
  Board board(false);
  board.Write("parvex.ini", "level = 10\r\nTemplate = LIST\r\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'level = 10' is not read"), std::string::npos) << r.err;  // a run's warnings
  EXPECT_EQ(board.List(), std::vector<std::string>{"parvex.ini"});

  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n");
  std::string command = "cd '" + board.dir() + "' && exec '" PARVEX_BINARY
                        "' --check >/dev/full 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(board.Read("err.txt"),
            "parvex: error: cannot write the report to standard output: No space left on device\n");
}

// A warning of the run about its configuration (a key given twice, a Title that holds no
// text) is reported by the check, on the board's own lines, and nothing of it goes to
// standard error.
TEST(Check, ReportsTheWarningsOfTheConfiguration) {
  struct Case {
    const char* ini;
    const char* finding;
  };
  for (const Case& c : {
           Case{"Level = 10\r\nTemplate = LIST\r\nHtmlFile = a.htm\r\nHtmlFile = nodir\\x.htm\r\n",
                "'parvex.ini' lines 3 and 4 both set HtmlFile; line 3 is used\n"},
           Case{"Level = 10\r\nTemplate = LIST\r\nJsonFile = L.JSN\r\nTitle = \r\n",
                "Title: the value '' holds no text; 'File listing' is used\n"},
       }) {
    SCOPED_TRACE(c.finding);
    Board board(false);
    board.Write("parvex.ini", c.ini);
    board.Write("LIST.PVX", Crlf(kTemplate));
    board.WriteAreas({});
    ExpectCheck(board, {"--check"},
                std::string(c.finding) +
                    "checked 0 areas, 0 listed files: 0 missing, 0 not listed, 0 listed twice, 1 "
                    "other finding\n",
                5);
  }
}

// Names from the board are shown as standard error shows them: control bytes as \xNN, code
// page 437 letters in UTF-8 where the locale asks for it.
TEST(Check, NamesAreShownAsInWarnings) {
  Board board(false);
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n");
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Bell\x07 caf\x82", "caf\x82\x1B.bbs", "files/")});
  board.MakeDir("files");
  for (bool utf8 : {false, true}) {
    RunOptions options;
    if (utf8) options.env = {"LANG=C.UTF-8"};
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--check"}, options);
    std::string cafe = utf8 ? "caf\u00E9" : "caf\x82";
    EXPECT_EQ(r.out, "area 1 'Bell\\x07 " + cafe + "': cannot open file list '" + cafe +
                         "\\x1B.bbs': No such file or directory\n"
                         "area 1 'Bell\\x07 " + cafe + "': files in no list are not looked for in "
                         "'files/': the file list of area 1 cannot be read\n"
                         "checked 1 area, 0 listed files: 0 missing, 0 not listed, 0 listed twice, "
                         "1 other finding\n");
  }
}

TEST(Check, BoardWithoutAreaFile) {
  Board board(false);
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n");
  board.Write("LIST.PVX", Crlf(kTemplate));
  ExpectCheck(board, {"--check"},
              "cannot open 'FILECFG.PRO': No such file or directory\n"
              "checked 0 areas, 0 listed files: 0 missing, 0 not listed, 0 listed twice, 1 other "
              "finding\n",
              5);
}

// A read that fails on the configuration or the area records ends the check as it ends a run.
TEST(Check, AFailedReadOfTheConfigurationOrTheAreaFileStopsIt) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  for (Fault fault : {Fault{"read", 1, "parvex.ini"}, Fault{"pread", 1, "FILECFG.PRO"}}) {
    SCOPED_TRACE(fault.path);
    Board board(false);
    WriteFaultyBoard(board);
    Mend(board);
    std::map<std::string, std::string> before = board.Snapshot();
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), fault, {"--check"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, " * ERROR * Couldn't read : " + fault.path + " \n\n");
    EXPECT_EQ(r.err, "parvex: error: cannot read '" + fault.path + "': Input/output error\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// A list that fails to be read is a finding: the check goes on with the other areas, and the
// files of that list's directory are not judged.
TEST(Check, AFailedReadOfAListIsAFinding) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteFaultyBoard(board);
  Mend(board);
  board.Write("files/util/orphan.zip", "in no list now");
  board.Write("lists/util.bbs", "ALPHA.ZIP [3] Alpha tool\r\n");
  std::map<std::string, std::string> before = board.Snapshot();
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"read", 1, "util.bbs"}, {"--check"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out,
            "area 1 'Utilities': cannot read file list 'lists\\util.bbs': Input/output error\n" +
                kMendedReport.substr(0, kMendedReport.rfind("checked ")) +
                "area 1 'Utilities': files in no list are not looked for in 'files\\util\\': the "
                "file list of area 1 cannot be read\n"
                "checked 8 areas, 7 listed files: 0 missing, 0 not listed, 0 listed twice, 1 other "
                "finding\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(board.Snapshot(), before);
}

TEST(Check, CommandLine) {
  Board board(false);
  for (std::vector<std::string> args : {std::vector<std::string>{"--check", "--check"},
                                        {"--check", "extra"}, {"--check", "--help"}}) {
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args);
    EXPECT_EQ(r.status, 64) << args[1];
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(board.List().empty());
}

}  // namespace

namespace {

// A board of `areas` (each a name, a list, a directory) on which the check is run; its
// report, without the summary line.
std::string CheckReportOf(const Board& board, const std::vector<AreaSpec>& areas,
                          const std::vector<std::string>& args = {"--check"}) {
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n");
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas(areas);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args);
  EXPECT_EQ(r.err, "");
  return r.out.substr(0, r.out.rfind("checked "));
}

// What lists and directories shared between areas show, each case on a board of its own.
TEST(Check, FindingsOfSharedListsAndDirectories) {
  struct Case {
    const char* what;
    std::vector<AreaSpec> areas;
    std::map<std::string, std::string> files;  // list lines, or a file's bytes
    std::string report;
  } const cases[] = {
      {"a line longer than one read counts as one line",
       {Area("One", "one.bbs", "d1/")},
       {{"one.bbs", "LONG.ZIP " + std::string(300, 'x') + "\r\nGONE.ZIP gone\r\n"}, {"d1/long.zip", "1"}},
       "area 1 'One': 'GONE.ZIP' (line 2 of 'one.bbs') is listed but not found\n"},
      {"a name listed exactly twice",
       {Area("One", "one.bbs", "d1/")},
       {{"one.bbs", "A.ZIP first\r\nB.ZIP once\r\na.zip second\r\n"}, {"d1/a.zip", "1"}, {"d1/b.zip", "1"}},
       "area 1 'One': 'A.ZIP' is listed twice (lines 1 and 3)\n"},
      {"a directory's unlisted files go to the first of its areas",
       {Area("First", "one.bbs", "shared/"), Area("Second", "two.bbs", "shared/")},
       {{"one.bbs", "A.ZIP a\r\n"}, {"two.bbs", "B.ZIP b\r\n"}, {"shared/a.zip", "1"},
        {"shared/b.zip", "1"}, {"shared/stray.zip", "1"}},
       "area 1 'First': 'stray.zip' (1 byte, 1996-11-05) is on disk but in no list\n"},
      {"one list read by two areas with directories of their own on the same disk",
       {Area("First", "one.bbs", "d1/"), Area("Second", "one.bbs", "d2/")},
       {{"one.bbs", "A.ZIP a\r\n"}, {"d1/a.zip", "1"}},
       "area 2 'Second': 'A.ZIP' (line 1 of 'one.bbs') is listed but not found\n"},
      {"a file that an earlier list names, twice in a later one, is reported once",
       {Area("First", "one.bbs", "d1/"), Area("Second", "two.bbs", "d2/")},
       {{"one.bbs", "A.ZIP a\r\n"}, {"two.bbs", "..\\d1\\A.ZIP again\r\n..\\d1\\a.zip and again\r\n"},
        {"d1/a.zip", "1"}},
       "area 2 'Second': '..\\d1\\A.ZIP' in 'two.bbs' names a file outside the area's directory 'd2/'\n"
       "area 2 'Second': '..\\d1\\a.zip' in 'two.bbs' names a file outside the area's directory 'd2/'\n"
       "area 2 'Second': '..\\d1\\A.ZIP' is listed twice (lines 1 and 2)\n"
       "area 2 'Second': '..\\d1\\A.ZIP' is also listed by area 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    for (const auto& [name, bytes] : c.files) {
      board.Write(name, bytes);
      board.SetTime(name, LocalDay(1996, 11, 5));
    }
    board.MakeDir("d2");
    EXPECT_EQ(CheckReportOf(board, c.areas), c.report);
  }
}

// A directory that a CD-ROM area names too may hold files that only its list names, and that
// list is never read: its files in no list are not looked for, and the report says why.
TEST(Check, ADirectoryThatACdRomAreaNamesTooIsNotJudged) {
  Board board(false);
  AreaSpec cdrom = Area("CD-ROM", "cd.bbs", "files\\");
  cdrom.cdrom = 1;
  board.Write("one.bbs", "A.ZIP a\r\n");
  board.Write("cd.bbs", "ON-CD.ZIP only the CD-ROM's list names it\r\n");
  for (const char* name : {"files/a.zip", "files/on-cd.zip"}) board.WriteSized(name, 1);
  RunOptions options;
  options.keepTrace = true;
  EXPECT_EQ(CheckReportOf(board, {Area("One", "one.bbs", "files/"), cdrom}),
            "area 2 'CD-ROM': on CD-ROM, not checked\n"
            "area 1 'One': files in no list are not looked for in 'files/': area 2, on CD-ROM, "
            "names it too, and its list is not read\n");
  if (FaultLibrary().empty()) return;
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--check"}, options);
  for (const TraceLine& t : r.trace) EXPECT_FALSE(t.call == "read" && t.path.ends_with("/cd.bbs"));
}

// A file is a name in a directory: a symbolic link and the file it leads to are two files,
// each listed, or not, by the lists of its own directory.
TEST(Check, ALinkAndItsTargetAreTwoFiles) {
  Board board(false);
  board.WriteSized("d2/target.zip", 10, LocalDay(1996, 11, 5));
  board.MakeDir("d1");
  ASSERT_EQ(symlink("../d2/target.zip", board.Path("d1/link.zip").c_str()), 0);
  ASSERT_EQ(symlink("../d2/target.zip", board.Path("d1/unlisted.zip").c_str()), 0);
  board.Write("one.bbs", "LINK.ZIP the link\r\n");
  board.Write("two.bbs", "TARGET.ZIP the file it leads to\r\n");
  EXPECT_EQ(CheckReportOf(board, {Area("One", "one.bbs", "d1/"), Area("Two", "two.bbs", "d2/")}),
            "area 1 'One': 'unlisted.zip' (10 bytes, 1996-11-05) is on disk but in no list\n");
}

// The same report whatever the number of jobs: the look-ahead takes the areas the check
// reads.
TEST(Check, TheReportAtFourJobsIsTheReportAtOne) {
  Board board(false);
  WriteFaultyBoard(board);
  std::map<std::string, std::string> before = board.Snapshot();
  for (const char* jobs : {"1", "4", "16"}) {
    SCOPED_TRACE(jobs);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--check", "--jobs", jobs});
    EXPECT_EQ(r.out, kFaultyReport);
    EXPECT_EQ(r.status, 5);
  }
  EXPECT_EQ(board.Snapshot(), before);
}

}  // namespace

namespace {

// The check writes its report as it goes: its memory is that of a run and its keys, a few
// bytes a listed file, whatever it reports, with or without --quiet.
TEST(Check, ItsMemoryIsThatOfARunAndItsKeys) {
  SKIP_WHERE_MEMORY_IS_NOT_THE_PROGRAMS();
  constexpr int kFiles = 200000;
  struct Case {
    const char* what;
    bool listed;  // the list names the files (all missing); else the directory holds them
  } const cases[] = {
      {"a list of 200,000 missing names", true},
      {"a shared directory of 200,000 files in no list", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    std::string list;
    board.MakeDir("shared");
    for (int f = 0; f < kFiles; ++f) {
      std::string name = "file" + std::to_string(f) + ".zip";
      if (c.listed) {
        list += name + " [1] a file that is not there\r\n";
      } else {
        int fd = open(board.Path("shared/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
      }
    }
    board.Write("one.bbs", list);
    board.Write("two.bbs", "; nothing\r\n");
    board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n");
    board.Write("LIST.PVX", Crlf(kTemplate));
    board.WriteAreas({Area("One", "one.bbs", "shared/"), Area("Two", "two.bbs", "shared/")});
    RunOptions options;
    options.measurePeak = true;
    for (const char* quiet : {"--check", "--quiet"}) {
      std::vector<std::string> args = {"--check"};
      if (std::string(quiet) == "--quiet") args.push_back(quiet);
      RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args, options);
      EXPECT_EQ(r.status, 5);
      EXPECT_NE(r.out.find(c.listed ? "200000 missing" : "200000 not listed"), std::string::npos)
          << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
      EXPECT_LE(r.peakKb, 16 * 1000 + 16 * kFiles / 1000) << quiet;
    }
  }
}

}  // namespace
