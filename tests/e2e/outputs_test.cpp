// The outputs beside the listing, end to end: the new-files listing byte for byte, the finer
// selection, and how each output fails on its own.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"

namespace {

// The width matches the head that Entry builds: 14 for the name, a blank, 4 for the size, "Kb ", 8
// for the date and a blank make 31, so a continuation line starts right below the description.
const std::string kIndent(31, ' ');
constexpr time_t kDay = 86400;

// Every section marks itself with its area number and its four figures.
const char* kFigureTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName> <@areaFiles>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles> <@areaLength> <@areaDFiles> <@areaDLength>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP <@areaNum> <@areaFiles> <@areaLength> <@areaDFiles> <@areaDLength>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@areaNum> <@totFiles> <@totLength> <@totDFiles> <@totDLength>]\nEnd\n";

// Text that already reaches the width comes back uncut, so a long name pushes the columns after it
// to the right.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "dd/mm/yy" of a file written at `when`, in local time.
std::string DateOf(time_t when) {
  struct tm t;
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: the year 2024 is
  // stored as 124 and prints as "24".
  localtime_r(&when, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  return text;
}

// An entry line as a listing should hold it. The name is given in lower case, as the listings
// print it, and kb is the figure already rounded. It must have at most four digits, because the
// padding is the unsigned difference 4 - size. Entry("new1.zip", 1, ...) pads the name to 14 and
// the size to "   1Kb ".
std::string Entry(const std::string& name, int kb, time_t when, const std::string& description) {
  std::string kbText = std::to_string(kb);
  return Pad(name, 14) + " " + std::string(4 - kbText.size(), ' ') + kbText + "Kb " + DateOf(when) +
         " " + description + "\r\n";
}

// A line of the ranking that stands between the AreaTopHeader and ListFooter sections. The figures
// come as text that is right-aligned by hand, so count may hold at most 4 characters and kb at
// most 7. The name column is 35 wide.
std::string RankLine(int rank, const std::string& name, const std::string& count,
                     const std::string& kb) {
  char num[4];
  std::snprintf(num, sizeof num, "%02d", rank);
  return " \xAF " + std::string(num) + ". " + Pad(name, 35) + "  " +
         std::string(4 - count.size(), ' ') + count + " " + std::string(7 - kb.size(), ' ') + kb +
         "\r\n";
}

// An output from its separator line on (the banner holds the date of the run).
std::string AfterCredit(const std::string& text) { return SplitListing(text).rest; }

// moreIni goes behind the two fixed keys as it is, so the caller passes whole lines that end in
// "\n", or "" for no further keys.
void WriteBoard(const Board& board, const std::string& moreIni) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n" + moreIni));
  board.Write("LIST.PVX", Crlf(kFigureTemplate));
}

// Three areas: one with new files among old, missing, text and comment lines, one with
// old files only, one with a single new file.
struct NewFilesBoard {
  // The member `now` is initialized before this body runs, so the file times set here and the
  // dates a test later expects start from the same second.
  explicit NewFilesBoard(const Board& board, const std::string& moreIni = "") {
    WriteBoard(board, moreIni);
    // Each area has a list and a directory of its own, so an area can be without new files while
    // its neighbours have some. Stale has to vanish from the new-files listing, and Later has to
    // keep its number 3 there.
    board.WriteAreas({Area("Fresh", "a/FILES.BBS", "a/"), Area("Stale", "b/FILES.BBS", "b/"),
                      Area("Later", "c/FILES.BBS", "c/")});
    // The order of the lines matters. The old entry between two new ones must take its
    // continuation with it, the comment after EDGE.ZIP must cut off the "+" line that follows, and
    // GONE.ZIP, for which no file is made, must drop out together with its continuation.
    board.Write("a/FILES.BBS",
                "Heading text\n"
                ";comment line\n"
                "NEW1.ZIP [5] a new file\n"
                "+first continuation\n"
                " +second continuation\n"
                "OLD1.ZIP [3] an old file\n"
                "+old continuation\n"
                "EDGE.ZIP [2] just inside the window\n"
                ";a comment ends the entry\n"
                "+so this continuation stays out\n"
                "FUTURE.ZIP (1) dated tomorrow\n"
                "+future continuation\n"
                "GONE.ZIP [9] missing file\n"
                "+missing continuation\n"
                "OUTSIDE.ZIP [4] just outside the window\n");
    // With the default window of 7 days NEW1, EDGE and FUTURE are new in this area, and OLD1 and
    // OUTSIDE are not.
    board.WriteSized("a/NEW1.ZIP", 1000, now - kDay);
    board.WriteSized("a/OLD1.ZIP", 7000, now - 30 * kDay);
    // EDGE and OUTSIDE lie 300 seconds to either side of the 7-day border. The margin absorbs the
    // time that passes between setting up the board and the program reading its clock; a file
    // right on the border could fall on either side.
    board.WriteSized("a/EDGE.ZIP", 2048, now - 7 * kDay + 300);
    board.WriteSized("a/FUTURE.ZIP", 100, now + kDay);
    board.WriteSized("a/OUTSIDE.ZIP", 10, now - 7 * kDay - 300);
    board.Write("b/FILES.BBS", "STALE.ZIP [8] old\n+stale continuation\n");
    board.WriteSized("b/STALE.ZIP", 500, now - 100 * kDay);
    board.Write("c/FILES.BBS", "NEWER.ZIP [20] newer\nOLDER.ZIP [50] older\n");
    board.WriteSized("c/NEWER.ZIP", 5000, now - 2 * kDay);
    board.WriteSized("c/OLDER.ZIP", 300, now - 9 * kDay);
  }
  // Read once for each board. Tests build their expected dates from it and not from a second clock
  // reading, which could fall on the next day.
  time_t now = std::time(nullptr);
};

