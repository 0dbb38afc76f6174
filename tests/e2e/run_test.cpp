// The run driver end to end: configuration, the listing's frame, screen lines, the three
// ends of a run and their exit statuses, the command line and the area loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/output.h"

namespace fs = std::filesystem;

namespace {

// Screen text, which the program sends to standard output. Tests compare it byte for byte, so the
// leading blank lines, the space before the final newlines and the capitals in Parvex.Ini all
// count.
const std::string kLevelError = "\n\n * Error : Parvex.Ini not found or 'Level' not defined properly \n\n";
const std::string kTemplateError = "\n\n * Error : 'Template' not defined properly \n\n";
// The standard error partner of kLevelError: a run without a usable Level prints both, one on each
// stream, and the tests check the streams separately.
const std::string kNoLevel = "parvex: error: 'parvex.ini' has no line \"Level = value\"\n";
const std::string kNoTemplate = "parvex: error: 'parvex.ini' has no line \"Template = value\"\n";

// Every section marks itself and shows its area number.
const char* kMarkTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@areaNum>]\nEnd\n";

// The listing's end for a board with no area record: AreaTopHeader gets the number of records plus
// one, 0 + 1 = 1, and ListFooter shows None because no file was listed.
const std::string kNoAreasTail = "[TOP 1]\r\n[FOOT None]\r\n";

// parvex.ini with Level and Template, the marking template and no area record.
void WriteMinimalBoard(const Board& board, const std::string& moreIni = "") {
  // The extra settings come after the two required lines, so each one must bring its own CR LF. An
  // empty moreIni leaves exactly Level and Template.
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n" + moreIni);
  board.Write("LIST.PVX", Crlf(kMarkTemplate));
  // An empty list still leaves a FILECFG.PRO on the board, so a run finds the file with zero
  // records and does not print the message for a missing area file.
  board.WriteAreas({});
}

// The names come out in the snapshot map's byte order, where capitals sort before small letters.
// An expected list must therefore put parvex.ini after LIST.PVX.
std::vector<std::string> Names(const Board& board) {
  std::vector<std::string> names;
  for (const auto& [name, content] : board.Snapshot()) names.push_back(name);
  return names;
}

// Writes a time the way the banner does, in local time and with a two-digit day, as in "Tue Nov 05
// 14:03:09 1996". The line end is left to the caller.
std::string DateText(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &lt);
  return text;
}

TEST(RunDriver, OnlyLevelAndTemplateGiveTheDefaultListing) {
  Board board(false);
  WriteMinimalBoard(board);
  // The program stamps the banner itself, so the test takes the clock before and after the run and
  // accepts any second between the two.
  time_t before = std::time(nullptr);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  time_t after = std::time(nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating);
  EXPECT_EQ(Names(board), (std::vector<std::string>{"ALLFILES.TXT", "FILECFG.PRO", "LIST.PVX", "parvex.ini"}));

  ListingParts l = SplitListing(board.Read("ALLFILES.TXT"));
  // This has to be an assertion that stops the test: the next line cuts the banner at
  // kBanner.size(), and substr throws when the text is shorter than that. Searching backwards from
  // position 0 is a test for a prefix.
  ASSERT_EQ(l.banner.rfind(kBanner, 0), 0u) << l.banner;
  std::string date = l.banner.substr(kBanner.size());
  // The whole text must match, so nothing may stand before the weekday or after the CR LF. The day
  // needs its leading zero: "05" passes, " 5" does not.
  EXPECT_TRUE(std::regex_match(date, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                "(0[1-9]|[12][0-9]|3[01]) "
                                                "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] "
                                                "[0-9]{4}\r\n")))
      << date;
  bool matchesRunTime = false;
  // A run that crosses a second boundary has more than one valid stamp. With before = 100 and
  // after = 101 the loop tries both seconds and one match is enough.
  for (time_t t = before; t <= after; ++t) matchesRunTime |= date == DateText(t) + "\r\n";
  EXPECT_TRUE(matchesRunTime) << date;

  // The smallest credit line has four bytes, the mark, a space, CR and LF. With fewer, size() - 2
  // below could wrap around or the slices overlap.
  ASSERT_GE(l.credit.size(), 4u);
  EXPECT_EQ(l.credit.substr(0, 2), "\xFE ");
  EXPECT_EQ(l.credit.substr(l.credit.size() - 2), "\r\n");
  EXPECT_LE(l.credit.size() - 2, 79u);
  // The first line end character is the CR of the closing pair, which proves that the credit is a
  // single line. Its text may fill at most 79 columns, not counting those two bytes.
  EXPECT_EQ(l.credit.find_first_of("\r\n"), l.credit.size() - 2);
  EXPECT_NE(l.credit.find("Parvex"), std::string::npos) << l.credit;

  // The separator has no line end: the first section starts right after it.
  EXPECT_EQ(l.rest, kSeparator + kNoAreasTail);
}

// A configured Header always adds a CR LF after the separator, even when its file is empty or
// missing; without the setting the first section follows the separator directly. The text is then
// copied up to Ctrl-Z with bare line ends widened, and a missing last line end is not supplied, so
// "last line" runs straight into [TOP 1].
TEST(RunDriver, HeaderTextFollowsTheSeparatorOnItsOwnLine) {
  struct Case {
    const char* what;
    std::string ini;
    std::string file;     // where the header text lies, "" for none
    std::string content;
    std::string expected;  // between the separator and the first section
  } cases[] = {
      {"copied", "Header = HEAD.TXT\r\n", "HEAD.TXT", "Welcome to \xB2 The Board\r\nSecond line\r\n",
       "\r\nWelcome to \xB2 The Board\r\nSecond line\r\n"},
      {"bare line ends become CR LF", "Header = HEAD.TXT\r\n", "HEAD.TXT", "one\ntwo\n",
       "\r\none\r\ntwo\r\n"},
      {"no last line end", "Header = HEAD.TXT\r\n", "HEAD.TXT", "last line", "\r\nlast line"},
      {"ends at Ctrl-Z", "Header = HEAD.TXT\r\n", "HEAD.TXT", "shown\r\n\x1Ahidden\r\n", "\r\nshown\r\n"},
      {"name in another case, in a directory", "Header = TEXT\\Head.Txt\r\n", "text/HEAD.TXT",
       "deep\r\n", "\r\ndeep\r\n"},
      {"empty file", "Header = HEAD.TXT\r\n", "HEAD.TXT", "", "\r\n"},
      {"missing file", "Header = NOPE.TXT\r\n", "", "", "\r\n"},
      {"not configured", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board, c.ini);
    // An empty file name means that nothing is written, which serves both the missing file and the
    // unconfigured header. The empty file case has a name and empty content, so its file does get
    // created.
    if (!c.file.empty()) board.Write(c.file, c.content);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCreating);
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + c.expected + kNoAreasTail);
  }
}

