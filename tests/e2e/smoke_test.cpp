/*
 * Runs the program with --version in a new board directory and expects one line of output and no
 * files left behind.
 */
#include <gtest/gtest.h>

#include "support/board.h"

TEST(Cli, VersionTouchesNoFile) {
  Board board(false);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "parvex 0.1\n");
  EXPECT_TRUE(board.List().empty());
}