// The default window is in force, since NewDays is not set. The whole text from the separator on
// is compared, so a stray line or a wrong total shows up as well as a missing entry.
TEST(NewFilesListing, HoldsTheNewEntriesWithTheirContinuationsAndNewFileTotals) {
  Board board(false);
  NewFilesBoard b(board, "NewFiles = NEW.TXT\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The screen names the area Stale too, although the new-files listing has no section for it.
  EXPECT_EQ(r.out,
            " \xFE Creating ALLFILES.TXT\n\n \xFE Creating NEW.TXT\n\n"
            " \xFE Area 1 : Fresh\n \xFE Area 2 : Stale\n \xFE Area 3 : Later\n");

  // Sizes in Kb are the bytes divided by 1024, rounded down, plus 1: 2048 bytes show as 3 and 5000
  // as 5. Bytes sent are size times downloads, so Later has 5000 * 20 = 100000, shown as 98.
  // Totals are rounded from the byte sums and not added up from the rounded figures: 9196 + 100000
  // = 109196 gives 107. TOP carries the number after the last area, 4, and FOOT the number of
  // ranked areas, 2.
  std::string expected =
      kSeparator + "[AH 1 Fresh None]\r\n" +
      Entry("new1.zip", 1, b.now - kDay, "[5] a new file") +
      kIndent + "first continuation\r\n" + kIndent + "second continuation\r\n" +
      Entry("edge.zip", 3, b.now - 7 * kDay + 300, "[2] just inside the window") +
      Entry("future.zip", 1, b.now + kDay, "(1) dated tomorrow") + kIndent +
      "future continuation\r\n"
      // 3148 bytes, 8 downloads, 9196 bytes sent
      "[AF 1 3 4 8 9]\r\n"
      "[AH 3 Later None]\r\n" +
      Entry("newer.zip", 5, b.now - 2 * kDay, "[20] newer") +
      "[AF 3 1 5 20 98]\r\n"
      "[TOP 4 4 8 28 107]\r\n" +
      RankLine(1, "Later", "20", "98") + RankLine(2, "Fresh", "8", "9") +
      "[FOOT 2 4 8 28 107]\r\n";
  // Later is ranked before Fresh, 20 downloads against 8, although it comes after it in the area
  // order.
  EXPECT_EQ(AfterCredit(board.Read("NEW.TXT")), expected);

  // Same banner and credit line as the listing.
  std::string listing = board.Read("ALLFILES.TXT");
  std::string news = board.Read("NEW.TXT");
  // Taking the length of the tail from the whole leaves the part before the separator, which must
  // be equal in both files.
  EXPECT_EQ(listing.substr(0, listing.size() - AfterCredit(listing).size()),
            news.substr(0, news.size() - AfterCredit(news).size()));
}

// Two boards with the same lists are run, one with the extra outputs and one without. Only the
// text from the separator on is compared.
TEST(NewFilesListing, LeavesTheListingAsItIsWithoutTheKey) {
  Board with(false);
  NewFilesBoard a(with, "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\n");
  Board without(false);
  NewFilesBoard b(without);
  b.now = a.now;
  RunResult r1 = RunProgram(PARVEX_BINARY, with.dir());
  RunResult r2 = RunProgram(PARVEX_BINARY, without.dir());
  ASSERT_EQ(r1.status, 0);
  ASSERT_EQ(r2.status, 0);
  std::string listing = AfterCredit(with.Read("ALLFILES.TXT"));
  // An old entry must be present. Otherwise two listings that had both been narrowed to new files
  // would still be equal.
  EXPECT_NE(listing.find("old1.zip"), std::string::npos);
  EXPECT_EQ(listing, AfterCredit(without.Read("ALLFILES.TXT")));
}

// OLD1.ZIP tells the windows apart: at 30 days it is new for 40 and 3650 days, but not for 1 day
// or for the fallback of 7. The borders are tried from both sides, 3650 against 3651 and 1 against
// 0. A value must be plain digits, so a sign or a trailing blank is refused although a number
// could be read from it.
TEST(NewFilesListing, NewDaysWidensTheWindowAndABadValueFallsBackToSeven) {
  struct Case {
    const char* what;
    std::string value;
    bool oldIsNew;  // OLD1.ZIP is 30 days old
    bool warned;
  };
  const std::vector<Case> cases = {
      {"forty days", "40", true, false},
      {"the largest value", "3650", true, false},
      {"one day", "1", false, false},
      {"zero", "0", false, true},
      {"above the largest", "3651", false, true},
      {"a sign", "+40", false, true},
      {"a word", "week", false, true},
      {"a trailing blank", "40 ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    NewFilesBoard b(board, "NewFiles = NEW.TXT\nNewDays = " + c.value + "\n");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0);
    std::string news = board.Read("NEW.TXT");
    EXPECT_EQ(news.find("old1.zip") != std::string::npos, c.oldIsNew);
    // A file dated ahead of the run is new whatever the window, so it must be there in every case.
    EXPECT_NE(news.find("future.zip"), std::string::npos);
    if (c.warned)
      EXPECT_EQ(r.err, "parvex: warning: NewDays: '" + c.value +
                           "' is not a number of days from 1 to 3650; 7 is used\n");
    else
      EXPECT_EQ(r.err, "");
  }
}

// Six areas, each listing kept and excluded names.
void WriteSelectionBoard(const Board& board, const std::string& moreIni) {
  WriteBoard(board, moreIni);
  std::vector<AreaSpec> areas;
  // The six areas share one list and one directory. They differ only in name and number, so a
  // difference between their sections can come only from the selection of areas.
  for (int i = 1; i <= 6; ++i) areas.push_back(Area("Area " + std::to_string(i), "l/FILES.BBS", "f/"));
  board.WriteAreas(areas);
  // An excluded entry must take its continuations along, both the "+" and the " +" form. The line
  // that begins with a blank and the one that begins with ";" hold text that looks like an
  // excluded name, but they are not entries and must stay.
  board.Write("l/FILES.BBS",
              "OLD.BAK [3] a backup\n"
              "+its continuation\n"
              " +and another\n"
              "README.TXT\n"
              "readme.doc [1] docs\n"
              "Files.Bbs\n"
              " KEEP.BAK a text line is no entry\n"
              ";comment *.BAK\n"
              "MISSING.BAK [2] missing\n"
              "+its continuation\n"
              "KEEP.ZIP [4] kept\n"
              "+kept continuation\n");
  // The names to be excluded exist on disk, so they cannot drop out merely because a file is
  // missing. MISSING.BAK is the exception and gets no file: exclusion must work on a listed name
  // alone.
  for (const char* name : {"OLD.BAK", "README.TXT", "README.DOC", "FILES.BBS", "KEEP.ZIP"})
    board.WriteSized(std::string("f/") + name, 2000);
}

TEST(Selection, ExcludedAreasAndNamesAreLeftOutOfEveryOutput) {
  Board board(false);
  // Areas 2, 4 and 5 go and the four bad parts are each reported, while the good parts around them
  // still count. Two blanks in a row make no empty part. The name patterns ignore case, and the
  // "?" stands for one character: "Read?e.*" fits README.TXT and readme.doc.
  WriteSelectionBoard(board,
                      "ExcludeAreas = 2  4-5 0 9-7 7- x\n"
                      "ExcludeFiles = *.bak Read?e.* FILES.BBS\n"
                      "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err,
            "parvex: warning: ExcludeAreas: '0' is not an area number or range; it is not applied\n"
            "parvex: warning: ExcludeAreas: '9-7' is not an area number or range; it is not applied\n"
            "parvex: warning: ExcludeAreas: '7-' is not an area number or range; it is not applied\n"
            "parvex: warning: ExcludeAreas: 'x' is not an area number or range; it is not applied\n");
  // The areas that remain keep their numbers from the full set: 1, 3 and 6, not 1, 2 and 3.
  EXPECT_NE(r.out.find(" \xFE Area 1 : Area 1\n \xFE Area 3 : Area 3\n \xFE Area 6 : Area 6\n"),
            std::string::npos)
      << r.out;

  // The text each kept area must show. Of the entries only keep.zip is left; the text line has
  // lost its leading blank and the comment line its ";".
  std::string area = "KEEP.BAK a text line is no entry\r\ncomment *.BAK\r\n" +
                     Entry("keep.zip", 2, std::time(nullptr), "[4] kept") + kIndent +
                     "kept continuation\r\n";
  std::string listing = AfterCredit(board.Read("ALLFILES.TXT"));
  // One file of 2000 bytes with 4 downloads gives 2 Kb and 8000 bytes sent, shown as 8. Three such
  // areas give 6000 bytes as 6 and 24000 as 24. TOP carries 7, the number after the last area, and
  // FOOT counts the 3 areas written. Areas with equal figures are ranked in area order.
  EXPECT_EQ(listing, kSeparator + "[AH 1 Area 1 None]\r\n" + area + "[AF 1 1 2 4 8]\r\n" +
                         "[AH 3 Area 3 None]\r\n" + area + "[AF 3 1 2 4 8]\r\n" +
                         "[AH 6 Area 6 None]\r\n" + area + "[AF 6 1 2 4 8]\r\n" +
                         "[TOP 7 3 6 12 24]\r\n" + RankLine(1, "Area 1", "4", "8") +
                         RankLine(2, "Area 3", "4", "8") + RankLine(3, "Area 6", "4", "8") +
                         "[FOOT 3 3 6 12 24]\r\n");
  for (const char* output : {"NEW.TXT", "PAGE.HTM"}) {
    SCOPED_TRACE(output);
    std::string text = board.Read(output);
    EXPECT_NE(text.find("keep.zip"), std::string::npos);
    // Only traces of what was excluded are looked for here, as the full text has been compared on
    // the listing above.
    for (const char* gone : {"old.bak", "readme", "files.bbs", "missing.bak", "Area 2", "Area 4",
                             "Area 5", "its continuation", "and another"})
      EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  }
}

TEST(Selection, AValueCutByTheLineLimitLosesItsLastPart) {
  // The first read of the line ends after the "1" of "12".
  std::string value;
  // 119 times "3 " is 238 characters. With the 2 of "12" and the 15 of the key and its "= " the
  // line has 255, one more than the first read takes.
  for (int i = 0; i < 119; ++i) value += "3 ";
  value += "12";
  ASSERT_EQ(std::string("ExcludeAreas = ").size() + value.size(), 255u);
  Board board(false);
  // Area 3 is named over and over, which is harmless, and it is the only one to go. If the cut "1"
  // were applied, area 1 would disappear too, though the value never names it.
  WriteSelectionBoard(board, "ExcludeAreas = " + value + "\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "parvex: warning: ExcludeAreas: the value is too long; its cut last part '1' is not "
            "applied\n");
  // Area 1 is still there, which shows that the cut part was dropped, and the missing area 3 shows
  // that the whole parts before it were applied.
  EXPECT_NE(r.out.find(" \xFE Area 1 : Area 1\n \xFE Area 2 : Area 2\n \xFE Area 4 : Area 4\n"),
            std::string::npos)
      << r.out;
}

// Stars can stand on both sides of a match: in the ExcludeFiles pattern, and in a listed name,
// which is itself a pattern for the files on disk. The cases check that an exclusion treats the
// star of a listed name as a plain character, and that the search for files still lets it match.
TEST(Selection, PatternsKeepTheirMeaningOverNamesThatHoldStarsAndQuestionMarks) {
  struct Case {
    const char* what;
    std::string excludeFiles;  // "" for no key
    std::string list;
    std::vector<std::string> files;  // in the area's directory
    std::string area;                // the area's lines in the listing
  };
  const std::string text = "NOTES for callers\r\n";
  // In the first case x.zip exists and would fit the listed "*.zip", yet the entry must go,
  // because its name is matched by the exclusion "*". In the third, "*.ZIP" finds "*odd.zip", and
  // the listing shows the name from the list, not the one found.
  const std::vector<Case> cases = {
      {"a star leaves out names that begin with a star", "*",
       "*.zip [1] a star\r\n*.nope [2] another\r\n" + text, {"x.zip"}, text},
      {"a star after a letter leaves out a name with a star", "a*",
       "a*.zip [1] a star\r\nb.zip [2] kept\r\n", {"b.zip"},
       Entry("b.zip", 1, std::time(nullptr), "[2] kept")},
      {"a listed pattern finds a file whose name holds a star", "", "*.ZIP [3] odd\r\n", {"*odd.zip"},
       Entry("*.zip", 1, std::time(nullptr), "[3] odd")},
      {"a pattern that fits a text line's first word leaves the line", "NOTE*", text, {}, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.excludeFiles.empty() ? "" : "ExcludeFiles = " + c.excludeFiles + "\n");
    board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
    board.Write("FILES.BBS", c.list);
    // One case makes no files, so the directory is created here and does not depend on WriteSized.
    board.MakeDir("f");
    for (const std::string& name : c.files) board.WriteSized("f/" + name, 100);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string listing = AfterCredit(board.Read("ALLFILES.TXT"));
    std::string head = kSeparator + "[AH 1 Files None]\r\n";
    ASSERT_TRUE(listing.starts_with(head)) << listing;
    // The lines between the area's header and its footer are cut out: the start is the length of
    // the head, and the count is the position of "[AF 1" less that length.
    EXPECT_EQ(listing.substr(head.size(), listing.find("[AF 1") - head.size()), c.area);
  }
}

TEST(Selection, OnlyBlanksSeparateTheParts) {
  struct Case {
    const char* what;
    std::string ini;
    std::string warning;
    std::string areaLines;  // on the screen
    std::vector<std::string> kept;  // entries in the listing
    std::vector<std::string> gone;
  };
  const std::string a1 = " \xFE Area 1 : Area 1\n", a2 = " \xFE Area 2 : Area 2\n", a3 = " \xFE Area 3 : Area 3\n";
  // In the first case "2\t3" is a single part that is no number, so no area goes. In the second
  // the tab belongs to a single pattern, which takes out the one entry whose name holds that tab
  // and leaves A.ZIP and B.ZIP. In the third the two patterns do the reverse, and areas 2 and 3
  // go.
  const std::vector<Case> cases = {
      {"a tab between two area numbers", "ExcludeAreas = 2\t3\n",
       "ExcludeAreas: '2\\x093' is not an area number or range; it is not applied", a1 + a2 + a3,
       {"a.zip", "b.zip"}, {}},
      {"a tab between two name patterns", "ExcludeFiles = A.ZIP\tB.ZIP\n",
       "ExcludeFiles: 'A.ZIP\\x09B.ZIP' holds a tab or another control character; it is applied "
       "as written",
       a1 + a2 + a3, {"a.zip", "b.zip"}, {"a.zip\tb.zip"}},
      {"blanks between them", "ExcludeFiles = A.ZIP  B.ZIP\nExcludeAreas = 2 3\n", "", a1,
       {"a.zip\tb.zip"}, {"a.zip", "b.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    board.WriteAreas({Area("Area 1", "FILES.BBS", "f/"), Area("Area 2", "FILES.BBS", "f/"),
                      Area("Area 3", "FILES.BBS", "f/")});
    // The third name holds a tab and has no file on disk. It is still listed when it is not
    // excluded, so the test needs no file with such a name.
    board.Write("FILES.BBS", "A.ZIP [1] a\r\nB.ZIP [2] b\r\nA.ZIP\tB.ZIP [3] the name holds a tab\r\n");
    for (const char* name : {"A.ZIP", "B.ZIP"}) board.WriteSized(std::string("f/") + name, 100);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "parvex: warning: " + c.warning + "\n");
    EXPECT_EQ(r.out, kCreating + c.areaLines);
    std::string listing = board.Read("ALLFILES.TXT");
    // The line break before the name and the blank after it make the search fit whole names only.
    // "a.zip" is not found in the entry "a.zip\tb.zip", where a tab follows it, nor is "b.zip",
    // which does not begin that line.
    for (const std::string& name : c.kept) EXPECT_NE(listing.find("\n" + name + " "), std::string::npos) << name;
    for (const std::string& name : c.gone) EXPECT_EQ(listing.find("\n" + name + " "), std::string::npos) << name;
  }
}

TEST(Selection, AnExcludeFilesValueCutAtAStarKeepsEveryEntry) {
  // The first read of the line ends right after the "*" of "*.ZIP".
  std::string value = "Q";
  while (value.size() < 237) value += " Q";
  // The key and its "= " take 15 characters and the filler 237, so the blank has index 252 and the
  // star 253. The star is then the last of the 254 characters of the first read.
  std::string line = "ExcludeFiles = " + value + " *.ZIP";
  ASSERT_EQ(line.find('*'), 253u);
  Board board(false);
  WriteBoard(board, line + "\n");
  board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
  // None of these names fits the filler pattern "Q", so an entry can go only if the cut "*" is
  // applied, and that would take out all three. GONE.ZIP has no file and must stay listed as well.
  board.Write("FILES.BBS", "A.ZIP [1] a\r\nB.ZIP [2] b\r\nGONE.ZIP [3] missing\r\n");
  for (const char* name : {"A.ZIP", "B.ZIP"}) board.WriteSized(std::string("f/") + name, 100);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "parvex: warning: ExcludeFiles: the value is too long; its cut last part '*' is not "
            "applied\n");
  std::string listing = board.Read("ALLFILES.TXT");
  for (const char* name : {"a.zip", "b.zip", "gone.zip"}) EXPECT_NE(listing.find(name), std::string::npos) << name;
}

