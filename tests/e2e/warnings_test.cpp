// Warnings: every input that a run skips or reads in an unusual way is named on standard
// error, once per run, while the screen, the listing and the exit status stay as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"

namespace fs = std::filesystem;

namespace {

// Byte 0xFE is how the screen shows the bullet when no UTF-8 locale is asked for; under a UTF-8
// locale the same line starts with U+25A0 instead.
const std::string kArea1 = " \xFE Area 1 : Files\n";
// Also expected where the path does exist but is a directory, or lies in a directory that can't be
// searched: those runs report the same reason as for a name that isn't there.
const std::string kNoEntry = "No such file or directory";

// Each section prints a mark with its own numbers, so a listing shows which sections ran and in
// what order. The template has no section for file entries, so these keep the program's own
// layout. When the template can't be opened, the marks vanish and just the entries remain.
const char* kMarkTemplate =
    "AreaHeader\n-\n[AH <@areaNum>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@areaNum>]\nEnd\n";

// One listed area whose one file is on disk; `ini` is added to Level and Template.
void WriteBoard(const Board& board, const std::string& ini = "") {
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n" + ini);
  board.Write("LIST.PVX", Crlf(kMarkTemplate));
  board.WriteAreas({Area("Files", "files.bbs", "files/")});
  // The list says A.ZIP while the disk holds a.zip, so an ordinary run already depends on names
  // being matched without regard to case. The tests of unreadable directories use this difference.
  board.Write("files.bbs", "A.ZIP x\r\n");
  // The size and day reappear in kEntry: 10 bytes are shown as 1Kb, and 5 November 1996 as
  // 05/11/96, day first.
  board.WriteSized("files/a.zip", 10, LocalDay(1996, 11, 5));
}

const std::string kEntry = "a.zip             1Kb 05/11/96 x\r\n";
// For one area with one file found, [AF 1 1] gives the area and its count. The top header comes
// after the last area and shows the next number, 2, and in the list footer the area number reads
// None.
const std::string kNormal = "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n[TOP 2]\r\n[FOOT None]\r\n";

std::string Warn(const std::string& text) { return "parvex: warning: " + text + "\n"; }

// The listing from the separator on, past the banner and credit lines.
std::string Rest(const std::string& listing) {
  // The inner find gives the end of the first line, the outer one the end of the second. In
  // "AB\r\nCD\r\n---" they give 2 and 6, and the text from 8 on is returned. With no line end at
  // all, npos + 2 wraps to 1, the outer search fails as well, and the whole listing comes back, so
  // a mismatch prints it in full.
  std::size_t credit = listing.find("\r\n", listing.find("\r\n") + 2);
  return credit == std::string::npos ? listing : listing.substr(credit + 2);
}

// Cases are filled by position, so the order of the fields matters. Leaving out the last one means
// that a successful run is expected, even where warnings are.
struct Case {
  const char* what;
  // Runs after the plain board is written and before the snapshot, so it may overwrite, remove or
  // lock what WriteBoard made, or call WriteBoard again with more settings.
  std::function<void(const Board&)> setup;  // on top of WriteBoard
  std::string out;                          // standard output
  std::string err;                          // standard error
  // Compared just for runs expected to return 0.
  std::string rest;                         // ALLFILES.TXT from the separator on
  int status = 0;
};

// Runs each case and checks the status, both outputs and every file the run left. With
// `unprivileged`, the run is one of an ordinary user even when the tests run as root.
void ExpectRuns(const std::vector<Case>& cases, bool unprivileged = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board);
    c.setup(board);
    // Taken after the setup, so what the case itself wrote counts as already there, and just the
    // run's own changes can differ.
    std::map<std::string, std::string> expected = board.Snapshot();
    // Permission bits don't stop root, so a case that takes rights away with chmod would find
    // everything readable if it ran as root.
    RunResult r = unprivileged ? RunUnprivileged(PARVEX_BINARY, board) : RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, std::string> after = board.Snapshot();
    if (c.status == 0) {
      // If the run made no listing, operator[] adds an empty entry here. The empty text then fails
      // against the expected rest, so a missing file is noticed.
      EXPECT_EQ(Rest(after["ALLFILES.TXT"]), c.rest);
      // The listing has just been checked, and its banner and credit lines aren't part of the
      // case, so the real text is taken over before the snapshots are compared. With another
      // status it isn't, and a listing made or changed by such a run fails the comparison below.
      expected["ALLFILES.TXT"] = after["ALLFILES.TXT"];
    }
    EXPECT_EQ(after, expected);  // nothing else made, changed or left behind
  }
}

