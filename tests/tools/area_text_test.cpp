/*
 * Tests the text form of area records from both sides. The first two tests dump records and read
 * them back, expecting identical bytes for random data and for texts that could be mistaken for
 * syntax. The last one reads hand-written lines and checks the bytes at fixed record offsets, so
 * an error shared by dumping and reading cannot hide there.
 */
#include "area_text.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A parse error is reported with its line, field and the full text, but does not stop the test:
// the caller then gets an empty vector, because the reader fills in records only after the last
// line.
std::vector<AreaRecord> ReadBack(const std::string& text) {
  std::istringstream in(text);
  AreaText read = ReadAreaText(in);
  EXPECT_TRUE(read.ok) << read.error.line << ": " << read.error.field << " " << read.error.reason
                       << "\n" << text;
  return read.records;
}

// Everything outside the given bytes stays zero. The caller must keep offset plus length within
// the record's 266 bytes.
AreaRecord WithText(std::size_t offset, const std::string& bytes) {
  AreaRecord r{};
  for (std::size_t i = 0; i < bytes.size(); ++i) r[offset + i] = static_cast<std::uint8_t>(bytes[i]);
  return r;
}

TEST(AreaText, DumpReadsBackToTheSameBytesForRandomRecords) {
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<AreaRecord> records(500);
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::uint8_t& b : records[i]) b = static_cast<std::uint8_t>(byte(random));
    // Short texts and zero numbers too, not only fields full of noise.
    if (i % 3 == 1)
      for (std::size_t at : {std::size_t{10}, std::size_t{90}, std::size_t{170}})
        for (std::size_t j = at; j < at + 70; ++j) records[i][j] = 0;
    // Clears the numbers and the extra bytes, offsets 240 to 265.
    if (i % 5 == 2)
      for (std::size_t j = 240; j < 266; ++j) records[i][j] = 0;
  }
  records[7] = AreaRecord{};  // an unused record among them
  EXPECT_EQ(ReadBack(DumpAreaText(records)), records);
}

TEST(AreaText, DumpReadsBackOddBytesInTexts) {
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"a percent sign", "100% pure"},
      {"an escape look-alike", "%41 is not A"},
      {"blanks at both ends", "  padded  "},
      {"a tab, a carriage return and a line feed", "a\tb\rc\nd"},
      {"a Ctrl-Z", "end\x1Ahere"},
      {"code page 437 bytes", "\xFE box \xAF \xC4\xC4"},
      {"a zero byte inside, text after it", std::string("old\0new", 7)},
      {"a comment mark first", "# not a comment"},
      {"a block line as the text", "[area]"},
      {"an equals sign", "a = b = c"},
      {"all 80 bytes", std::string(80, 'x')},
      {"only a blank", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AreaRecord> records;
    // Puts the text in name, listpath and filepath in turn. The second and third records have an
    // empty name but are not all zero, so they must still be dumped as "[area]" blocks.
    for (std::size_t offset : {0, 80, 160}) records.push_back(WithText(offset, c.text));
    records[0][0] = records[0][0] == 0 ? 'n' : records[0][0];  // a record in use
    EXPECT_EQ(ReadBack(DumpAreaText(records)), records);
  }
}

TEST(AreaText, ValuesOfEveryField) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;  // the field's bytes
  } const cases[] = {
      {"cdrom yes", "cdrom = yes", 246, {1}},
      {"cdrom TRUE", "cdrom = TRUE", 246, {1}},
      {"cdrom On", "cdrom = On", 246, {1}},
      {"cdrom off", "cdrom = off", 246, {0}},
      {"cdrom -128", "cdrom = -128", 246, {0x80}},
      {"free Yes", "free = Yes", 252, {1}},
      {"free False", "free = False", 252, {0}},
      {"free 255", "free = 255", 252, {255}},
      {"level 65535", "level = 65535", 240, {0xFF, 0xFF}},
      {"level +7", "level = +7", 240, {7, 0}},
      {"maxkb -32768", "maxkb = -32768", 249, {0x00, 0x80}},
      {"maxfiles 32767", "maxfiles = 32767", 247, {0xFF, 0x7F}},
      {"notops 3", "notops = 3", 251, {3}},
      {"flags in lower case", "flags = a, z 6", 242, {0x41, 0x00, 0x00, 0x80}},
      {"extra", "extra = 01 ff", 253, {0x01, 0xFF, 0x00}},
      {"an escaped name", "name = 5%25 off%FE", 0, {'5', '%', ' ', 'o', 'f', 'f', 0xFE, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AreaRecord> records = ReadBack("[area]\n" + c.line + "\n");
    // Must be fatal: after a failed read the vector is empty and records[0] would be out of range.
    ASSERT_EQ(records.size(), 1u);
    // Only the listed bytes are compared, so a trailing 0 in a case also checks that the byte
    // after the value was left clear.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(records[0][c.offset + i], c.bytes[i]) << i;
  }
}

}  // namespace