// The screen repeats the name as configured, while the listing goes to the path that matches what
// is on disk without regard to case. OUT\New.txt with a directory out present is shown unchanged
// but written to out/New.txt: the existing part takes the disk's spelling, the new part keeps the
// configured one.
TEST(RunDriver, AllFilesNamesTheListing) {
  struct Case {
    const char* what;
    std::string ini;                  // the AllFiles line, if any
    std::vector<std::string> before;  // files that exist before the run
    std::string shown;                // name on the screen
    std::string written;              // where the listing must land
  } cases[] = {
      {"plain name", "AllFiles = FILES.LST\r\n", {}, "FILES.LST", "FILES.LST"},
      {"in a subdirectory", "AllFiles = out/new.txt\r\n", {"out/keep"}, "out/new.txt", "out/new.txt"},
      {"backslash and directory in another case", "AllFiles = OUT\\New.txt\r\n", {"out/keep"},
       "OUT\\New.txt", "out/New.txt"},
      {"existing listing in another case", "AllFiles = out/LIST.TXT\r\n", {"out/List.Txt"},
       "out/LIST.TXT", "out/List.Txt"},
      {"default name, existing in another case", "", {"allfiles.txt"}, "ALLFILES.TXT", "allfiles.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board, c.ini);
    // A file such as out/keep is there to make the directory out exist before the run. Where the
    // listing itself is named here, its old content must be replaced under its old spelling.
    for (const std::string& f : c.before) board.Write(f, "old listing\r\n");
    // The expected state starts as the board before the run. The listing holds the current date
    // and cannot be predicted whole, so its part after the credit is checked separately and its
    // bytes are then copied into this map before the full comparison.
    std::map<std::string, std::string> expected = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " \xFE Creating " + c.shown + "\n\n");
    std::map<std::string, std::string> after = board.Snapshot();
    EXPECT_EQ(SplitListing(after[c.written]).rest, kSeparator + kNoAreasTail);
    expected[c.written] = after[c.written];
    EXPECT_EQ(after, expected);  // nothing else created, no temporary file left
  }
}

// Four records, of which numbers 1 and 3 are listed: the second has an empty name and the fourth
// is marked as CD-ROM. Skipped records keep their numbers, so the third still shows as Area 3, and
// the top header gets 4 + 1 = 5.
TEST(RunDriver, ScreenShowsCreationAndListedAreas) {
  const std::string bytes =
      " \xFE Creating ALLFILES.TXT\n\n \xFE Area 1 : Files\n \xFE Area 3 : Caf\x82 \xAF Games\n";
  // The same screen after conversion from code page 437: byte FE becomes U+25A0, 82 becomes e with
  // an acute accent and AF becomes the right double angle quote.
  const std::string utf8 =
      " \xE2\x96\xA0 Creating ALLFILES.TXT\n\n \xE2\x96\xA0 Area 1 : Files\n"
      " \xE2\x96\xA0 Area 3 : Caf\xC3\xA9 \xC2\xBB Games\n";
  // The first non-empty variable in the order LC_ALL, LC_CTYPE, LANG decides alone. So an empty
  // LC_ALL lets LANG through, while LC_ALL=C hides a UTF-8 LANG. The character set may be spelled
  // utf8 or UTF-8 in any case, but en_US without one counts as not UTF-8.
  struct Case {
    std::vector<std::string> env;
    const std::string* expected;
  } cases[] = {
      {{}, &bytes},
      {{"LANG=en_US.UTF-8"}, &utf8},
      {{"LANG=en_US.utf8"}, &utf8},
      {{"LC_ALL=de_DE.Utf-8"}, &utf8},
      {{"LC_CTYPE=C.UTF-8", "LANG=C"}, &utf8},
      {{"LC_ALL=", "LANG=en_US.UTF-8"}, &utf8},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, &bytes},
      {{"LC_CTYPE=en_US.ISO-8859-1", "LANG=en_US.UTF-8"}, &bytes},
      {{"LANG=en_US"}, &bytes},
  };
  for (const Case& c : cases) {
    // The first case has no variables at all, and front() on an empty vector is undefined, hence
    // the fallback label.
    SCOPED_TRACE(c.env.empty() ? "no locale" : c.env.front());
    Board board(false);
    WriteMinimalBoard(board);
    board.WriteAreas({Area("Files", "files.bbs"), Area(""), Area("Caf\x82 \xAF Games", "files.bbs"),
                      AreaSpec{.name = "On CD", .listpath = "files.bbs", .cdrom = 1}});
    board.Write("files.bbs", "Hello world\r\n");
    RunOptions options;
    // The case with an empty list depends on the program seeing no UTF-8 locale inherited from the
    // shell that started the tests.
    options.env = c.env;
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, *c.expected);
    EXPECT_EQ(r.err, "");
    // The listing stays code page 437 whatever the locale.
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
              kSeparator + "[AH 1 Files]\r\nHello world\r\n[AF 1 None]\r\n" +
                  "[AH 3 Caf\x82 \xAF Games]\r\nHello world\r\n[AF 3 None]\r\n[TOP 5]\r\n[FOOT None]\r\n");
  }
}

