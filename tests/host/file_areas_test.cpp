/*
 * Checks how area records are counted and decoded from FILECFG.PRO and how single flags are taken
 * from a decoded record. Each record has 266 bytes, and areas are numbered from 1 by their place
 * in the file. Some tests set the bytes by hand, so the layout is stated here apart from the
 * helpers that encode an area, while others use those helpers. Calls that may print run inside
 * CaptureScreen, which lets a test compare both the message and the result.
 */
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/output.h"

namespace {

// Hand-written bytes for the decoding tests, which state the record layout themselves.
void PutText(AreaRecord& r, int offset, std::string_view text) {
  // Copies no closing zero byte; that comes from the record having been zeroed beforehand. Nothing
  // checks the range, so offset plus length has to stay within the record.
  std::memcpy(r.data() + offset, text.data(), text.size());
}

TEST(NumFileAreas, MissingFileIsReported) {
  Board board;
  // The start value differs from the expected -1, so the result must really have been assigned
  // inside the captured call.
  std::int16_t count = 0;
  EXPECT_EQ(CaptureScreen([&] { count = NumFileAreas(); }), kNoAreaFile);
  EXPECT_EQ(count, -1);
}

TEST(NumFileAreas, ADirectoryInPlaceOfTheFileIsMissing) {
  Board board;
  board.MakeDir("FILECFG.PRO");
  std::int16_t count = 0;
  EXPECT_EQ(CaptureScreen([&] { count = NumFileAreas(); }), kNoAreaFile);
  EXPECT_EQ(count, -1);
}

TEST(NumFileAreas, CountsWholeRecords) {
  // The count is an int16_t and stops at 32767. Without that stop, 32768 records would turn into
  // -32768 when narrowed to 16 bits.
  struct Case {
    std::uint64_t bytes;
    std::int16_t count;
  } const cases[] = {
      {0, 0},
      {265, 0},
      {266, 1},
      {600, 2},  // the last 68 bytes are no record
      {3 * 266, 3},
      {32766ull * 266, 32766},
      {32767ull * 266, 32767},
      {32767ull * 266 + 265, 32767},
      {32768ull * 266, 32767},  // further records are ignored
      {100000ull * 266, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Board board;
    board.WriteSized("FILECFG.PRO", c.bytes);  // sparse
    std::int16_t count = -2;
    EXPECT_EQ(CaptureScreen([&] { count = NumFileAreas(); }), "");
    EXPECT_EQ(count, c.count);
  }
}

TEST(NumFileAreas, FileNameIgnoresLetterCase) {
  Board board;
  board.Write("filecfg.pro", AreaBytes({Area("One"), Area("Two")}));
  EXPECT_EQ(NumFileAreas(), 2);
}

TEST(ReadFileArea, DecodesEveryFieldLittleEndian) {
  Board board;
  AreaRecord r{};
  PutText(r, 0, "Utilities");
  PutText(r, 80, "LISTS\\UTIL.LST");
  PutText(r, 160, "FILES\\UTIL\\");
  // Numbers have their lowest byte first: 0x88 then 0x13 is 19 * 256 + 136 = 5000, and 0xFE then
  // 0xFF is 0xFFFE, which is -2 as a signed 16-bit value.
  r[240] = 0x34; r[241] = 0x12;                               // level 0x1234
  r[242] = 0x01; r[243] = 0x02; r[244] = 0x03; r[245] = 0x84;  // flags 0x84030201
  r[246] = 0xFF;                                              // cdrom -1
  r[247] = 0xFE; r[248] = 0xFF;                               // maxfiles -2
  r[249] = 0x88; r[250] = 0x13;                               // maxkb 5000
  r[251] = 7;                                                 // notops
  r[252] = 1;                                                 // free
  for (int i = 0; i < 13; ++i) r[253 + i] = static_cast<std::uint8_t>(0xA0 + i);
  AreaRecord other = EncodeArea(Area("Other", "", "", 9));
  // The record under test stands between two others, so a start that is off by one record, or
  // counted from 0, reads "Other" instead.
  board.WriteRecords({other, r, other});

  FILEAREA area{};
  ASSERT_EQ(ReadFileArea(2, &area), 0);
  EXPECT_STREQ(area.name.data(), "Utilities");
  EXPECT_STREQ(area.listpath.data(), "LISTS\\UTIL.LST");
  EXPECT_STREQ(area.filepath.data(), "FILES\\UTIL\\");
  EXPECT_EQ(area.level, 0x1234);
  EXPECT_EQ(static_cast<std::uint32_t>(area.flags), 0x84030201u);
  EXPECT_EQ(area.cdrom, -1);
  EXPECT_EQ(area.maxfiles, -2);
  EXPECT_EQ(area.maxkb, 5000);
  EXPECT_EQ(area.notops, 7);
  EXPECT_EQ(area.free, 1);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(area.extra[i], 0xA0 + i) << i;

  // The same FILEAREA is used again on purpose: the longer name and the nonzero flags and maxkb of
  // the read before must all be replaced.
  ASSERT_EQ(ReadFileArea(3, &area), 0);
  EXPECT_STREQ(area.name.data(), "Other");
  EXPECT_EQ(area.level, 9);
  EXPECT_EQ(area.flags, 0);
  EXPECT_EQ(area.maxkb, 0);
}

TEST(ReadFileArea, EmptyRecordsKeepTheNumbersOfTheAreasBehindThem) {
  Board board;
  // The name alone decides whether an area is empty. Number 2 has a list path and level 5 and
  // still gives -1, yet it keeps its place, so "Fourth" stays number 4.
  board.WriteAreas({Area("First"), Area("", "leftover.lst", "", 5), AreaSpec{}, Area("Fourth")});

  struct Case {
    std::int16_t num;
    std::int16_t result;
    const char* name;
  } const cases[] = {{1, 0, "First"}, {2, -1, ""}, {3, -1, ""}, {4, 0, "Fourth"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    FILEAREA area{};
    EXPECT_EQ(ReadFileArea(c.num, &area), c.result);
    EXPECT_STREQ(area.name.data(), c.name);
  }
  // An empty record is still read in full.
  FILEAREA area{};
  ASSERT_EQ(ReadFileArea(2, &area), -1);
  EXPECT_STREQ(area.listpath.data(), "leftover.lst");
  EXPECT_EQ(area.level, 5);
}

TEST(ReadFileArea, TextFieldsWithoutZeroByteKeep79Characters) {
  Board board;
  AreaRecord r{};
  // Each text fills its 80 bytes and leaves no room for a zero byte. The decoder has to give up
  // the last character for one, or name would run on into the L's behind it.
  std::memset(r.data() + 0, 'N', 80);
  std::memset(r.data() + 80, 'L', 80);
  std::memset(r.data() + 160, 'F', 80);
  r[240] = 0x42;  // right behind filepath
  board.WriteRecords({r});

  FILEAREA area{};
  ASSERT_EQ(ReadFileArea(1, &area), 0);
  EXPECT_EQ(std::string(area.name.data()), std::string(79, 'N'));
  EXPECT_EQ(std::string(area.listpath.data()), std::string(79, 'L'));
  EXPECT_EQ(std::string(area.filepath.data()), std::string(79, 'F'));
  EXPECT_EQ(area.level, 0x42);
}

TEST(ReadFileArea, MissingFileIsReportedAndLeavesTheRecord) {
  Board board;
  FILEAREA area{};
  // An empty record also gives -1 but fills the FILEAREA, while a missing file leaves it alone.
  // The values set here tell the two apart.
  std::strcpy(area.name.data(), "kept");
  area.level = 77;
  std::int16_t result = 0;
  EXPECT_EQ(CaptureScreen([&] { result = ReadFileArea(1, &area); }), kNoAreaFile);
  EXPECT_EQ(result, -1);
  EXPECT_STREQ(area.name.data(), "kept");
  EXPECT_EQ(area.level, 77);
}

TEST(GetFlag, EachFlagIsOneBitOfTheRecord) {
  // Flag n lives in record byte 245 - (n - 1) / 8, at bit 7 - (n - 1) % 8: flag letter A
  // (flag 1) is bit 7 of byte 245, flag letter 6 (flag 32) bit 0 of byte 242.
  for (int n = 1; n <= 32; ++n) {
    SCOPED_TRACE(n);
    Board board;
    AreaRecord r = EncodeArea(Area("Area"));
    // For flag 10 this is byte 245 - 9 / 8 = 244 and the mask 0x80 >> 1 = 0x40. In the decoded
    // number that is bit 22, so flag n is bit 32 - n.
    r[245 - (n - 1) / 8] = static_cast<std::uint8_t>(0x80 >> ((n - 1) % 8));
    board.WriteRecords({r});
    FILEAREA area{};
    ASSERT_EQ(ReadFileArea(1, &area), 0);
    // The other 31 flags are asked as well, so a bit that answers to two numbers is caught.
    for (int flag = 1; flag <= 32; ++flag)
      EXPECT_EQ(GetFlag(static_cast<std::uint32_t>(area.flags), static_cast<std::int16_t>(flag)),
                flag == n)
          << "flag " << flag;
  }
}

TEST(GetFlag, BitsOfTheFlagSet) {
  // In 0xFFFFFFFF no bit is clear, so the false answers for 0, 33 and the negative numbers show
  // that a number outside 1 to 32 is refused before any bit counts.
  struct Case {
    std::uint32_t flags;
    std::int16_t flag;
    bool set;
  } const cases[] = {
      {0x80000000u, 1, true},  {0x80000000u, 2, false}, {0x80000000u, 32, false},
      {0x00000001u, 32, true}, {0x00000001u, 31, false}, {0x00000001u, 1, false},
      {0x00010000u, 16, true}, {0x00008000u, 17, true},  {0x00010000u, 17, false},
      {0u, 1, false},          {0u, 32, false},          {0xFFFFFFFFu, 1, true},
      {0xFFFFFFFFu, 32, true}, {0xFFFFFFFFu, 0, false},  {0xFFFFFFFFu, -1, false},
      {0xFFFFFFFFu, 33, false}, {0xFFFFFFFFu, 64, false}, {0xFFFFFFFFu, 32767, false},
      {0xFFFFFFFFu, -32768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " flag " << std::dec << c.flag);
    EXPECT_EQ(GetFlag(c.flags, c.flag), c.set);
  }
  for (int flag = 1; flag <= 32; ++flag) {
    EXPECT_TRUE(GetFlag(0xFFFFFFFFu, static_cast<std::int16_t>(flag))) << flag;
    EXPECT_FALSE(GetFlag(0u, static_cast<std::int16_t>(flag))) << flag;
  }
}

}  // namespace
