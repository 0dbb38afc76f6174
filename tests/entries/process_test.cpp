/*
 * Feeds single lines of a file list to Process and compares the listing text, the returned size
 * and the running totals with what is expected. The fixture points the global `fa` at files/, and
 * Run copies a line into a buffer, captures what Process writes and adds up missing entries as the
 * area pass does. Most tests are tables of lines that are checked against files written to the
 * board just before. LeavesItsDirectory and Strip work on plain strings and are tested without a
 * board.
 */
#include "entries/process.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/text.h"
#include "support/totals.h"

namespace {

// What one call left behind. `result` is the size of the file found, and 0 for a missing entry or
// a line that names no file; an empty file gives 0 too, so only the totals tell these apart.
struct Outcome {
  std::string listing;
  std::uint64_t result = 0;
  Totals totals;
};

class ProcessTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Process takes the directory from this global, so each test starts from a cleared area and
    // clears it again afterwards. Tests that need another path set it themselves.
    fa = FILEAREA{};
    SetText(fa.filepath, "files/");
  }
  void TearDown() override { fa = FILEAREA{}; }

  // Runs Process on one line as the area pass hands it over: in a 256-character buffer.
  static Outcome Run(const std::string& line, Totals start = {}) {
    // The buffer has 256 places and must keep a zero behind the text. The line end counts towards
    // the limit, too.
    EXPECT_LT(line.size(), 255u);
    // The zero fill ends the string, since memcpy copies no terminator.
    std::array<char, 256> call{};
    std::memcpy(call.data(), line.data(), line.size());
    Outcome o;
    o.totals = start;
    o.listing = CaptureListing([&](ListingStream& fp) {
      ListedLine listed =
          Process(call.data(), o.totals.files, o.totals.dfiles, o.totals.dlength, fp);
      o.result = listed.size;
      // The area pass counts what the line was; a missing entry is one missing file.
      if (listed.kind == LineKind::kMissing) o.totals.missing += 1;
    });
    return o;
  }

  Board board;
};

struct LineCase {
  const char* what;
  std::string line;
  std::string listing;  // with "\n" line ends
};

// Each line writes its listing and changes no total; a missing entry is counted as one.
void ExpectWritesOnly(const std::vector<LineCase>& cases, std::uint32_t missingAdded = 0) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The totals start at three different values, so one that was reset, overwritten or swapped
    // would show. Run is static and uses the path that the calling test's fixture has set.
    Outcome o = ProcessTest::Run(c.line, Totals{3, 4, 5});
    EXPECT_EQ(o.listing, Crlf(c.listing));
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.totals, (Totals{3, 4, 5, missingAdded}));
  }
}

// A plus in the first or second place makes a continuation, and what follows it goes under the
// description column. The character before the plus is lost, so A+B.ZIP shows B.ZIP. The long case
// has 45 + 1 + 10 = 56 characters, too many for one line, and breaks at its blank.
TEST_F(ProcessTest, ContinuationAndCommentLines) {
  // Files that a continuation line names are there, so a lookup would be visible.
  board.WriteSized("files/a+b.zip", 5000, LocalDay(1994, 3, 5));
  board.WriteSized("files/+x.zip", 5000, LocalDay(1994, 3, 5));
  ExpectWritesOnly({
      {"plus first", "+more text\n", kIndent + "more text\n"},
      {"blank then plus", " +more text\n", kIndent + "more text\n"},
      {"semicolon then plus is a continuation", ";+more text\n", kIndent + "more text\n"},
      {"leading blanks after the plus stay", "+   indented\n", kIndent + "   indented\n"},
      {"plus alone gives an indent line", "+\n", kIndent + "\n"},
      {"a file line with plus second is not looked up", "A+B.ZIP [5] archive\n",
       kIndent + "B.ZIP [5] archive\n"},
      {"plus first wins over a file name", "+X.ZIP [5] archive\n", kIndent + "X.ZIP [5] archive\n"},
      {"a long continuation wraps under the column",
       "+" + Rep('a', 45) + " " + Rep('b', 10) + "\n",
       kIndent + Rep('a', 45) + "\n" + kIndent + Rep('b', 10) + "\n"},
      {"comment", ";A remark\n", "A remark\n"},
      {"comment keeps its blanks and is not wrapped", ";  " + Rep('c', 70) + "\n",
       "  " + Rep('c', 70) + "\n"},
      {"semicolon alone gives an empty line", ";\n", "\n"},
  });
}

