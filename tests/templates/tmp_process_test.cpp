/*
 * Checks how TmpProcess writes one named section of a template file to the listing, and how Pos
 * finds that section. The fixture writes LIST.PVX, names it in the global Template and fills the
 * global file area `fa`; Expand then runs TmpProcess and returns the captured text. Values for the
 * macros come from `fa` and from Expand's arguments. Expected texts use "\n" and pass through
 * Crlf, since the listing ends its lines with CR LF. The Pos tests read a template directly,
 * without the fixture.
 */
#include "templates/tmp_process.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/PB_DOS.h"
#include "host/dos_text.h"
#include "support/board.h"
#include "support/text.h"

namespace {

// Fixture for the tests that expand a template. `fa` and Template are globals shared with the code
// under test, so both are reset around each test and nothing carries over to the next one.
class TmpProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fa = FILEAREA{};
    // The name goes without its extension: LIST leads to the LIST.PVX that WriteTemplate writes.
    SetText(Template, "LIST");
  }
  void TearDown() override {
    fa = FILEAREA{};
    Template.fill('\0');
  }

  void WriteTemplate(std::string_view text) { board.Write("LIST.PVX", text); }

  // The order is length, files, dlength, dfiles, as TmpProcess takes them. They are all integers,
  // so swapped arguments would still compile.
  static std::string Expand(std::string_view mode, std::int16_t areanum = 0,
                            std::uint64_t length = 0, std::uint32_t files = 0,
                            std::uint64_t dlength = 0, std::uint32_t dfiles = 0) {
    return CaptureListing([&](ListingStream& fp) {
      TmpProcess(mode, areanum, length, files, dlength, dfiles, fp);
    });
  }

  Board board;
};

