/*
 * Checks DosTextReader, which reads a text file by DOS rules: CRs are dropped, Ctrl-Z ends the
 * file, a NUL cuts off the rest of its line, and a long line comes in pieces of at most 254
 * characters. Each test writes exact bytes through a Board and reads them back by ReadLine,
 * ReadChar or both, which share one position in the file. A reader that could not open its file
 * acts like one at the end.
 */
#include "host/dos_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/block_guard.h"
#include "support/board.h"

namespace {

using Lines = std::vector<std::string>;

// Every line read from `name` with the program's line limit, as the reader hands it out.
Lines ReadAll(std::string_view name) {
  // A failed open is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The loop then ends at once, as ReadLine gives false on a closed reader, and
  // the result is empty.
  DosTextReader reader(name);
  EXPECT_TRUE(reader.IsOpen()) << name;
  Lines lines;
  // Room for a full piece of 254 characters and its closing NUL. The buffer is reused, so each
  // line is copied out before the next read.
  std::array<char, 256> buf;
  while (reader.ReadLine(buf.data(), kLineLimit)) lines.emplace_back(buf.data());
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  Lines expected;
};

// The line end counts toward the 254 characters: 253 letters and "\n" fit one read, while 254
// letters fill it and "\n" comes alone in the next. Ctrl-Z right after a line end gives no empty
// last line.
TEST(DosTextReader, ReadsLinesTheDosWay) {
  const std::string x300(300, 'x');
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"plain lines", "one\ntwo\n", {"one\n", "two\n"}},
      {"CR LF becomes one line end", "one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"a lone CR is dropped", "a\rb\n\r\n", {"ab\n", "\n"}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"last line without line end", "one\nlast", {"one\n", "last"}},
      {"Ctrl-Z ends the file", "one\ntw\x1Ao\nthree\n", {"one\n", "tw"}},
      {"Ctrl-Z first", "\x1A" "one\n", {}},
      {"Ctrl-Z right after a line end", "one\n\x1A\n", {"one\n"}},
      {"CR before Ctrl-Z", "one\r\x1A", {"one"}},
      {"high bytes kept", "\xFE \xAF\xC4\n", {"\xFE \xAF\xC4\n"}},
      {"300-byte line in two pieces", x300 + "\nnext\n",
       {std::string(254, 'x'), std::string(46, 'x') + "\n", "next\n"}},
      {"253 bytes and the line end fit one read", std::string(253, 'y') + "\n",
       {std::string(253, 'y') + "\n"}},
      {"254 bytes leave the line end for the next read", std::string(254, 'y') + "\n",
       {std::string(254, 'y'), "\n"}},
      {"508 bytes without line end", std::string(508, 'z'),
       {std::string(254, 'z'), std::string(254, 'z')}},
      {"dropped CRs do not count toward the limit",
       std::string(20, '\r') + std::string(253, 'c') + "\r\n",
       {std::string(253, 'c') + "\n"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Write("text.txt", c.bytes);
    EXPECT_EQ(ReadAll("text.txt"), c.expected);
  }
}

// Each byte that a read decides on, at every place of a line long enough to span several
// blocks of the scan, and just before the line's own end.
TEST(DosTextReader, EveryByteThatMattersIsSeenWhereverItStands) {
  // Not a multiple of 8, 16 or 32, so a scan in blocks of such a size also has a shorter rest at
  // the end to get right.
  constexpr std::size_t kLength = 70;
  for (std::size_t at = 0; at < kLength; ++at) {
    // The two parts and the byte between them always make 70 characters. At 0 nothing stands
    // before the byte; at 69 nothing stands after it, and it touches the CR LF.
    const std::string before(at, 'a');
    const std::string after(kLength - 1 - at, 'b');
    // With Ctrl-Z at place 0 no line is expected at all, not one empty line. A NUL there still
    // gives "\n", because its line end is kept.
    const LineCase cases[] = {
        {"line end", before + "\n" + after + "\r\nnext\r\n", {before + "\n", after + "\n", "next\n"}},
        {"carriage return", before + "\r" + after + "\r\nnext\r\n", {before + after + "\n", "next\n"}},
        {"Ctrl-Z", before + "\x1A" + after + "\r\nnext\r\n",
         at == 0 ? Lines{} : Lines{before}},
        {"NUL", before + std::string(1, '\0') + after + "\r\nnext\r\n", {before + "\n", "next\n"}},
    };
    for (const LineCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << at);
      Board board;
      board.Write("text.txt", c.bytes);
      EXPECT_EQ(ReadAll("text.txt"), c.expected);
    }
  }
}

TEST(DosTextReader, RulesHoldAcrossLargeFiles) {
  Board board;
  // The CR of the long first line sits at byte 8191, and the file is larger than any
  // single read buffer.
  std::string bytes = std::string(8191, 'a') + "\r\n";
  std::string expected = std::string(8191, 'a') + "\n";
  for (int i = 0; i < 3000; ++i) {
    bytes += "line " + std::to_string(i) + "\r\n";
    expected += "line " + std::to_string(i) + "\n";
  }
  // Must be missing from the joined text: Ctrl-Z has to end the file late in a large one as well.
  bytes += "\x1A" "hidden\n";
  board.Write("big.txt", bytes);

  Lines pieces = ReadAll("big.txt");
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 254u);
    // A piece may lack a line end, when its line was cut, but a '\n' can only be its last
    // character; otherwise two lines would have run together.
    std::size_t end = piece.find('\n');
    EXPECT_TRUE(end == std::string::npos || end == piece.size() - 1) << piece;
    joined += piece;
  }
  EXPECT_EQ(joined, expected);
  // The first line's 8192 characters come as 32 full pieces and one of 64.
  EXPECT_EQ(pieces.size(), 33u + 3000u);
}

