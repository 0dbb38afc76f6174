// A realistic board run end to end and compared byte for byte with the listing that the
// rules give; and a run over real area file lists when they are at hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"
#include "support/text.h"

namespace {

// The 31 columns in front of a found file's description.
std::string Head(const std::string& name, const std::string& kb, const std::string& date) {
  // The widths are 14 for the name, 1 blank, 4 for the kilobytes, 3 for "Kb ", 8 for the date and
  // 1 blank, which makes 31. MissingHead must come to the same sum, or the descriptions of found
  // and missing files would not line up.
  return Pad(name, 14) + " " + PadLeft(kb, 4) + "Kb " + date + " ";
}

// Fourteen columns of name and 17 of marker text give the same 31 columns as Head. CountMissing
// looks for this marker at column 14, so the two have to change together.
std::string MissingHead(const std::string& name) { return Pad(name, 14) + "    *MISSING*    "; }

// The listing from its separator line on; the banner line (it holds the date) and the
// credit line (its wording is free) are checked for their form only.
std::string AfterCredit(const std::string& listing) {
  // The checks below are EXPECTs, which record a failure and go on, so the rest of the listing is
  // still returned and compared. The ASSERT macros would not compile here, because they return
  // without a value.
  ListingParts parts = SplitListing(listing);
  EXPECT_TRUE(parts.banner.starts_with(kBanner)) << parts.banner;
  EXPECT_TRUE(parts.credit.starts_with("\xFE ")) << parts.credit;
  return parts.rest;
}

// The ruled line right under each section keyword does not turn up in the expected listing; only
// the lines after it do. A number in angle brackets behind a field is its width: <-3> pads on the
// right, so area 1 gives "1  ", and <5> pads on the left, so 6 gives "    6".
const char* kBoardTemplate =
    "AreaHeader\n"
    "==============================================================================\n"
    "<@areaNum><-3> <@areaName> (level <@areaLevel>, max <@areaMaxFiles> files / <@areaMaxKb>Kb, free <@areaFree>)\n"
    "    <@areaDir>\n"
    "End\n"
    "AreaFooter\n"
    "------------------------------------------------------------------------------\n"
    " <@areaFiles><5> files <@areaLength><8>Kb   <@areaDFiles><6> downloads <@areaDLength><8>Kb\n"
    "End\n"
    "AreaTopHeader\n"
    "------------------------------------------------------------------------------\n"
    " Most downloaded areas:\n"
    "End\n"
    "ListFooter\n"
    "------------------------------------------------------------------------------\n"
    " Total: <@totFiles> files, <@totLength>Kb, <@totDFiles> downloads, <@totDLength>Kb\n"
    "End\n";

void WriteExampleBoard(const Board& board) {
  // Template names BOARD while the file is Board.pvx, and Header names HEADER.TXT while the file
  // is header.txt, so the run also depends on lookup that ignores case. DriveC maps the DOS paths
  // of the Games area into the board's directory.
  board.Write("parvex.ini", Crlf("; Parvex configuration of the Example BBS\n"
                                 "Level = 100\n"
                                 "Template = BOARD\n"
                                 "Header = HEADER.TXT\n"
                                 "ExcludeFlags = x, 3\n"
                                 "DriveC = " + board.dir() + "\n"));
  board.Write("Board.pvx", Crlf(kBoardTemplate));
  board.Write("header.txt", Crlf("   Example BBS  -  all files\n\n"));

  // An area's number is its position here, counting the blank second record, so adding or moving
  // an entry changes the expected numbers. With Level = 100, areas 1, 6, 7, 8 and 10 are listed:
  // Documents sits exactly on the limit and stays, Private at 200 drops out. Flag "X" is caught by
  // the lower-case x in ExcludeFlags and "3" by the 3. The value cdrom = 1 leaves an area out,
  // while Games with cdrom = 2 is kept.
  board.WriteAreas({
      AreaSpec{.name = "Utilities", .listpath = "lists/util.bbs", .filepath = "files/util/", .level = 10,
               .maxfiles = 500, .maxkb = 20000},
      {},
      AreaSpec{.name = "Shareware CD", .listpath = "lists/cd.bbs", .filepath = "files/cd/", .cdrom = 1},
      AreaSpec{.name = "Sysop Uploads", .listpath = "lists/util.bbs", .filepath = "files/util/", .flags = "X"},
      Area("Private", "lists/util.bbs", "files/util/", 200),
      AreaSpec{.name = "Games", .listpath = "C:\\LISTS\\GAMES.BBS", .filepath = "C:\\FILES\\GAMES\\", .level = 50,
               .flags = "AB", .cdrom = 2, .maxfiles = 100, .maxkb = -1, .free = 1},
      Area("Lost Area", "lists/lost.bbs", "files/lost/"),
      AreaSpec{.name = "Documents", .listpath = "lists\\Docs.BBS", .filepath = "files\\docs\\", .level = 100,
               .flags = "W", .maxfiles = 1000, .maxkb = 32767, .free = 1},
      AreaSpec{.name = "Members", .listpath = "lists/util.bbs", .filepath = "files/util/", .flags = "3"},
      Area("Empty Files", "lists/zero.bbs", "files/zero/"),
  });

  // Each line tries one rule: a leading semicolon is dropped and the rest written as text, a lone
  // semicolon gives an empty line, a plus sign continues the description above, and a blank before
  // the plus changes nothing. Counters come in square or round brackets here, or are left out.
  // "NOTE" has no dot and stays text, while "EMPTY.DAT" is an entry even without a description.
  board.Write("lists/util.bbs",
              Crlf("; ---- Archivers and packers ----\n"
                   "PKZ204G.EXE [12] PKZip 2.04g, the standard archiver of the day\n"
                   "ARJ241A.EXE    [3] ARJ archiver by Robert Jung, the 2.41 edition\n"
                   "LHA213.EXE [0] LHarc 2.13 archiver\n"
                   "Tools\n"
                   " Disk utilities\n"
                   "DISKFIX.ZIP (5) Repairs damaged floppy disks and hard disks, finds lost "
                   "clusters and cross-linked files\n"
                   "+ Works with DOS 3.3 and later.\n"
                   " +Shareware, register for $15 with the author to get the printed manual.\n"
                   "GONE.ZIP [7] This one was deleted from disk\n"
                   "NOTE This is a plain text line\n"
                   "EMPTY.DAT\n"
                   "V32.ZIP V32 standard documentation\n"
                   ";\n"));
  // The case of the names on disk differs from the list on purpose; the listing shows them in
  // lower case whatever either side uses.
  board.WriteSized("files/util/pkz204g.exe", 2500, LocalDay(1994, 3, 5));
  board.WriteSized("files/util/ARJ241A.EXE", 1024, LocalDay(2000, 1, 1));
  board.WriteSized("files/util/Lha213.Exe", 50000, LocalDay(2026, 12, 31));
  board.WriteSized("files/util/diskfix.zip", 123456, LocalDay(1999, 7, 15));
  board.WriteSized("files/util/empty.dat", 0, LocalDay(1985, 2, 28));
  board.WriteSized("files/util/v32.zip", 3000, LocalDay(2010, 10, 10));
  // A skipped area's list and files must not show up.
  board.Write("lists/cd.bbs", "CDFILE.ZIP [99] On the CD\r\n");
  board.WriteSized("files/cd/cdfile.zip", 100, LocalDay(1995, 1, 1));

  // This list has bare line feeds, unlike the CRLF lists of the other areas, yet the expected
  // listing ends its lines the same way. KEEN.ZIP and .SECRET.ZIP both exist below, as a directory
  // and as a dot file, and both must still be reported missing.
  board.Write("lists/Games.bbs",
              "DOOM19S.ZIP [250] Doom shareware 1.9\n"
              "QUAKE.ZIP {40} Quake shareware\n"
              "WOLF?D.ZIP [1000] Wolfenstein 3D, matched through a pattern\n"
              "KEEN.ZIP [9] Commander Keen (a directory of that name)\n"
              ".SECRET.ZIP [2] Hidden file\n"
              "OLD.ZIP (1) Older than DOS dates go\n");
  board.WriteSized("files/games/doom19s.zip", 2400000, LocalDay(1994, 12, 10));
  // Two names that differ only in case: the lower one in byte order is taken.
  board.WriteSized("files/games/QUAKE.ZIP", 9000, LocalDay(1996, 6, 22));
  // Upper-case letters come before lower-case ones in byte order, so QUAKE.ZIP wins over
  // Quake.zip. The 9 Kb and the 1996 date in the expected line show which was taken; this file
  // would give 1 Kb and 2001.
  board.WriteSized("files/games/Quake.zip", 100, LocalDay(2001, 1, 1));
  board.WriteSized("files/games/wolf3d.zip", 700000, LocalDay(1992, 5, 5));
  board.MakeDir("files/games/keen.zip");
  board.WriteSized("files/games/.secret.zip", 10, LocalDay(1993, 1, 1));
  board.WriteSized("files/games/old.zip", 10, LocalDay(1975, 6, 1));

  // The last entry ends without a line break, and the listing keeps it so. The line of 299 equals
  // signs checks that text lines are not wrapped.
  board.Write("lists/docs.bbs", Crlf("INTEL386.TXT 80386 processor manual\n"
                                     "MANUAL.DOC [40000] The big manual, downloaded more than "
                                     "32767 times\n"
                                     ";" + std::string(299, '=') + "\n"
                                     "LAST.TXT [1] Last entry without a line end"));
  board.WriteSized("files/docs/intel386.txt", 40000, LocalDay(2003, 3, 3));
  board.WriteSized("files/docs/manual.doc", 1025, LocalDay(1990, 1, 31));

  board.Write("lists/zero.bbs", "ZERO.DAT [6] Holds nothing at all\r\n");
  board.WriteSized("files/zero/zero.dat", 0, LocalDay(2026, 1, 15));
}

std::string ExpectedExampleListing() {
  std::string text = kSeparator;
  text += "\n   Example BBS  -  all files\n\n";

  text += "1   Utilities (level 10, max 500 files / 20000Kb, free NO)\n"
          "    files/util/\n";
  text += " ---- Archivers and packers ----\n";
  // Kilobytes are the size divided by 1024, rounded down, plus one: 2500 bytes give 3, and exactly
  // 1024 bytes give 2. A description line holds up to 49 characters, counter included. Adding
  // "day" would make 50 here, so it wraps, while the ARJ line below is exactly 49 and stays whole.
  text += Head("pkz204g.exe", "3", "05/03/94") + "[12] PKZip 2.04g, the standard archiver of the\n" +
          kIndent + "day\n";
  text += Head("arj241a.exe", "2", "01/01/00") + "[3] ARJ archiver by Robert Jung, the 2.41 edition\n";
  text += Head("lha213.exe", "49", "31/12/26") + "[0] LHarc 2.13 archiver\n";
  text += "Tools\n";
  text += "Disk utilities\n";
  text += Head("diskfix.zip", "121", "15/07/99") + "(5) Repairs damaged floppy disks and hard disks,\n" +
          kIndent + "finds lost clusters and cross-linked files\n";
  // Only the plus sign is removed, so the blank that followed it in the list is still there after
  // the indent.
  text += kIndent + " Works with DOS 3.3 and later.\n";
  text += kIndent + "Shareware, register for $15 with the author to\n" + kIndent +
          "get the printed manual.\n";
  text += MissingHead("gone.zip") + "[7] This one was deleted from disk\n";
  text += "NOTE This is a plain text line\n";
  text += Head("empty.dat", "1", "28/02/85") + "\n";
  text += Head("v32.zip", "3", "10/10/10") + "V32 standard documentation\n";
  text += "\n";
  // Totals are added up in bytes and converted once. The six files hold 179980 bytes, hence 176Kb,
  // although the rounded sizes above add up to 179. Downloaded bytes are 12 * 2500 + 3 * 1024 + 5
  // * 123456 = 650352, hence 636Kb. GONE.ZIP is missing, so neither the file nor its 7 downloads
  // count.
  text += "     6 files      176Kb       20 downloads      636Kb\n";

  // The limit of -1 comes out as 4294967295, its value as an unsigned 32-bit number. The directory
  // is printed as the area record has it, not as the mapped path.
  text += "6   Games (level 50, max 100 files / 4294967295Kb, free YES)\n"
          "    C:\\FILES\\GAMES\\\n";
  text += Head("doom19s.zip", "2344", "10/12/94") + "[250] Doom shareware 1.9\n";
  text += Head("quake.zip", "9", "22/06/96") + "{40} Quake shareware\n";
  text += Head("wolf?d.zip", "684", "05/05/92") + "[1000] Wolfenstein 3D, matched through a pattern\n";
  text += MissingHead("keen.zip") + "[9] Commander Keen (a directory of that name)\n";
  text += MissingHead(".secret.zip") + "[2] Hidden file\n";
  // The file is dated 1975, but DOS dates begin in 1980, so the first day of that year is shown.
  text += Head("old.zip", "1", "01/01/80") + "(1) Older than DOS dates go\n";
  text += "     4 files     3037Kb     1291 downloads  1269883Kb\n";

  // The list of this area was never written, yet the area keeps its header and footer. Zero values
  // print as "None", padded like numbers.
  text += "7   Lost Area (level None, max None files / NoneKb, free NO)\n"
          "    files/lost/\n";
  text += "  None files     NoneKb     None downloads     NoneKb\n";

  text += "8   Documents (level 100, max 1000 files / 32767Kb, free YES)\n"
          "    files\\docs\\\n";
  text += Head("intel386.txt", "40", "03/03/03") + "80386 processor manual\n";
  text += Head("manual.doc", "2", "31/01/90") + "[40000] The big manual, downloaded more than\n" +
          kIndent + "32767 times\n";
  text += std::string(299, '=') + "\n";
  // No line end is added here, so the area footer follows on the same line.
  text += MissingHead("last.txt") + "[1] Last entry without a line end";
  text += "     2 files       41Kb    40000 downloads    40040Kb\n";

  // An area of empty files: no kilobytes in its totals, one in its ranking line.
  text += "10  Empty Files (level None, max None files / NoneKb, free NO)\n"
          "    files/zero/\n";
  text += Head("zero.dat", "1", "15/01/26") + "[6] Holds nothing at all\n";
  text += "     1 files     NoneKb        6 downloads     NoneKb\n";

  text += " Most downloaded areas:\n";
  // Areas are ranked by download count, and Lost Area, with no downloads, is left out. The count
  // has a minimum width of four after two blanks, so 40000 pushes the last column one place to the
  // right. The blank after \xAF also ends the hex escape, which would otherwise take in following
  // hex digits.
  text += " \xAF 01. " + Pad("Documents", 35) + "  40000   40040\n";
  text += " \xAF 02. " + Pad("Games", 35) + "  1291 1269883\n";
  text += " \xAF 03. " + Pad("Utilities", 35) + "    20     636\n";
  text += " \xAF 04. " + Pad("Empty Files", 35) + "     6       1\n";
  // The grand totals also start from bytes: 3330015 bytes give 3252Kb, whereas adding the area
  // footers 176, 3037 and 41 would give 3254.
  text += " Total: 13 files, 3252Kb, 41317 downloads, 1310557Kb\n";
  return Crlf(text);
}

TEST(ExampleBoard, ListingMatchesTheRulesByteForByte) {
  Board board(false);
  WriteExampleBoard(board);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  // The output names just the areas that are listed, so a wrongly included or skipped area fails
  // here as well as in the listing.
  EXPECT_EQ(r.out,
            " \xFE Creating ALLFILES.TXT\n\n"
            " \xFE Area 1 : Utilities\n"
            " \xFE Area 6 : Games\n"
            " \xFE Area 7 : Lost Area\n"
            " \xFE Area 8 : Documents\n"
            " \xFE Area 10 : Empty Files\n");
  std::string listing = board.Read("ALLFILES.TXT");
  EXPECT_EQ(AfterCredit(listing), ExpectedExampleListing());
}

// Real lists from public boards, none of their files present; the build names their folder.
std::string RealDataDir() { return PARVEX_REALDATA_DIR; }

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // A last line without CRLF is kept. Text that does end in CRLF leaves the loop without an
      // extra empty line, which the exact line counts below rely on.
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The listing lines of one area, between the marker lines of its sections.
std::vector<std::string> AreaLines(const std::string& listing, int area) {
  // The line end after the number, and the blank in the end marker, keep area 1 from matching area
  // 10.
  std::string begin = "@@BEGIN " + std::to_string(area) + "\r\n";
  std::string end = "@@END " + std::to_string(area) + " ";
  // The end marker is searched from the begin marker on. If the begin marker is absent, the second
  // search starts past the end and fails too, and the result is empty.
  std::size_t from = listing.find(begin);
  std::size_t to = listing.find(end, from);
  if (from == std::string::npos || to == std::string::npos) return {};
  from += begin.size();
  return LinesOf(listing.substr(from, to - from));
}

int CountMissing(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : lines)
    if (l.size() >= 27 && l.compare(14, 13, "    *MISSING*") == 0) ++n;
  return n;
}