TEST(Warnings, NormalBoardGivesNone) {
  // The baseline for the other tests: the untouched board must run without a word on standard
  // error, or a warning expected elsewhere could not be put down to that case's setup.
  ExpectRuns({{"as written", [](const Board&) {}, kCreating + kArea1, "", kSeparator + kNormal}});
}

TEST(Warnings, TemplateAndHeaderNotFound) {
  // Without a template the run still succeeds and lists the bare entries. A missing header text
  // leaves the template in force, and the blank line that goes before a header is still written.
  ExpectRuns({
      {"template name with a trailing blank",
       [](const Board& b) { b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST \r\n"); },
       kCreating + kArea1, Warn("cannot open template file 'LIST .PVX': " + kNoEntry),
       kSeparator + kEntry},
      {"a quote in the template's name",
       [](const Board& b) { b.Write("parvex.ini", "Level = 10\r\nTemplate = IT'S\r\n"); },
       kCreating + kArea1, Warn("cannot open template file 'IT\\x27S.PVX': " + kNoEntry),
       kSeparator + kEntry},
      {"template that does not exist, opened for every section: one warning",
       [](const Board& b) {
         // Two areas make the run want several sections from the same missing template; the
         // warning must still come once, while both areas list their entry.
         b.Write("parvex.ini", "Level = 10\r\nTemplate = NOPE\r\n");
         b.WriteAreas({Area("Files", "files.bbs", "files/"), Area("More", "files.bbs", "files/")});
       },
       kCreating + kArea1 + " \xFE Area 2 : More\n",
       Warn("cannot open template file 'NOPE.PVX': " + kNoEntry), kSeparator + kEntry + kEntry},
      {"template that is a directory",
       [](const Board& b) {
         // The file has to go first so that a directory can take its name. The run treats it like
         // a template that isn't there.
         fs::remove(b.Path("LIST.PVX"));
         b.MakeDir("LIST.PVX");
       },
       kCreating + kArea1, Warn("cannot open template file 'LIST.PVX': " + kNoEntry),
       kSeparator + kEntry},
      {"header text not found", [](const Board& b) { WriteBoard(b, "Header = HEAD.TXT\r\n"); },
       kCreating + kArea1, Warn("cannot open header text 'HEAD.TXT': " + kNoEntry),
       kSeparator + "\r\n" + kNormal},
  });
}

TEST(Warnings, AreaListAndDirectoryNotFound) {
  // An area whose list can't be opened still gets its header and footer. Its count of zero is
  // shown as None, and the area number moves on to 2 as usual.
  const std::string noList = "[AH 1]\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n";
  // Here the list is read but the directory isn't found, so the entry stays, marked as missing,
  // and doesn't count as a found file.
  const std::string missingEntry =
      "[AH 1]\r\na.zip             *MISSING*    x\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n";
  // In the last case the second area has level 11 against the run's 10. Its list and directory
  // don't exist either, yet no warning is due because it isn't listed. It still takes a number,
  // hence [TOP 3].
  ExpectRuns({
      {"file list not found",
       [](const Board& b) { b.WriteAreas({Area("Files", "lists/none.bbs", "files/")}); },
       kCreating + kArea1, Warn("area 1: cannot open file list 'lists/none.bbs': " + kNoEntry),
       kSeparator + noList},
      {"file list that is a directory",
       [](const Board& b) { b.WriteAreas({Area("Files", "files", "files/")}); }, kCreating + kArea1,
       Warn("area 1: cannot open file list 'files': " + kNoEntry), kSeparator + noList},
      {"file directory not found",
       [](const Board& b) { b.WriteAreas({Area("Files", "files.bbs", "FILES\\GONE\\")}); },
       kCreating + kArea1, Warn("area 1: file directory 'FILES\\GONE\\' not found"),
       kSeparator + missingEntry},
      {"file directory that is a file",
       [](const Board& b) { b.WriteAreas({Area("Files", "files.bbs", "files.bbs/")}); },
       kCreating + kArea1, Warn("area 1: file directory 'files.bbs/' not found"),
       kSeparator + missingEntry},
      {"area that is not listed is not checked",
       [](const Board& b) { b.WriteAreas({Area("Files", "files.bbs", "files/"), Area("High", "no.bbs", "no/", 11)}); },
       kCreating + kArea1, "", kSeparator + "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
  });
}

// The entries are listed as they always are; the warnings tell the sysop why they may not
// show what was meant.
TEST(Warnings, NamesOutsideTheAreaAndFilePathsWithoutTheirSeparator) {
  const std::string missing = "a.zip             *MISSING*    x\r\n";
  // Path and name are joined as they stand: 'files' and 'A.ZIP' make 'filesA.ZIP', which doesn't
  // exist, so the entry shows as missing.
  const std::string pathWarning =
      "file path 'files' does not end in '\\'; its files are looked up as 'filesNAME'";
  // The name leaves files/ and comes back into it, so the file is found and listed normally; the
  // warning is about the way the name is written, not about a missing file.
  const std::string outside = "'..\\files\\A.ZIP' in 'files.bbs' names a file outside the area's "
                              "directory 'files/'";
  // Stops before the description, which each use adds. The longer name takes up some of the blanks
  // before the size.
  const std::string climbed = "..\\files\\a.zip    1Kb 05/11/96 ";
  // The two warnings repeat differently. The one about the path comes for each area that has such
  // a path, even the same path. The one about the name comes once for a list and directory,
  // although the name stands there twice and two areas share them.
  ExpectRuns({
      {"a file path without its separator, in two areas",
       [](const Board& b) { b.WriteAreas({Area("Files", "files.bbs", "files"), Area("Again", "files.bbs", "files")}); },
       kCreating + kArea1 + " \xFE Area 2 : Again\n", Warn("area 1: " + pathWarning) + Warn("area 2: " + pathWarning),
       kSeparator + "[AH 1]\r\n" + missing + "[AF 1 None]\r\n[AH 2]\r\n" + missing +
           "[AF 2 None]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
      {"file paths that end in a separator or a drive's colon",
       [](const Board& b) {
         // An empty path gives no warning, although its entry is missing. The other three lead to
         // the same directory, by slash, by backslash and by a mapped drive with nothing after the
         // colon.
         b.WriteAreas({Area("Files", "files.bbs", "files/"), Area("Dos", "files.bbs", "files\\"),
                       Area("Drive", "files.bbs", "C:"), Area("None", "files.bbs", "")});
         // Reads the file back and appends to it, so Level and Template stay. The drive's value
         // has no separator at its end, and A.ZIP is still found in files.
         b.Write("parvex.ini", b.Read("parvex.ini") + "DriveC = files\r\n");
       },
       kCreating + kArea1 + " \xFE Area 2 : Dos\n \xFE Area 3 : Drive\n \xFE Area 4 : None\n", "",
       kSeparator + "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n[AH 2]\r\n" + kEntry + "[AF 2 1]\r\n[AH 3]\r\n" +
           kEntry + "[AF 3 1]\r\n[AH 4]\r\n" + missing + "[AF 4 None]\r\n[TOP 5]\r\n[FOOT None]\r\n"},
      {"a name that climbs above the file directory, listed twice in two areas",
       [](const Board& b) {
         b.WriteAreas({Area("Files", "files.bbs", "files/"), Area("Again", "files.bbs", "files/")});
         // The same file is named three times and found each time, so the footer counts 3 for each
         // area: it counts entries, not different files.
         b.Write("files.bbs", "..\\files\\A.ZIP x\r\nA.ZIP x\r\n..\\files\\A.ZIP x\r\n");
       },
       kCreating + kArea1 + " \xFE Area 2 : Again\n", Warn("area 1: " + outside),
       kSeparator + "[AH 1]\r\n" + climbed + "x\r\n" + kEntry + climbed + "x\r\n[AF 1 3]\r\n[AH 2]\r\n" +
           climbed + "x\r\n" + kEntry + climbed + "x\r\n[AF 2 3]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
  });
}

TEST(Warnings, UnreadableListAndDirectory) {
  // The closing true runs these cases as an ordinary user; without it the modes set here would
  // mean nothing to a root run.
  ExpectRuns({
      {"file list not readable", [](const Board& b) { chmod(b.Path("files.bbs").c_str(), 0); },
       kCreating + kArea1, Warn("area 1: cannot open file list 'files.bbs': Permission denied"),
       kSeparator + "[AH 1]\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n"},
      // Neither read nor searched, the directory shows no name: not even one spelled as on disk.
      {"file list in a directory that can be neither read nor searched",
       [](const Board& b) {
         b.WriteAreas({Area("Files", "lists\\files.bbs", "files/")});
         b.Write("lists/files.bbs", "A.ZIP x\r\n");
         // Has to come after the list is written, since mode 0 also stops the creation of files
         // inside. The reason expected is a missing file and not a refused one, unlike the case
         // above, where the list itself is locked but its name can be seen.
         chmod(b.Path("lists").c_str(), 0);
       },
       kCreating + kArea1, Warn("area 1: cannot open file list 'lists\\files.bbs': " + kNoEntry),
       kSeparator + "[AH 1]\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n"},
      // Only names spelled as on disk can be found there: "A.ZIP" does not find "a.zip".
      {"file directory not readable", [](const Board& b) { chmod(b.Path("files").c_str(), 0311); },
       kCreating + kArea1, Warn("area 1: cannot read file directory 'files/': Permission denied"),
       kSeparator + "[AH 1]\r\na.zip             *MISSING*    x\r\n[AF 1 None]\r\n[TOP 2]\r\n"
                    "[FOOT None]\r\n"},
      {"file directory not readable, a name spelled as on disk",
       [](const Board& b) {
         // Spelled as on disk, the name needs no look through the directory. Mode 0311 gives
         // search but no read permission to owner, group and others, so a.zip can be reached by
         // name while the names can't be listed. The warning about the directory comes all the
         // same.
         b.Write("files.bbs", "a.zip x\r\n");
         chmod(b.Path("files").c_str(), 0311);
       },
       kCreating + kArea1, Warn("area 1: cannot read file directory 'files/': Permission denied"),
       kSeparator + kNormal},
  }, true);
}

// A name with control bytes and code page 437 letters, as standard error, the screen and
// the log show it.
TEST(Warnings, NamesAreShownWithoutControlBytesAndInUtf8WhereAsked) {
  // Hides the file's own Case within this test. ExpectRuns isn't used because the run fails on
  // purpose and its environment differs from case to case.
  struct Case {
    const char* what;
    std::vector<std::string> env;
    // The screen keeps the control bytes as they are in the byte case. Under UTF-8 they become the
    // signs that code page 437 has in their places: a bullet for 0x07 and an arrow for 0x1B.
    std::string areaLine;
    // In a message the escape byte is spelled out as \x1B in both cases, so it can't act on a
    // terminal. Just the letter differs: byte 0x82 as it is, or é in UTF-8.
    std::string listShown;
  };
  const std::vector<Case> cases = {
      {"bytes", {}, " \xFE Area 1 : Bell\x07 Esc\x1B[2J caf\x82\n", "'caf\x82\\x1B.bbs'"},
      {"UTF-8", {"LANG=C.UTF-8"},
       " \u25A0 Area 1 : Bell\u2022 Esc\u2190[2J caf\u00E9\n", "'caf\u00E9\\x1B.bbs'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    // The directory nodir doesn't exist, so the HTML output can't be made. That gives the status 2
    // checked below and puts a name with byte 0x82 in the log.
    WriteBoard(board, "HtmlFile = nodir/caf\x82.htm\r\nLogFile = run.log\r\n");
    board.WriteAreas({Area("Bell\x07 Esc\x1B[2J caf\x82", "caf\x82\x1B.bbs", "files/")});
    RunOptions options;
    options.env = c.env;
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.ends_with(c.areaLine)) << r.out;
    // The text searched for ends before the reason, which is left open here.
    EXPECT_NE(r.err.find("parvex: warning: area 1: cannot open file list " + c.listShown + ": "),
              std::string::npos)
        << r.err;
    // The log is read by tools that take it as UTF-8, whatever the locale.
    std::string log = board.Read("run.log");
    EXPECT_NE(log.find("nodir/caf\u00E9.htm"), std::string::npos) << log;
    // In UTF-8, é is the bytes C3 A9, so a byte 82 here would mean that the name had gone into the
    // log unconverted.
    EXPECT_EQ(log.find('\x82'), std::string::npos) << log;
  }
}

TEST(Warnings, DriveLetterWithoutDriveKey) {
  // The list is on D: and the directory on d:, and one warning covers both, so the letter's case
  // doesn't make a second drive. It quotes the first path that was met.
  ExpectRuns({
      {"list and directory on an unmapped drive: one warning for the drive",
       [](const Board& b) { b.WriteAreas({Area("Files", "D:\\LISTS\\FILES.BBS", "d:\\files\\")}); },
       kCreating + kArea1,
       Warn("no DriveD key in 'parvex.ini' for 'D:\\LISTS\\FILES.BBS'; the path is looked up as it "
            "stands") +
           Warn("area 1: cannot open file list 'D:\\LISTS\\FILES.BBS': " + kNoEntry),
       kSeparator + "[AH 1]\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n"},
      {"a mapped drive gives none",
       [](const Board& b) {
         // The board's directory takes the place of "D:", and the rest of the path follows it. The
         // capitals in the areas' paths must still find files.bbs and files/.
         WriteBoard(b, "DriveD = " + b.dir() + "\r\n");
         b.WriteAreas({Area("Files", "D:\\FILES.BBS", "d:\\files\\")});
       },
       kCreating + kArea1, "", kSeparator + kNormal},
  });
}

TEST(Warnings, AreaFileMissingOrOfAnOddSize) {
  // One encoded record is 266 bytes, so two of them and 100 more make the 632 in the warning. A
  // file of 265 bytes holds no whole record, so all of it is left over and no area is listed; the
  // run still returns 0.
  const std::string record = [] {
    auto bytes = EncodeArea(Area("Files", "files.bbs", "files/"));
    // The length is passed along so that zero bytes within the record don't cut the string short.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }();
  ExpectRuns({
      {"FILECFG.PRO missing", [](const Board& b) { fs::remove(b.Path("FILECFG.PRO")); },
       kCreating + "* ERROR * Couldn't locate FILECFG.PRO !\n",
       Warn("cannot open 'FILECFG.PRO': " + kNoEntry), kSeparator + "[TOP 1]\r\n[FOOT None]\r\n"},
      {"a piece of a record after the last one, counted before every area: one warning",
       [&](const Board& b) { b.Write("FILECFG.PRO", record + record + std::string(100, 'x')); },
       kCreating + kArea1 + " \xFE Area 2 : Files\n",
       Warn("'FILECFG.PRO' is 632 bytes, not a whole number of 266-byte records; its last 100 "
            "bytes are not read"),
       kSeparator + "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n[AH 2]\r\n" + kEntry +
           "[AF 2 1]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
      {"less than one record",
       [](const Board& b) { b.Write("FILECFG.PRO", std::string(265, 'x')); }, kCreating,
       Warn("'FILECFG.PRO' is 265 bytes, not a whole number of 266-byte records; its last 265 "
            "bytes are not read"),
       kSeparator + "[TOP 1]\r\n[FOOT None]\r\n"},
  });
}

TEST(Warnings, LevelThatIsNotAWholeNumber) {
  struct LevelCase {
    std::string value;
    // The number the warning must quote: "5x" is read up to the x as 5, and "abc" or an empty
    // value as 0. A sign or leading zeros are part of a whole number, but a blank beside the
    // digits isn't, although the digits still count.
    std::string readAs;  // "" when no warning is due
    // Not the same as being free of a warning: "4" is a proper number but too low for the area,
    // while "5x" gives a warning and still lists it. "-1" lists it too.
    bool listed;         // the area of level 5 is listed
  } cases[] = {
      {"abc", "0", false}, {"5x", "5", true},  {"", "0", false},    {"+", "0", false},
      {" 7", "7", true},   {"5 ", "5", true},  {"7", "", true},     {"+7", "", true},
      {"-1", "", true},    {"00005", "", true}, {"4", "", false},
  };
  std::vector<Case> runs;
  for (const LevelCase& c : cases) {
    // An area that isn't listed leaves no marks at all, but it keeps its number, so [TOP 2]
    // follows either way.
    std::string area = c.listed ? "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n" : "";
    std::string err = c.readAs.empty()
                          ? ""
                          : Warn("Level value '" + c.value +
                                 "' in 'parvex.ini' is not a whole number; it is read as " + c.readAs);
    // The setup runs inside ExpectRuns, after this loop has ended, so the lambda keeps its own
    // copy of the value. The name passed as c_str() points into the cases array, which lives until
    // the test returns.
    std::string value = c.value;
    runs.push_back({c.value.c_str(),
                    [value](const Board& b) {
                      // The value goes in right after "Level = ", so " 7" gives two blanks before
                      // the digit, and an empty value leaves a line that ends in a blank.
                      b.Write("parvex.ini", "Level = " + value + "\r\nTemplate = LIST\r\n");
                      b.WriteAreas({Area("Files", "files.bbs", "files/", 5)});
                    },
                    kCreating + (c.listed ? kArea1 : ""), err,
                    kSeparator + area + "[TOP 2]\r\n[FOOT None]\r\n"});
  }
  ExpectRuns(runs);
}

// A key given twice: the run reads the first line, as it always has, and says which.
TEST(Warnings, AKeyGivenTwice) {
  ExpectRuns({
      {"the first header text is copied, the second named",
       [](const Board& b) {
         WriteBoard(b, "Header = FIRST.TXT\r\nNewDays = 3\r\nHeader = SECOND.TXT\r\n");
         // Both texts exist and differ, so the listing itself shows which line was used.
         b.Write("FIRST.TXT", "first header\r\n");
         b.Write("SECOND.TXT", "second header\r\n");
       },
       kCreating + kArea1,
       Warn("'parvex.ini' lines 3 and 5 both set Header; line 3 is used"),
       kSeparator + "\r\nfirst header\r\n" + kNormal},
      {"a longer word that answers the key",
       [](const Board& b) { b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\nLevels = 0\r\n"); },
       kCreating + kArea1, Warn("'parvex.ini' lines 1 and 3 both set Level; line 1 is used"),
       kSeparator + kNormal},
  });
}

TEST(Warnings, IniLinesThatAreNotReadAsTheyLook) {
  // Ends inside an open quote: each use adds the proper form of its key and the closing quote.
  const std::string notRead = "' is not read: a setting is written \"";
  // Expected when the key is spelled right but lacks its blanks, and no readable line for it comes
  // earlier: such a line also ends the search for the key. A key in the wrong case doesn't: drivec
  // is passed over and the later DriveCD is still read.
  const std::string firstNotRead = "' is not read, nor any later line for ";
  ExpectRuns({
      {"no blanks around the equals sign",
       [](const Board& b) { WriteBoard(b, "AllFiles=NEW.TXT\r\n"); }, kCreating + kArea1,
       Warn("'parvex.ini' line 3: 'AllFiles=NEW.TXT" + firstNotRead +
            "AllFiles: a setting is written \"AllFiles = value\""),
       kSeparator + kNormal},
      {"key in lower case", [](const Board& b) { WriteBoard(b, "allfiles = X\r\n"); },
       kCreating + kArea1,
       Warn("'parvex.ini' line 3: 'allfiles = X" + notRead + "AllFiles = value\""),
       kSeparator + kNormal},
      {"a longer word is read as the key",
       [](const Board& b) { b.Write("parvex.ini", "Level = 10\r\nTemplates = LIST\r\n"); },
       kCreating + kArea1, Warn("'parvex.ini' line 2: 'Templates = LIST' is read as Template"),
       kSeparator + kNormal},
      {"drive key in another case, and a longer one",
       [](const Board& b) { WriteBoard(b, "drivec = /x\r\nDriveCD = /y\r\nDriveC = /z\r\n"); },
       kCreating + kArea1,
       Warn("'parvex.ini' line 3: 'drivec = /x" + notRead + "DriveC = value\"") +
           Warn("'parvex.ini' line 4: 'DriveCD = /y' is read as DriveC") +
           Warn("'parvex.ini' lines 4 and 5 both set DriveC; line 4 is used"),
       kSeparator + kNormal},
      {"a line read per area is reported once",
       [](const Board& b) {
         // The key is looked up for each area, so the second area makes the run meet the same bad
         // line again.
         WriteBoard(b, "excludeflags = A\r\n");
         b.WriteAreas({Area("Files", "files.bbs", "files/"), Area("More", "files.bbs", "files/")});
       },
       kCreating + kArea1 + " \xFE Area 2 : More\n",
       Warn("'parvex.ini' line 3: 'excludeflags = A" + notRead + "ExcludeFlags = value\""),
       kSeparator + "[AH 1]\r\n" + kEntry + "[AF 1 1]\r\n[AH 2]\r\n" + kEntry +
           "[AF 2 1]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
      {"a line after the one that is read",
       [](const Board& b) { WriteBoard(b, "Header = H.TXT\r\nHeader=OLD.TXT\r\n"); },
       kCreating + kArea1,
       Warn("'parvex.ini' line 4: 'Header=OLD.TXT" + notRead + "Header = value\"") +
           Warn("cannot open header text 'H.TXT': " + kNoEntry),
       kSeparator + "\r\n" + kNormal},
      {"the log key too", [](const Board& b) { WriteBoard(b, "LOGFILE = run.log\r\n"); },
       kCreating + kArea1, Warn("'parvex.ini' line 3: 'LOGFILE = run.log" + notRead + "LogFile = value\""),
       kSeparator + kNormal},
      {"the second piece of an overlong line is examined as a line of its own",
       [](const Board& b) {
         // "Header = " and 245 letters make 254 characters, where the line is split, so "level=8"
         // begins the second piece. The piece keeps the number of its line, 3, and the next line
         // is still 4. The header's name ends at the split, as the last warning shows.
         WriteBoard(b, "Header = " + std::string(245, 'h') + "level=8\r\nLevel = 3\r\n");
       },
       kCreating + kArea1,
       Warn("'parvex.ini' line 3: 'level=8" + notRead + "Level = value\"") +
           Warn("'parvex.ini' lines 1 and 4 both set Level; line 1 is used") +
           Warn("cannot open header text '" + std::string(245, 'h') + "': " + kNoEntry),
       kSeparator + "\r\n" + kNormal},
      {"other lines and values with \" = \" give none; a repeated key is named",
       [](const Board& b) {
         WriteBoard(b, "; Level=5\r\n[Template]\r\nOther = 1\r\nLevel = 3\r\n\r\n Header=X\r\n"
                       "DriveQ = /q = r\r\nDrive = x\r\n");
       },
       kCreating + kArea1, Warn("'parvex.ini' lines 1 and 6 both set Level; line 1 is used"),
       kSeparator + kNormal},
  });
}

}  // namespace