TEST(NewFilesListing, AContinuationThatOpensTheNextAreaIsNotTakenByTheLastNewEntry) {
  Board board(false);
  WriteBoard(board, "NewFiles = NEW.TXT\n");
  board.WriteAreas({Area("One", "a/FILES.BBS", "a/"), Area("Two", "b/FILES.BBS", "b/")});
  // NEW.ZIP closes its list, so nothing in area one ends the entry. Only the change of area can
  // keep the "+" line that opens the next list from being added to it.
  board.Write("a/FILES.BBS", "OLD.ZIP [1] old\r\nNEW.ZIP [2] new, the last entry of area one\r\n");
  board.Write("b/FILES.BBS", "+a continuation line with no entry before it\r\nOLDER.ZIP [3] old\r\n");
  time_t now = std::time(nullptr);
  board.WriteSized("a/OLD.ZIP", 10, now - 30 * kDay);
  board.WriteSized("a/NEW.ZIP", 10, now - kDay);
  board.WriteSized("b/OLDER.ZIP", 10, now - 30 * kDay);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  // The full listing does keep the line, so its absence from the new-files listing is not due to
  // its being dropped while the list is read.
  EXPECT_NE(board.Read("ALLFILES.TXT").find(kIndent + "a continuation line"), std::string::npos);
  EXPECT_EQ(AfterCredit(board.Read("NEW.TXT")),
            kSeparator + "[AH 1 One None]\r\n" +
                Entry("new.zip", 1, now - kDay, "[2] new, the last entry of area one") +
                "[AF 1 1 1 2 1]\r\n[TOP 3 1 1 2 1]\r\n" + RankLine(1, "One", "2", "1") +
                "[FOOT 1 1 1 2 1]\r\n");
}

