/*
 * Drives the shared download ranking and compares its slots and its printed lines. An area is
 * offered by putting its name into the global fa and passing its figures to OfferAreaTop; the
 * result is then read from areaTop directly or from what PrintAreaTop writes to a listing stream.
 * Both globals outlive a test, so the fixture clears them before and after, and a test that loops
 * over cases resets the table for each one.
 */
#include "listing/area_top.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/text.h"

namespace {

class AreaTopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fa = FILEAREA{};
    ResetAreaTop();
  }
  void TearDown() override {
    fa = FILEAREA{};
    ResetAreaTop();
  }

  // The name travels through fa because OfferAreaTop takes only figures. The downloads come first
  // here, as most tests set nothing else, while the call itself takes length, files, downloaded
  // length and downloads in that order.
  static void Offer(std::string_view name, std::uint32_t dfiles, std::uint64_t dlength = 0,
                    std::uint64_t length = 0, std::uint32_t files = 0) {
    SetText(fa.name, name);
    OfferAreaTop(length, files, dlength, dfiles);
  }

  struct Printed {
    std::string listing;
    // Stays -1 when the stream cannot be created, since CaptureListing then returns without
    // running the callback.
    int lines = -1;
  };
  static Printed Print() {
    Printed p;
    p.listing = CaptureListing([&](ListingStream& fp) { p.lines = PrintAreaTop(fp); });
    return p;
  }

  // The names of the filled slots, from the top.
  static std::vector<std::string> SlotNames() {
    std::vector<std::string> names;
    // A download count of 0 marks the first free slot, so the filled slots have to lie together at
    // the top.
    for (int k = 0; k < kTopSlots && areaTop.totDFiles[k] != 0; ++k)
      names.emplace_back(areaTop.name[k].data());
    return names;
  }

  // Built before SetUp and destroyed after TearDown, so the capture file of Print lands in a
  // temporary directory.
  Board board;
};

using NameList = std::vector<std::string>;

TEST_F(AreaTopTest, LineFormat) {
  Offer("Utilities", 12, 30000);
  Printed p = Print();
  // Bytes are shown as whole kilobytes plus one: 30000 / 1024 is 29, printed as 30.
  EXPECT_EQ(p.listing, " \xAF 01. Utilities                              12      30\r\n");
  EXPECT_EQ(p.lines, 1);
}

