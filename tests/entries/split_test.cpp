/*
 * Checks how Split wraps a text into a listing and what it leaves in the buffer it was given. Each
 * table row pairs a text with its expected output and the blanks that get overwritten. The one
 * test runs every row through a fresh buffer, because Split changes the text in place, and
 * compares both the captured output and the buffer.
 */
#include "entries/split.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/text.h"

namespace {

struct SplitCase {
  const char* what;
  std::string text;
  std::string listing;         // with "\n" line ends
  // Positions count from the start of the whole text, not of a piece. A forced cut overwrites no
  // character, so its row lists none.
  std::vector<int> cutBlanks;  // positions whose blank must become the end of the text
};

// The rows pin the window to positions 1 to 49 of a piece. In the long text the second piece
// starts at 41, so its window ends at 90 and the blank at 41 + 45 = 86 is the cut.
std::vector<SplitCase> SplitCases() {
  // 254 characters: words of 40, 45, 49, 20, 20, 48 and 25 letters and a line end.
  std::string longText = Rep('a', 40) + " " + Rep('b', 45) + " " + Rep('c', 49) + " " +
                         Rep('d', 20) + " " + Rep('e', 20) + " " + Rep('f', 48) + " " +
                         Rep('g', 25) + "\n";
  std::string fifty = Rep('p', 20) + " " + Rep('q', 28) + "\n";
  return {
      {"fifty characters with the line end are one piece", fifty, fifty, {}},
      {"fifty-one characters are cut at the last blank in the window",
       Rep('a', 40) + " " + Rep('b', 9) + "\n",
       Rep('a', 40) + "\n" + kIndent + Rep('b', 9) + "\n",
       {40}},
      {"a blank at position 50 lies outside the window",
       Rep('a', 10) + " " + Rep('b', 39) + " c\n",
       Rep('a', 10) + "\n" + kIndent + Rep('b', 39) + " c\n",
       {10}},
      {"a blank at position 1 gives a piece of one character",
       "a " + Rep('b', 48) + "\n",
       "a\n" + kIndent + Rep('b', 48) + "\n",
       {1}},
      {"a blank at position 0 is never a cut",
       " " + Rep('b', 60) + "\n",
       " " + Rep('b', 48) + "\n" + kIndent + Rep('b', 12) + "\n",
       {}},
      {"of two blanks in a row the later is the cut",
       Rep('a', 20) + "  " + Rep('b', 30) + "\n",
       Rep('a', 20) + " \n" + kIndent + Rep('b', 30) + "\n",
       {21}},
      {"a blank at 49 before the line end leaves a line of indent only",
       Rep('a', 49) + " \n",
       Rep('a', 49) + "\n" + kIndent + "\n",
       {49}},
      {"a word of sixty characters is forced apart after 49",
       Rep('w', 60) + "\n",
       Rep('w', 49) + "\n" + kIndent + Rep('w', 11) + "\n",
       {}},
      {"an empty text writes nothing", "", "", {}},
      {"a short text without line end stays open", "short", "short", {}},
      {"a long text without line end leaves its last piece open",
       Rep('a', 30) + " " + Rep('b', 30),
       Rep('a', 30) + "\n" + kIndent + Rep('b', 30),
       {30}},
      {"a text of 254 characters wraps several times", longText,
       Rep('a', 40) + "\n" + kIndent + Rep('b', 45) + "\n" + kIndent + Rep('c', 49) + "\n" +
           kIndent + Rep('d', 20) + " " + Rep('e', 20) + "\n" + kIndent + Rep('f', 48) + "\n" +
           kIndent + Rep('g', 25) + "\n",
       {40, 86, 136, 178, 227}},
  };
}

TEST(Split, WrapsAtFiftyUnderTheDescriptionColumn) {
  Board board;
  for (const SplitCase& c : SplitCases()) {
    SCOPED_TRACE(c.what);
    // With its terminator a text takes at most 255 bytes, so the copy below fits the buffer.
    ASSERT_LT(c.text.size(), 255u);
    std::array<char, 256> buffer{};
    std::memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);

    std::string written = CaptureListing([&](ListingStream& fp) { Split(buffer.data(), fp); });
    EXPECT_EQ(written, Crlf(c.listing));

    std::string left = c.text;
    for (int at : c.cutBlanks) {
      // A miscounted position in the table fails here, before it can distort the expected buffer.
      ASSERT_EQ(left[static_cast<std::size_t>(at)], ' ');
      left[static_cast<std::size_t>(at)] = '\0';
    }
    // The explicit length carries the comparison past the NULs at the cuts.
    EXPECT_EQ(std::string(buffer.data(), c.text.size()), left);
    EXPECT_EQ(buffer[c.text.size()], '\0');
  }
}

}  // namespace