// A line counts as an entry only if its name has a dot and at least five characters: A.ZI is text,
// while A.ZIP in the next test is an entry. Text loses one leading blank at most and is not
// wrapped.
TEST_F(ProcessTest, TextLines) {
  ExpectWritesOnly({
      {"a heading without dot stays whole", "DNS  Domain Name Service\n",
       "DNS  Domain Name Service\n"},
      {"a leading blank is dropped", " Utilities\n", "Utilities\n"},
      {"only the first blank is dropped", "   Deep\n", "  Deep\n"},
      {"two blanks before a plus make a text line", "  +x\n", " +x\n"},
      {"a blank alone gives an empty line", " \n", "\n"},
      {"a dotted name of four characters is no file name", "A.ZI [3] short\n",
       "A.ZI [3] short\n"},
      {"a long text line is not wrapped", "HEADING " + Rep('h', 70) + "\n",
       "HEADING " + Rep('h', 70) + "\n"},
      {"a line without blank is a name alone", "SEPARATOR\n", "SEPARATOR\n"},
      {"a line of only its line end", "\n", "\n"},
      {"an empty line", "", ""},
  });
}

TEST_F(ProcessTest, MissingEntries) {
  // A directory and a hidden file with fitting names exist, so these cases show that the lookup
  // passes over both and does not just fail to find a name.
  board.MakeDir("files/subdir.zip");
  board.WriteSized("files/.hidden.zip", 100, LocalDay(1994, 3, 5));
  // The 1 at the end of the call is the only change allowed in the totals: each of these lines
  // adds one missing file and no size or downloads.
  ExpectWritesOnly({
      {"a dot-name counts as hidden", ".HIDDEN.ZIP [3] x\n",
       ".hidden.zip       *MISSING*    [3] x\n"},
      {"absent file", "GONE.ZIP [12] Was here\n",
       "gone.zip          *MISSING*    [12] Was here\n"},
      {"description blanks are stripped", "GONE.ZIP     [1] x\n",
       "gone.zip          *MISSING*    [1] x\n"},
      {"five characters with a dot", "A.ZIP [3] x\n", "a.zip             *MISSING*    [3] x\n"},
      {"a directory is not a file", "SUBDIR.ZIP [3] x\n",
       "subdir.zip        *MISSING*    [3] x\n"},
      {"only ASCII letters are lowered", "\x8E" "BC.ZIP [3] x\n",
       "\x8E" "bc.zip           *MISSING*    [3] x\n"},
      {"no blank: empty description", "NOSUCH.EXE\n", "nosuch.exe        *MISSING*    \n"},
      {"no blank and no line end", "NOSUCH.EXE", "nosuch.exe        *MISSING*    "},
      {"a long description wraps", "GONE.ZIP " + Rep('m', 45) + " " + Rep('n', 10) + "\n",
       "gone.zip          *MISSING*    " + Rep('m', 45) + "\n" + kIndent + Rep('n', 10) + "\n"},
  }, 1);
}