// The settings are checked before any output is opened, so the screen shows no Creating line and
// the board stays as it was. Level is checked first: with neither setting present, the Level
// message alone appears. The first line that begins with the word settles the matter, so a
// malformed Level line makes a correct one after it count for nothing.
TEST(RunDriver, MissingLevelOrTemplateEndsTheRunWithStatusOne) {
  struct Case {
    const char* what;
    const char* ini;  // nullptr: no parvex.ini at all
    const std::string* message;
    std::string err;
  } cases[] = {
      {"no Level", "Template = LIST\r\nAllFiles = OUT.TXT\r\n", &kLevelError, kNoLevel},
      {"no Template", "Level = 5\r\nAllFiles = OUT.TXT\r\n", &kTemplateError, kNoTemplate},
      {"neither", "AllFiles = OUT.TXT\r\n", &kLevelError, kNoLevel},
      {"no parvex.ini", nullptr, &kLevelError,
       "parvex: error: cannot open 'parvex.ini': No such file or directory (parvex runs in the "
       "board's directory; --board DIR names another)\n"},
      {"Level without separator", "Level=5\r\nTemplate = LIST\r\n", &kLevelError,
       "parvex: warning: 'parvex.ini' line 1: 'Level=5' is not read, nor any later line for "
       "Level: a setting is written \"Level = value\"\n" + kNoLevel},
      {"Template in lower case", "Level = 5\r\ntemplate = LIST\r\n", &kTemplateError,
       "parvex: warning: 'parvex.ini' line 2: 'template = LIST' is not read: a setting is "
       "written \"Template = value\"\n" + kNoTemplate},
      {"first Level line without separator", "Level\r\nLevel = 5\r\nTemplate = LIST\r\n",
       &kLevelError,
       "parvex: warning: 'parvex.ini' line 1: 'Level' is not read, nor any later line for Level: "
       "a setting is written \"Level = value\"\n" + kNoLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    board.Write("LIST.PVX", Crlf(kMarkTemplate));
    board.WriteAreas({Area("Files", "files.bbs")});
    board.Write("files.bbs", "Hello\r\n");
    // The configured listing already exists with known content. If a run emptied or replaced it
    // before checking the settings, the snapshot comparison at the end would show it.
    board.Write("OUT.TXT", "old listing\r\n");
    if (c.ini != nullptr) board.Write("parvex.ini", c.ini);
    std::map<std::string, std::string> before = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, *c.message);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(board.Snapshot(), before);
  }
}

TEST(RunDriver, ConfigurationFileNameIgnoresLetterCase) {
  Board board(false);
  WriteMinimalBoard(board);
  // After the rename no file has the small-letter name, so the run can reach its settings only by
  // a search that ignores case.
  fs::rename(board.Path("parvex.ini"), board.Path("PARVEX.INI"));
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating);
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + kNoAreasTail);
}

