#include "text/ascii.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Eight bytes at a time, every byte of every place still counts, in either case.
TEST(EqualNoCaseWords, EveryPlaceOfEveryLengthCounts) {
  const std::string letters = "aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDeFgHiJkLmN";
  for (std::size_t length = 0; length <= letters.size(); ++length) {
    const std::string name = letters.substr(0, length);
    std::string flipped = name;
    for (char& c : flipped) c = IsAsciiUpper(c) ? LowerAscii(c) : UpperAscii(c);
    SCOPED_TRACE(name);
    EXPECT_TRUE(EqualNoCaseWords(name, flipped));
    EXPECT_FALSE(EqualNoCaseWords(name, name + "a"));
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(at);
      // Another letter; the bytes 0x20 away from '@' and '[' and from a high letter, which
      // only look like a letter's other case.
      for (auto [mine, theirs] : {std::pair{'q', 'r'}, std::pair{'@', '`'}, std::pair{'[', '{'},
                                  std::pair{'\xC9', '\xE9'}}) {
        std::string a = flipped, b = name;
        a[at] = mine;
        b[at] = theirs;
        EXPECT_FALSE(EqualNoCaseWords(a, b)) << a << " " << b;
        b[at] = mine;
        EXPECT_TRUE(EqualNoCaseWords(a, b));
      }
    }
  }
}

}  // namespace
