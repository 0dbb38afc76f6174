// mkfilecfg end to end: the records it writes from a description, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>

#include "support/board.h"

namespace {

TEST(Mkfilecfg, WritesOneRecordPerBlock) {
  Board board(false);
  const std::string longName(100, 'n');
  board.Write("areas.txt",
              "# comment\n\n"
              "[area]\n"
              "name = " + longName + "\n"
              "listpath = lists\\a.bbs\n"
              "flags = A, 6\n"
              "level = 65535\r\n"
              "  maxkb  =  -1  \n"
              "[empty]\n"
              "[area]\n"
              "name = Second\n"
              "cdrom = 1\n"
              "free = 1\n"
              "maxfiles = 300\n"
              "filepath = files\\\n");
  RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  AreaSpec first = Area(longName.substr(0, 79), "lists\\a.bbs", "", 65535);  // 79: a zero byte follows
  first.flags = "A6";
  first.maxkb = -1;
  AreaSpec second = Area("Second", "", "files\\");
  second.cdrom = 1;
  second.free = 1;
  second.maxfiles = 300;
  EXPECT_EQ(board.Read("FILECFG.PRO"), AreaBytes({first, AreaSpec{}, second}));
}

TEST(Mkfilecfg, RefusesALineItDoesNotUnderstand) {
  struct Case {
    const char* what;
    std::string text;
    std::string line;  // the refused line as reported
  } const cases[] = {
      {"an unknown flag letter", "[area]\nname = A\nflags = A b\n", "3: not understood: flags = A b"},
      {"an unknown key", "[area]\ncolour = red\n", "2: not understood: colour = red"},
      {"a field before any block", "name = A\n[area]\n", "1: not understood: name = A"},
      {"a line without =", "[area]\nname A\n", "2: not understood: name A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    board.Write("areas.txt", c.text);
    RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mkfilecfg: areas.txt:" + c.line + "\n");
    EXPECT_FALSE(board.Exists("FILECFG.PRO"));
  }
}

}  // namespace