// Status 2 means that the listing could not be opened for writing. The Creating line still comes
// first, then the error, and no area line follows although the board has an area to list.
TEST(RunDriver, ListingThatCannotBeCreatedEndsWithStatusTwo) {
  struct Case {
    const char* what;
    std::string ini;
    std::string name;  // as shown on the screen
    std::vector<std::string> dirs;
  } cases[] = {
      {"missing directory", "AllFiles = nodir/LIST.TXT\r\n", "nodir/LIST.TXT", {}},
      {"name is a directory", "AllFiles = sub\r\n", "sub", {"sub"}},
      {"name is a directory in another case", "AllFiles = SUB\r\n", "SUB", {"sub"}},
      {"empty value", "AllFiles = \r\n", "", {}},
      {"trailing separator", "AllFiles = out/\r\n", "out/", {"out"}},
      {"default name is a directory", "", "ALLFILES.TXT", {"ALLFILES.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board, c.ini);
    board.WriteAreas({Area("Files", "files.bbs")});
    board.Write("files.bbs", "Hello\r\n");
    // Writing a file inside is what creates the directory that stands in the listing's way. For
    // "SUB" the directory is sub, so the match without regard to case must also find directories
    // and refuse them.
    for (const std::string& d : c.dirs) board.Write(d + "/inside", "x");
    // An old listing under the default name would reveal a run that fell back to ALLFILES.TXT, for
    // instance on an empty AllFiles value. That value is used as it is, so its message has two
    // spaces in a row where the name would stand. In the last case the name is already a directory
    // and is left alone.
    if (!board.Exists("ALLFILES.TXT")) board.Write("ALLFILES.TXT", "old listing\r\n");
    std::map<std::string, std::string> before = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, " \xFE Creating " + c.name + "\n\n * ERROR * Couldn't create : " + c.name + " \n\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// Status 3 means that the listing was opened but could not be written in full. The error appears
// once, after the lines of all three areas, wherever the failure happened, and the old listing
// must survive, which rules out writing over it directly.
TEST(RunDriver, FailedWriteKeepsTheOldListingAndEndsWithStatusThree) {
  struct Case {
    const char* what;
    int linesPerArea;
    std::string allFiles;
  } cases[] = {
      {"fails when the listing is put in place", 60, "ALLFILES.TXT"},
      {"fails in the middle of the run", 1500, "out/LIST.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board, "AllFiles = " + c.allFiles + "\r\n");
    board.WriteAreas({Area("One", "list.bbs"), Area("Two", "list.bbs"), Area("Three", "list.bbs")});
    std::string list;
    // A line takes 56 bytes with a one-digit number and 57 with two digits. Sixty lines make 3410
    // bytes, so three areas give about 10 KB; 1500 lines make 87390 bytes, about 262 KB for three.
    // Both exceed the limit of 4096 bytes, but the larger one does so long before the last area.
    for (int i = 0; i < c.linesPerArea; ++i)
      list += "TEXTLINE number " + std::to_string(i) + " of a list that makes the listing big\r\n";
    board.Write("list.bbs", list);
    board.Write(c.allFiles, "old listing\r\n");
    std::map<std::string, std::string> before = board.Snapshot();
    RunOptions options;
    // The limit is handed to RunProgram for the program's run. The test's own writes, such as the
    // 87390 bytes of list.bbs, are finished before that.
    options.fileSizeLimit = 4096;
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, " \xFE Creating " + c.allFiles + "\n\n \xFE Area 1 : One\n \xFE Area 2 : Two\n" +
                         " \xFE Area 3 : Three\n * ERROR * Couldn't write : " + c.allFiles + " \n\n");
    EXPECT_EQ(board.Snapshot(), before);  // old listing as it was, no temporary file
  }
}

// What --version says after the first line, with `copyright` the installed licence text.
std::string VersionLicence(const std::string& copyright) {
  // The text follows each program's own first line, which the callers put in front. The path
  // stands on a line by itself, so a path of any length leaves the fixed lines unchanged.
  return "Copyright (c) 2026 The Parvex authors.\n"
         "MIT licence: free to use, copy, change and share, with no warranty. Its text is\n"
         "LICENSE in the sources, and where Parvex is installed:\n" +
         copyright + "\n";
}

// Both programs name the licence's text under the prefix they run from, when it is there (a
// package made from a build for another prefix, an install with --prefix), and else at the
// place the build was configured for; always in full.
TEST(CommandLine, VersionNamesTheInstalledLicenceInFull) {
  const std::string bin = PARVEX_BINDIR, doc = PARVEX_DOCDIR;
  // The configured path is the fallback that several cases expect, and it must be absolute for the
  // promise of a full path to hold.
  ASSERT_TRUE(std::string(PARVEX_CONFIGURED_COPYRIGHT).starts_with("/"));
  struct Case {
    const char* what;
    std::string program;    // where the copy of the program lies, below the folder
    std::string copyright;  // the copyright file made there, "" for none
    std::string link;       // a link to the program that is run instead, "" for none
    bool found;             // the copyright there is named, not the configured one
  };
  const std::vector<Case> cases = {
      {"installed under another prefix", bin, doc + "/copyright", "", true},
      {"under a prefix without the copyright file", bin, "", "", false},
      {"the copyright file a directory", bin, doc + "/copyright/", "", false},
      {"run through a link from elsewhere", bin, doc + "/copyright", "links/", true},
      {"in a directory that is no bindir", "libexec", doc + "/copyright", "", false},
      {"in a bindir below another directory", "x/" + bin, doc + "/copyright", "", false},
  };
  for (const char* original : {PARVEX_BINARY, MKFILECFG_BINARY}) {
    std::string name = fs::path(original).filename();
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.what);
      Board root(false);
      std::string copy = root.Path(c.program + "/" + name);
      fs::create_directories(fs::path(copy).parent_path());
      // The copy keeps the permissions of the original, so it can be run straight away from its
      // new place.
      fs::copy_file(original, copy);
      // A trailing slash in the table asks for a directory of that name in place of the file; an
      // empty string creates nothing.
      if (c.copyright.ends_with("/")) root.MakeDir(c.copyright);
      else if (!c.copyright.empty()) root.Write(c.copyright, "the licence\n");
      std::string run = copy;
      if (!c.link.empty()) {
        root.MakeDir(c.link);
        run = root.Path(c.link + name);
        fs::create_symlink(copy, run);
      }
      RunResult r = RunProgram(run, root.dir(), {"--version"});
      EXPECT_EQ(r.status, 0);
      std::string first = name == "parvex" ? "parvex 0.1\n" : "mkfilecfg 0.1 (parvex)\n";
      // The program prints a path with links resolved. The temporary folder may itself be reached
      // through a link, so the expected path has to go through canonical as well.
      std::string named = c.found ? fs::canonical(root.dir()).string() + "/" + c.copyright
                                  : std::string(PARVEX_CONFIGURED_COPYRIGHT);
      EXPECT_EQ(r.out, first + VersionLicence(named));
    }
  }
}

TEST(CommandLine, VersionAndHelpTouchNoFile) {
  std::string help;
  // Each option runs on an empty board, where an ordinary run would complain about missing files,
  // and on a complete one, where an ordinary run would write a listing. Neither board may change.
  for (const char* option : {"--version", "-V", "--help", "-h"}) {
    SCOPED_TRACE(option);
    Board empty(false);
    RunResult r = RunProgram(PARVEX_BINARY, empty.dir(), {option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The capital V occurs in -V but not in --version, which is why the long form needs its own
    // comparison.
    if (std::string(option).find('V') != std::string::npos ||
        std::string(option) == "--version") {
      EXPECT_EQ(r.out, "parvex 0.1\n" + VersionLicence(PARVEX_CONFIGURED_COPYRIGHT));
    } else {
      EXPECT_TRUE(r.out.starts_with("Usage: parvex [-q|--quiet] [--board DIR] [-j|--jobs N]\n")) << r.out;
      // The first help text seen, that of --help, becomes the reference, and -h is then compared
      // with it.
      if (help.empty()) help = r.out;
      EXPECT_EQ(r.out, help);  // -h and --help give the same text
    }
    EXPECT_TRUE(empty.List().empty());

    Board full(false);
    WriteMinimalBoard(full);
    std::map<std::string, std::string> before = full.Snapshot();
    EXPECT_EQ(RunProgram(PARVEX_BINARY, full.dir(), {option}).status, 0);
    EXPECT_EQ(full.Snapshot(), before);
  }
}

// Every file below the board with its content and its last-write time in nanoseconds.
std::map<std::string, std::string> SnapshotWithTimes(const Board& board) {
  std::map<std::string, std::string> files = board.Snapshot();
  for (auto& [name, content] : files) {
    struct stat st;
    if (lstat(board.Path(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      content += "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A board with every output and the log set, each already there from an earlier run, and
// a second such board in "sub". Only a run that is meant to write may change a file.
TEST(CommandLine, EveryFormOfTheCommandLine) {
  // The help text is taken from the program instead of being repeated here. The check of its first
  // line stops the test if the probe gave something else, as the cases below would then compare
  // with a useless reference.
  const std::string help = [] {
    Board probe(false);
    return RunProgram(PARVEX_BINARY, probe.dir(), {"--help"}).out;
  }();
  ASSERT_TRUE(help.starts_with("Usage: parvex [-q|--quiet] [--board DIR] [-j|--jobs N]\n")) << help;
  const std::string version = "parvex 0.1\n" + VersionLicence(PARVEX_CONFIGURED_COPYRIGHT);
  const std::string tryHelp = "\nTry 'parvex --help' for more information.\n";
  // Three outputs, three Creating lines. No area line follows because FILECFG.PRO is empty on both
  // boards.
  const std::string screen = " \xFE Creating ALLFILES.TXT\n\n \xFE Creating NEW.TXT\n\n"
                             " \xFE Creating ALL.HTM\n\n";
  const std::vector<std::string> top = {"ALLFILES.TXT", "NEW.TXT", "ALL.HTM", "board.log"};
  const std::vector<std::string> inSub = {"sub/ALLFILES.TXT", "sub/NEW.TXT", "sub/ALL.HTM",
                                          "sub/board.log"};
  // Mistakes on the command line end with status 64, nothing on the screen and one error. An
  // option that needs a value takes the next argument whatever it looks like, so "--board --quiet"
  // names a directory. A repeated option is reported in its later spelling, and before its value
  // is looked at: "--jobs 2 --jobs" is given twice, not short of a number. Help and version must
  // stand alone.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // after "parvex: error: " and before the pointer to the help
    // Files that this run must change. The empty default makes the case demand that the run leaves
    // the board untouched, as for help, version, --check and the mistakes.
    std::vector<std::string> changed = {};
  } cases[] = {
      {"long help", {"--help"}, 0, help, ""},
      {"short help", {"-h"}, 0, help, ""},
      {"long version", {"--version"}, 0, version, ""},
      {"short version", {"-V"}, 0, version, ""},
      {"no argument", {}, 0, screen, "", top},
      {"only the end of the options", {"--"}, 0, screen, "", top},
      {"quiet, then the end of the options", {"--quiet", "--"}, 0, "", "", top},
      {"board with an equals sign", {"--board=sub"}, 0, screen, "", inSub},
      {"board as two arguments, then quiet", {"--board", "sub", "--quiet"}, 0, "", "", inSub},
      {"board with an empty directory", {"--board="}, 64, "",
       "cannot enter board directory '': No such file or directory"},
      {"board with an empty second argument", {"--board", ""}, 64, "",
       "cannot enter board directory '': No such file or directory"},
      {"board twice", {"--board", "sub", "--board", "sub"}, 64, "", "--board is given twice"},
      {"board twice, both forms", {"--board=sub", "--board", "sub"}, 64, "", "--board is given twice"},
      {"board without its directory", {"--quiet", "--board"}, 64, "", "--board needs a directory"},
      {"board takes the next argument whatever it is", {"--board", "--quiet"}, 64, "",
       "cannot enter board directory '--quiet': No such file or directory"},
      {"board that does not exist", {"--board=nodir"}, 64, "",
       "cannot enter board directory 'nodir': No such file or directory"},
      {"board that is a file", {"--board", "parvex.ini"}, 64, "",
       "cannot enter board directory 'parvex.ini': Not a directory"},
      {"no abbreviations", {"--qui"}, 64, "", "unknown option '--qui'"},
      {"option in another case", {"--BOARD=sub"}, 64, "", "unknown option '--BOARD=sub'"},
      {"unknown short option", {"-x"}, 64, "", "unknown option '-x'"},
      {"a lone dash", {"-"}, 64, "", "unknown option '-'"},
      {"short quiet", {"-q"}, 0, "", "", top},
      {"short quiet, then the long board", {"-q", "--board", "sub"}, 0, "", "", inSub},
      {"short jobs with its number apart", {"-j", "2"}, 0, screen, "", top},
      {"short jobs with its number joined, and quiet", {"-j64", "-q"}, 0, "", "", top},
      {"quiet and jobs in one argument", {"-qj4"}, 0, "", "", top},
      {"quiet and jobs in one argument, the number apart", {"-qj", "3"}, 0, "", "", top},
      {"short jobs without its number", {"-q", "-j"}, 64, "", "-j needs a number"},
      {"short jobs takes the next argument whatever it is", {"-j", "-q"}, 64, "",
       "-j takes a number from 1 to 64, not '-q'"},
      {"short jobs of 0", {"-j0"}, 64, "", "-j takes a number from 1 to 64, not '0'"},
      {"short jobs of 65", {"-j", "65"}, 64, "", "-j takes a number from 1 to 64, not '65'"},
      {"short jobs with an equals sign", {"-j=4"}, 64, "", "-j takes a number from 1 to 64, not '=4'"},
      {"the rest of the argument is the number", {"-jq"}, 64, "",
       "-j takes a number from 1 to 64, not 'q'"},
      {"an unknown letter among short options", {"-qx"}, 64, "", "unknown option '-x' in '-qx'"},
      {"help among short options", {"-qh"}, 64, "", "-h takes no other argument"},
      {"version among short options", {"-Vq"}, 64, "", "-V takes no other argument"},
      {"short and long quiet", {"-q", "--quiet"}, 64, "", "--quiet is given twice"},
      {"long and short quiet", {"--quiet", "-q"}, 64, "", "-q is given twice"},
      {"short quiet twice in one argument", {"-qq"}, 64, "", "-q is given twice"},
      {"short and long jobs", {"-j", "2", "--jobs=3"}, 64, "", "--jobs is given twice"},
      {"long and short jobs", {"--jobs", "2", "-j3"}, 64, "", "-j is given twice"},
      {"jobs twice, the second without its number", {"--jobs", "2", "--jobs"}, 64, "",
       "--jobs is given twice"},
      {"options in capitals", {"-Q"}, 64, "", "unknown option '-Q'"},
      {"the check, quiet by its short option", {"--check", "-q"}, 0, "", ""},
      {"the check, quiet and jobs by short options", {"-qj2", "--check"}, 0, "", ""},
      {"quiet twice", {"--quiet", "--board", "sub", "--quiet"}, 64, "", "--quiet is given twice"},
      {"an operand", {"sub"}, 64, "", "unexpected operand 'sub'"},
      {"an empty operand", {""}, 64, "", "unexpected operand ''"},
      {"an operand after the end of the options", {"--", "sub"}, 64, "", "unexpected operand 'sub'"},
      {"an option after the end of the options", {"--", "--quiet"}, 64, "",
       "unexpected operand '--quiet'"},
      {"the end of the options twice", {"--", "--"}, 64, "", "unexpected operand '--'"},
      {"help with more", {"--help", "--"}, 64, "", "--help takes no other argument"},
      {"version and help", {"--version", "--help"}, 64, "", "--version takes no other argument"},
      {"short help after quiet", {"--quiet", "-h"}, 64, "", "-h takes no other argument"},
      {"short version before a board", {"-V", "--board=sub"}, 64, "", "-V takes no other argument"},
      {"one job", {"--jobs", "1"}, 0, screen, "", top},
      {"jobs with an equals sign, then quiet", {"--jobs=64", "--quiet"}, 0, "", "", top},
      {"no jobs", {"--jobs=0"}, 64, "", "--jobs takes a number from 1 to 64, not '0'"},
      {"too many jobs", {"--jobs", "65"}, 64, "", "--jobs takes a number from 1 to 64, not '65'"},
      {"jobs with a sign", {"--jobs", "+2"}, 64, "", "--jobs takes a number from 1 to 64, not '+2'"},
      {"jobs that is no number", {"--jobs=2x"}, 64, "", "--jobs takes a number from 1 to 64, not '2x'"},
      {"jobs without its number", {"--jobs"}, 64, "", "--jobs needs a number"},
      {"jobs twice", {"--jobs", "2", "--jobs=2"}, 64, "", "--jobs is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    // Both boards get identical files, so a run that worked in the wrong directory still succeeds
    // on the screen and is caught by which files changed.
    for (const std::string dir : {"", "sub/"}) {
      board.Write(dir + "parvex.ini",
                  "Level = 10\r\nTemplate = LIST\r\nLogFile = board.log\r\nNewFiles = NEW.TXT\r\n"
                  "HtmlFile = ALL.HTM\r\n");
      board.Write(dir + "LIST.PVX", Crlf(kMarkTemplate));
      board.Write(dir + "FILECFG.PRO", "");
      for (const char* name : {"ALLFILES.TXT", "NEW.TXT", "ALL.HTM", "board.log"})
        board.Write(dir + name, "from an earlier run\n");
    }
    // Every file is set back to a day in 1996, so that any write during the run moves its time
    // visibly. Without this, a rewrite right after the setup could carry the same stamp. It must
    // come before the first snapshot.
    for (const auto& e : fs::recursive_directory_iterator(board.dir()))
      if (e.is_regular_file())
        board.SetTime(fs::relative(e.path(), board.dir()).string(), LocalDay(1996, 11, 5));
    std::map<std::string, std::string> before = SnapshotWithTimes(board);

    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "parvex: error: " + c.err + tryHelp);
    std::map<std::string, std::string> after = SnapshotWithTimes(board);
    // Each file named in the case must differ in content or time. It is then set back to its
    // earlier value, so the comparison of the whole maps covers everything else, including files
    // that should not have appeared.
    for (const std::string& name : c.changed) {
      EXPECT_NE(after[name], before[name]) << name;
      after[name] = before[name];
    }
    EXPECT_EQ(after, before);
  }
}

// On Linux, writes to /dev/full fail with the error for a full disk. Output held in a buffer meets
// that error only when it is flushed, so the program has to check the flush before it ends with
// success.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsAFailedWrite) {
  for (const char* option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    Board board(false);
    // The shell enters the board first, so err.txt is created there. With exec the program
    // replaces the shell, and the status that system returns is the program's own. The quotes keep
    // spaces in the paths from splitting them.
    std::string command = "cd '" + board.dir() + "' && exec '" PARVEX_BINARY "' " + option +
                          " >/dev/full 2>err.txt";
    int status = std::system(command.c_str());
    // system returns a wait status, not an exit code. WEXITSTATUS has a meaning only once
    // WIFEXITED has confirmed a normal end.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(board.Read("err.txt"),
              "parvex: error: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(board.List(), std::vector<std::string>{"err.txt"});
  }
}

// Settings, header, template, area file, list and the files directory are all found by relative
// names, so each must resolve against the --board directory and not against the one the program
// was started in.
TEST(CommandLine, BoardRunsTheWholeProgramInItsDirectory) {
  Board board(false);
  WriteMinimalBoard(board, "Header = HEAD.TXT\r\n");
  board.Write("HEAD.TXT", "Head\r\n");
  board.WriteAreas({Area("Files", "files.bbs", "files/")});
  board.Write("files.bbs", "A.ZIP [1] one\r\n");
  board.WriteSized("files/a.zip", 10, LocalDay(1996, 11, 5));
  // The list says A.ZIP, but the listing shows the name as it is on disk, a.zip. Its 10 bytes are
  // shown as 1Kb, and 5 November 1996 appears day first as 05/11/96. One record gives [TOP 2], and
  // the one listed file gives 1 in both the area footer and the list footer.
  const std::string rest = kSeparator + "\r\nHead\r\n[AH 1 Files]\r\na.zip             1Kb 05/11/96 " +
                           "[1] one\r\n[AF 1 1]\r\n[TOP 2]\r\n" +
                           " \xAF 01. Files                                   1       1\r\n[FOOT 1]\r\n";
  const std::string screen = kCreating + " \xFE Area 1 : Files\n";

  Board elsewhere(false);
  // The second pass gives the board as a path relative to the directory the program starts in,
  // which checks that --board is resolved from there.
  fs::path relative = fs::relative(board.dir(), elsewhere.dir());
  for (const std::string& dir : {board.dir(), relative.string()}) {
    SCOPED_TRACE(dir);
    // Removes the listing of the pass before, so that the second run cannot pass on the first
    // one's result. On the first pass there is nothing to remove, and fs::remove then simply
    // returns false.
    fs::remove(board.Path("ALLFILES.TXT"));
    RunResult r = RunProgram(PARVEX_BINARY, elsewhere.dir(), {"--board", dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, screen);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, rest);
    EXPECT_TRUE(elsewhere.List().empty());
  }
}

// The quiet option drops the Creating and Area lines. Error messages on the screen, the warnings
// on standard error, the exit status and the listing must be the same as in a loud run, so each
// case runs the program twice on the same board.
TEST(CommandLine, QuietLeavesOutProgressLinesOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Called after the complete board has been set up, so each case describes just the one thing
    // that is broken.
    std::function<void(const Board&)> spoil;  // nullptr: a normal run
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"normal run", {"--quiet"}, nullptr, 0, "", ""},
      {"quiet after board", {"--board", ".", "--quiet"}, nullptr, 0, "", ""},
      {"missing area file", {"--quiet"}, [](const Board& b) { fs::remove(b.Path("FILECFG.PRO")); },
       0, kNoAreaFile, "parvex: warning: cannot open 'FILECFG.PRO': No such file or directory\n"},
      {"missing template", {"--quiet"},
       [](const Board& b) { fs::remove(b.Path("LIST.PVX")); }, 0, "",
       "parvex: warning: cannot open template file 'LIST.PVX': No such file or directory\n"},
      {"missing Level", {"--quiet"},
       [](const Board& b) { b.Write("parvex.ini", "Template = LIST\r\n"); }, 1, kLevelError,
       "parvex: error: 'parvex.ini' has no line \"Level = value\"\n"},
      {"listing not created", {"--quiet"},
       [](const Board& b) { b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\nAllFiles = no/X\r\n"); },
       2, " * ERROR * Couldn't create : no/X \n\n", ""},
      {"listing not written", {"--quiet"},
       [](const Board& b) {
         b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\nHeader = BIG.TXT\r\n");
         // A header of 8000 bytes pushes the listing over the limit of 4096 that applies to all
         // cases here. The other listings stay well below it, so the same limit does not disturb
         // them.
         b.Write("BIG.TXT", std::string(8000, 'b'));
       },
       3, " * ERROR * Couldn't write : ALLFILES.TXT \n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board);
    board.WriteAreas({Area("Files", "files.bbs")});
    board.Write("files.bbs", "Hello\r\n");
    if (c.spoil) c.spoil(board);
    RunOptions options;
    options.fileSizeLimit = 4096;
    RunResult quiet = RunProgram(PARVEX_BINARY, board.dir(), c.args, options);
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.out, c.out);
    // Standard error keeps its lines; the listing is that of a run that is not quiet.
    if (c.status != 2 && c.status != 3) {
      // For statuses 2 and 3 the table gives no text for standard error. Those cases rest on the
      // comparison with the loud run further down.
      EXPECT_EQ(quiet.err, c.err);
    }
    // A run that ends with status 1 leaves no listing, and an empty string stands for that in both
    // runs. Just the part after the credit is compared, because the banner's date can differ
    // between two runs.
    std::string quietListing = board.Exists("ALLFILES.TXT") ? SplitListing(board.Read("ALLFILES.TXT")).rest : "";
    RunResult loud = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
    EXPECT_EQ(loud.status, c.status);
    EXPECT_EQ(loud.err, quiet.err);
    std::string loudListing = board.Exists("ALLFILES.TXT") ? SplitListing(board.Read("ALLFILES.TXT")).rest : "";
    EXPECT_EQ(quietListing, loudListing);
  }
}

// A missing area file is not an error for the exit status: one message on the screen, then the
// same listing as for an area file with no records.
TEST(AreaLoop, MissingAreaFileGivesOneMessageAndNoAreas) {
  Board board(false);
  WriteMinimalBoard(board);
  fs::remove(board.Path("FILECFG.PRO"));
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating + kNoAreaFile);
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + kNoAreasTail);
}

TEST(AreaLoop, TopHeaderGetsOneMoreThanTheRecords) {
  // A record takes 266 bytes, so two records and 68 more make 600. The last piece is too short for
  // a record and is ignored: the count stays 2 and the top header gets 3.
  std::string twoRecords = AreaBytes({Area("First", "list.bbs"), Area("Second", "list.bbs")});
  struct Case {
    const char* what;
    std::string areaFile;
    std::string expected;
  } cases[] = {
      {"no record", "", kNoAreasTail},
      {"two records and a piece of one", twoRecords + std::string(68, 'J'),
       "[AH 1 First]\r\n[AF 1 None]\r\n[AH 2 Second]\r\n[AF 2 None]\r\n[TOP 3]\r\n[FOOT None]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteMinimalBoard(board);
    board.Write("FILECFG.PRO", c.areaFile);
    board.Write("list.bbs", "");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + c.expected);
  }

  // However many of the records are listed.
  Board board(false);
  WriteMinimalBoard(board);
  // Five records, one listed: two have no name, one is on CD-ROM and one has level 11 against the
  // configured 10. All five still count, so the top header gets 5 + 1 = 6.
  board.WriteAreas({Area("Listed", "list.bbs"), Area(""), AreaSpec{.name = "On CD", .listpath = "list.bbs", .cdrom = 1},
                    Area("Too high", "list.bbs", "", 11), Area("")});
  board.Write("list.bbs", "");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCreating + " \xFE Area 1 : Listed\n");
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
            kSeparator + "[AH 1 Listed]\r\n[AF 1 None]\r\n[TOP 6]\r\n[FOOT None]\r\n");
}

// A sparse FILECFG.PRO of `records` empty records, with real areas at some numbers.
void WriteManyRecords(const Board& board, long records, const std::map<long, std::string>& named) {
  board.WriteSized("FILECFG.PRO", static_cast<std::uint64_t>(records) * 266);
  // Opening for reading and writing keeps the file's size and content. Opening for output alone
  // would empty it and lose the records just laid out.
  std::fstream f(board.Path("FILECFG.PRO"), std::ios::in | std::ios::out | std::ios::binary);
  for (const auto& [number, name] : named) {
    std::string bytes = AreaBytes({Area(name, "list.bbs")});
    // Area numbers start at 1 and file offsets at 0. Area 32767 therefore begins at 32766 * 266 =
    // 8715756.
    f.seekp((number - 1) * 266);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// The loop ends after the largest signed 16-bit number, so the named areas 32768 and 40000 must
// not show up. The number given to the top header is 32767 + 1 wrapped to -32768 and shown as
// unsigned 32 bits: 4294967296 - 32768 = 4294934528.
TEST(AreaLoop, StopsAfterArea32767) {
  struct Case {
    long records;
    std::map<long, std::string> named;
    std::string screen;
    std::string top;
  } cases[] = {
      {40000, {{32767, "Last"}, {32768, "Beyond"}, {40000, "Far beyond"}},
       " \xFE Area 32767 : Last\n", "[TOP 4294934528]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    Board board(false);
    WriteMinimalBoard(board);
    WriteManyRecords(board, c.records, c.named);
    board.Write("list.bbs", "");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCreating + c.screen);
    std::string rest = SplitListing(board.Read("ALLFILES.TXT")).rest;
    // The map is ordered by number, so its first entry is the lowest area, the one that lies
    // within the loop's range. The entries after it must leave no trace in the listing or on the
    // screen.
    std::string last = c.named.begin()->second;
    std::string number = std::to_string(c.named.begin()->first);
    EXPECT_EQ(rest, kSeparator + "[AH " + number + " " + last + "]\r\n[AF " + number + " None]\r\n" +
                        c.top + "\r\n[FOOT None]\r\n");
  }
}

// Runs the program; should it still run after a few seconds (waiting on a FIFO), the
// FIFOs get a writer that sends Ctrl-Z and goes, so that the run can end, and `stuck` is set.
RunResult RunWithFifoGuard(const Board& board, const std::vector<std::string>& fifos, bool* stuck) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  *stuck = false;
  // The guard shares done with the main thread under the mutex. It waits up to five seconds for a
  // normal end; after that it marks the run as stuck and keeps releasing the FIFOs until the
  // program has finished.
  std::thread guard([&] {
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
    *stuck = true;
    while (!done) {
      // The lock is given up during the file work, so that the main thread can set done in the
      // meantime. It is taken again before done is read at the top of the loop.
      lock.unlock();
      for (const std::string& f : fifos) {
        // Without O_NONBLOCK this open would itself wait for a reader. With it, the call fails at
        // once when nobody is reading, and it fails for a directory too, so the same guard serves
        // both kinds of input.
        int fd = open(board.Path(f).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          (void)!write(fd, "\x1A", 1);
          // Closing the writing end lets the reader see the end of the file, which covers a reader
          // that does not stop at Ctrl-Z.
          close(fd);
        }
      }
      lock.lock();
      // The round repeats every 50 milliseconds because the program may open the same FIFO again
      // or go on to another one after being released.
      cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
    }
  });
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  {
    // done is changed under the mutex, so the change cannot fall between the guard's check and its
    // sleep and be missed.
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  // The guard uses this function's locals and writes to stuck by reference, so it must have ended
  // before the function returns. After the join the caller can read stuck without a lock.
  guard.join();
  return r;
}

// Each input is replaced in turn by a directory and by a FIFO, and the outcome must be that of a
// file that cannot be opened. Without parvex.ini the run ends with status 1; without the others it
// goes on and the listing lacks just that part. A missing template, for example, drops the section
// marks but keeps the text of the list.
TEST(UnreadableInputs, DirectoriesAndFifosCountAsFilesThatCannotBeOpened) {
  const std::string areaLines = "[AH 1 Files]\r\nhello text\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n";
  const std::string normal = kSeparator + "\r\nHead\r\n" + areaLines;
  struct Case {
    std::string path;
    int status;
    std::string screen;
    std::string rest;
  } cases[] = {
      {"parvex.ini", 1, kLevelError, ""},
      {"FILECFG.PRO", 0, kCreating + kNoAreaFile, kSeparator + "\r\nHead\r\n" + kNoAreasTail},
      {"LIST.PVX", 0, kCreating + " \xFE Area 1 : Files\n", kSeparator + "\r\nHead\r\nhello text\r\n"},
      {"HEAD.TXT", 0, kCreating + " \xFE Area 1 : Files\n", kSeparator + "\r\n" + areaLines},
      {"files.bbs", 0, kCreating + " \xFE Area 1 : Files\n",
       kSeparator + "\r\nHead\r\n[AH 1 Files]\r\n[AF 1 None]\r\n[TOP 2]\r\n[FOOT None]\r\n"},
  };
  for (const Case& c : cases) {
    for (bool fifo : {false, true}) {
      SCOPED_TRACE(c.path + (fifo ? " as a FIFO" : " as a directory"));
      Board board(false);
      WriteMinimalBoard(board, "Header = HEAD.TXT\r\n");
      board.WriteAreas({Area("Files", "files.bbs")});
      board.Write("files.bbs", "hello text\r\n");
      board.Write("HEAD.TXT", "Head\r\n");
      // The regular file has to go first, since neither mkfifo nor a new directory can take a name
      // that is in use.
      fs::remove(board.Path(c.path));
      // The owner may read and write the FIFO, so it is its kind and not its permissions that
      // keeps it from being used, and the guard is able to open it for writing.
      if (fifo) ASSERT_EQ(mkfifo(board.Path(c.path).c_str(), 0644), 0);
      else board.MakeDir(c.path);
      bool stuck = false;
      RunResult r = RunWithFifoGuard(board, {c.path}, &stuck);
      // Checked apart from the output, because a run that the guard had to release could still end
      // with the expected listing.
      EXPECT_FALSE(stuck) << "the run waited on the FIFO";
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.screen);
      // A run that ends with status 1 must not have created a listing at all, so there is no rest
      // to compare.
      if (c.status == 0) EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, c.rest);
      else EXPECT_FALSE(board.Exists("ALLFILES.TXT"));
    }
  }
}

}  // namespace