TEST_F(ProcessTest, FileEntryHeadAndTotals) {
  // The size shown is the bytes divided by 1024, rounded down, plus one: 2500 gives 2 + 1 = 3Kb,
  // 1023 gives 1Kb, 1024 gives 2Kb and an empty file 1Kb.
  board.WriteSized("files/FILE.ZIP", 2500, LocalDay(1994, 3, 5));
  board.WriteSized("files/y1999.zip", 10, LocalDay(1999, 12, 31));
  board.WriteSized("files/y2000.zip", 10, LocalDay(2000, 1, 1));
  board.WriteSized("files/y2026.zip", 10, LocalDay(2026, 3, 5));
  board.WriteSized("files/y1980.zip", 10, LocalDay(1980, 1, 1));
  board.WriteSized("files/empty.zip", 0, LocalDay(1994, 3, 5));
  board.WriteSized("files/k1023.zip", 1023, LocalDay(1994, 3, 5));
  board.WriteSized("files/k1024.zip", 1024, LocalDay(1994, 3, 5));
  board.WriteSized("files/k1025.zip", 1025, LocalDay(1994, 3, 5));
  board.WriteSized("files/pkzip.exe", 3000, LocalDay(1994, 3, 5));
  // The name is filled up to 14 characters, then come a blank and the size in four places. These
  // 20 characters are not cut, so the rest of the line moves six places to the right.
  board.WriteSized("files/verylongfilename.zip", 100, LocalDay(1994, 3, 5));
  board.WriteSized("files/tab\tname.txt", 100, LocalDay(1994, 3, 5));

  // The totals are files, downloads and downloaded bytes, the last being the count times the size:
  // FILE.ZIP with [12] gives 12 * 2500 = 30000. An entry without a count adds one file and nothing
  // to the other two.
  struct Case {
    const char* what;
    std::string line;
    std::string listing;
    std::uint64_t result;
    Totals totals;
  };
  const Case cases[] = {
      {"the example entry", "FILE.ZIP [12] Small archive\n",
       "file.zip          3Kb 05/03/94 [12] Small archive\n", 2500, {1, 12, 30000}},
      {"description blanks are stripped", "FILE.ZIP    [1] x\n",
       "file.zip          3Kb 05/03/94 [1] x\n", 2500, {1, 1, 2500}},
      {"year 1999", "Y1999.ZIP [1] x\n", "y1999.zip         1Kb 31/12/99 [1] x\n", 10, {1, 1, 10}},
      {"year 2000 shows 00", "Y2000.ZIP [1] x\n", "y2000.zip         1Kb 01/01/00 [1] x\n", 10,
       {1, 1, 10}},
      {"year 2026 shows 26", "Y2026.ZIP [1] x\n", "y2026.zip         1Kb 05/03/26 [1] x\n", 10,
       {1, 1, 10}},
      {"year 1980", "Y1980.ZIP [1] x\n", "y1980.zip         1Kb 01/01/80 [1] x\n", 10, {1, 1, 10}},
      {"an empty file shows 1Kb and counts", "EMPTY.ZIP [4] x\n",
       "empty.zip         1Kb 05/03/94 [4] x\n", 0, {1, 4, 0}},
      {"1023 bytes", "K1023.ZIP [1] x\n", "k1023.zip         1Kb 05/03/94 [1] x\n", 1023,
       {1, 1, 1023}},
      {"1024 bytes", "K1024.ZIP [1] x\n", "k1024.zip         2Kb 05/03/94 [1] x\n", 1024,
       {1, 1, 1024}},
      {"1025 bytes", "K1025.ZIP [1] x\n", "k1025.zip         2Kb 05/03/94 [1] x\n", 1025,
       {1, 1, 1025}},
      {"lookup ignores letter case", "PKZIP.EXE [2] Packer\n",
       "pkzip.exe         3Kb 05/03/94 [2] Packer\n", 3000, {1, 2, 6000}},
      {"a mixed-case name is shown in lower case", "PkZip.Exe [2] Packer\n",
       "pkzip.exe         3Kb 05/03/94 [2] Packer\n", 3000, {1, 2, 6000}},
      {"no blank: the name runs to the line end", "PKZIP.EXE\n",
       "pkzip.exe         3Kb 05/03/94 \n", 3000, {1, 0, 0}},
      {"no blank and no line end", "PKZIP.EXE", "pkzip.exe         3Kb 05/03/94 ", 3000,
       {1, 0, 0}},
      {"a long name widens the head", "VERYLONGFILENAME.ZIP [1] x\n",
       "verylongfilename.zip    1Kb 05/03/94 [1] x\n", 100, {1, 1, 100}},
      {"a pattern takes the first match", "PK*.EX? [2] Packer\n",
       "pk*.ex?           3Kb 05/03/94 [2] Packer\n", 3000, {1, 2, 6000}},
      {"a tab does not end the name", "TAB\tNAME.TXT [1] x\n",
       "tab\tname.txt      1Kb 05/03/94 [1] x\n", 100, {1, 1, 100}},
      {"a wrapped description stays under column 32",
       "FILE.ZIP [3] " + Rep('d', 40) + " " + Rep('e', 30) + "\n",
       "file.zip          3Kb 05/03/94 [3] " + Rep('d', 40) + "\n" + kIndent + Rep('e', 30) + "\n",
       2500, {1, 3, 7500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Run(c.line);
    EXPECT_EQ(o.listing, Crlf(c.listing));
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.totals, c.totals);
  }
}

TEST_F(ProcessTest, FileEntryAddsToRunningTotals) {
  board.WriteSized("files/file.zip", 1000, LocalDay(1994, 3, 5));
  // The file count stands at the largest 32-bit value and wraps to 0. The other totals go on as
  // usual: 10 + 7 downloads, and 5 + 7 * 1000 = 7005 bytes.
  Outcome o = Run("FILE.ZIP [7] x\n", Totals{4294967295u, 10, 5});
  EXPECT_EQ(o.totals, (Totals{0, 17, 7005}));
}

TEST_F(ProcessTest, SizesBeyondFourGigabytes) {
  // This is 3221225472 bytes, too many for a signed 32-bit number. Two downloads make 6442450944,
  // which needs more than 32 bits even unsigned.
  const std::uint64_t size = 3ull << 30;
  board.WriteSized("files/big.iso", size, LocalDay(2026, 3, 5));
  Outcome o = Run("BIG.ISO [2] Disc image\n");
  // 3221225472 / 1024 + 1 = 3145729. Seven digits overrun the four places for the size and push
  // the date to the right instead of being cut.
  EXPECT_EQ(o.listing, Crlf("big.iso        3145729Kb 05/03/26 [2] Disc image\n"));
  EXPECT_EQ(o.result, size);
  EXPECT_EQ(o.totals, (Totals{1, 2, 2 * size}));
}

TEST_F(ProcessTest, DownloadCounts) {
  board.WriteSized("files/file.zip", 1000, LocalDay(1994, 3, 5));
  // Starting above zero makes a negative count visible as a subtraction: [-5] leaves 95 downloads
  // and 1000000 - 5000 = 995000 bytes.
  const Totals start{0, 100, 1000000};
  struct Case {
    std::string description;
    std::int64_t count;
  };
  // The number is read behind the first character, which may be any sign but not a letter or
  // digit, so V32 and 80386 give 0. No closing bracket is needed. Values outside the signed 32-bit
  // range are held at its nearest end.
  const Case cases[] = {
      {"[12] Brackets", 12},
      {"(12) Round", 12},
      {"{12} Braces", 12},
      {"[ 12] Blank before the digits", 12},
      {"[+12] Plus sign", 12},
      {"( 12 short", 12},
      {"[12", 12},
      {"80386 processor manual", 0},
      {"V32 standard", 0},
      {"12/15/2010 06:34 PM", 0},
      {"[] No digits", 0},
      {"[x] Letter", 0},
      {"\xAE" "12\xAF Any other opener", 12},
      {"[", 0},
      {"[40000] Popular", 40000},
      {"[2147483647] Largest", 2147483647},
      {"[99999999999] Too many", 2147483647},
      {"[-99999999999] Too few", -2147483648ll},
      {"[-5] Minus", -5},
      // The only blank in the window is the cut, so the digits lie behind the cut.
      {"( 12" + Rep('x', 60), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Outcome o = Run("FILE.ZIP " + c.description + "\n", start);
    EXPECT_EQ(o.result, 1000u);
    // The casts turn a negative count into its unsigned form, and the sum wraps round to the right
    // value: 100 and -5 give 95. The product is taken in 64 bits first, as 2147483647 * 1000 does
    // not fit in 32.
    Totals want{1, start.dfiles + static_cast<std::uint32_t>(c.count),
                start.dlength + static_cast<std::uint64_t>(c.count * 1000)};
    EXPECT_EQ(o.totals, want);
  }
}

TEST_F(ProcessTest, CountAfterCutIsShownWrapped) {
  board.WriteSized("files/file.zip", 1000, LocalDay(1994, 3, 5));
  // The description breaks at its one blank, behind the bracket, so 12 moves to the next line.
  // That line takes 49 characters, 12 and 47 of the letters, and the other 13 letters follow below
  // it.
  Outcome o = Run("FILE.ZIP ( 12" + Rep('x', 60) + "\n");
  EXPECT_EQ(o.listing, Crlf("file.zip          1Kb 05/03/94 (\n" + kIndent + "12" + Rep('x', 47) +
                            "\n" + kIndent + Rep('x', 13) + "\n"));
}

// A count belongs to the totals only if its file is there: 40000 changes nothing, and just the
// missing files go up by one.
TEST_F(ProcessTest, MissingFileIgnoresItsCount) {
  Outcome o = Run("GONE.ZIP [40000] x\n", Totals{1, 2, 3});
  EXPECT_EQ(o.result, 0u);
  EXPECT_EQ(o.totals, (Totals{1, 2, 3, 1}));
}

TEST_F(ProcessTest, FilepathForms) {
  board.WriteSized("files/util/tool.zip", 100, LocalDay(1994, 3, 5));
  struct Case {
    const char* what;
    std::string filepath;
    std::string listing;
    std::uint64_t result;
  };
  // The path is put before the name as it is, so without its final separator files/util and
  // TOOL.ZIP become files/utilTOOL.ZIP, which is missing. Separators of either kind and
  // directories in upper case lead to the same file.
  const Case cases[] = {
      {"slash separators", "files/util/", "tool.zip          1Kb 05/03/94 [1] x\n", 100},
      {"backslash separators", "files\\util\\", "tool.zip          1Kb 05/03/94 [1] x\n", 100},
      {"upper-case directories", "FILES\\UTIL\\", "tool.zip          1Kb 05/03/94 [1] x\n", 100},
      {"no final separator", "files/util", "tool.zip          *MISSING*    [1] x\n", 0},
      {"no such directory", "files/none/", "tool.zip          *MISSING*    [1] x\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(fa.filepath, c.filepath);
    Outcome o = Run("TOOL.ZIP [1] x\n");
    EXPECT_EQ(o.listing, Crlf(c.listing));
    EXPECT_EQ(o.result, c.result);
  }
}

TEST_F(ProcessTest, LookupPathOfAtMost255Characters) {
  SetText(fa.filepath, "d/");
  std::string fits = Rep('f', 249) + ".zip";    // 2 + 253 = 255 characters
  std::string tooLong = Rep('g', 250) + ".zip";  // 2 + 254 = 256 characters
  board.WriteSized("d/" + fits, 100, LocalDay(1994, 3, 5));
  board.WriteSized("d/" + tooLong, 100, LocalDay(1994, 3, 5));
  // Makes sure that the file is really there, so that the missing entry below can only come from
  // the length of the path.
  ASSERT_TRUE(board.Exists("d/" + tooLong));

  Outcome found = Run(fits + "\n");
  EXPECT_EQ(found.result, 100u);
  EXPECT_EQ(found.listing, Crlf(fits + "    1Kb 05/03/94 \n"));

  // Passed without a line end, because 254 characters and a line end would break the limit of 254
  // that Run checks. The expected listing has no line end either.
  Outcome missing = Run(tooLong);
  EXPECT_EQ(missing.result, 0u);
  EXPECT_EQ(missing.listing, tooLong + "    *MISSING*    ");
  EXPECT_EQ(missing.totals, (Totals{0, 0, 0, 1}));
}

TEST(LeavesItsDirectory, JudgesTheDotDotPartsOfTheNameAlone) {
  struct Case {
    std::string name;
    bool leaves;
  };
  // The parts are counted from left to right, a directory as one down and ".." as one up, and the
  // name leaves once the count falls below zero. In sub\..\..\A.ZIP it goes 1, 0, -1. Empty parts
  // and "." change nothing, and "..." is an ordinary name.
  const Case cases[] = {
      {"A.ZIP", false},           {"..\\A.ZIP", true},         {"../A.ZIP", true},
      {"..\\..\\etc\\passwd", true}, {"sub\\..\\A.ZIP", false},  {"sub\\..\\..\\A.ZIP", true},
      {".\\..\\A.ZIP", true},      {"sub\\\\..\\A.ZIP", false}, {"...\\A.ZIP", false},
      {"A..ZIP", false},          {"sub\\..", false},          {"..", true},
      {"a\\b\\..\\..\\c", false},   {"/..\\A.ZIP", true},        {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LeavesItsDirectory(c.name), c.leaves);
  }
}

// The name is looked at several bytes at a time: a ".." part counts wherever it stands.
TEST(LeavesItsDirectory, SeesADotDotPartAtEveryPlace) {
  // With 24 starting places the part falls on every position in three successive groups of eight
  // bytes, across their borders too.
  for (std::size_t at = 0; at < 24; ++at) {
    const std::string empty(at, '\\');  // empty parts count nothing
    SCOPED_TRACE(at);
    EXPECT_TRUE(LeavesItsDirectory(empty + "..\\A.ZIP"));
    EXPECT_TRUE(LeavesItsDirectory(empty + "..\\A LONGER NAME.ZIP"));
    EXPECT_TRUE(LeavesItsDirectory(empty + ".."));
    // The x goes one level down, so the ".." only returns to the start. Below, the two dots stand
    // on either side of a separator and make no ".." part.
    EXPECT_FALSE(LeavesItsDirectory(empty + "x\\..\\A.ZIP"));
    EXPECT_FALSE(LeavesItsDirectory(empty + "x.\\.A"));
  }
}

// Strip changes the buffer in place and stops at the first character that is not a blank. A tab or
// line end counts as such, so "\tabc" stays as it is and " \n" becomes "\n".
TEST(Strip, RemovesLeadingBlanksOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"   abc", "abc"}, {"abc", "abc"},     {"  a b  ", "a b  "}, {"     ", ""},
      {"", ""},          {"\tabc", "\tabc"}, {" \n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The zero fill ends each copied input, the longest of which is far shorter than 32
    // characters.
    std::array<char, 32> buffer{};
    std::memcpy(buffer.data(), c.in.data(), c.in.size());
    Strip(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.out);
  }
}

}  // namespace