TEST(WebPage, TheContentsLinkToTheLastRecordAndShowALoneCarriageReturn) {
  Board board(false);
  WriteBoard(board, "HtmlFile = PAGE.HTM\n");
  // The area with cdrom set gets no link in the contents, and the one after it keeps number 3, so
  // links and anchors go by the area's own number and not by its place in the contents.
  board.WriteAreas({Area("First", "FILES.BBS", "f/"), AreaSpec{.name = "On CD", .listpath = "FILES.BBS", .cdrom = 1},
                    Area("Last\rone", "FILES.BBS", "f/")});
  board.Write("FILES.BBS", "Some text\r\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  // The listing holds the CR byte as it is, the page shows it as its glyph.
  EXPECT_NE(board.Read("ALLFILES.TXT").find("[AH 3 Last\rone None]\r\n"), std::string::npos);
  std::string page = board.Read("PAGE.HTM");
  // The closing "</ul>" right after the link shows that area 3 is the last one in the contents.
  // U+266A is the glyph that code page 437 has for byte 13.
  EXPECT_NE(page.find("<li><a href=\"#area-1\">1 First</a></li>\r\n"
                      "<li><a href=\"#area-3\">3 Last\u266Aone</a></li>\r\n</ul>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<a id=\"area-3\"></a>[AH 3 Last\u266Aone None]\r\n"), std::string::npos) << page;
  EXPECT_EQ(page.find("Last\rone"), std::string::npos);
}

// The Title key names the page (its title and its heading) and the JSON document; it is
// board text, converted as area names are. A value with no text, or one that is too long,
// gets a warning; the title is read only for the outputs that show it.
TEST(Title, NamesThePageAndTheJsonDocument) {
  const std::string eighty(80, 'T');
  struct Case {
    const char* what;
    std::string ini;    // after Level and Template
    std::string title;  // as the page and the document show it, "" when neither is written
    std::string err;
  };
  const std::vector<Case> cases = {
      {"without the key", "HtmlFile = P.HTM\nJsonFile = L.JSN\n", "File listing", ""},
      {"a board's name", "HtmlFile = P.HTM\nJsonFile = L.JSN\nTitle = The Odd Byte BBS\n",
       "The Odd Byte BBS", ""},
      {"code page 437 text, blanks kept", "HtmlFile = P.HTM\nJsonFile = L.JSN\nTitle =  Caf\x82 \x01 \n",
       " Caf\u00e9 \u263a ", ""},
      {"80 characters", "HtmlFile = P.HTM\nJsonFile = L.JSN\nTitle = " + eighty + "\n", eighty, ""},
      {"81 characters", "HtmlFile = P.HTM\nJsonFile = L.JSN\nTitle = " + eighty + "X\n", eighty,
       "parvex: warning: Title: the value is longer than 80 characters; it is cut to '" + eighty +
           "'\n"},
      {"empty", "HtmlFile = P.HTM\nJsonFile = L.JSN\nTitle = \n", "File listing",
       "parvex: warning: Title: the value '' holds no text; 'File listing' is used\n"},
      {"blanks only, for the page alone", "HtmlFile = P.HTM\nTitle =    \n", "File listing",
       "parvex: warning: Title: the value '   ' holds no text; 'File listing' is used\n"},
      {"for the JSON document alone", "JsonFile = L.JSN\nTitle = \n", "File listing",
       "parvex: warning: Title: the value '' holds no text; 'File listing' is used\n"},
      {"not read without the page and the document", "Title = \n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
    board.Write("FILES.BBS", "Some text\r\n");
    board.MakeDir("f");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    // The case's own keys decide which outputs are checked, so a case that writes neither checks
    // only the status and the error text.
    if (c.ini.find("HtmlFile") != std::string::npos) {
      std::string page = board.Read("P.HTM");
      EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << page;
      EXPECT_NE(page.find("<div class=\"parvex\">\r\n<h1>" + c.title + "</h1>\r\n<nav>"),
                std::string::npos)
          << page;
    }
    if (c.ini.find("JsonFile") != std::string::npos) {
      std::string json = board.Read("L.JSN");
      EXPECT_NE(json.find(",\"title\":\"" + c.title + "\",\"areas\":["), std::string::npos) << json;
    }
  }
}

// A board whose page is far larger than its listings (the description's box bytes take
// three bytes each in the page): a file size limit between them fails the page alone.
constexpr std::size_t kLimit = 24 * 1024;
// An entry line takes 31 + 4 + 40 + 2 = 77 bytes, so 200 of them are 15400, below the limit of
// 24576. In the page the 40 box bytes become 120, which makes 24000 for the boxes alone and puts
// the page above it. The 200 files of 10 bytes, downloaded once each, give the footer figures 200
// files, 2 Kb, 200 downloads and 2 Kb sent.
void WriteFailureBoard(const Board& board, const std::string& names) {
  WriteBoard(board, names);
  board.WriteAreas({Area("Boxes", "FILES.BBS", "f/")});
  std::string list;
  for (int i = 0; i < 200; ++i)
    list += "F" + std::to_string(i) + ".ZIP [1] " + std::string(40, '\xDB') + "\n";
  board.Write("FILES.BBS", list);
  for (int i = 0; i < 200; ++i) board.WriteSized("f/F" + std::to_string(i) + ".ZIP", 10);
}

TEST(OutputFailures, AFailedWriteOfOneOutputLeavesTheOthersCompleteAndItsOldFileIntact) {
  const std::string names = "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\n";
  Board reference(false);
  WriteFailureBoard(reference, names);
  ASSERT_EQ(RunProgram(PARVEX_BINARY, reference.dir()).status, 0);
  // These checks hold the premise of the test: the limit must lie between the two listings and the
  // page. If a change of layout moved a size across it, the test would fail here and not with a
  // misleading result further down.
  ASSERT_LT(reference.Read("ALLFILES.TXT").size(), kLimit);
  ASSERT_LT(reference.Read("NEW.TXT").size(), kLimit);
  ASSERT_GT(reference.Read("PAGE.HTM").size(), kLimit);

  Board board(false);
  WriteFailureBoard(board, names);
  board.Write("PAGE.HTM", "the earlier page");
  RunOptions options;
  options.fileSizeLimit = kLimit;
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
  EXPECT_EQ(r.status, 3);
  // The write error comes after the area line, while a failure to create an output shows before
  // it.
  EXPECT_TRUE(r.out.ends_with(" \xFE Area 1 : Boxes\n * ERROR * Couldn't write : PAGE.HTM \n\n"))
      << r.out;
  EXPECT_EQ(board.Read("PAGE.HTM"), "the earlier page");
  EXPECT_EQ(AfterCredit(board.Read("ALLFILES.TXT")), AfterCredit(reference.Read("ALLFILES.TXT")));
  EXPECT_EQ(AfterCredit(board.Read("NEW.TXT")), AfterCredit(reference.Read("NEW.TXT")));
  // The names are compared in full, so a partial page left under another name would fail the test
  // too.
  EXPECT_EQ(board.List(), (std::vector<std::string>{"ALLFILES.TXT", "FILECFG.PRO", "FILES.BBS",
                                                    "LIST.PVX", "NEW.TXT", "PAGE.HTM", "f",
                                                    "parvex.ini"}));
}

TEST(OutputFailures, AnOutputThatCannotBeCreatedLeavesTheOthersToBeWritten) {
  struct Case {
    const char* what;
    std::string names;
    std::vector<std::string> written;
    std::string screen;  // up to the area line
    int status;
  };
  // An output cannot be created when its directory is missing or when its name is that of a
  // directory. The listing itself is no exception: when it fails, the new-files listing is still
  // written and only the status tells of the error.
  const std::vector<Case> cases = {
      {"the new-files listing", "NewFiles = nodir/NEW.TXT\nHtmlFile = PAGE.HTM\n",
       {"ALLFILES.TXT", "PAGE.HTM"},
       " \xFE Creating ALLFILES.TXT\n\n \xFE Creating nodir/NEW.TXT\n\n"
       " * ERROR * Couldn't create : nodir/NEW.TXT \n\n \xFE Creating PAGE.HTM\n\n",
       2},
      {"the listing itself", "AllFiles = nodir/ALL.TXT\nNewFiles = NEW.TXT\n",
       {"NEW.TXT"},
       " \xFE Creating nodir/ALL.TXT\n\n * ERROR * Couldn't create : nodir/ALL.TXT \n\n"
       " \xFE Creating NEW.TXT\n\n",
       2},
      {"the page, a directory", "HtmlFile = f\n",
       {"ALLFILES.TXT"},
       " \xFE Creating ALLFILES.TXT\n\n \xFE Creating f\n\n * ERROR * Couldn't create : f \n\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteFailureBoard(board, c.names);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.screen + " \xFE Area 1 : Boxes\n");
    for (const std::string& name : c.written) {
      std::string text = board.Read(name);
      // The footer with the full totals proves that the output ran to its end and did not stop
      // when its neighbour failed.
      EXPECT_NE(text.find("[FOOT 1 200 2 200 2]\r\n"), std::string::npos) << name;
      EXPECT_TRUE(text.ends_with(name.ends_with(".HTM") ? "</html>\r\n" : "\r\n")) << name;
    }
  }
}

TEST(OutputFailures, TheFirstFailureGivesTheStatus) {
  Board board(false);
  // Two outputs fail in different ways: the new-files listing cannot be created, which gives 2,
  // and the page outgrows the limit later, which alone would give 3. The 2 came first and must
  // stand.
  WriteFailureBoard(board, "NewFiles = nodir/NEW.TXT\nHtmlFile = PAGE.HTM\n");
  RunOptions options;
  options.fileSizeLimit = kLimit;
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with(" * ERROR * Couldn't write : PAGE.HTM \n\n")) << r.out;
  // There was no earlier page, so after the failed write there must be no file of that name, not
  // even a cut one.
  EXPECT_FALSE(board.Exists("PAGE.HTM"));
}

// Without an archive two listings of one last name meet nowhere.
TEST(OutputFailures, ListingsOfOneLastNameInTwoFoldersNeedNoWordWithoutAnArchive) {
  Board board(false);
  WriteFailureBoard(board, "NewFiles = new/allfiles.txt\n");
  // The directory has to exist before the run: the program does not create it for an output, as
  // the nodir cases show.
  board.MakeDir("new");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(board.Read("new/allfiles.txt").ends_with("[FOOT 1 200 2 200 2]\r\n"));
}

TEST(OutputFailures, AnOutputNamedLikeAnEarlierOneIsNotWritten) {
  Board board(false);
  // Both names mean ALLFILES.TXT, the name in use when no AllFiles key is given. The comparison
  // ignores case and sees through the leading ".\". The clash costs a warning and the later
  // output, but the status stays 0 and the screen shows no line for it.
  WriteFailureBoard(board, "NewFiles = allfiles.txt\nHtmlFile = .\\Allfiles.TXT\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " \xFE Creating ALLFILES.TXT\n\n \xFE Area 1 : Boxes\n");
  EXPECT_EQ(r.err,
            "parvex: warning: NewFiles 'allfiles.txt' names the same file as AllFiles; it is not "
            "written\n"
            "parvex: warning: HtmlFile '.\\Allfiles.TXT' names the same file as AllFiles; it is not "
            "written\n");
  EXPECT_TRUE(board.Read("ALLFILES.TXT").ends_with("[FOOT 1 200 2 200 2]\r\n"));
}

}  // namespace

namespace {

// The board with the JSON document also keeps a log, so the comparison shows that neither of the
// two changes the listings. The log has no "Creating" line on the screen, and the document has the
// last one.
TEST(JsonDocument, LeavesTheListingAndTheOtherOutputsAsTheyAre) {
  Board with(false);
  NewFilesBoard a(with, "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\nJsonFile = LIST.JSN\nLogFile = RUN.LOG\n");
  Board without(false);
  NewFilesBoard b(without, "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\n");
  RunResult r1 = RunProgram(PARVEX_BINARY, with.dir());
  RunResult r2 = RunProgram(PARVEX_BINARY, without.dir());
  ASSERT_EQ(r1.status, 0) << r1.err;
  ASSERT_EQ(r2.status, 0);
  EXPECT_EQ(r1.err, "");
  EXPECT_EQ(r1.out,
            " \xFE Creating ALLFILES.TXT\n\n \xFE Creating NEW.TXT\n\n \xFE Creating PAGE.HTM\n\n"
            " \xFE Creating LIST.JSN\n\n"
            " \xFE Area 1 : Fresh\n \xFE Area 2 : Stale\n \xFE Area 3 : Later\n");
  for (const char* output : {"ALLFILES.TXT", "NEW.TXT"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(AfterCredit(with.Read(output)), AfterCredit(without.Read(output)));
  }
  // The log names the outputs in the order in which the screen announced them.
  EXPECT_NE(with.Read("RUN.LOG").find(": wrote ALLFILES.TXT, NEW.TXT, PAGE.HTM, LIST.JSN; 3 areas"),
            std::string::npos)
      << with.Read("RUN.LOG");
  std::string json = with.Read("LIST.JSN");
  EXPECT_TRUE(json.starts_with("{\"schema\":\"urn:parvex:listing:2\",\"version\":\"0.1\",")) << json;
  EXPECT_TRUE(json.ends_with("}\r\n")) << json;
}

TEST(JsonDocument, FailsOnItsOwnAndKeepsItsEarlierFile) {
  struct Case {
    const char* what;
    std::string names;
    RunOptions options;
    std::string screenEnd;
    std::string err;
    int status;
    std::string logEnd;
  };
  RunOptions limited;
  limited.fileSizeLimit = kLimit;
  // A failure to create gives status 2 and a failed write 3, as for the other outputs. A name
  // clash is only a warning with status 0, and its log line goes on with the run's figures: 200
  // files of 10 bytes make 2000. "files.bbs" is recognized as the list FILES.BBS in spite of its
  // case and is refused before it can be overwritten.
  const std::vector<Case> cases = {
      {"its directory does not exist", "JsonFile = nodir/LIST.JSN\n", {},
       " \xFE Creating nodir/LIST.JSN\n\n * ERROR * Couldn't create : nodir/LIST.JSN \n\n"
       " \xFE Area 1 : Boxes\n",
       "parvex: error: cannot create 'nodir/LIST.JSN': No such file or directory\n", 2,
       "Couldn't create : nodir/LIST.JSN: No such file or directory; wrote ALLFILES.TXT; status 2\n"},
      {"a write fails", "JsonFile = LIST.JSN\n", limited,
       " \xFE Area 1 : Boxes\n * ERROR * Couldn't write : LIST.JSN \n\n",
       "parvex: error: cannot write 'LIST.JSN': File too large\n", 3,
       "Couldn't write : LIST.JSN: File too large; wrote ALLFILES.TXT; status 3\n"},
      {"named like the page", "HtmlFile = PAGE.HTM\nJsonFile = page.htm\n", {},
       " \xFE Creating PAGE.HTM\n\n \xFE Area 1 : Boxes\n",
       "parvex: warning: JsonFile 'page.htm' names the same file as HtmlFile; it is not written\n", 0,
       "wrote ALLFILES.TXT, PAGE.HTM; 1 area, 200 files found, 0 missing, 2000 bytes, 1 warning, "},
      {"an input of the run", "JsonFile = files.bbs\n", {},
       " \xFE Creating files.bbs\n\n * ERROR * Couldn't create : files.bbs \n\n"
       " \xFE Area 1 : Boxes\n",
       "parvex: error: cannot create 'files.bbs': it is an input of this run\n", 2,
       "Couldn't create : files.bbs: it is an input of this run; wrote ALLFILES.TXT; status 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteFailureBoard(board, c.names + "LogFile = RUN.LOG\n");
    // Only the write case aims at this file, and there it must survive the failed write. In the
    // other cases it shows that the document does not end up under a different name.
    board.Write("LIST.JSN", "the earlier document");
    // Read before the run, so that the comparison at the end shows the list was not touched when
    // the document is given its name.
    const std::string list = board.Read("FILES.BBS");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.screenEnd)) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(board.Read("LIST.JSN"), "the earlier document");
    EXPECT_TRUE(board.Read("ALLFILES.TXT").ends_with("[FOOT 1 200 2 200 2]\r\n"));
    EXPECT_NE(board.Read("RUN.LOG").find(c.logEnd), std::string::npos) << board.Read("RUN.LOG");
    EXPECT_EQ(board.Read("FILES.BBS"), list);
  }
}

}  // namespace