TEST_F(AreaTopTest, RankingLines) {
  struct Case {
    const char* what;
    std::string name;
    std::uint32_t dfiles;
    std::uint64_t dlength;
    std::string line;  // without the rank and the line end
  };
  const std::string name40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  const std::string name79(79, 'z');
  // The last column shows the rounding: 1023 bytes give 0 + 1, 1024 give 1 + 1, and 12 << 30 bytes
  // give 12582912 + 1. Wide numbers push the line out instead of being cut, while names are cut.
  const Case cases[] = {
      {"zero bytes show 1", "Empty", 3, 0, "Empty                                   3       1"},
      {"1023 bytes show 1", "Small", 3, 1023, "Small                                   3       1"},
      {"1024 bytes show 2", "Kilo", 3, 1024, "Kilo                                    3       2"},
      {"a name of 40 is cut to 34", name40, 3, 1024,
       name40.substr(0, 34) + "      3       2"},
      {"a name of 34 stays whole", name40.substr(0, 34), 3, 1024,
       name40.substr(0, 34) + "      3       2"},
      {"a name of 79 is cut to 34", name79, 3, 1024, name79.substr(0, 34) + "      3       2"},
      {"a five-digit count widens the line", "Busy", 12345, 1024,
       "Busy                                 12345       2"},
      {"large kilobytes widen the line", "Huge", 4, 12ull << 30,
       "Huge                                    4 12582913"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the area of an earlier case would keep rank 01, as these cases mostly tie at 3
    // downloads.
    ResetAreaTop();
    Offer(c.name, c.dfiles, c.dlength);
    Printed p = Print();
    EXPECT_EQ(p.listing, " \xAF 01. " + c.line + "\r\n");
    EXPECT_EQ(p.lines, 1);
  }
}

TEST_F(AreaTopTest, TiesKeepTheEarlierAreaFirst) {
  Offer("A", 5);
  Offer("B", 5);
  Offer("C", 7);
  Offer("D", 5);
  Offer("E", 6);
  // C passes the two fives, D ties with them and goes behind B, and E with 6 lands between C and
  // A.
  EXPECT_EQ(SlotNames(), (NameList{"C", "E", "A", "B", "D"}));
  Printed p = Print();
  EXPECT_EQ(p.lines, 5);
  EXPECT_EQ(p.listing.substr(0, 9), " \xAF 01. C ");
}

TEST_F(AreaTopTest, CountsCompareUnsigned) {
  Offer("Small", 5);
  // Read as a signed 32-bit number this count would be negative and rank below 5.
  Offer("Huge", 3000000000u);
  EXPECT_EQ(SlotNames(), (NameList{"Huge", "Small"}));
  EXPECT_EQ(Print().listing,
            " \xAF 01. Huge                                 3000000000       1\r\n"
            " \xAF 02. Small                                   5       1\r\n");
}

TEST_F(AreaTopTest, TenSlotsAtMost) {
  // Downloads fall from 100 to 10 in steps of ten, while the sizes grow with i, so a figure left
  // in the wrong slot shows up below.
  for (int i = 0; i < 10; ++i)
    Offer("Area" + std::to_string(i), static_cast<std::uint32_t>(100 - 10 * i), 1024u * i, 2048u * i,
          static_cast<std::uint32_t>(i));
  // The offers that follow rely on a full table whose last slot holds 10 downloads.
  ASSERT_EQ(areaTop.totDFiles[9], 10u);
  Printed full = Print();
  EXPECT_EQ(full.lines, 10);
  EXPECT_NE(full.listing.find(" \xAF 10. Area9 "), std::string::npos);

  // A tie with the last slot is not enough to enter a full table, and neither is a lower count.
  Offer("Equal", 10);
  Offer("Less", 9);
  EXPECT_EQ(SlotNames().back(), "Area9");

  // 11 beats the 10 of Area9 but not the 20 of Area8, so only the last slot changes hands.
  Offer("More", 11);
  EXPECT_EQ(SlotNames(), (NameList{"Area0", "Area1", "Area2", "Area3", "Area4", "Area5", "Area6", "Area7",
                            "Area8", "More"}));

  // Entering at the top moves nine slots down by one and drops More from the end.
  Offer("Top", 1000, 5u << 20, 7u << 20, 42);
  EXPECT_EQ(SlotNames(), (NameList{"Top", "Area0", "Area1", "Area2", "Area3", "Area4", "Area5", "Area6",
                            "Area7", "Area8"}));
  // Every figure of a slot moves with it.
  EXPECT_EQ(areaTop.totDFiles[0], 1000u);
  EXPECT_EQ(areaTop.totFiles[0], 42u);
  // Slots hold kilobytes plus one, not bytes: 7 << 20 bytes become 7168 + 1.
  EXPECT_EQ(areaTop.totLength[0], (7u << 10) + 1);
  EXPECT_EQ(areaTop.totDLength[0], (5u << 10) + 1);
  for (int k = 1; k < kTopSlots; ++k) {
    SCOPED_TRACE(k);
    // Slot k now holds the area offered as number k - 1, so slot 1 has the 100 downloads of Area0.
    const std::uint64_t i = static_cast<std::uint64_t>(k - 1);
    EXPECT_EQ(areaTop.totDFiles[k], 100 - 10 * i);
    EXPECT_EQ(areaTop.totFiles[k], i);
    EXPECT_EQ(areaTop.totLength[k], 2 * i + 1);
    EXPECT_EQ(areaTop.totDLength[k], i + 1);
  }
  Printed p = Print();
  EXPECT_EQ(p.lines, 10);
  EXPECT_EQ(p.listing.find("More"), std::string::npos);
  EXPECT_NE(p.listing.find(" \xAF 10. Area8 "), std::string::npos);
}

TEST_F(AreaTopTest, EmptyTablePrintsNothing) {
  Printed p = Print();
  EXPECT_EQ(p.listing, "");
  EXPECT_EQ(p.lines, 0);

  // 5000 bytes without a single download still leave the table empty.
  Offer("Quiet", 0, 5000);
  p = Print();
  EXPECT_EQ(p.listing, "");
  EXPECT_EQ(p.lines, 0);
}

TEST_F(AreaTopTest, ResetEmptiesTheTable) {
  Offer("One", 3);
  Offer("Two", 2);
  ASSERT_EQ(Print().lines, 2);
  ResetAreaTop();
  Printed p = Print();
  EXPECT_EQ(p.listing, "");
  EXPECT_EQ(p.lines, 0);

  // One download is fewer than either area had before the reset, yet it takes rank 01.
  Offer("Fresh", 1);
  p = Print();
  EXPECT_EQ(p.lines, 1);
  EXPECT_EQ(p.listing, " \xAF 01. Fresh                                   1       1\r\n");
}

}  // namespace
