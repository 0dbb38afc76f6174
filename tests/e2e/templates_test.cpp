// Template sections through whole runs: their order around the areas, their macros, the
// record the closing sections see, the template's name, and the ranking lines between
// the two closing sections.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"
#include "support/text.h"

namespace {

// Builds one expected ranking line, so that the tests share a single column layout. The name is
// cut to 34 characters but padded to 35, which keeps a gap after the longest name. The count and
// the kilobytes come in as text, so each test states its own figures.
std::string RankLine(int rank, const std::string& name, const std::string& count,
                     const std::string& kb) {
  std::string r = rank < 10 ? "0" + std::to_string(rank) : std::to_string(rank);
  return " \xAF " + r + ". " + Pad(name.substr(0, 34), 35) + "  " + PadLeft(count, 4) + " " +
         PadLeft(kb, 7) + "\r\n";
}

// The text between two marker lines of the listing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  // A missing marker gives a text that names it, so the caller's comparison fails and shows which
  // one was absent. The end marker is searched for only behind the start marker.
  std::size_t a = text.find(from);
  if (a == std::string::npos) return "<no " + from + ">";
  a += from.size();
  std::size_t b = text.find(to, a);
  if (b == std::string::npos) return "<no " + to + ">";
  return text.substr(a, b - a);
}

// A non-zero status is reported with both output streams but does not end the test, so the checks
// of the listing still run.
RunResult RunBoard(const Board& board) {
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r;
}

// Sections are placed by their role: AreaHeader and AreaFooter around each listed area, then
// AreaTopHeader, the ranking lines and ListFooter. The line after a section's name is skipped,
// even when it begins with "End". "The End" closes a section, while the lower-case "-- end --" is
// printed as text.
TEST(TemplateSections, FrameTheAreasInTheirOrder) {
  Board board(false);
  board.Write("parvex.ini", "Level = 5\r\nTemplate = LIST\r\n");
  // The sections stand in another order in the file, with text outside them.
  board.Write("LIST.PVX",
              Crlf("Text before any section is ignored\n"
                   "ListFooter\n"
                   "----\n"
                   "LF <@areaNum> <@areaFiles> <@totFiles> <@totDFiles> <@totLength> <@totDLength>\n"
                   "The End\n"
                   "Text between sections is ignored\n"
                   "AreaFooter  (after every area)\n"
                   "End: the line after the name line ends nothing\n"
                   "AF <@areaNum> <@areaFiles> <@areaDFiles> <@areaLength> <@areaDLength> <@totFiles>\n"
                   "-- end --\n"
                   "End\n"
                   "AreaTopHeader\n"
                   "-\n"
                   "ATH <@areaNum> <@areaFiles> <@areaDFiles> <@areaLength> <@areaDLength> <@totDFiles>\n"
                   "End\n"
                   "AreaHeader\n"
                   "-\n"
                   "AH <@areaNum> <@areaName> <@areaFiles> <@areaDFiles> <@areaLength> <@areaDLength> <@totLength>\n"
                   "End\n"));
  // The CD-ROM record is left out of the listing but still uses up number 2, so Beta is area 3. It
  // shares a.bbs with Alpha, so counting it by mistake would change the totals.
  AreaSpec skipped = Area("Skipped", "a.bbs", "files/");
  skipped.cdrom = 1;
  board.WriteAreas({Area("Alpha", "a.bbs", "files/"), skipped, Area("Beta", "b.bbs", "files/")});
  board.Write("a.bbs", "A.ZIP [4] Alpha file\r\n");
  board.Write("b.bbs", "B.ZIP [9] Beta file\r\n");
  // Sizes are shown as whole kilobytes plus one: 3000 bytes give 2 + 1 = 3 and 100 bytes give 0 +
  // 1 = 1. Alpha's four downloads make 12000 bytes, shown as 11 + 1 = 12.
  board.WriteSized("files/a.zip", 3000, LocalDay(1994, 3, 5));
  board.WriteSized("files/b.zip", 100, LocalDay(1994, 3, 5));

  RunResult r = RunBoard(board);
  EXPECT_EQ(r.out, kCreating + " \xFE Area 1 : Alpha\n \xFE Area 3 : Beta\n");
  // A macro that a section does not know stays as written, like <@totLength> in AreaHeader. The
  // counts in AreaHeader are None for Beta too, so nothing carries over from Alpha. In
  // AreaTopHeader the area macros hold the totals, and <@areaNum> is the three records plus one.
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
            kSeparator + Crlf("AH 1 Alpha None None None None <@totLength>\n"
                              "a.zip             3Kb 05/03/94 [4] Alpha file\n"
                              "AF 1 1 4 3 12 <@totFiles>\n"
                              "-- end --\n"
                              "AH 3 Beta None None None None <@totLength>\n"
                              "b.zip             1Kb 05/03/94 [9] Beta file\n"
                              "AF 3 1 9 1 1 <@totFiles>\n"
                              "-- end --\n"
                              "ATH 4 2 13 4 13 <@totDFiles>\n") +
                RankLine(1, "Beta", "9", "1") + RankLine(2, "Alpha", "4", "12") +
                "LF 2 2 2 13 4 13\r\n");
}

