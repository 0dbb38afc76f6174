// The demo board of examples/ gives exactly the listing kept beside this test, once its
// files carry fixed dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "support/board.h"
#include "support/output.h"

namespace fs = std::filesystem;

TEST(DemoBoard, ListingMatchesTheKeptCopy) {
  Board board(false);
  fs::copy(fs::path(PARVEX_SOURCE_DIR) / "examples/demo", board.dir(), fs::copy_options::recursive);
  time_t when = LocalDay(1996, 11, 5);
  for (const auto& e : fs::recursive_directory_iterator(board.dir())) {
    if (!e.is_regular_file()) continue;
    std::string relative = fs::relative(e.path(), board.dir()).string();
    board.SetTime(relative, when);
  }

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

// The demo board with three of its files written two days before the run and the others
// in 1996: its new-files listing and its page, each whole, against the kept copies. In the
// copies the run's date is "@RUN@" and the new files' date "@NEW@".
TEST(DemoBoard, NewFilesListingAndPageMatchTheKeptCopies) {
  Board board(false);
  fs::copy(fs::path(PARVEX_SOURCE_DIR) / "examples/demo", board.dir(), fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(board.dir()))
    if (e.is_regular_file()) board.SetTime(fs::relative(e.path(), board.dir()).string(), LocalDay(1996, 11, 5));
  time_t fresh = std::time(nullptr) - 2 * 86400;
  for (const char* name : {"files/util/F-PROT.ZIP", "drive-c/bbs/games/doom19s.zip", "files/prog/tp55.zip"})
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
