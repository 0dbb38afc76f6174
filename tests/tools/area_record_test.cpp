/*
 * Pins the byte layout of an area record and the mapping from flag letters to bits. The expected
 * values are written out by hand as bytes and hex constants, not computed with the code under
 * test, so a shifted offset or swapped byte order shows up as a difference.
 */
#include "area_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Flag n sits at bit 32 - n: Z is flag 26, so bit 6, 0x40. Bits are ORed together, which is why a
// repeated letter changes nothing, and one unknown character rejects the whole string.
TEST(FlagBits, LettersNameTheBitsFromTheTop) {
  struct Case {
    const char* what;
    const char* letters;
    std::optional<std::uint32_t> bits;
  } const cases[] = {
      {"no letters", "", 0u},
      {"A is the top bit", "A", 0x80000000u},
      {"Z is flag 26", "Z", 0x00000040u},
      {"1 is flag 27", "1", 0x00000020u},
      {"6 is the lowest bit", "6", 0x00000001u},
      {"several letters", "AB6", 0xC0000001u},
      {"a letter twice", "AA", 0x80000000u},
      {"blanks and commas between letters", "A, B ,6", 0xC0000001u},
      {"a lower-case letter names the same flag", "az", 0x80000040u},
      {"0 is unknown", "0", std::nullopt},
      {"7 is unknown", "7", std::nullopt},
      {"an unknown letter among known ones", "A;B", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FlagBits(c.letters), c.bits);
  }
}

TEST(EncodeAreaRecord, PutsEveryFieldInItsPlace) {
  AreaRecordSpec area;
  area.name = "Utilities";
  area.listpath = std::string(80, 'L');  // fills its field, no zero byte
  area.filepath = std::string(90, 'F');  // cut to its field
  area.level = 0x1234;
  area.flags = "A6";
  area.cdrom = -1;
  area.maxfiles = -2;
  area.maxkb = 5000;
  area.free = 1;
  std::optional<AreaRecord> r = EncodeAreaRecord(area);
  ASSERT_TRUE(r);

  AreaRecord want{};
  // Each part is exactly 80 bytes (9 + 71 for the name), so the three texts fill offsets 0 to 239
  // and the numbers start at 240.
  std::string texts = "Utilities" + std::string(71, '\0') + std::string(80, 'L') + std::string(80, 'F');
  for (std::size_t i = 0; i < texts.size(); ++i) want[i] = static_cast<std::uint8_t>(texts[i]);
  const std::uint8_t numbers[] = {0x34, 0x12,              // level
                                  0x01, 0x00, 0x00, 0x80,  // flags
                                  0xFF,                    // cdrom
                                  0xFE, 0xFF,              // maxfiles
                                  0x88, 0x13,              // maxkb
                                  0x00,                    // notops
                                  0x01};                   // free
  // The 13 bytes cover offsets 240 to 252; the extra bytes from 253 on stay zero, as the spec
  // leaves them. For example, 5000 is 0x1388 and is stored as 88 13.
  for (std::size_t i = 0; i < sizeof numbers; ++i) want[240 + i] = numbers[i];
  EXPECT_EQ(*r, want);

  area.flags = "7";
  EXPECT_FALSE(EncodeAreaRecord(area));
}

}  // namespace
