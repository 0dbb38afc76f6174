/*
 * Checks how settings written "Key = value" are looked up in parvex.ini, and which warnings are
 * given for lines that do not work as the writer may expect. Ask runs GetIniVar on a buffer that
 * already holds a known text, so a miss can be seen to leave it alone. GetIniValue is asked in
 * addition whether the value was cut. IniWarnings writes a file, runs CheckIniLines on it and
 * returns the warnings as a list to compare. Many cases rest on one rule: a read takes at most 254
 * characters, and the rest of a longer line counts as a line of its own.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "host/PB_DOS.h"
#include "host/ini_keys.h"
#include "host/ini_value.h"
#include "support/block_guard.h"
#include "support/board.h"

namespace {

// Expected back after a miss, which shows that a failed lookup writes nothing to the caller's
// buffer.
constexpr const char* kUntouched = "untouched";

struct Lookup {
  bool found;
  std::string value;  // the buffer afterwards
};

// The buffer holds 255 characters and the closing NUL, so max must not be above 255.
Lookup Ask(std::string_view fname, std::string_view key, int max = 255) {
  std::array<char, 256> buf{};
  std::strcpy(buf.data(), kUntouched);
  bool found = GetIniVar(fname, key, buf.data(), max);
  return {found, buf.data()};
}

struct IniCase {
  const char* what;
  std::string content;
  const char* key;
  bool found;
  std::string value;  // kUntouched when not found
};

TEST(GetIniVar, LineRules) {
  // 300 characters: "AllFiles = ", 243 of the value within the first 254, then 46 more.
  const std::string head(243, 'v');
  // The second read starts exactly here, so this text counts as a setting of Level although it
  // stands in the middle of a line.
  const std::string tail = "Level = 8" + std::string(37, 't');
  const std::string longLine = "AllFiles = " + head + tail + "\n";
  ASSERT_EQ(longLine.size(), 301u);

  // The first line that begins with the key, in the same letter case, decides the answer, and the
  // value is all that follows the first " = " in it. So "Levels = 7" answers for Level, and "Level
  // =  5" gives " 5", because one blank on each side belongs to the separator and the others do
  // not. A line "Level" without a separator ends the search, even when a good line follows. CR is
  // dropped wherever it stands, and Ctrl-Z ends the file.
  const IniCase cases[] = {
      {"last line without line end", "Other = 1\nLevel = 5", "Level", true, "5"},
      {"CR LF line end", "Level = 5\r\n", "Level", true, "5"},
      {"CR inside the line is dropped", "Lev\rel = 5\r\r\n", "Level", true, "5"},
      {"no blanks around =", "Level=5\n", "Level", false, kUntouched},
      {"no blank after =", "Level =5\n", "Level", false, kUntouched},
      {"no blank before =", "Level= 5\n", "Level", false, kUntouched},
      {"two blanks on each side", "Level  =  5\n", "Level", true, " 5"},
      {"key in another letter case", "level = 5\nLEVEL = 6\n", "Level", false, kUntouched},
      {"key after a blank", " Level = 5\n", "Level", false, kUntouched},
      {"key after a semicolon", ";Level = 5\n[Level]\n", "Level", false, kUntouched},
      {"longer first word answers", "Levels = 7\n", "Level", true, "7"},
      {"words before the separator ignored", "Level of access = 7\n", "Level", true, "7"},
      {"first answering line without separator stops the lookup", "Level\nLevel = 5\n",
       "Level", false, kUntouched},
      {"first answering line wins", "Level = 3\nLevel = 9\n", "Level", true, "3"},
      {"lines for other keys are skipped", "Template = X\n; note\n\nLevel = 4\n", "Level", true,
       "4"},
      {"separator inside the value", "Header = HEAD.TXT = old\n", "Header", true,
       "HEAD.TXT = old"},
      {"empty value", "AllFiles = \n", "AllFiles", true, ""},
      {"empty value at end of file", "AllFiles = ", "AllFiles", true, ""},
      {"trailing blank kept", "Template = LIST \n", "Template", true, "LIST "},
      {"leading blank kept", "Template =  LIST\n", "Template", true, " LIST"},
      {"code page 437 bytes kept", "Template = \xFE\xAF\xC4\n", "Template", true, "\xFE\xAF\xC4"},
      {"the key alone", "Level\n", "Level", false, kUntouched},
      {"missing key", "Template = X\n", "Level", false, kUntouched},
      {"empty file", "", "Level", false, kUntouched},
      {"300-character line gives the value within 254 characters", longLine, "AllFiles", true, head},
      {"the rest of a long line is a line of its own", longLine, "Level", true,
       "8" + std::string(37, 't')},
      {"Ctrl-Z hides the lines behind it", "Other = 1\n\x1ALevel = 5\n", "Level", false,
       kUntouched},
      {"Ctrl-Z ends the value", "Level = 5\x1A" "6\n", "Level", true, "5"},
      {"Ctrl-Z hides a later key", "Level = 5\n\x1A" "Template = X\n", "Template", false,
       kUntouched},
  };
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Write("parvex.ini", c.content);
    Lookup got = Ask("parvex.ini", c.key);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.value, c.value);
  }
}

// The limit counts characters of the value without the closing NUL, so the buffer needs max + 1
// bytes. With a limit of 5, 1234567 becomes 12345; with 0 the value is empty, yet the key still
// counts as found.
TEST(GetIniVar, LongValuesAreCutToTheLimit) {
  Board board;
  board.Write("parvex.ini", "Level = 1234567\nTemplate = " + std::string(200, 'T') + "\n");
  struct Case {
    const char* key;
    int max;
    std::string value;
  } const cases[] = {
      {"Level", 5, "12345"},
      {"Level", 7, "1234567"},
      {"Level", 8, "1234567"},
      {"Level", 1, "1"},
      {"Level", 0, ""},
      {"Template", 127, std::string(127, 'T')},
      {"Template", 200, std::string(200, 'T')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.max));
    // A buffer of exactly max + 1 bytes (the address sanitizer sees any byte beyond it),
    // inside a larger block whose guard bytes must stay as they were.
    constexpr char kGuard = '#';
    auto block = std::make_unique<char[]>(c.max + 1 + 16);
    std::memset(block.get(), kGuard, c.max + 1 + 16);
    auto exact = std::make_unique<char[]>(c.max + 1);
    ASSERT_TRUE(GetIniVar("parvex.ini", c.key, block.get(), c.max));
    ASSERT_TRUE(GetIniVar("parvex.ini", c.key, exact.get(), c.max));
    EXPECT_EQ(std::string(block.get()), c.value);
    EXPECT_EQ(std::string(exact.get()), c.value);
    // Starts just behind the closing NUL of the longest value allowed: with max 5 the block has 22
    // bytes, and bytes 6 to 21 must still hold the guard.
    for (int i = c.max + 1; i < c.max + 1 + 16; ++i) EXPECT_EQ(block[i], kGuard) << "byte " << i;
  }
}

TEST(GetIniVar, FileNameIgnoresLetterCase) {
  for (const char* onDisk : {"parvex.ini", "Parvex.Ini", "PARVEX.INI"}) {
    // Made anew for each spelling; in a shared directory the names would lie side by side, and the
    // wrong one could answer.
    Board board;
    board.Write(onDisk, "ExcludeFlags = AB\n");
    for (const char* asked : {"parvex.ini", "Parvex.Ini"}) {
      SCOPED_TRACE(std::string(onDisk) + " asked as " + asked);
      Lookup got = Ask(asked, "ExcludeFlags");
      EXPECT_TRUE(got.found);
      EXPECT_EQ(got.value, "AB");
    }
  }
}

TEST(GetIniVar, EveryCallReadsTheFileAfresh) {
  Board board;
  board.Write("parvex.ini", "Level = 1\n");
  EXPECT_EQ(Ask("parvex.ini", "Level").value, "1");
  // As long as the text before it, so an answer kept on the strength of the file's size would
  // still be 1.
  board.Write("parvex.ini", "Level = 2\n");
  EXPECT_EQ(Ask("parvex.ini", "Level").value, "2");
  // A kept answer would still report the key as found after this.
  ASSERT_EQ(unlink("parvex.ini"), 0);
  EXPECT_FALSE(Ask("parvex.ini", "Level").found);
}

TEST(GetIniVar, AFileThatCannotBeOpenedIsNoAnswer) {
  // Set up before the loop, so that it covers the lookup on the fifo.
  BlockGuard guard;
  for (const char* kind : {"missing", "directory", "fifo"}) {
    SCOPED_TRACE(kind);
    Board board;
    if (std::string(kind) == "directory") {
      board.MakeDir("parvex.ini");
    } else if (std::string(kind) == "fifo") {
      // Opening a fifo for reading normally waits for a writer, and none comes here. The lookup
      // must give up instead of waiting.
      ASSERT_EQ(mkfifo("parvex.ini", 0644), 0);
    }
    // Holds the key under another file name, so a lookup that turned to some other file would
    // return 5.
    board.Write("other.ini", "Level = 5\n");
    Lookup got = Ask("parvex.ini", "Level");
    EXPECT_FALSE(got.found);
    EXPECT_EQ(got.value, kUntouched);
  }
}

TEST(GetIniVar, NulBytesDoNotHideLaterLines) {
  Board board;
  // The length is given because a string made from the bare literal would end at the NUL: 8 bytes
  // here, 11 in the line with "Le".
  std::string content("A\0B = 1\n", 8);
  // More than the 254 characters of one read, so this line of NULs is met in more than one piece.
  content += std::string(300, '\0') + "\n";
  // Must not answer for Level: the expected value is 2, not 3, so a NUL inside the key is not
  // dropped the way a CR is.
  content += std::string("Le\0vel = 3\n", 11);
  content += "Level = 2\n";
  board.Write("parvex.ini", content);
  Lookup got = Ask("parvex.ini", "Level");
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.value, "2");
}

}  // namespace

TEST(GetIniValue, TellsWhetherTheValueWasCut) {
  // "Key = " takes 6 of the 254 characters one read takes.
  const std::string full(248, 'v');
  struct Case {
    const char* what;
    std::string content;
    std::size_t max;
    std::string value;
    bool cut;
  };
  // A value counts as cut when the file holds more of it than was returned, whether the limit or
  // the read stopped it. With a limit of 3, "abcdef" is cut and "abc" is not. The 248 letters fill
  // a read exactly, so what comes next decides: a line end or the end of the file means whole,
  // while "xy" means cut, although 248 is below the limit of 250.
  const std::vector<Case> cases = {
      {"short", "Key = abc\n", 250, "abc", false},
      {"longer than the limit", "Key = abcdef\n", 3, "abc", true},
      {"as long as the limit", "Key = abc\n", 3, "abc", false},
      {"filling one read, then its line end", "Key = " + full + "\nNext = 1\n", 250, full, false},
      {"filling one read at the end of the file", "Key = " + full, 250, full, false},
      {"going on past one read", "Key = " + full + "xy\n", 250, full, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Write("parvex.ini", c.content);
    std::string value;
    // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
    // test.
    bool cut = !c.cut;
    ASSERT_TRUE(GetIniValue("parvex.ini", "Key", value, c.max, cut));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(cut, c.cut);
  }
}

namespace {

// The warnings that CheckIniLines gives on `content`, each without "parvex: warning: ".
std::vector<std::string> IniWarnings(const std::string& content,
                                     std::span<const IniKey> keys = kIniKeys) {
  Board board;
  board.Write("parvex.ini", content);
  std::vector<std::string> gathered;
  // Has to be in place before the check runs, since the warnings are gathered as they are given.
  DivertWarnings(&gathered);
  CheckIniLines("parvex.ini", keys);
  // The pointer handed over is to a local, so it is taken back before the function returns and no
  // later warning can reach a dead object.
  DivertWarnings(nullptr);
  return gathered;
}

// Here text is the line as it stands in the file and key the right spelling: NotRead(2, "level =
// 6", "Level") tells the reader to write "Level = value".
std::string NotRead(int line, const std::string& text, const std::string& key) {
  return "'parvex.ini' line " + std::to_string(line) + ": '" + text +
         "' is not read: a setting is written \"" + key + " = value\"";
}

// A key that two lines set: the lookup reads the first, and the warning says so. Lines that
// the lookup would not answer for the key are no second setting.
TEST(CheckIniLines, AKeySetTwice) {
  // "Header = " and 245 letters fill one read of 254 characters; the rest of the line is
  // read as a line of its own.
  const std::string longHeader = "Header = " + std::string(245, 'h') + "Header = x\n";
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"two lines", "HtmlFile = a.htm\nLevel = 5\nHtmlFile = nodir/x.htm\n",
       {"'parvex.ini' lines 1 and 3 both set HtmlFile; line 1 is used"}},
      {"the same value twice", "Jobs = 2\r\nJobs = 2\r\n",
       {"'parvex.ini' lines 1 and 2 both set Jobs; line 1 is used"}},
      {"three lines: each later one against the first",
       "Template = A\nTemplate = B\n\nTemplate = C\n",
       {"'parvex.ini' lines 1 and 2 both set Template; line 1 is used",
        "'parvex.ini' lines 1 and 4 both set Template; line 1 is used"}},
      {"a longer word answers the key, and is told once",
       "Level = 5\nLevels = 7\n", {"'parvex.ini' lines 1 and 2 both set Level; line 1 is used"}},
      {"the longer word first: read as the key, then set again",
       "Levels = 7\nLevel = 5\n",
       {"'parvex.ini' line 1: 'Levels = 7' is read as Level",
        "'parvex.ini' lines 1 and 2 both set Level; line 1 is used"}},
      {"lines the lookup passes over are no second setting",
       "Level = 5\nlevel = 6\nLevel=7\n Level = 8\n;Level = 9\n",
       {NotRead(2, "level = 6", "Level"), NotRead(3, "Level=7", "Level")}},
      {"a first line without a separator: no later line is read",
       "Level\nLevel = 5\nLevel = 6\n",
       {"'parvex.ini' line 1: 'Level' is not read, nor any later line for Level: a setting is "
        "written \"Level = value\""}},
      {"each drive letter is a key of its own",
       "DriveC = /a\nDriveD = /b\nDriveC = /c\nDrivec = /d\nDriveCD = /e\n",
       {"'parvex.ini' lines 1 and 3 both set DriveC; line 1 is used",
        NotRead(4, "Drivec = /d", "DriveC"),
        "'parvex.ini' lines 1 and 5 both set DriveC; line 1 is used"}},
      {"two settings in the parts of one long line", longHeader,
       {"'parvex.ini' line 1 sets Header twice: a line is read 254 characters at a time; its "
        "first setting is used"}},
      {"keys set once each", "Level = 5\nTemplate = A\nHeader = H = I\nDriveC = /c\nDriveD = /c\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole list, so a warning too many, one missing or a change of order fails.
    EXPECT_EQ(IniWarnings(c.content), c.warnings);
  }
}

// Where one key is the start of another, a line may set both at once: one pair of lines
// is told once, under the longer key; a pair that differs for the shorter key is told too.
TEST(CheckIniLines, AKeyThatIsTheStartOfAnother) {
  // Handed over in place of the usual keys. "NewFiles = a" begins with "New" too, so it sets both
  // keys, while "New = a" sets only the shorter one.
  constexpr std::array<IniKey, 2> keys = {IniKey{"New"}, IniKey{"NewFiles"}};
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"the longer key twice", "NewFiles = a\nNewFiles = b\n",
       {"'parvex.ini' lines 1 and 2 both set NewFiles; line 1 is used"}},
      {"the shorter key, then the longer one twice", "New = a\nNewFiles = b\nNewFiles = c\n",
       {"'parvex.ini' lines 1 and 2 both set New; line 1 is used",
        "'parvex.ini' lines 2 and 3 both set NewFiles; line 2 is used",
        "'parvex.ini' lines 1 and 3 both set New; line 1 is used"}},
      {"the longer key once, then the shorter one", "NewFiles = a\nNew = b\n",
       {"'parvex.ini' lines 1 and 2 both set New; line 1 is used"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IniWarnings(c.content, keys), c.warnings);
  }
}

}  // namespace
