/*
 * Checks ReplaceS, ReplaceL and ReplaceB with tables of lines that hold the macro <@m>. Each row
 * gives a line, a value and the line expected afterwards; ExpectAll copies the line, Apply calls
 * the function for the row's kind, and the result is compared. The tables cover the width field
 * after a macro, odd text inside that field, very large widths and the written forms of numbers
 * and flags.
 */
#include "templates/replace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Picks the function under test: Text goes to ReplaceS, Number to ReplaceL and Flag to ReplaceB.
enum class Kind { Text, Number, Flag };

struct ReplaceCase {
  const char* what;
  std::string line;
  Kind kind;
  std::string text;  // the value for Kind::Text
  std::uint64_t number;  // the value for Kind::Number and Kind::Flag
  std::string want;
};

// The three makers fill the value their kind does not use with 0 or an empty string, so a row
// states just the one that matters.
ReplaceCase Text(const char* what, std::string line, std::string value, std::string want) {
  return {what, std::move(line), Kind::Text, std::move(value), 0, std::move(want)};
}
ReplaceCase Number(const char* what, std::string line, std::uint64_t value, std::string want) {
  return {what, std::move(line), Kind::Number, "", value, std::move(want)};
}
ReplaceCase Flag(const char* what, std::string line, std::uint8_t value, std::string want) {
  return {what, std::move(line), Kind::Flag, "", value, std::move(want)};
}

void Apply(std::string& line, const ReplaceCase& c) {
  switch (c.kind) {
    case Kind::Text:
      ReplaceS(line, "<@m>", c.text);
      break;
    case Kind::Number:
      ReplaceL(line, "<@m>", c.number);
      break;
    case Kind::Flag:
      // The cast loses nothing for rows made by Flag(), which takes a std::uint8_t.
      ReplaceB(line, "<@m>", static_cast<std::uint8_t>(c.number));
      break;
  }
}

void ExpectAll(const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The replace functions edit the line in place, and the case is const.
    std::string line = c.line;
    Apply(line, c);
    EXPECT_EQ(line, c.want);
  }
}

// A positive width puts the blanks on the left, a negative one on the right, and zero writes
// nothing. Cutting keeps the first characters whichever side is aligned, for numbers too: 123456
// in four columns gives 1234. None, YES and NO are fitted like other text, so None in two columns
// gives No.
TEST(Replace, FieldWidths) {
  ExpectAll({
      Text("no width field", "[<@m>]\n", "ABC", "[ABC]\n"),
      Text("right-aligned", "[<@m><6>]\n", "ABC", "[   ABC]\n"),
      Text("left-aligned", "[<@m><-6>]\n", "ABC", "[ABC   ]\n"),
      Text("width of the value", "[<@m><3>]\n", "ABC", "[ABC]\n"),
      Text("left width of the value", "[<@m><-3>]\n", "ABC", "[ABC]\n"),
      Text("width zero writes nothing", "[<@m><0>]\n", "ABC", "[]\n"),
      Text("minus zero writes nothing", "[<@m><-0>]\n", "ABC", "[]\n"),
      Text("a long value is cut", "[<@m><4>]\n", "ABCDEFGHIJ", "[ABCD]\n"),
      Text("a long value is cut on the left too", "[<@m><-4>]\n", "ABCDEFGHIJ", "[ABCD]\n"),
      Text("an empty value fills its field", "[<@m><3>]\n", "", "[   ]\n"),
      Number("zero right-aligned", "[<@m><6>]\n", 0, "[  None]\n"),
      Number("zero cut to two", "[<@m><-2>]\n", 0, "[No]\n"),
      Number("a number loses its last digits", "[<@m><4>]\n", 123456, "[1234]\n"),
      Flag("set flag left-aligned", "[<@m><-5>]\n", 1, "[YES  ]\n"),
      Flag("clear flag right-aligned", "[<@m><5>]\n", 0, "[   NO]\n"),
  });
}

