/*
 * Runs CreateArea on records of FILECFG.PRO in a scratch directory and compares the listing, the
 * screen line, the counts and the running totals. One call reads one record, decides whether the
 * area is listed, and if so writes a header, the entries of its file list and a footer through a
 * small template. The grand totals go in by reference and carry on from area to area. The call
 * also works on the globals fa, areaTop and Template, which the tests reset so that no case sees
 * the values of another.
 */
#include "listing/area_pass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/PB_DOS.h"
#include "listing/area_top.h"
#include "support/board.h"
#include "support/output.h"
#include "support/text.h"
#include "support/totals.h"
#include "templates/tmp_process.h"

namespace {

// The screen decides once, on its first line, whether to convert to UTF-8; these tests
// want the bytes unchanged, so the locale variables are cleared for the whole run.
class PlainScreenLocale : public ::testing::Environment {
 public:
  // Clears as early as construction, which happens during static initialization, so output before
  // SetUp finds no locale either. The later call finds the variables already gone and saves
  // nothing over the first values.
  PlainScreenLocale() { Clear(); }
  void SetUp() override { Clear(); }
  void TearDown() override {
    for (auto& [name, value] : saved_)
      if (value) setenv(name, value->c_str(), 1);
  }

 private:
  void Clear() {
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
      // The value is copied before unsetenv, since the pointer from getenv need not stay valid
      // after it.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Registration has to happen before the tests start, hence the initializer of a global. GoogleTest
// takes ownership and deletes the object; the variable exists only for the sake of the call.
[[maybe_unused]] ::testing::Environment* const kPlainScreenLocale =
    ::testing::AddGlobalTestEnvironment(new PlainScreenLocale);

struct PassOutput {
  std::string listing;
  std::string screen;
  RunCounts counts;
};

// A small template that shows the area number, the name and the four totals.
void WriteFrame(const Board& board) {
  board.Write("T.PVX",
              "AreaHeader\n-\nH <@areaNum> <@areaName> <@areaFiles> <@areaDFiles> <@areaLength> "
              "<@areaDLength>\nEnd\n"
              "AreaFooter\n-\nF <@areaNum> <@areaFiles> <@areaDFiles> <@areaLength> "
              "<@areaDLength>\nEnd\n");
  // The name is given without its extension: "T" selects T.PVX. Template is global, so a test that
  // calls this has to clear it again.
  SetText(Template, "T");
}

// Runs the pass for one record, numbered from 1. The totals are changed in place and go on into
// the next call, while the counts start at zero each time.
PassOutput RunPass(std::int16_t counter, std::int16_t level, Totals& totals) {
  PassOutput out;
  out.screen = CaptureScreen([&] {
    out.listing = CaptureListing([&](ListingStream& fp) {
      // The four totals are passed in another order than Totals declares them in the tests'
      // initializers, so take care when changing this call.
      CreateArea(counter, fp, level, totals.length, totals.files, totals.dlength, totals.dfiles,
                 out.counts);
    });
  });
  return out;
}

// Runs the pass over every record of the board's FILECFG.PRO.
PassOutput RunAll(int count, std::int16_t level, Totals& totals) {
  PassOutput all;
  for (int n = 1; n <= count; ++n) {
    PassOutput one = RunPass(static_cast<std::int16_t>(n), level, totals);
    all.listing += one.listing;
    all.screen += one.screen;
    // Each pass returns fresh counts, so they are added up here; the totals add themselves up
    // through the reference.
    all.counts.areasListed += one.counts.areasListed;
    all.counts.filesMissing += one.counts.filesMissing;
  }
  return all;
}

class AreaPassTest : public ::testing::Test {
 protected:
  // fa, areaTop and Template outlive a test, so they are reset before it and again after it.
  void SetUp() override {
    fa = FILEAREA{};
    ResetAreaTop();
    WriteFrame(board);
  }
  void TearDown() override {
    fa = FILEAREA{};
    ResetAreaTop();
    Template.fill('\0');
  }

  Board board;
};

TEST(AreaPassSelection, ListsOnlyTheAreasThatPass) {
  struct Case {
    const char* what;
    // An area without a name stands for an unused record. It still takes up a number, so the area
    // after it keeps its own.
    std::vector<AreaSpec> areas;  // all share one empty file list
    std::vector<std::pair<std::string, std::string>> iniFiles;
    // The highest area level that is listed; -1 lifts the limit. The area's own level is unsigned:
    // 65535 counts as very high, not as -1, and is left out at level 10.
    std::int16_t level;
    // The record numbers, from 1, that must appear in the output.
    std::vector<int> listed;
  };
  auto area = [](std::string name, std::string flags = "", std::uint16_t level = 0,
                 std::int8_t cdrom = 0) {
    AreaSpec a;
    a.name = std::move(name);
    a.listpath = "empty.lst";
    a.filepath = "files/";
    a.flags = std::move(flags);
    a.level = level;
    a.cdrom = cdrom;
    return a;
  };
  // The 32 flags in order: 26 letters, then the digits 1 to 6.
  const std::string allFlags = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";
  // The row with 99 commas puts b at the 100th character and a at the 101st, so area B is left out
  // and area A stays. In the row with two configuration files the exact spelling parvex.ini wins,
  // so its flag A counts and B is listed.
  const Case cases[] = {
      {"an empty record is skipped", {area("One"), area(""), area("Three")}, {}, 0, {1, 3}},
      {"only cdrom 1 is skipped",
       {area("Zero", "", 0, 0), area("One", "", 0, 1), area("Two", "", 0, 2), area("Neg", "", 0, -1)},
       {},
       0,
       {1, 3, 4}},
      {"a lower-case letter excludes its flag",
       {area("B", "B"), area("C", "C"), area("AB", "AB"), area("None")},
       {{"parvex.ini", "ExcludeFlags = b\n"}},
       0,
       {2, 4}},
      {"an upper-case letter excludes its flag",
       {area("B", "B"), area("C", "C")},
       {{"parvex.ini", "ExcludeFlags = B\n"}},
       0,
       {2}},
      {"the digits 1 and 6 name the last flags",
       {area("1", "1"), area("6", "6"), area("2", "2"), area("Z", "Z")},
       {{"parvex.ini", "ExcludeFlags = 16\n"}},
       0,
       {3, 4}},
      {"0, 7 to 9 and punctuation exclude nothing",
       {area("All", allFlags)},
       {{"parvex.ini", "ExcludeFlags = 0 7,8.9;-!@[`{\n"}},
       0,
       {1}},
      {"a letter among other characters counts",
       {area("Z", "Z"), area("Y", "Y")},
       {{"parvex.ini", "ExcludeFlags = 0,7 z\n"}},
       0,
       {2}},
      {"ExcludeFlags is read up to 100 characters",
       {area("A", "A"), area("B", "B")},
       {{"parvex.ini", "ExcludeFlags = " + std::string(99, ',') + "b" + "a\n"}},
       0,
       {1}},
      {"no ExcludeFlags key excludes nothing",
       {area("All", allFlags)},
       {{"parvex.ini", "Level = 5\n"}},
       0,
       {1}},
      {"no configuration file excludes nothing", {area("All", allFlags)}, {}, 0, {1}},
      {"the configuration file spelled in capitals",
       {area("A", "A"), area("None")},
       {{"PARVEX.INI", "ExcludeFlags = A\n"}},
       0,
       {2}},
      {"the configuration file is the one parvex.ini names",
       {area("A", "A"), area("B", "B")},
       {{"Parvex.Ini", "ExcludeFlags = B\n"}, {"parvex.ini", "ExcludeFlags = A\n"}},
       0,
       {2}},
      {"level equal is listed, one higher is not",
       {area("Ten", "", 10), area("Eleven", "", 11), area("Zero", "", 0), area("Top", "", 65535)},
       {},
       10,
       {1, 3}},
      {"level -1 lists every level",
       {area("Zero", "", 0), area("Top", "", 65535), area("Half", "", 32768)},
       {},
       -1,
       {1, 2, 3}},
      {"cdrom 1 is skipped whatever its level", {area("Cd", "", 0, 1)}, {}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a board of its own, so a configuration file from one row cannot act on the
    // next.
    Board board;
    WriteFrame(board);
    board.Write("empty.lst", "");
    board.WriteAreas(c.areas);
    for (const auto& [name, text] : c.iniFiles) board.Write(name, text);
    ResetAreaTop();

    Totals totals;
    PassOutput out = RunAll(static_cast<int>(c.areas.size()), c.level, totals);

    std::string listing, screen;
    for (int n : c.listed) {
      const std::string& name = c.areas[static_cast<std::size_t>(n - 1)].name;
      // The shared list is empty, so the totals are zero in header and footer alike, and the
      // template shows a zero total as None.
      listing += "H " + std::to_string(n) + " " + name + " None None None None\n";
      listing += "F " + std::to_string(n) + " None None None None\n";
      // Screen lines end in a bare LF; only the listing gets CR LF.
      screen += " \xFE Area " + std::to_string(n) + " : " + name + "\n";
    }
    EXPECT_EQ(out.listing, Crlf(listing));
    EXPECT_EQ(out.screen, screen);
    EXPECT_EQ(out.counts.areasListed, c.listed.size());
    EXPECT_EQ(totals, Totals{});
  }
  // This test does not use the fixture and has to clear the globals itself.
  Template.fill('\0');
  fa = FILEAREA{};
}

TEST_F(AreaPassTest, ExcludeFlagsIsLookedUpForEveryArea) {
  board.Write("empty.lst", "");
  AreaSpec a;
  a.name = "A";
  a.listpath = "empty.lst";
  a.flags = "A";
  AreaSpec b = a;
  b.name = "B";
  b.flags = "B";
  board.WriteAreas({a, b, a});
  board.Write("parvex.ini", "ExcludeFlags = A\n");
  Totals totals;
  EXPECT_EQ(RunPass(1, 0, totals).screen, "");
  // The file changes between two passes. Area 2 has flag B and is left out only by the new value;
  // area 3 has flag A, which the old value excluded, and is listed. A value kept from the first
  // pass would fail both checks.
  board.Write("parvex.ini", "ExcludeFlags = B\n");
  EXPECT_EQ(RunPass(2, 0, totals).screen, "");
  EXPECT_EQ(RunPass(3, 0, totals).screen, " \xFE Area 3 : A\n");
}

TEST_F(AreaPassTest, MissingAreaFileIsReportedAndSkipped) {
  // Four different numbers, so that totals passed in the wrong order would show. There is no
  // FILECFG.PRO here, and they must come back unchanged.
  Totals totals{.files = 2, .dfiles = 4, .dlength = 3, .length = 1};
  PassOutput out = RunPass(1, 0, totals);
  EXPECT_EQ(out.listing, "");
  EXPECT_EQ(out.screen, kNoAreaFile);
  EXPECT_EQ(totals, (Totals{.files = 2, .dfiles = 4, .dlength = 3, .length = 1}));
}

TEST_F(AreaPassTest, ScreenLineKeepsTheNameBytes) {
  AreaSpec a;
  a.name = "Fil\x8E" "s \xAF new";
  a.listpath = "none.lst";
  // Two empty records push the area to number 3. Its list does not exist, yet the screen line
  // still appears.
  board.WriteAreas({AreaSpec{}, AreaSpec{}, a});
  Totals totals;
  PassOutput out = RunPass(3, 0, totals);
  EXPECT_EQ(out.screen, " \xFE Area 3 : Fil\x8E" "s \xAF new\n");
}

TEST_F(AreaPassTest, HeaderGetsZerosAndFooterKilobytes) {
  board.WriteSized("files/a.zip", 1023, LocalDay(1994, 3, 5));
  board.WriteSized("files/b.zip", 0, LocalDay(1994, 3, 5));
  // C.ZIP has no file on disk: its line is kept and marked, but its 9 downloads are not counted.
  // The remark loses its semicolon.
  board.Write("files.lst", "A.ZIP [3] First\nB.ZIP [2] Second\nC.ZIP [9] Gone\n; remark\n");
  AreaSpec a;
  a.name = "Files";
  a.listpath = "files.lst";
  a.filepath = "files/";
  board.WriteAreas({a});

  // The grand totals start above zero, yet the header must show None: it reports the area's own
  // totals, which are zero until the entries have been read.
  Totals totals{.files = 10, .dfiles = 20, .dlength = 200, .length = 100};
  PassOutput out = RunPass(1, 0, totals);
  // Sizes are shown as bytes / 1024 + 1, so 1023 bytes and 0 bytes both give 1Kb. The footer has 2
  // files, 3 + 2 = 5 downloads, 1Kb in all, and 3 * 1023 = 3069 downloaded bytes, which gives 3Kb.
  // Dates have the day first.
  EXPECT_EQ(out.listing, Crlf("H 1 Files None None None None\n"
                              "a.zip             1Kb 05/03/94 [3] First\n"
                              "b.zip             1Kb 05/03/94 [2] Second\n"
                              "c.zip             *MISSING*    [9] Gone\n"
                              " remark\n"
                              "F 1 2 5 1 3\n"));
  EXPECT_EQ(out.screen, " \xFE Area 1 : Files\n");
  // The grand totals stay in bytes: 100 + 1023 for the length and 200 + 3069 for the downloaded
  // length.
  EXPECT_EQ(totals, (Totals{.files = 12, .dfiles = 25, .dlength = 200 + 3069, .length = 1123}));
  EXPECT_EQ(out.counts.areasListed, 1u);
  EXPECT_EQ(out.counts.filesMissing, 1u);
  EXPECT_STREQ(areaTop.name[0].data(), "Files");
  EXPECT_EQ(areaTop.totDFiles[0], 5u);
  EXPECT_EQ(areaTop.totFiles[0], 2u);
  // The lengths are held here in kilobytes, the same figures as in the footer.
  EXPECT_EQ(areaTop.totLength[0], 1u);
  EXPECT_EQ(areaTop.totDLength[0], 3u);
  // One listed area fills one entry and leaves the next at zero.
  EXPECT_EQ(areaTop.totDFiles[1], 0u);
}

TEST_F(AreaPassTest, AreaWithoutFilesOnDiskHasZeroTotals) {
  board.Write("gone.lst", "GONE.ZIP [3] Not there\n");
  AreaSpec a;
  a.name = "Gone";
  a.listpath = "gone.lst";
  a.filepath = "files/";
  board.WriteAreas({a});
  Totals totals;
  PassOutput out = RunPass(1, 0, totals);
  // The 3 in brackets does not count without a file, and totals of zero become None instead of
  // 1Kb.
  EXPECT_EQ(out.listing, Crlf("H 1 Gone None None None None\n"
                              "gone.zip          *MISSING*    [3] Not there\n"
                              "F 1 None None None None\n"));
  EXPECT_EQ(totals, Totals{});
  EXPECT_EQ(areaTop.totDFiles[0], 0u);
}

TEST_F(AreaPassTest, UnreadableListGivesHeaderAndFooterOnly) {
  // A directory can be there under the list's name and still give no lines when read.
  board.MakeDir("dir.lst");
  board.Write("empty.lst", "");
  // The file is on disk but in none of the lists, so it must not turn up in the listing or the
  // totals.
  board.WriteSized("files/a.zip", 5000, LocalDay(1994, 3, 5));
  struct Case {
    const char* what;
    std::string listpath;
  };
  const Case cases[] = {
      {"missing list", "nothing.lst"},
      {"a directory in place of the list", "dir.lst"},
      {"an empty list", "empty.lst"},
      {"a list in a missing directory", "nodir/a.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaSpec a;
    a.name = "Lost";
    a.listpath = c.listpath;
    a.filepath = "files/";
    board.WriteAreas({a});
    Totals totals{.files = 8, .dfiles = 10, .dlength = 9, .length = 7};
    PassOutput out = RunPass(1, 0, totals);
    EXPECT_EQ(out.listing, Crlf("H 1 Lost None None None None\nF 1 None None None None\n"));
    // The area still counts as listed and is announced, whatever is wrong with its list.
    EXPECT_EQ(out.screen, " \xFE Area 1 : Lost\n");
    EXPECT_EQ(totals, (Totals{.files = 8, .dfiles = 10, .dlength = 9, .length = 7}));
    EXPECT_EQ(areaTop.totDFiles[0], 0u);
  }
}

TEST_F(AreaPassTest, LongListLineArrivesInTwoPieces) {
  board.WriteSized("files/a.zip", 10, LocalDay(1994, 3, 5));
  board.WriteSized("files/b.zip", 10, LocalDay(1994, 3, 5));
  // 300 characters: the first 254 are a file line, the other 46 another one.
  std::string line = "A.ZIP [1] " + Rep('f', 244) + "B.ZIP [2] " + Rep('g', 35) + "\n";
  // 10 + 244 makes 254 characters, the whole first piece; 10 + 35 and the line end make the other
  // 46. A change to either text must keep the first part at 254, or B.ZIP no longer starts a
  // piece.
  ASSERT_EQ(line.size(), 300u);
  board.Write("long.lst", line);
  AreaSpec a;
  a.name = "Long";
  a.listpath = "long.lst";
  a.filepath = "files/";
  board.WriteAreas({a});

  Totals totals;
  PassOutput out = RunPass(1, 0, totals);
  // The 244 letters have no blank to break at, so they start on a new line and are cut into four
  // rows of 49 and one of 48, which makes 244. The first piece has no line end of its own, so the
  // entry for b.zip follows directly on the last row.
  EXPECT_EQ(out.listing,
            Crlf("H 1 Long None None None None\n"
                 "a.zip             1Kb 05/03/94 [1]\n" +
                 kIndent + Rep('f', 49) + "\n" + kIndent + Rep('f', 49) + "\n" + kIndent +
                 Rep('f', 49) + "\n" + kIndent + Rep('f', 49) + "\n" + kIndent + Rep('f', 48) +
                 "b.zip             1Kb 05/03/94 [2] " + Rep('g', 35) + "\n"
                 "F 1 2 3 1 1\n"));
  // Two files of 10 bytes give 20, and the downloads give 1 * 10 + 2 * 10 = 30.
  EXPECT_EQ(totals, (Totals{.files = 2, .dfiles = 3, .dlength = 30, .length = 20}));
}

TEST_F(AreaPassTest, GrandTotalsPass32Bits) {
  // 3221225472 bytes still fit into 32 unsigned bits, but 6442450944 for both areas and
  // 12884901888 for the four downloads do not.
  const std::uint64_t size = 3ull << 30;
  board.WriteSized("one/big.iso", size, LocalDay(2026, 3, 5));
  board.WriteSized("two/big.iso", size, LocalDay(2026, 3, 5));
  board.Write("big.lst", "BIG.ISO [2] Disc image\n");
  AreaSpec one;
  one.name = "One";
  one.listpath = "big.lst";
  one.filepath = "one/";
  AreaSpec two = one;
  two.name = "Two";
  two.filepath = "two/";
  board.WriteAreas({one, two});

  Totals totals;
  PassOutput out = RunAll(2, 0, totals);
  // 3221225472 / 1024 + 1 is 3145729. The footer's downloaded length is twice the bytes, so
  // 6291456 + 1 and not twice the rounded figure.
  const std::string entry = "big.iso        3145729Kb 05/03/26 [2] Disc image\n";
  EXPECT_EQ(out.listing, Crlf("H 1 One None None None None\n" + entry + "F 1 1 2 3145729 6291457\n" +
                              "H 2 Two None None None None\n" + entry + "F 2 1 2 3145729 6291457\n"));
  EXPECT_EQ(totals, (Totals{.files = 2, .dfiles = 4, .dlength = 4 * size, .length = 2 * size}));
}

// fa is filled before the area is judged, so it also shows records that are not listed: one
// skipped for its cdrom value, one for a level of 200 against 100, and one without a name.
TEST_F(AreaPassTest, FaKeepsTheLastRecordRead) {
  board.Write("empty.lst", "");
  AreaSpec listed;
  listed.name = "Listed";
  listed.listpath = "empty.lst";
  AreaSpec cd = listed;
  cd.name = "Cd";
  cd.cdrom = 1;
  cd.level = 9;
  AreaSpec high = listed;
  high.name = "High";
  high.level = 200;
  AreaSpec unused;
  unused.listpath = "unused.lst";
  unused.maxkb = 12;
  board.WriteAreas({listed, cd, high, unused});

  Totals totals;
  RunPass(1, 100, totals);
  EXPECT_STREQ(fa.name.data(), "Listed");
  RunPass(2, 100, totals);
  EXPECT_STREQ(fa.name.data(), "Cd");
  EXPECT_EQ(fa.level, 9);
  RunPass(3, 100, totals);
  EXPECT_STREQ(fa.name.data(), "High");
  RunPass(4, 100, totals);
  EXPECT_EQ(fa.name[0], '\0');
  // A record without a name is still read in full, so its other fields are there too.
  EXPECT_STREQ(fa.listpath.data(), "unused.lst");
  EXPECT_EQ(fa.maxkb, 12);
}

// The area's directory changes between two passes over it: every change is seen by the
// second pass, whether the directory's last-change time is old, recent, or (on a coarse
// clock) shows nothing.
TEST_F(AreaPassTest, ASecondPassSeesFilesAddedRemovedAndRenamed) {
  struct Case {
    const char* what;
    bool settled;      // the directory had not changed for long before the first pass
    bool timeHidden;   // the changes leave the directory's last-change time as it was
  } const cases[] = {
      {"a directory unchanged for long", true, false},
      {"a directory changed just before", false, false},
      {"changes that the directory's time does not show", false, true},
  };
  // The line of the listing that begins with `name`.
  auto line = [](const std::string& listing, const std::string& name) {
    // The line end in front and the blank behind make sure that a whole name at the start of a
    // line is found. The template's header always comes first, so an entry has a line end before
    // it.
    std::size_t at = listing.find("\n" + name + " ");
    if (at == std::string::npos) return std::string("<none>");
    std::size_t end = listing.find("\r\n", at + 1);
    return listing.substr(at + 1, end - at - 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board pass;
    WriteFrame(pass);
    pass.WriteSized("files/keep.zip", 2048, LocalDay(1995, 1, 2));
    pass.WriteSized("files/gone.zip", 2048, LocalDay(1995, 1, 2));
    pass.WriteSized("files/old.zip", 3072, LocalDay(1995, 1, 2));
    pass.Write("area.lst", "KEEP.ZIP Kept\nGONE.ZIP Removed\nOLD.ZIP Renamed\nNEW.ZIP Renamed\n"
                           "ADDED.ZIP Added\n");
    // The path is in capitals with a backslash and must still find the directory files.
    pass.WriteAreas({Area("Changing", "area.lst", "FILES\\")});
    // Has to come after the files are written, because creating them sets the directory's time to
    // now.
    if (c.settled) pass.SetTime("files", LocalDay(2001, 6, 1));
    struct stat before;
    ASSERT_EQ(stat("files", &before), 0);

    Totals first;
    std::string listing = RunPass(1, 0, first).listing;
    // keep.zip, gone.zip and old.zip; the other two names in the list do not exist yet.
    EXPECT_EQ(first.files, 3u);
    EXPECT_EQ(line(listing, "added.zip"), "added.zip         *MISSING*    Added");

    ASSERT_EQ(unlink("files/gone.zip"), 0);
    // A rename keeps the file's size and date, so new.zip must show what old.zip had.
    ASSERT_EQ(rename("files/old.zip", "files/new.zip"), 0);
    pass.WriteSized("files/added.zip", 1024, LocalDay(1996, 7, 8));
    // Puts the directory's access and modification times back to what they were before the
    // changes, so those times alone cannot tell the second pass that anything is different.
    if (c.timeHidden) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, "files", times, 0), 0);
    }

    Totals second;
    listing = RunPass(1, 0, second).listing;
    // Again three files, but now keep.zip, new.zip and added.zip, so the count alone would not
    // reveal a stale view; the length and the lines below do.
    EXPECT_EQ(second.files, 3u);
    EXPECT_EQ(second.length, 2048u + 3072u + 1024u);
    EXPECT_EQ(line(listing, "keep.zip"), "keep.zip          3Kb 02/01/95 Kept");
    EXPECT_EQ(line(listing, "gone.zip"), "gone.zip          *MISSING*    Removed");
    EXPECT_EQ(line(listing, "old.zip"), "old.zip           *MISSING*    Renamed");
    EXPECT_EQ(line(listing, "new.zip"), "new.zip           4Kb 02/01/95 Renamed");
    EXPECT_EQ(line(listing, "added.zip"), "added.zip         2Kb 08/07/96 Added");
  }
}

}  // namespace