TEST(TemplateSections, ClosingSectionsShowTheLastRecordRead) {
  const char* tpl =
      "AreaTopHeader\n-\nT [<@areaName>] [<@areaDir>] <@areaLevel> <@areaMaxKb> <@areaMaxFiles> <@areaFree>\nEnd\n"
      "ListFooter\n-\nF [<@areaName>] <@areaLevel>\nEnd\n";
  // The limits are signed here but shown as unsigned 32-bit numbers: -1 appears as 4294967295 and
  // -2 as 4294967294, while 0 appears as None. For `free`, 0 gives NO and both 1 and 2 give YES.
  auto last = [](std::string name, std::uint16_t level, const char* flags, std::int8_t cdrom,
                 std::int16_t maxkb, std::int16_t maxfiles, std::uint8_t free) {
    AreaSpec a = Area(std::move(name), "x.bbs", "files\\last\\");
    a.level = level;
    a.flags = flags;
    a.cdrom = cdrom;
    a.maxkb = maxkb;
    a.maxfiles = maxfiles;
    a.free = free;
    return a;
  };
  struct Case {
    const char* what;
    std::vector<AreaSpec> areas;
    std::string expected;
  } cases[] = {
      {"listed", {Area("First", "x.bbs"), last("Last", 3, "", 0, 100, 7, 1)},
       "T [Last] [files\\last\\] 3 100 7 YES\nF [Last] 3\n"},
      {"on CD-ROM", {Area("First", "x.bbs"), last("On CD", 2, "", 1, -1, -2, 0)},
       "T [On CD] [files\\last\\] 2 4294967295 4294967294 NO\nF [On CD] 2\n"},
      {"excluded by a flag", {Area("First", "x.bbs"), last("Sysop", 1, "Z", 0, 5, 0, 2)},
       "T [Sysop] [files\\last\\] 1 5 None YES\nF [Sysop] 1\n"},
      {"level too high", {Area("First", "x.bbs"), last("High", 9, "", 0, 0, 0, 0)},
       "T [High] [files\\last\\] 9 None None NO\nF [High] 9\n"},
      {"empty record with other fields set", {Area("First", "x.bbs"), last("", 7, "", 0, -1, 0, 0)},
       "T [] [files\\last\\] 7 4294967295 None NO\nF [] 7\n"},
      {"no record", {}, "T [] [] None None None NO\nF [] None\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    // Level 5 and flag Z shut out the "High" and "Sysop" records, yet the closing sections must
    // still show them and not fall back to "First".
    board.Write("parvex.ini", "Level = 5\r\nTemplate = LIST\r\nExcludeFlags = Z\r\n");
    board.Write("LIST.PVX", tpl);
    board.WriteAreas(c.areas);
    // An empty file list yields no file lines and no ranking lines, so only the closing sections
    // follow the separator.
    board.Write("x.bbs", "");
    RunBoard(board);
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + Crlf(c.expected));
  }
}

TEST(TemplateSections, TemplateNameMayHoldDirectoryAndDrive) {
  struct Case {
    std::string value;
    std::string file;
    bool found;
  } cases[] = {
      {"tpl/main", "tpl/main.PVX", true},
      {"TPL\\Main", "tpl/MAIN.pvx", true},
      {"C:\\TPL\\MAIN", "tpl/main.pvx", true},
      {"c:\\tpl\\main", "tpl/main.pvx", true},
      {"D:\\TPL\\MAIN", "tpl/main.pvx", false},
      {"main", "tpl/main.pvx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Board board(false);
    // DriveC maps C: to the board's directory, so C:\TPL\MAIN finds tpl/main.pvx, with case
    // ignored and backslashes taken as separators. D: has no mapping here, and a bare "main" is
    // not looked for in tpl.
    board.Write("parvex.ini", "Level = 5\r\nTemplate = " + c.value + "\r\nDriveC = " + board.dir() + "\r\n");
    board.Write(c.file, "AreaTopHeader\r\n-\r\nTOP <@areaNum>\r\nEnd\r\n");
    board.WriteAreas({});
    RunBoard(board);
    // With no area records <@areaNum> is 0 + 1 = 1. A template that is not found leaves nothing
    // after the separator, and RunBoard still expects status 0.
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest, kSeparator + (c.found ? "TOP 1\r\n" : ""));
  }
}

