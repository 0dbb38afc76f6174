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
  DosTextReader reader(name);
  EXPECT_TRUE(reader.IsOpen()) << name;
  Lines lines;
  std::array<char, 256> buf;
  while (reader.ReadLine(buf.data(), kLineLimit)) lines.emplace_back(buf.data());
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  Lines expected;
};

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
  bytes += "\x1A" "hidden\n";
  board.Write("big.txt", bytes);

  Lines pieces = ReadAll("big.txt");
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 254u);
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
  board.Write("chars.txt", "A\r\n\xFE\x1A" "B");
  DosTextReader reader("chars.txt");
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadChar(), 'A');
  EXPECT_EQ(reader.ReadChar(), '\n');
  EXPECT_EQ(reader.ReadChar(), 0xFE);  // not sign-extended to -2
  EXPECT_EQ(reader.ReadChar(), -1);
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

TEST(DosTextReader, NulBytesStayInsideTheBuffer) {
  Board board;
  std::string bytes = std::string(300, '\0') + "\n";
  bytes += std::string("a\0b\n", 4);
  bytes += std::string(254, '\0');
  bytes += "after\n";
  board.Write("nul.txt", bytes);

  DosTextReader reader("nul.txt");
  ASSERT_TRUE(reader.IsOpen());
  std::array<char, 256> buf;
  buf.fill('#');
  int reads = 0;
  std::string last;
  while (reader.ReadLine(buf.data(), kLineLimit)) {
    ++reads;
    EXPECT_EQ(buf[255], '#') << "a read wrote past 255 bytes";
    last = buf.data();
  }
  EXPECT_GE(reads, 3);
  EXPECT_EQ(last, "after\n");
}

TEST(DosTextReader, OnlyRegularFilesOpen) {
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
  EXPECT_EQ(ReadAll("LINK.TXT"), Lines{"x\n"});
}

}  // namespace
