// The log: with LogFile set, every end of a run appends one line to it; a log that cannot
// be written is a warning and changes nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"

namespace fs = std::filesystem;

namespace {

const char* kTemplate = "AreaHeader\n-\n[AH <@areaNum>]\nEnd\n";
// The ranges only check the shape of a timestamp: an hour of 29 would pass. The process id in
// brackets differs from run to run, so it has to be a pattern and not fixed text.
const std::string kStamp = "[0-9]{4}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] parvex\\[[0-9]+\\]: ";

// Two listed areas, three files found, one missing.
void WriteBoard(const Board& board, const std::string& ini) {
  // `ini` is written exactly as given, so callers put the `\r\n` line ends in themselves, while
  // the template goes through Crlf.
  board.Write("parvex.ini", ini);
  board.Write("LIST.PVX", Crlf(kTemplate));
  // The middle area's 99 is above the boards' Level of 10, so it is left out, yet it still takes a
  // number: the listed areas are 1 and 3. That is why a case below excludes area 3 to drop "Two".
  board.WriteAreas({Area("One", "one.bbs", "files/"), Area("High", "one.bbs", "files/", 99),
                    Area("Two", "two.bbs", "files/")});
  board.Write("one.bbs", "A.ZIP [1] x\r\nB.ZIP y\r\nGONE.ZIP z\r\n; remark\r\n");
  board.Write("two.bbs", "C.ZIP\r\n");
  // The lists name these files in capitals, so finding them also depends on the lookup ignoring
  // letter case. The sizes add up to the 6000 bytes expected below; without area 3 they come to
  // 1000 + 2000 = 3000.
  board.WriteSized("files/a.zip", 1000);
  board.WriteSized("files/b.zip", 2000);
  board.WriteSized("files/c.zip", 3000);
}

// Ends with a line end so that a case can append further keys directly. The run does not create a
// missing directory for its log, so a test must make `logs` first, either by MakeDir or by writing
// an earlier log into it.
const std::string kIni = "Level = 10\r\nTemplate = LIST\r\nLogFile = logs/parvex.log\r\n";

// The lines of the log, each without its line end; the file must end with one.
std::vector<std::string> LogLines(const Board& board, const std::string& name) {
  // Text after the last line end would be dropped by the loop below without notice, so the check
  // comes first. An empty text passes it and gives no lines.
  std::string text = board.Read(name);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// `text` as a regular expression that matches exactly that text.
std::string Literal(const std::string& text) {
  // In the replacement, `$&` stands for the matched character and the backslash before it is
  // literal, so `a.b` becomes `a\.b`. Paths and messages can then be joined with real patterns in
  // one expression.
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The whole log line of a run of `board`, its parts given as a regular expression.
std::string LineOf(const Board& board, const std::string& parts) {
  // The log is expected to name the board by its resolved path, so a temporary directory reached
  // through a symbolic link still matches. fs::canonical throws if the path does not exist, so the
  // board must still be there when this is called.
  return kStamp + Literal("board " + fs::canonical(board.dir()).string() + ": ") + parts;
}

// The duration varies, so only its form is checked: whole seconds, a point and exactly two
// decimals.
const std::string kSeconds = "[0-9]+\\.[0-9]{2} seconds";

// Each case runs on a fresh board whose log already holds one line, and the line that follows must
// match as a whole. Successful runs are expected to give outputs and totals, failed ones their
// error texts, any outputs still written, and the status.
TEST(Log, EveryEndOfARunAppendsOneLine) {
  const std::string noIniLine = Literal(": 'parvex.ini' has no line \"");
  struct Case {
    const char* what;
    std::string ini;
    int status;
    // Inserted into the expression as it is: a case either escapes its own dots, as in
    // `ALLFILES\\.TXT`, or passes fixed text through Literal.
    std::string parts;  // a regular expression
    // The defaults here let most rows stop after `parts`. A row that sets `withoutAreaFile` has to
    // give `{}` for the options first, as the members are filled in order.
    RunOptions options{};
    bool withoutAreaFile = false;
  } cases[] = {
      {"complete run", kIni, 0,
       "wrote ALLFILES\\.TXT; 2 areas, 3 files found, 1 missing, 6000 bytes, 0 warnings, " + kSeconds},
      {"complete run with every output, counts of one",
       kIni + "NewFiles = NEW.TXT\r\nHtmlFile = ALL.HTM\r\nExcludeAreas = 3\r\nHeader = GONE.TXT\r\n",
       0,
       "wrote ALLFILES\\.TXT, NEW\\.TXT, ALL\\.HTM; 1 area, 2 files found, 1 missing, 3000 bytes, "
       "1 warning, " + kSeconds},
      {"Level missing", "Template = LIST\r\nLogFile = logs/parvex.log\r\n", 1,
       Literal("Error : Parvex.Ini not found or 'Level' not defined properly") + noIniLine +
           "Level = value\"; status 1"},
      {"Template missing", "Level = 10\r\nLogFile = logs/parvex.log\r\n", 1,
       Literal("Error : 'Template' not defined properly") + noIniLine + "Template = value\"; status 1"},
      {"listing not created", kIni + "AllFiles = nodir/LIST.TXT\r\n", 2,
       Literal("Couldn't create : nodir/LIST.TXT: No such file or directory; status 2")},
      {"one output not created, the others written",
       kIni + "NewFiles = nodir/NEW.TXT\r\nHtmlFile = ALL.HTM\r\n", 2,
       Literal("Couldn't create : nodir/NEW.TXT: No such file or directory; "
               "wrote ALLFILES.TXT, ALL.HTM; status 2")},
      {"listing not written", kIni + "Header = BIG.TXT\r\n", 3,
       Literal("Couldn't write : ALLFILES.TXT: File too large; status 3"),
       RunOptions{.env = {}, .fileSizeLimit = 4096, .closed = {}, .uid = {}, .gid = 0, .groups = {}}},
      {"no FILECFG.PRO: a complete run counts it among its warnings", kIni, 0,
       "wrote ALLFILES\\.TXT; 0 areas, 0 files found, 0 missing, 0 bytes, 1 warning, " + kSeconds,
       {}, true},
      {"no FILECFG.PRO: a failed run names its screen line once",
       kIni + "NewFiles = nodir/NEW.TXT\r\n", 2,
       Literal("Couldn't create : nodir/NEW.TXT: No such file or directory; "
               "Couldn't locate FILECFG.PRO !: No such file or directory; "
               "wrote ALLFILES.TXT; status 2"),
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    if (c.withoutAreaFile) std::filesystem::remove(board.Path("FILECFG.PRO"));
    // Only the case with `Header = BIG.TXT` uses this. Its 8000 bytes exceed that case's limit of
    // 4096 bytes per file, so writing the listing fails, while the short log stays well below the
    // limit and can still take its line.
    board.Write("BIG.TXT", std::string(8000, 'b'));
    board.Write("logs/parvex.log", "earlier line\n");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, c.options);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> lines = LogLines(board, "logs/parvex.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier line");
    // regex_match needs the whole line to fit, so extra text before the stamp or after the last
    // part fails the case.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(LineOf(board, c.parts)))) << lines[1];
  }
}

// A warning repeated for every area counts once, as it is shown once.
TEST(Log, TheCountOfWarningsIsTheRunsOwn) {
  Board board(false);
  // There is no NONE.PVX on the board, a warning that concerns both listed areas, and no GONE.TXT
  // for the header. Shown once each, they make two lines on standard error, and the log must give
  // the same count.
  WriteBoard(board, "Level = 10\r\nTemplate = NONE\r\nLogFile = logs/parvex.log\r\n"
                    "Header = GONE.TXT\r\n");
  board.MakeDir("logs");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  std::vector<std::string> lines = LogLines(board, "logs/parvex.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(LineOf(board, ".*, 6000 bytes, 2 warnings, " + kSeconds))))
      << lines[0];
}

TEST(Log, ARunStoppedByAFailedReadLogsItsErrorLine) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteBoard(board, kIni);
  board.Write("logs/parvex.log", "earlier line\n");
  // The first read of the second listed area's list fails, after area 1 has been passed. The
  // expected line holds just the error and status 4, with no "wrote" part for the listing already
  // begun.
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"read", 1, "two.bbs"});
  EXPECT_EQ(r.status, 4);
  std::vector<std::string> lines = LogLines(board, "logs/parvex.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[1], std::regex(LineOf(board, Literal("Couldn't read : two.bbs: Input/output error; status 4")))))
      << lines[1];
}

TEST(Log, TwoFailedOutputsAndALogThatCannotBeWrittenGiveOneWarning) {
  Board board(false);
  WriteBoard(board, "Level = 10\r\nTemplate = LIST\r\nLogFile = nolog/parvex.log\r\n"
                    "NewFiles = nodir/NEW.TXT\r\nHtmlFile = nodir/ALL.HTM\r\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 2);
  // The whole text is compared, which also fixes the order: the output errors in turn, then the
  // log's warning. The status stays 2, the one the failed outputs give.
  EXPECT_EQ(r.err,
            "parvex: error: cannot create 'nodir/NEW.TXT': No such file or directory\n"
            "parvex: error: cannot create 'nodir/ALL.HTM': No such file or directory\n"
            "parvex: warning: cannot write log file 'nolog/parvex.log': No such file or directory\n");
  EXPECT_TRUE(board.Exists("ALLFILES.TXT"));
  EXPECT_FALSE(board.Exists("nolog"));
}

TEST(Log, CompleteRunsAddUpInTheLogAndChangeNothingElse) {
  Board board(false);
  WriteBoard(board, "Level = 10\r\nTemplate = LIST\r\nLogFile = LOGS\\Parvex.Log\r\n");
  board.MakeDir("logs");
  Board plain(false);
  // The same board without a LogFile key serves as the measure for the screen and the listing.
  WriteBoard(plain, "Level = 10\r\nTemplate = LIST\r\n");
  RunResult without = RunProgram(PARVEX_BINARY, plain.dir());
  for (int run = 1; run <= 2; ++run) {
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, without.out);
    EXPECT_EQ(r.err, "");
    // The directory is found in another letter case; the new file takes the name as given.
    EXPECT_EQ(LogLines(board, "logs/Parvex.Log").size(), static_cast<std::size_t>(run));
  }
  std::string listing = board.Read("ALLFILES.TXT");
  std::string plainListing = plain.Read("ALLFILES.TXT");
  // The comparison starts at the first line end because the opening "Generated by" line is not
  // expected to be the same for two separate runs. Everything after it must agree byte for byte.
  EXPECT_EQ(listing.substr(listing.find("\r\n")), plainListing.substr(plainListing.find("\r\n")));
  EXPECT_FALSE(plain.Exists("logs"));
}

// The log is one line a run, read by tools and people: a control byte in a name the line
// quotes cannot break it or steer a terminal.
TEST(Log, ControlBytesInTheLineAreShownAsEscapes) {
  Board board(false);
  // A hex escape in C++ takes as many hex digits as follow, so `\x1B` ends here only because `[`
  // is not one. A letter such as `b` straight after it would be read as part of the byte.
  WriteBoard(board, kIni + "HtmlFile = nodir/a\x07\x1B[2Jb.htm\r\n");
  board.MakeDir("logs");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> lines = LogLines(board, "logs/parvex.log");
  ASSERT_EQ(lines.size(), 1u);
  // Only the control bytes are replaced, by a backslash, `x` and two hex digits; the printable
  // `[2J` after the escape byte stays as it was.
  EXPECT_NE(lines[0].find(": Couldn't create : nodir/a\\x07\\x1B[2Jb.htm: No such file or directory;"),
            std::string::npos)
      << lines[0];
  // The cast matters where char is signed: a byte of 0x80 or above would be negative and wrongly
  // count as below 0x20. The line end needs no exception, as LogLines has removed it.
  for (char c : lines[0]) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << static_cast<int>(c);
}

TEST(Log, LogThatCannotBeWrittenIsAWarning) {
  struct Case {
    const char* what;
    std::string logFile;
    std::string reason;
  } cases[] = {
      {"no such directory", "nodir/parvex.log", "No such file or directory"},
      {"a directory in the log's place", "logs", "it is a directory, not a regular file"},
      {"an empty name", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, "Level = 10\r\nTemplate = LIST\r\nLogFile = " + c.logFile + "\r\n");
    // Made for all the cases, though only one names it as the log: the last check can then show
    // that nothing was put into it.
    board.MakeDir("logs");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    // A failed log must leave the screen as it is in a normal run. The areas show as 1 and 3
    // because the one left out by its level keeps its number.
    EXPECT_EQ(r.out, " \xFE Creating ALLFILES.TXT\n\n \xFE Area 1 : One\n \xFE Area 3 : Two\n");
    EXPECT_EQ(r.err, "parvex: warning: cannot write log file '" + c.logFile + "': " + c.reason + "\n");
    EXPECT_TRUE(board.Read("ALLFILES.TXT").starts_with("\xFE Generated by Parvex"));
    EXPECT_FALSE(board.Exists("nodir"));
    EXPECT_TRUE(fs::is_empty(board.Path("logs")));
  }
}

}  // namespace
