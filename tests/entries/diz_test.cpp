// The text of a FILE_ID.DIZ as the listing shows it, and which descriptions are bare.
#include "entries/diz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// CR LF is one line end but LF CR is two, which gives the empty line between d and e. The ten
// lines are counted from the first one that is not blank, and blank lines left at the cut then go:
// eight numbers and two blank lines make ten, and eight remain.
TEST(CleanDiz, KeepsTheTextAndDropsWhatATerminalWouldInterpret) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // Some literals are split because a hex escape would take in a following letter such as the d of
  // "dropped". The string with a NUL inside gets an explicit length, as it would otherwise end
  // there.
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"blank lines only", "\r\n  \n\t\r", {}},
      {"each kind of line end", "a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},
      {"no line end at the end", "last", {"last"}},
      {"Ctrl-Z ends the text", "kept\x1a" "dropped\r\nafter", {"kept"}},
      {"a colour sequence goes whole", "\x1b[1;31mred\x1b[0m", {"red"}},
      {"a cursor sequence with an intermediate byte", "a\x1b[2 qb", {"ab"}},
      {"a sequence broken off by a line end", "a\x1b[12\r\nb", {"a", "b"}},
      {"a sequence broken off by a high byte", "a\x1b[1\xDB", {"a\xDB"}},
      {"a sequence cut by the end", "a\x1b[", {"a"}},
      {"ESC without a bracket is a control byte", "a\x1b" "b", {"ab"}},
      {"control bytes and DEL", std::string("a\x01\x07\x08\x7f" "b\0c", 9), {"abc"}},
      {"a tab becomes a blank", "a\tb", {"a b"}},
      {"trailing blanks and tabs go, leading ones stay", "  a \t \r\n b", {"  a", " b"}},
      {"blank lines around the text go, those inside stay", "\r\n\r\na\r\n\r\nb\r\n\r\n",
       {"a", "", "b"}},
      {"code page 437 stays", "\xC9\xCD\xBB \xB0\xB1\xB2 \xFE", {"\xC9\xCD\xBB \xB0\xB1\xB2 \xFE"}},
      {"ten lines of twelve",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"ten lines counted after the leading blank lines", "\n\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"blank lines at the cut go", "1\n2\n3\n4\n5\n6\n7\n8\n\n\n11", {"1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CleanDiz(c.bytes), c.lines);
  }
}

// A bare description has at most one opening character, a number with an optional sign, and one
// closing character, with blanks allowed. A digit cannot be the opener, so 12 alone is text, and
// so are a second bracket or a second number.
TEST(IsBareDescription, OnlyTheCountAndBlanksAreBare) {
  struct Case {
    const char* description;
    bool bare;
  };
  const std::vector<Case> cases = {
      {"", true},          {"\n", true},         {"   \n", true},     {"[12]\n", true},
      {"[12]", true},      {"(0)  \n", true},    {"[ 7 ]\n", true},  {"[-3]\n", true},
      {"[]\n", true},      {"{+12}\t\n", true},  {"-\n", true},      {"[12] a\n", false},
      {"[12]x\n", false},  {"[12]]\n", false},   {"word\n", false},  {"12\n", false},
      {"[1 2]\n", false},  {"[12] [3]\n", false}, {"\xDB\n", true},  {"\xDB\xDB\xDB\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(IsBareDescription(c.description), c.bare);
  }
}

}  // namespace