TEST(TemplateSections, MissingTemplateLeavesEverythingElse) {
  Board board(false);
  board.Write("parvex.ini", "Level = 5\r\nTemplate = NOPE\r\nHeader = HEAD.TXT\r\n");
  board.Write("HEAD.TXT", "Head\r\n");
  board.WriteAreas({Area("Alpha", "a.bbs", "files/"), Area("Beta", "b.bbs", "files/")});
  board.Write("a.bbs", "A.ZIP [4] Alpha file\r\n");
  board.Write("b.bbs", "B.ZIP [9] Beta file\r\nNOTE text\r\n");
  board.WriteSized("files/a.zip", 3000, LocalDay(2024, 2, 29));
  board.WriteSized("files/b.zip", 100, LocalDay(2024, 2, 29));
  RunResult r = RunBoard(board);
  EXPECT_EQ(r.out, kCreating + " \xFE Area 1 : Alpha\n \xFE Area 2 : Beta\n");
  // The header file, the file lines, the free text line and the ranking do not depend on the
  // template. The NOTE line passes through unchanged and adds nothing to Beta's figures.
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
            kSeparator + "\r\nHead\r\n" +
                "a.zip             3Kb 29/02/24 [4] Alpha file\r\n"
                "b.zip             1Kb 29/02/24 [9] Beta file\r\n"
                "NOTE text\r\n" +
                RankLine(1, "Beta", "9", "1") + RankLine(2, "Alpha", "4", "12"));
}

// The TOP and FOOT lines serve as the markers between which the tests cut out the ranking.
const char* kRankTemplate =
    "AreaTopHeader\n-\nTOP <@areaNum> <@areaDFiles>\nEnd\n"
    "ListFooter\n-\nFOOT <@areaNum>\nEnd\n";

// One area per download count, each with one file of `size` bytes.
void WriteRankedAreas(const Board& board, const std::vector<std::string>& names,
                      const std::vector<std::string>& counts, const std::vector<std::uint64_t>& sizes) {
  board.Write("parvex.ini", "Level = 5\r\nTemplate = LIST\r\n");
  board.Write("LIST.PVX", kRankTemplate);
  std::vector<AreaSpec> areas;
  // Element i of the three vectors describes area i + 1, so `counts` and `sizes` must be at least
  // as long as `names`. Separate directories let every area use the name F.ZIP with its own size.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string n = std::to_string(i + 1);
    areas.push_back(Area(names[i], "l" + n + ".bbs", "d" + n + "/"));
    board.Write("l" + n + ".bbs", "F.ZIP [" + counts[i] + "] a file\r\n");
    board.WriteSized("d" + n + "/f.zip", sizes[i], LocalDay(2001, 9, 9));
  }
  board.WriteAreas(areas);
}