TEST(DosTextReader, ReadCharFollowsTheSameRules) {
  Board board;
  // The B stands in a literal of its own, since it would otherwise be read as a digit of \x1A.
  board.Write("chars.txt", "A\r\n\xFE\x1A" "B");
  DosTextReader reader("chars.txt");
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadChar(), 'A');
  EXPECT_EQ(reader.ReadChar(), '\n');
  EXPECT_EQ(reader.ReadChar(), 0xFE);  // not sign-extended to -2
  EXPECT_EQ(reader.ReadChar(), -1);
  // Asked twice, because the end must last: a second call must not step over the Ctrl-Z and return
  // 'B'.
  EXPECT_EQ(reader.ReadChar(), -1);
  std::array<char, 256> buf;
  EXPECT_FALSE(reader.ReadLine(buf.data(), kLineLimit));
}

TEST(DosTextReader, ReadCharAndReadLineShareThePosition) {
  Board board;
  board.Write("mix.txt", "ab\ncd\n");
  DosTextReader reader("mix.txt");
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadChar(), 'a');
  std::array<char, 256> buf;
  ASSERT_TRUE(reader.ReadLine(buf.data(), kLineLimit));
  EXPECT_STREQ(buf.data(), "b\n");
  EXPECT_EQ(reader.ReadChar(), 'c');
}

// A NUL ends the text of its line, however long the line: the rest up to the line end is
// dropped and the line end kept.
TEST(DosTextReader, NulBytesStayInsideTheBuffer) {
  Board board;
  std::string bytes = std::string(300, '\0') + "\n";
  // The length is given because a string built from the bare literal would stop at the NUL.
  bytes += std::string("a\0b\n", 4);
  // These NULs and "after" are one line, so it shrinks to "\n" and "after" never shows.
  bytes += std::string(254, '\0');
  bytes += "after\n";
  board.Write("nul.txt", bytes);

  DosTextReader reader("nul.txt");
  ASSERT_TRUE(reader.IsOpen());
  std::array<char, 256> buf;
  // Marks the buffer, so that a write to its last byte, which no read may touch, is seen.
  buf.fill('#');
  std::vector<std::string> lines;
  while (reader.ReadLine(buf.data(), kLineLimit)) {
    EXPECT_EQ(buf[255], '#') << "a read wrote past 255 bytes";
    lines.push_back(buf.data());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"\n", "a\n", "\n"}));
}

TEST(DosTextReader, ANulDropsTheRestOfItsLineAndKeepsItsLineEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // as ReadLine gives them
    std::string chars;               // as ReadChar gives them
  };
  const std::string tail(589, 't');
  const std::vector<Case> cases = {
      {"at byte 10 of a 600-byte line", "0123456789" + std::string(1, '\0') + tail + "\r\nnext\r\n",
       {"0123456789\n", "next\n"}, "0123456789\nnext\n"},
      {"after the first piece of a long line", std::string(300, 'a') + '\0' + tail + "\nnext\n",
       {std::string(254, 'a'), std::string(46, 'a') + "\n", "next\n"},
       std::string(300, 'a') + "\nnext\n"},
      {"in the last line, which has no line end", std::string("last\0line", 9), {"last"}, "last"},
      {"a Ctrl-Z after it still ends the file", std::string("a\0b\x1A\nnot read\n", 15), {"a"}, "a"},
      {"two in one line", std::string("a\0b\0c\nd\n", 9), {"a\n", "d\n"}, "a\nd\n"},
      {"a Ctrl-Z in a later line ends the file there, not at the NUL's line",
       std::string("a\0b\nc\x1A\nnot read\n", 16), {"a\n", "c"}, "a\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Write("nul.txt", c.bytes);
    DosTextReader lines("nul.txt");
    std::array<char, 256> buf;
    std::vector<std::string> got;
    while (lines.ReadLine(buf.data(), kLineLimit)) got.push_back(buf.data());
    EXPECT_EQ(got, c.lines);
    // A second reader, since the first has already used up the file.
    DosTextReader chars("nul.txt");
    std::string text;
    // Compared as an int before the cast, so that byte 0xFF would not be taken for the -1 at the
    // end.
    for (int ch; (ch = chars.ReadChar()) >= 0;) text += static_cast<char>(ch);
    EXPECT_EQ(text, c.chars);
  }
}

TEST(DosTextReader, OnlyRegularFilesOpen) {
  // A plain open of a FIFO for reading waits until a writer comes, so the reader has to turn one
  // down without such a wait.
  BlockGuard guard;
  Board board;
  board.MakeDir("adir");
  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  board.Write("real.txt", "x\n");
  ASSERT_EQ(symlink("real.txt", "link.txt"), 0);
  ASSERT_EQ(symlink("fifo.txt", "fifolink.txt"), 0);

  for (const char* name : {"missing.txt", "adir", "fifo.txt", "fifolink.txt", "", "real.txt/"}) {
    SCOPED_TRACE(name);
    DosTextReader reader(name);
    EXPECT_FALSE(reader.IsOpen());
    std::array<char, 256> buf;
    EXPECT_FALSE(reader.ReadLine(buf.data(), kLineLimit));
    EXPECT_EQ(reader.ReadChar(), -1);
  }
  // Letter case is resolved first, then the link is followed: what counts is that its target is a
  // regular file.
  EXPECT_EQ(ReadAll("LINK.TXT"), Lines{"x\n"});
}

}  // namespace