TEST(RealLists, PublicBoardsListAsTheRulesSay) {
  // Passing an error code makes is_directory return false for an unreadable path instead of
  // throwing, so the test is skipped rather than failed.
  std::error_code ec;
  if (!std::filesystem::is_directory(RealDataDir(), ec)) GTEST_SKIP() << "no real lists in " << RealDataDir();
  std::string shd = ReadFile(RealDataDir() + "/superhackerdocs/FILES.BBS");
  std::string bfds = ReadFile(RealDataDir() + "/bfds/FILES.BBS");
  std::string monster = ReadFile(RealDataDir() + "/monsterbook/DESCRIPT.ION");
  if (shd.empty() || bfds.empty() || monster.empty()) GTEST_SKIP() << "real lists incomplete in " << RealDataDir();

  Board board(false);
  board.Write("parvex.ini", "Level = 0\r\nTemplate = MARK\r\n");
  // As in the board template, the line under the keyword is not written, so the dash adds nothing
  // to the line counts. What remains between the markers is the area's entries alone.
  board.Write("MARK.PVX",
              "AreaHeader\n-\n@@BEGIN <@areaNum>\nEnd\n"
              "AreaFooter\n-\n@@END <@areaNum> <@areaFiles> <@areaLength>\nEnd\n");
  board.Write("lists/shd.bbs", shd);
  board.Write("lists/bfds.bbs", bfds);
  board.Write("lists/monster.ion", monster);
  // An empty directory makes every named file missing, which is why the first two footers are
  // expected to read "None None".
  board.MakeDir("files/none");
  // The list's own folder, reached through a link so that the path fits the record.
  std::filesystem::create_directory_symlink(RealDataDir() + "/superhackerdocs", board.Path("home"));
  board.WriteAreas({
      Area("SuperHackerDocs", "lists/shd.bbs", "files/none/"),
      Area("BFDS", "lists/bfds.bbs", "files/none/"),
      Area("MonsterBook", "lists/monster.ion", "files/none/"),
      Area("SuperHackerDocs at home", "lists/shd.bbs", "home/"),
  });
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            " \xFE Creating ALLFILES.TXT\n\n \xFE Area 1 : SuperHackerDocs\n"
            " \xFE Area 2 : BFDS\n \xFE Area 3 : MonsterBook\n"
            " \xFE Area 4 : SuperHackerDocs at home\n");
  std::string listing = board.Read("ALLFILES.TXT");

  // 131 lines: 124 named files, all missing, and 7 text lines written whole; one
  // description wraps, which adds one line.
  std::vector<std::string> lines = AreaLines(listing, 1);
  EXPECT_EQ(lines.size(), 132u);
  EXPECT_EQ(CountMissing(lines), 124);
  EXPECT_NE(listing.find("@@END 1 None None\r\n"), std::string::npos);
  for (const char* prefix : {"DNS ", "FIDO ", "NETHFAQ ", "NICEGUI ", "TCPBOOK ", "TCPIP ", "UDP "}) {
    // The leading line feed ties the match to the start of a line, and at + 1 steps over it. The
    // text runs up to the next bare line feed, so the comparison works only while this list has no
    // carriage returns.
    std::size_t at = shd.find(std::string("\n") + prefix);
    ASSERT_NE(at, std::string::npos) << prefix;
    std::string original = shd.substr(at + 1, shd.find('\n', at + 1) - at - 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), original), lines.end()) << original;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      MissingHead("386.doc") + "80386 processor manual (Russian)"),
            lines.end());
  auto linuxLine = std::find(lines.begin(), lines.end(),
                         MissingHead("linux.doc") + "Full Linux Documentation & Copy of Linux WWW");
  // These have to be ASSERTs, since they leave the test before the line below reads through an end
  // iterator.
  ASSERT_NE(linuxLine, lines.end());
  ASSERT_NE(linuxLine + 1, lines.end());
  EXPECT_EQ(*(linuxLine + 1), kIndent + "Server");

  // Every head line is an entry; every line led by a blank is written without it.
  lines = AreaLines(listing, 2);
  EXPECT_EQ(lines.size(), 6249u);
  EXPECT_EQ(CountMissing(lines), 842);
  EXPECT_NE(listing.find("@@END 2 None None\r\n"), std::string::npos);

  lines = AreaLines(listing, 3);
  EXPECT_EQ(lines.size(), 133u);
  EXPECT_EQ(CountMissing(lines), 122);
  for (const char* dir : {"games", "library", "trashcan"})
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(std::string(dir) + " ", 0) == 0; }),
              lines.end())
        << dir;

  // With the list's own folder as the file directory, the list finds itself.
  struct stat st;
  // Size and date are taken from the file at run time, so a fresh copy of the data with another
  // timestamp still passes.
  ASSERT_EQ(stat((RealDataDir() + "/superhackerdocs/FILES.BBS").c_str(), &st), 0);
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  char date[32];
  // The field tm_year counts from 1900, so 2026 is 126 and the remainder gives 26.
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  lines = AreaLines(listing, 4);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Head("files.bbs", std::to_string(st.st_size / 1024 + 1), date) +
                              "Description File");
  // One fewer than the 124 of area 1, which reads the same list, because FILES.BBS itself is now
  // found. The footer below therefore counts one file and that file's kilobytes.
  EXPECT_EQ(CountMissing(lines), 123);
  EXPECT_NE(listing.find("@@END 4 1 " + std::to_string(st.st_size / 1024 + 1) + "\r\n"),
            std::string::npos);
}

}  // namespace