TEST(Ranking, TiesKeepAreaOrderAndTheEleventhMustBeatTheTenth) {
  Board board(false);
  std::vector<std::string> names, counts;
  std::vector<std::uint64_t> sizes;
  // Thirteen areas compete for ten lines. Areas 6, 11 and 13, with 1, 1 and 0 downloads, get none,
  // while area 12 comes late but takes the first place with 10.
  int downloads[] = {5, 9, 9, 3, 7, 1, 2, 8, 4, 6, 1, 10, 0};
  for (int i = 0; i < 13; ++i) {
    names.push_back("Area " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
    counts.push_back(std::to_string(downloads[i]));
    sizes.push_back(i == 6 ? 0 : 2048);  // area 7 downloads only an empty file
  }
  WriteRankedAreas(board, names, counts, sizes);
  RunBoard(board);
  // The marker holds 13 records + 1 = 14 and the 65 downloads of all areas, unranked ones
  // included. Area 12 shows 10 * 2048 bytes as 20 + 1 = 21 Kb, and area 7 shows 1 Kb although its
  // file is empty.
  EXPECT_EQ(Between(board.Read("ALLFILES.TXT"), "TOP 14 65\r\n", "FOOT "),
            RankLine(1, "Area 12", "10", "21") + RankLine(2, "Area 02", "9", "19") +
                RankLine(3, "Area 03", "9", "19") + RankLine(4, "Area 08", "8", "17") +
                RankLine(5, "Area 05", "7", "15") + RankLine(6, "Area 10", "6", "13") +
                RankLine(7, "Area 01", "5", "11") + RankLine(8, "Area 09", "4", "9") +
                RankLine(9, "Area 04", "3", "7") + RankLine(10, "Area 07", "2", "1"));
  // In ListFooter <@areaNum> is the number of ranking lines, here 10, not the number of areas.
  EXPECT_NE(board.Read("ALLFILES.TXT").find("FOOT 10\r\n"), std::string::npos);
}

TEST(Ranking, NamesAreCutAfter34CharactersAndWideCountsWidenTheLine) {
  Board board(false);
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  const std::string unterminated = std::string(79, 'L') + "X";  // fills the field, no zero byte
  // The first three names are equal once cut to 34 characters, so only their counts tell their
  // lines apart.
  WriteRankedAreas(board, {forty, forty.substr(0, 35), forty.substr(0, 34), unterminated, "Popular"},
                   {"5", "4", "3", "2", "12345"}, {10, 10, 10, 10, 1024});
  RunResult r = RunBoard(board);
  // The name is read as 79 characters, so the final X must not appear.
  EXPECT_NE(r.out.find(" \xFE Area 4 : " + std::string(79, 'L') + "\n"), std::string::npos) << r.out;
  // The first line is spelled out because its count needs five columns instead of four and moves
  // the kilobytes one place right. 12345 downloads of 1024 bytes give 12345 + 1 = 12346.
  EXPECT_EQ(Between(board.Read("ALLFILES.TXT"), "TOP 6 12359\r\n", "FOOT 5\r\n"),
            " \xAF 01. Popular                              12345   12346\r\n" +
                RankLine(2, forty, "5", "1") + RankLine(3, forty, "4", "1") +
                RankLine(4, forty, "3", "1") + RankLine(5, unterminated, "2", "1"));
  // Checks the helper against a literal line, so that the expectations built with it rest on a
  // layout written out in full.
  EXPECT_EQ(RankLine(2, forty, "5", "1"), " \xAF 02. " + forty.substr(0, 34) + "      5       1\r\n");
}

TEST(Ranking, TotalsAboveFourGigabytesAreShownInFull) {
  Board board(false);
  board.Write("parvex.ini", "Level = 5\r\nTemplate = LIST\r\n");
  board.Write("LIST.PVX",
              "AreaFooter\n-\nAF <@areaLength> <@areaDLength>\nEnd\n"
              "AreaTopHeader\n-\nTOP <@areaLength> <@areaDLength>\nEnd\n"
              "ListFooter\n-\nLF <@totLength> <@totDLength> <@totFiles> <@totDFiles>\nEnd\n");
  board.WriteAreas({Area("Huge", "huge.bbs", "huge/"), Area("Small", "small.bbs", "small/")});
  board.Write("huge.bbs", "H1.BIN [3] three gigabytes\r\nH2.BIN [1] two gigabytes\r\n");
  board.Write("small.bbs", "S.ZIP [2] small\r\n");
  // The 64-bit type keeps 3 * gib from overflowing an int. Together the two files make 5 GiB, more
  // than 32 bits can hold.
  const std::uint64_t gib = std::uint64_t{1} << 30;
  board.WriteSized("huge/h1.bin", 3 * gib, LocalDay(2020, 1, 2));
  board.WriteSized("huge/h2.bin", 2 * gib, LocalDay(2020, 1, 2));
  board.WriteSized("small/s.zip", 5000, LocalDay(2020, 1, 2));
  RunBoard(board);
  // Bytes are summed first and turned into kilobytes once: 5 GiB give 5242880 + 1, one less than
  // the two file lines add up to. Downloads weigh each size: 3 * 3 + 1 * 2 = 11 GiB, shown as
  // 11534337.
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
            kSeparator +
                "h1.bin         3145729Kb 02/01/20 [3] three gigabytes\r\n"
                "h2.bin         2097153Kb 02/01/20 [1] two gigabytes\r\n"
                "AF 5242881 11534337\r\n"
                "s.zip             5Kb 02/01/20 [2] small\r\n"
                "AF 5 10\r\n"
                "TOP 5242885 11534346\r\n" +
                RankLine(1, "Huge", "4", "11534337") + RankLine(2, "Small", "2", "10") +
                "LF 5242885 11534346 3 6\r\n");
}

}  // namespace
