// The demo board of examples/ gives exactly the listing kept beside this test, once its
// files carry fixed dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>

#include "support/board.h"
#include "support/output.h"

namespace {

// The demo board as it is kept, the files that examples/demo-files.txt names, each dated
// `when`: whatever a run of the demo left in examples/demo is not copied.
void CopyDemo(const Board& board, time_t when) {
  std::ifstream names(PARVEX_SOURCE_DIR "/examples/demo-files.txt");
  ASSERT_TRUE(names.good());
  int copied = 0;
  for (std::string name; std::getline(names, name);) {
    if (name.empty() || name[0] == '#') continue;
    board.Write(name, ReadFile(PARVEX_SOURCE_DIR "/examples/demo/" + name));
    board.SetTime(name, when);
    ++copied;
  }
  ASSERT_GT(copied, 20);
}

}  // namespace

TEST(DemoBoard, ListingMatchesTheKeptCopy) {
  Board board(false);
  CopyDemo(board, LocalDay(1996, 11, 5));

  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            " \xFE Creating ALLFILES.TXT\n\n"
            " \xFE Creating NEWFILES.TXT\n\n"
            " \xFE Creating ALLFILES.HTM\n\n"
            " \xFE Creating ALLFILES.ZIP\n\n"
            " \xFE Area 1 : General Utilities\n"
            " \xFE Area 2 : Games and Diversions\n"
            " \xFE Area 7 : Programming and Source Code\n"
            " \xFE Area 8 : New Uploads (awaiting sysop check)\n");
  // Its last area has no file list yet.
  EXPECT_EQ(r.err,
            "parvex: warning: area 8: cannot open file list 'files\\new\\FILES.BBS': No such file "
            "or directory\n");

  std::string listing = board.Read("ALLFILES.TXT");
  ListingParts parts = SplitListing(listing);
  EXPECT_TRUE(parts.banner.starts_with(kBanner)) << parts.banner;
  std::string expected = ReadFile(PARVEX_SOURCE_DIR "/tests/e2e/data/demo_listing.txt");
  EXPECT_EQ(parts.credit + parts.rest, expected);

  // Every file of the board dates from 1996: the new-files listing has no area at all.
  std::string newFiles = board.Read("NEWFILES.TXT");
  EXPECT_EQ(newFiles.find("General Utilities"), std::string::npos) << newFiles;
  EXPECT_NE(newFiles.find(" Grand total None files (None Kb)"), std::string::npos) << newFiles;
  EXPECT_TRUE(board.Read("ALLFILES.HTM").starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(board.Read("ALLFILES.ZIP").starts_with("PK\x03\x04"));
}

// The demo board with six of its files written two days before the run (among them its
// three uploads, described by their FILE_ID.DIZ) and the others in 1996: its new-files
// listing and its page, each whole, against the kept copies. In the copies the run's date
// is "@RUN@" and the new files' date "@NEW@".
TEST(DemoBoard, NewFilesListingAndPageMatchTheKeptCopies) {
  Board board(false);
  CopyDemo(board, LocalDay(1996, 11, 5));
  time_t fresh = std::time(nullptr) - 2 * 86400;
  for (const char* name : {"files/util/F-PROT.ZIP", "files/util/FILEVIEW.ZIP", "drive-c/bbs/games/doom19s.zip",
                           "drive-c/bbs/games/STARFALL.LZH", "files/prog/tp55.zip", "files/prog/CRTPLUS.ZIP"})
    board.SetTime(name, fresh);

  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.out;
  ListingParts listing = SplitListing(board.Read("ALLFILES.TXT"));
  ASSERT_TRUE(listing.banner.starts_with(kBanner)) << listing.banner;
  const std::string runDate = listing.banner.substr(kBanner.size(), listing.banner.size() - kBanner.size() - 2);
  struct tm t;
  localtime_r(&fresh, &t);
  char newDate[32];
  std::snprintf(newDate, sizeof newDate, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);

  auto kept = [&](const std::string& text) {
    std::string out = text;
    for (auto [from, to] : {std::pair<std::string, std::string>{runDate, "@RUN@"}, {newDate, "@NEW@"}})
      for (std::size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, from.size(), to);
    return out;
  };
  for (const char* output : {"NEWFILES.TXT", "ALLFILES.HTM"}) {
    SCOPED_TRACE(output);
    std::string expected = ReadFile(std::string(PARVEX_SOURCE_DIR "/tests/e2e/data/demo_") + output);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(kept(board.Read(output)), expected);
  }
}
