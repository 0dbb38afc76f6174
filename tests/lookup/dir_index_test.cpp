#include "lookup/dir_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/ascii.h"
#include "support/board.h"

namespace {

// What a plain scan of the names would choose: the exact spelling, else the lowest in byte
// order of those equal but for letter case.
std::optional<std::string> Chosen(const std::set<std::string>& names, const std::string& name) {
  if (names.count(name) != 0) return name;
  // Upper-case letters sort before lower-case ones: start from the all-capitals spelling.
  std::string upper = name;
  for (char& c : upper) c = UpperAscii(c);
  for (auto it = names.lower_bound(upper); it != names.end(); ++it)
    if (EqualNoCase(*it, name)) return *it;
  return std::nullopt;
}

TEST(DirIndex, ChoosesAsAScanWouldInALargeDirectory) {
  Board board;
  std::mt19937 rng(7);
  std::set<std::string> names = {".", ".."};
  auto respell = [&rng](std::string name) {
    for (char& c : name)
      if (rng() % 2 == 0) c = UpperAscii(c);
    return name;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string name = "file" + std::to_string(i * 7919 % 10007) + ".zip";
    if (i % 3 == 0) name = respell(name);
    names.insert(name);
    if (i % 10 == 0) names.insert(respell(name));  // a second spelling of the same name
  }
  for (const std::string& n : names)
    if (n != "." && n != "..") board.Write("big/" + n, "");

  std::shared_ptr<const DirIndex> index = OpenIndex("big");
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->Size(), names.size());
  std::vector<std::string> asked(names.begin(), names.end());
  for (const std::string& n : names) {
    asked.push_back(respell(n));
    std::string lower = n;
    for (char& c : lower) c = LowerAscii(c);
    asked.push_back(lower);
    asked.push_back(n + "x");
  }
  for (const std::string& name : asked) {
    SCOPED_TRACE(name);
    std::optional<std::string_view> found = index->Find(name);
    std::optional<std::string> expected = Chosen(names, name);
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (found) {
      EXPECT_EQ(*found, *expected);
    }
  }
  for (std::size_t i = 1; i < index->Size(); ++i)
    EXPECT_LT(index->NameAt(i - 1), index->NameAt(i));
}

// Names are hashed several bytes at a time: every letter must be found in either case
// wherever it stands in the name.
TEST(DirIndex, FindsEveryLetterInEitherCaseAtEveryPlace) {
  Board board;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> names;
  for (std::size_t lead = 0; lead < 9; ++lead) {
    names.push_back(std::string(lead, '_') + letters + "\xE9@[`{");
    board.Write("d/" + names.back(), "");
  }
  std::shared_ptr<const DirIndex> index = OpenIndex("d");
  ASSERT_NE(index, nullptr);
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) c = UpperAscii(c);
    SCOPED_TRACE(upper);
    EXPECT_EQ(index->Find(upper), name);
    // A byte that only looks like a letter below 0x80 is no letter.
    EXPECT_FALSE(index->Find(upper.substr(0, upper.size() - 5) + "\xC9@[`{").has_value());
  }
}

TEST(DirIndex, OnlyDirectoriesHaveAnIndex) {
  Board board;
  board.Write("file", "x");
  board.MakeDir("dir");
  EXPECT_NE(OpenIndex("dir"), nullptr);
  EXPECT_NE(OpenIndex("."), nullptr);
  EXPECT_EQ(OpenIndex("file"), nullptr);
  EXPECT_EQ(OpenIndex("absent"), nullptr);
  EXPECT_EQ(OpenIndex("file/dir"), nullptr);
}

// Within a pass an index is kept; the next pass sees the directory as it is then.
TEST(DirIndex, APassKeepsWhatItFirstSaw) {
  Board board;
  board.Write("d/first", "");
  board.SetTime("d", LocalDay(2001, 1, 1));
  {
    LookupPass pass;
    ASSERT_NE(OpenIndex("d"), nullptr);
    board.Write("d/second", "");
    EXPECT_FALSE(OpenIndex("d")->Find("SECOND").has_value());
  }
  LookupPass next;
  EXPECT_EQ(OpenIndex("d")->Find("SECOND"), "second");
}

// The names of a directory read while resolving the lists serve a later pass only while the
// directory is the one they were read from: a directory that has changed since, or that had
// changed just before it was read, is read again.
TEST(DirIndex, NamesKeptForALaterPassServeOnlyAnUnchangedDirectory) {
  Board board;
  for (const char* dir : {"kept", "changed", "fresh"}) board.Write(std::string(dir) + "/first", "");
  board.SetTime("kept", LocalDay(2001, 1, 1));
  board.SetTime("changed", LocalDay(2001, 1, 1));
  {
    KeepIndexesForLater keep;
    for (const char* dir : {"kept", "changed", "fresh"}) {
      LookupPass pass;
      ASSERT_NE(OpenIndex(dir), nullptr);
    }
  }
  // A file added without a trace in the directory's time is seen only by a fresh read.
  struct stat fresh;
  ASSERT_EQ(stat(board.Path("fresh").c_str(), &fresh), 0);
  for (const char* dir : {"kept", "changed", "fresh"}) board.Write(std::string(dir) + "/second", "");
  board.SetTime("kept", LocalDay(2001, 1, 1));
  board.SetTime("changed", LocalDay(2002, 1, 1));
  struct timespec times[2] = {fresh.st_atim, fresh.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, board.Path("fresh").c_str(), times, 0), 0);
  for (int i = 0; i < 2; ++i) LookupPass idle;  // the passes' own indexes are dropped by now

  LookupPass later;
  EXPECT_FALSE(OpenIndex("kept")->Find("SECOND").has_value());
  EXPECT_EQ(OpenIndex("kept")->Find("FIRST"), "first");
  EXPECT_EQ(OpenIndex("changed")->Find("SECOND"), "second");
  EXPECT_EQ(OpenIndex("fresh")->Find("SECOND"), "second");
}

}  // namespace
