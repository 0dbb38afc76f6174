/*
 * Checks how dos_findfirst turns a DOS-style path into one file on a file system that tells upper
 * from lower case: which names and kinds of file it accepts, which match wins, and what size, date
 * and time it reports. Most tests fill a Board with files and run a table of paths through Found,
 * which reduces a lookup to the name found or an empty string. DosDate and DosTime work out the
 * expected packed values on their own, apart from the code under test. The last three tests repeat
 * lookups while a LookupPass is held or parvex.ini is rewritten, so that kept results cannot
 * change an answer.
 */
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "host/PB_DOS.h"
#include "lookup/dir_index.h"
#include "support/board.h"

namespace {

// The name dos_findfirst answers with, or "" when it finds nothing.
std::string Found(const std::string& path, find_t* ff = nullptr) {
  // Stands in for the caller's record when only the name is of interest.
  find_t local{};
  find_t* out = ff != nullptr ? ff : &local;
  if (dos_findfirst(path.c_str(), 0, out) != 0) return "";
  // The length is bounded by the field's size, so a name that fills the field without a closing
  // NUL is not read past its end.
  return std::string(out->name.data(), strnlen(out->name.data(), out->name.size()));
}

// Seven bits of years since 1980, four of month, five of day. 5 March 2026 gives 46 << 9 | 3 << 5
// | 5 = 23653. Years 1980 to 2107 fit.
std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Five bits of hour, six of minute, five of half seconds. 14:37:42 gives 14 << 11 | 37 << 5 | 21 =
// 29877, and 14:37:43 gives the same, as 43 / 2 is 21 too.
std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(FindFirst, FindsOnlyVisibleRegularFiles) {
  Board board;
  board.Write("files/Alpha.ZIP", "12345");
  board.Write("files/.hidden", "x");
  board.Write("files/.Dot.txt", "x");
  board.MakeDir("files/subdir");
  board.MakeDir("files/Docs");
  // Differs from the directory "Docs" in letter case alone: the exact spelling gets this file,
  // while "DOCS" has to choose between the two entries.
  board.Write("files/docs", "file beside a directory");
  ASSERT_EQ(mkfifo("files/pipe", 0644), 0);
  // A link counts as what it leads to but answers with its own name: link.zip reaches a regular
  // file and is found, dirlink reaches a directory and dangling reaches nothing, so neither is.
  ASSERT_EQ(symlink("Alpha.ZIP", "files/link.zip"), 0);
  ASSERT_EQ(symlink("subdir", "files/dirlink"), 0);
  ASSERT_EQ(symlink("nothing", "files/dangling"), 0);

  struct Case {
    const char* path;
    const char* found;
  } const cases[] = {
      {"files/Alpha.ZIP", "Alpha.ZIP"},
      {"FILES/alpha.zip", "Alpha.ZIP"},
      {"files\\ALPHA.ZIP", "Alpha.ZIP"},
      {"files//alpha.zip", "Alpha.ZIP"},
      {"files/link.zip", "link.zip"},
      {"files/.hidden", ""},
      {"files/.dot.txt", ""},
      {"files/subdir", ""},
      {"files/SUBDIR", ""},
      {"files/Docs", ""},
      {"files/docs", "docs"},
      {"files/DOCS", ""},  // "Docs" is chosen by name, and it is a directory
      {"files/pipe", ""},
      {"files/dirlink", ""},
      {"files/dangling", ""},
      {"files/", ""},
      {"files", ""},
      {"files/alpha.zip/", ""},
      {"files/missing.zip", ""},
      {"nodir/Alpha.ZIP", ""},
      {"nodir/*", ""},
      {"files/Alpha.ZIP/x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Found(c.path), c.found);
  }
}

TEST(FindFirst, PatternsTakeTheFirstFittingFileInByteOrder) {
  Board board;
  // In byte order upper case comes before lower: A.TXT, Readme, a.txt, ab.txt, b.txt, s2,
  // zeta.doc. The files are written in another order, so an answer by order of creation would
  // fail.
  for (const char* name : {"b.txt", "a.txt", "A.TXT", "ab.txt", "Readme", "zeta.doc", ".all.txt"})
    board.Write(std::string("d/") + name, name);
  board.MakeDir("d/0dir.txt");
  board.MakeDir("d/s1");
  board.Write("d/s2", "x");
  // This directory has a star in its own name. Both directories hold a lit.txt, so the row that
  // settles the matter is "x?/LIT.TXT": as a pattern it would fit either one, and it must find
  // nothing.
  board.Write("x*/lit.txt", "literal");
  board.Write("xa/lit.txt", "other");

  struct Case {
    const char* path;
    const char* found;
  } const cases[] = {
      {"d/*", "A.TXT"},           // ".all.txt" is hidden and "0dir.txt" a directory
      {"d/*.txt", "A.TXT"},
      {"d/*.TXT", "A.TXT"},
      {"d/?.txt", "A.TXT"},
      {"d/B.*", "b.txt"},
      {"d/?B.TXT", "ab.txt"},
      {"d/a?.txt", "ab.txt"},
      {"d/??.txt", "ab.txt"},
      {"d/*b*", "ab.txt"},
      {"d/READ*", "Readme"},
      {"d/*E", "Readme"},
      {"d/z*.doc", "zeta.doc"},
      {"d/*.zip", ""},
      {"d/???.txt", ""},
      {"d/s?", "s2"},             // the directory "s1" is passed over
      {"d/0*", ""},
      {"d/.a*", ""},
      {"d/*all*", ""},
      {"D\\*.DOC", "zeta.doc"},
      {"x*/lit.txt", "lit.txt"},  // only the last component is a pattern
      {"x?/LIT.TXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Found(c.path), c.found);
  }
}

TEST(FindFirst, ReportsTheSize) {
  Board board;
  board.Write("empty.txt", "");
  board.Write("small.txt", std::string(1025, 'x'));
  // Cut to 32 bits, this size would read as 1 GiB.
  board.WriteSized("big.bin", 5ull << 30);  // sparse, more than 4 GiB
  // This is 2 to the 32nd, the first size that 32 bits cannot hold; cut to them it would read as
  // 0.
  board.WriteSized("edge.bin", 0xFFFFFFFFull + 1);

  struct Case {
    const char* path;
    std::uint64_t size;
  } const cases[] = {
      {"empty.txt", 0}, {"small.txt", 1025}, {"BIG.BIN", 5ull << 30}, {"edge.bin", 1ull << 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    find_t ff{};
    ASSERT_NE(Found(c.path, &ff), "");
    EXPECT_EQ(ff.size, c.size);
  }
}

// The DOS form covers 1980 to 2107 in steps of two seconds. Times outside are held to the nearer
// end: the last second of 1979 becomes 1 January 1980 00:00:00, and the first of 2108 becomes 31
// December 2107 23:59:58.
TEST(FindFirst, PacksTheLocalWriteTimeInDosForm) {
  Board board;
  struct Case {
    const char* what;
    // The row with a plain 0 needs no local conversion, since that moment lies before 1980 in
    // every time zone.
    time_t mtime;
    std::uint16_t date;
    std::uint16_t time;
  } const cases[] = {
      {"afternoon", LocalTime(2026, 3, 5, 14, 37, 42), DosDate(2026, 3, 5), DosTime(14, 37, 42)},
      {"odd second rounds down", LocalTime(2026, 3, 5, 14, 37, 43), DosDate(2026, 3, 5),
       DosTime(14, 37, 42)},
      {"leap day", LocalTime(2024, 2, 29, 9, 5, 0), DosDate(2024, 2, 29), DosTime(9, 5, 0)},
      {"new year's eve 1999", LocalTime(1999, 12, 31, 23, 59, 58), DosDate(1999, 12, 31),
       DosTime(23, 59, 58)},
      {"first DOS second", LocalTime(1980, 1, 1, 0, 0, 0), DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"before 1980", LocalTime(1979, 12, 31, 23, 59, 59), DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"the epoch", 0, DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"before the epoch", LocalTime(1960, 6, 15, 12, 0, 0), DosDate(1980, 1, 1),
       DosTime(0, 0, 0)},
      {"last DOS second", LocalTime(2107, 12, 31, 23, 59, 58), DosDate(2107, 12, 31),
       DosTime(23, 59, 58)},
      {"last second of 2107", LocalTime(2107, 12, 31, 23, 59, 59), DosDate(2107, 12, 31),
       DosTime(23, 59, 58)},
      {"after 2107", LocalTime(2108, 1, 1, 0, 0, 0), DosDate(2107, 12, 31), DosTime(23, 59, 58)},
      {"far future", LocalTime(2500, 7, 1, 12, 0, 0), DosDate(2107, 12, 31),
       DosTime(23, 59, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.Write("f.txt", "x");
    // Has to follow the write, which itself sets the last-write time to now.
    board.SetTime("f.txt", c.mtime);
    find_t ff{};
    ASSERT_EQ(Found("f.txt", &ff), "f.txt");
    EXPECT_EQ(ff.wr_date, c.date);
    EXPECT_EQ(ff.wr_time, c.time);
  }
}

TEST(FindFirst, FollowsDriveMapping) {
  Board board;
  board.Write("parvex.ini", "DriveF = " + board.dir() + "/fdrive\n");
  // F: stands for the directory fdrive, and the rest of the path is matched below it without
  // regard to case. G: has no key, so the same path there finds nothing.
  board.Write("fdrive/PB/Files/Tool.Zip", "abc");
  find_t ff{};
  EXPECT_EQ(Found("F:\\PB\\FILES\\TOOL.ZIP", &ff), "Tool.Zip");
  EXPECT_EQ(ff.size, 3u);
  EXPECT_EQ(Found("f:\\pb\\files\\*.zip"), "Tool.Zip");
  EXPECT_EQ(Found("G:\\PB\\FILES\\TOOL.ZIP"), "");
}

// Within a lookup pass directories are resolved once and their indexes kept: the answers
// stay those of single lookups, however the directories are spelled and in what order.
TEST(FindFirst, WithinAPassAnswersStayTheSame) {
  Board board;
  board.Write("parvex.ini", "DriveF = " + board.dir() + "/fdrive\n");
  board.Write("files/Alpha.ZIP", "a");
  // Two files that differ in case alone. "files/alpha.zip" gets this one by its exact spelling;
  // "ALPHA.zip" fits neither exactly and gets Alpha.ZIP, the first in byte order.
  board.Write("files/alpha.zip", "b");
  board.Write("files/Sub/Deep.txt", "c");
  board.MakeDir("files/Dir.zip");
  board.Write("other/Alpha.ZIP", "d");
  board.Write("fdrive/Util/Tool.Zip", "e");
  board.Write("fdrive/Util/.Hidden", "f");

  const struct Case {
    const char* path;
    const char* found;
  } cases[] = {
      {"files/alpha.zip", "alpha.zip"},
      {"FILES\\ALPHA.ZIP", "Alpha.ZIP"},
      {"files/ALPHA.zip", "Alpha.ZIP"},
      {"other/alpha.zip", "Alpha.ZIP"},
      {"files/Sub/deep.TXT", "Deep.txt"},
      {"files\\sub\\*.txt", "Deep.txt"},
      {"files/dir.zip", ""},
      {"files/absent.zip", ""},
      {"nodir/alpha.zip", ""},
      {"F:\\UTIL\\TOOL.ZIP", "Tool.Zip"},
      {"f:\\util\\.hidden", ""},
      {"F:\\util\\t*", "Tool.Zip"},
      {"G:\\UTIL\\TOOL.ZIP", ""},
      {"files/", ""},
  };
  // Lives to the end of the test, so both rounds fall within one pass and the second repeats each
  // lookup on directories already seen.
  LookupPass pass;
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (round == 0 ? " (first)" : " (again)"));
      EXPECT_EQ(Found(c.path), c.found);
    }
}

TEST(FindFirst, AFileGoneDuringAPassIsNotFound) {
  Board board;
  board.Write("files/a.zip", "a");
  board.Write("files/b.zip", "b");
  LookupPass pass;
  // Comes before the unlink so that the directory is looked up while b.zip is still in it. What
  // the pass keeps may then still name b.zip, and neither spelling may return it.
  ASSERT_EQ(Found("FILES/A.ZIP"), "a.zip");
  ASSERT_EQ(unlink("files/b.zip"), 0);
  EXPECT_EQ(Found("FILES/B.ZIP"), "");
  EXPECT_EQ(Found("files/b.zip"), "");
}

// The drive keys are kept while parvex.ini stays as it was, and read again once it changes,
// even when it keeps its size: written just now, or with an older last-write time.
TEST(FindFirst, AChangedDriveMappingIsSeen) {
  Board board;
  board.Write("one/tool.zip", "1");
  board.Write("two/tool.zip", "22");
  find_t ff{};
  const char* roots[] = {"one", "two", "one", "two"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // "one" and "two" are equally long, so the file's size gives no hint of the change.
    board.Write("parvex.ini", "DriveF = " + board.dir() + "/" + roots[i] + "\n");
    // From the third round on the write time is set back to January 2001, so a check for a newer
    // time alone would miss the change.
    if (i >= 2) board.SetTime("parvex.ini", LocalDay(2001, 1, i));
    for (int again = 0; again < 2; ++again) {
      ASSERT_EQ(Found("F:\\TOOL.ZIP", &ff), "tool.zip");
      // The two files differ in size, 1 and 2 bytes, which shows which root answered.
      EXPECT_EQ(ff.size, i % 2 == 0 ? 1u : 2u);
    }
  }
  // With its key gone, F: must stop answering, although it did so a moment before.
  board.Write("parvex.ini", "DriveG = " + board.dir() + "/two\n");
  EXPECT_EQ(Found("F:\\TOOL.ZIP"), "");
  EXPECT_EQ(Found("G:\\TOOL.ZIP"), "tool.zip");
}

}  // namespace