// The section name must start a line and match in letter case; text may follow it. The line after
// it is dropped unread, even if it says End. The body then runs to the first line holding "End"
// anywhere, so "Endless" closes it while "END" does not. A missing End, the end of the file or a
// Ctrl-Z closes it as well.
TEST_F(TmpProcessTest, SectionBoundaries) {
  struct Case {
    const char* what;
    std::string file;
    std::string listing;  // what "AreaHeader" expands to, with "\n" line ends
  };
  const Case cases[] = {
      {"plain section", "AreaHeader\nskipped\nbody 1\nbody 2\nEnd\nafter\n", "body 1\nbody 2\n"},
      {"lines before the section are ignored", "intro\nAreaFooter\n-\nfoot\nEnd\nAreaHeader\n-\nhead\nEnd\n",
       "head\n"},
      {"text after the name opens the section", "AreaHeader  ; the head\n-\nbody\nEnd\n", "body\n"},
      {"a blank before the name does not", " AreaHeader\n-\nbody\nEnd\n", ""},
      {"letter case of the name counts", "areaheader\n-\nbody\nEnd\n", ""},
      {"the skipped line may hold End", "AreaHeader\nEnd\nbody\nEnd\n", "body\n"},
      {"the skipped line is never written", "AreaHeader\n<@areaNum> body?\nbody\nEnd\n", "body\n"},
      {"End inside other words ends the body", "AreaHeader\n-\nbody\nThe End of it\nlost\nEnd\n",
       "body\n"},
      {"End as part of a word ends the body", "AreaHeader\n-\nbody\nEndless\nlost\n", "body\n"},
      {"lower-case end is written", "AreaHeader\n-\nthe end\nEND\nEnd\n", "the end\nEND\n"},
      {"no end line runs to the end of the file", "AreaHeader\n-\na\nb\n", "a\nb\n"},
      {"a last line without line end goes out without one", "AreaHeader\n-\na\nb", "a\nb"},
      {"a name line last in the file", "x\nAreaHeader", ""},
      {"a name line followed only by the skipped line", "AreaHeader\n-\n", ""},
      {"only the first of two sections", "AreaHeader\n-\nfirst\nEnd\nAreaHeader\n-\nsecond\nEnd\n",
       "first\n"},
      {"the name is searched inside other sections",
       "AreaFooter\n-\nAreaHeader here\nEnd\nhead\nEnd\nAreaHeader\n-\nlater\nEnd\n", "head\n"},
      {"CR LF lines", "AreaHeader\r\n-\r\nbody\r\nEnd\r\n", "body\n"},
      {"Ctrl-Z ends the file", "AreaHeader\n-\nbody\n\x1A" "more\nEnd\n", "body\n"},
      {"empty body", "AreaHeader\n-\nEnd\n", ""},
      {"empty lines are written", "AreaHeader\n-\n\n\nEnd\n", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTemplate(c.file);
    EXPECT_EQ(Expand("AreaHeader"), Crlf(c.listing));
  }
}

// AreaTopHeader does not begin with AreaHeader, so a search for the latter passes over the first
// section. A name with no section writes nothing.
TEST_F(TmpProcessTest, SectionsAreNamedByPrefix) {
  WriteTemplate("AreaTopHeader\n-\ntop\nEnd\nAreaHeader\n-\nhead\nEnd\nListFooter\n-\nfoot\nEnd\n");
  EXPECT_EQ(Expand("AreaTopHeader"), Crlf("top\n"));
  EXPECT_EQ(Expand("AreaHeader"), Crlf("head\n"));
  EXPECT_EQ(Expand("ListFooter"), Crlf("foot\n"));
  EXPECT_EQ(Expand("AreaFooter"), "");
}

// LIST.PVX stays in place throughout, so output here would mean that the wrong file was used. The
// names tried are one without a file, an empty one and one that leads to a directory.
TEST_F(TmpProcessTest, MissingTemplateWritesNothing) {
  WriteTemplate("AreaHeader\n-\nbody\nEnd\n");
  SetText(Template, "OTHER");
  EXPECT_EQ(Expand("AreaHeader"), "");
  SetText(Template, "");
  EXPECT_EQ(Expand("AreaHeader"), "");
  board.MakeDir("DIR.PVX");
  SetText(Template, "DIR");
  EXPECT_EQ(Expand("AreaHeader"), "");
}

// The DOS separator and the upper-case name must still find tpl/list.pvx.
TEST_F(TmpProcessTest, TemplateNameWithDirectory) {
  board.Write("tpl/list.pvx", "AreaHeader\n-\nbody\nEnd\n");
  SetText(Template, "tpl\\LIST");
  EXPECT_EQ(Expand("AreaHeader"), Crlf("body\n"));
}

// Numbers are shown as unsigned 32-bit values or wider: a maxkb of -1 appears as 4294967295 and a
// maxfiles of -2 as 4294967294. The length of 6442450944 needs more than 32 bits. The last
// template line shows that width fields work on area macros too.
TEST_F(TmpProcessTest, AreaMacros) {
  SetText(fa.name, "Utilities");
  SetText(fa.filepath, "C:\\FILES\\UTIL\\");
  fa.level = 65535;
  fa.maxkb = -1;
  fa.maxfiles = -2;
  fa.free = 1;
  WriteTemplate(
      "AreaHeader\n-\n"
      "name=<@areaName> dir=<@areaDir>\n"
      "level=<@areaLevel> maxkb=<@areaMaxKb> maxfiles=<@areaMaxFiles> free=<@areaFree>\n"
      "num=<@areaNum> files=<@areaFiles> dfiles=<@areaDFiles> length=<@areaLength> "
      "dlength=<@areaDLength>\n"
      "[<@areaName><-12>][<@areaNum><5>]\n"
      "End\n");
  EXPECT_EQ(Expand("AreaHeader", 7, 6442450944ull, 4294967295u, 3, 12),
            Crlf("name=Utilities dir=C:\\FILES\\UTIL\\\n"
                 "level=65535 maxkb=4294967295 maxfiles=4294967294 free=YES\n"
                 "num=7 files=4294967295 dfiles=12 length=6442450944 dlength=3\n"
                 "[Utilities   ][    7]\n"));

  fa = FILEAREA{};
  fa.free = 200;
  // Area number -1 appears as 4294967295, and its five-column field keeps the first digits, 42949.
  // The zero totals and limits show as None, while a `free` of 200 still reads YES.
  EXPECT_EQ(Expand("AreaHeader", -1),
            Crlf("name= dir=\n"
                 "level=None maxkb=None maxfiles=None free=YES\n"
                 "num=4294967295 files=None dfiles=None length=None dlength=None\n"
                 "[            ][42949]\n"));

  fa.free = 0;
  fa.level = 1;
  fa.maxkb = 32767;
  // 4294967296 - 32768 = 4294934528, whose first five digits are again 42949.
  EXPECT_EQ(Expand("AreaHeader", -32768),
            Crlf("name= dir=\n"
                 "level=1 maxkb=32767 maxfiles=None free=NO\n"
                 "num=4294934528 files=None dfiles=None length=None dlength=None\n"
                 "[            ][42949]\n"));
}

// Macros are replaced one after another over the whole line, the name before the directory and the
// number. Text brought in by the name is therefore scanned again. In line a, <@areaNum> directly
// after the name is taken as its width field, and having no number it removes both. In line b, a
// name starting with <b> loses that tag as the width field of <@areaNum>. End is looked for in the
// template line, not in the expanded one, so "The End Zone" does not close the section.
TEST_F(TmpProcessTest, MacroOrder) {
  WriteTemplate(
      "AreaHeader\n-\n"
      "a:<@areaName><@areaNum>|\n"
      "b:<@areaNum><@areaName>|\n"
      "c:<@areaName>|\n"
      "End\n");
  struct Case {
    const char* what;
    std::string name;
    std::string listing;
  };
  const Case cases[] = {
      {"plain name", "Utils", "a:|\nb:7Utils|\nc:Utils|\n"},
      {"a name that begins with '<'", "<b>Bold", "a:|\nb:Bold|\nc:<b>Bold|\n"},
      {"a name holding a later macro", "Area <@areaNum>", "a:|\nb:7Area <@areaNum>|\nc:Area 7|\n"},
      {"a name holding an earlier macro", "Dir <@areaDir>", "a:|\nb:7Dir X/|\nc:Dir X/|\n"},
      {"a name holding End", "The End Zone", "a:|\nb:7The End Zone|\nc:The End Zone|\n"},
  };
  SetText(fa.filepath, "X/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(fa.name, c.name);
    EXPECT_EQ(Expand("AreaHeader", 7), Crlf(c.listing));
    // Expansion must leave the area's own name untouched.
    EXPECT_EQ(std::string(fa.name.data()), c.name);
  }
}

// The grand total macros are filled in for ListFooter and stay as written in the other three
// sections, while <@areaFiles> works in all four. ListFooter takes them from the same arguments:
// files 2, dfiles 3, length 5 and dlength 4.
TEST_F(TmpProcessTest, GrandTotalMacrosOnlyInListFooter) {
  const std::string body = "<@totFiles> <@totDFiles> <@totLength> <@totDLength> <@areaFiles>\n";
  WriteTemplate("AreaHeader\n-\n" + body + "End\nAreaFooter\n-\n" + body + "End\nAreaTopHeader\n-\n" +
                body + "End\nListFooter\n-\n" + body + "End\n");
  const std::string unchanged = "<@totFiles> <@totDFiles> <@totLength> <@totDLength> 2\n";
  EXPECT_EQ(Expand("AreaHeader", 1, 5, 2, 4, 3), Crlf(unchanged));
  EXPECT_EQ(Expand("AreaFooter", 1, 5, 2, 4, 3), Crlf(unchanged));
  EXPECT_EQ(Expand("AreaTopHeader", 1, 5, 2, 4, 3), Crlf(unchanged));
  EXPECT_EQ(Expand("ListFooter", 1, 5, 2, 4, 3), Crlf("2 3 5 4 2\n"));
  // 8589934592 is 2 to the 33rd, so its low 32 bits are zero and a shortened value would show as
  // None.
  EXPECT_EQ(Expand("ListFooter", 0, 8589934592ull, 0, 0, 0), Crlf("None None 8589934592 None None\n"));
}

// A long line is read in pieces of 254 characters, and each piece is handled as a line of its own.
// After 250 x's the first piece ends in "<@ar", so neither piece holds the whole macro and it goes
// out unchanged. After 254 x's the macro or the End lies in the second piece and is recognised;
// the first piece has then already been written, without a line end.
TEST_F(TmpProcessTest, LongTemplateLinesArriveInPieces) {
  struct Case {
    const char* what;
    std::string body;
    std::string listing;
  };
  const Case cases[] = {
      {"a macro cut by the piece boundary stays", Rep('x', 250) + "<@areaNum>\n",
       Rep('x', 250) + "<@areaNum>\n"},
      {"a macro wholly in the second piece is replaced", Rep('x', 254) + "<@areaNum>\n",
       Rep('x', 254) + "7\n"},
      {"End in the second piece ends the section after the first", Rep('x', 254) + "The End\nlost\n",
       Rep('x', 254)},
      {"a macro in the first piece is replaced", "<@areaNum>" + Rep('x', 300) + "\n",
       "7" + Rep('x', 300) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTemplate("AreaHeader\n-\n" + c.body + "End\n");
    EXPECT_EQ(Expand("AreaHeader", 7), Crlf(c.listing));
  }
}

TEST_F(TmpProcessTest, LinesGrowingPast255AreKeptWhole) {
  SetText(fa.name, Rep('n', 79));
  SetText(fa.filepath, Rep('d', 79));
  WriteTemplate(
      "AreaHeader\n-\n"
      "<@areaName><300>|<@areaNum>|\n"
      "<@areaName>:<@areaDir>" + Rep('-', 100) + "<@areaNum>|<@areaLength>\n"
      "End\n");
  EXPECT_EQ(Expand("AreaHeader", 7, 12),
            Crlf(std::string(221, ' ') + Rep('n', 79) + "|7|\n" + Rep('n', 79) + ":" + Rep('d', 79) +
                 Rep('-', 100) + "7|12\n"));
}

// After a successful Pos the next read gives the first body line. The second search starts there,
// passes the End line like other text and finds the later section; the third has nothing left to
// find.
TEST(Pos, ConsumesTheNameLineAndTheSkippedLine) {
  Board board;
  board.Write("T.PVX", "x\nAreaHeader\nskipped\nfirst\nEnd\nAreaHeader again\nskip\nsecond\n");
  DosTextReader tmp("T.PVX");
  ASSERT_TRUE(tmp.IsOpen());
  std::array<char, 256> line{};
  ASSERT_TRUE(Pos("AreaHeader", tmp));
  ASSERT_TRUE(tmp.ReadLine(line.data(), kLineLimit));
  EXPECT_STREQ(line.data(), "first\n");
  // It reads on from where the stream stands.
  ASSERT_TRUE(Pos("AreaHeader", tmp));
  ASSERT_TRUE(tmp.ReadLine(line.data(), kLineLimit));
  EXPECT_STREQ(line.data(), "second\n");
  EXPECT_FALSE(Pos("AreaHeader", tmp));
}

// Finding the name is enough for true, even when no line follows to be skipped; the read after it
// then fails.
TEST(Pos, NameLineAtTheEnd) {
  Board board;
  board.Write("T.PVX", "AreaFooter\n-\nAreaHeader");
  DosTextReader tmp("T.PVX");
  ASSERT_TRUE(tmp.IsOpen());
  EXPECT_TRUE(Pos("AreaHeader", tmp));
  std::array<char, 256> line{};
  EXPECT_FALSE(tmp.ReadLine(line.data(), kLineLimit));
  // A new reader starts at the top of the file, so this false means that the name is absent, not
  // that the file was already used up.
  DosTextReader again("T.PVX");
  EXPECT_FALSE(Pos("ListFooter", again));
}

}  // namespace