// Whatever stands between '<' directly after the macro and the next '>' is taken as the width and
// removed. Blanks and a sign may precede the digits and other text may follow them. Text without a
// number counts as width zero: <b> vanishes together with the value, leaving "bold</b>". Without a
// closing '>' there is no field, and the '<' stays in the line.
TEST(Replace, FieldWidthText) {
  ExpectAll({
      Text("a blank before the digits", "[<@m>< 6>]\n", "ABC", "[   ABC]\n"),
      Text("a plus before the digits", "[<@m><+6>]\n", "ABC", "[   ABC]\n"),
      Text("a blank before a minus", "[<@m>< -6>]\n", "ABC", "[ABC   ]\n"),
      Text("text after the digits is consumed", "[<@m><8 columns>]\n", "ABC", "[     ABC]\n"),
      Text("another macro opens no number", "[<@m><@other>]\n", "ABC", "[]\n"),
      Text("a markup tag opens no number", "[<@m><b>bold</b>]\n", "ABC", "[bold</b>]\n"),
      Text("a blank before the bracket is no width field", "[<@m> <6>]\n", "ABC",
           "[ABC <6>]\n"),
      Text("the newline stays after a width field", "<@m><6>\n", "ABC", "   ABC\n"),
      Text("a macro at the very end", "x<@m>", "ABC", "xABC"),
      Text("only the first occurrence", "<@m> <@m>\n", "ABC", "ABC <@m>\n"),
      Text("no occurrence", "<@M> <@mm>\n", "ABC", "<@M> <@mm>\n"),
      Text("the first '>' closes the width field", "[<@m><6>]>\n", "ABC", "[   ABC]>\n"),
      Text("no '>' after the '<'", "[<@m><6\n", "ABC", "[ABC<6\n"),
      Text("a '>' only before the macro", "x>[<@m><abc\n", "ABC", "x>[ABC<abc\n"),
      Text("a value that looks like a width field", "[<@m>]\n", "<6>", "[<6>]\n"),
  });
}

// Widths wrap as signed 16-bit numbers. 65542 - 65536 = 6, so ABC gets three blanks in front;
// 32768 becomes -32768, which aligns left and adds 32765 blanks after the three letters. The last
// row grows to 250 + 79 + 10 characters before its newline and must keep its tail.
TEST(Replace, WideFields) {
  ExpectAll({
      Text("300 columns", "[<@m><300>]\n", "ABC", "[" + Spaces(297) + "ABC]\n"),
      Text("300 columns on the left", "[<@m><-300>]\n", "ABC", "[ABC" + Spaces(297) + "]\n"),
      Text("32768 reads as left-aligned 32768", "[<@m><32768>]\n", "ABC",
           "[ABC" + Spaces(32765) + "]\n"),
      Text("65542 reads as 6", "[<@m><65542>]\n", "ABC", "[   ABC]\n"),
      Text("a long line keeps its tail", std::string(250, 'x') + "<@m>" + std::string(10, 'y') + "\n",
           std::string(79, 'v'), std::string(250, 'x') + std::string(79, 'v') + std::string(10, 'y') + "\n"),
  });
}

// Zero is written as None, not as 0. 6442450944 is 4294967296 + 2147483648, so a value cut to 32
// bits would show as 2147483648. A flag counts as set for 255 just as for 1.
TEST(Replace, Numbers) {
  ExpectAll({
      Number("zero", "<@m>\n", 0, "None\n"),
      Number("one", "<@m>\n", 1, "1\n"),
      Number("no leading zeros or separators", "<@m>\n", 1000000, "1000000\n"),
      Number("largest 32-bit", "<@m>\n", 4294967295u, "4294967295\n"),
      Number("beyond 32 bits", "<@m>\n", 6442450944ull, "6442450944\n"),
      Number("largest 64-bit", "<@m>\n", 18446744073709551615ull, "18446744073709551615\n"),
      Flag("flag set", "<@m>\n", 1, "YES\n"),
      Flag("any non-zero flag", "<@m>\n", 255, "YES\n"),
      Flag("flag clear", "<@m>\n", 0, "NO\n"),
  });
}

}  // namespace
