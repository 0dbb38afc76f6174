/*
 * Builds a board, dates it back, runs the program on it and keeps the exit status, output and
 * files left behind as one Outcome. Each run gets a board of its own, so text that differs only by
 * run is masked before it is stored. Two outcomes can then be compared with plain equality.
 */
#include "support/same_runs.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

std::string Masked(std::string text, const std::string& dir) {
  static const std::regex kTimes(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}|"
      "[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9:]+|Z)?|"
      "parvex\\[[0-9]+\\]|[0-9]+\\.[0-9]{2} seconds");
  // The folder goes first: if its name held something like a time, the pattern below would alter
  // it and this search would miss it.
  for (std::size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "BOARD");
  return std::regex_replace(text, kTimes, "#");
}

void DateInThePast(const std::string& dir) {
  // Static because nftw passes its callback no user data, and a lambda with captures cannot become
  // a function pointer.
  static time_t when;
  when = std::time(nullptr) - 3600;
  nftw(dir.c_str(),
       [](const char* path, const struct stat* st, int, struct FTW*) {
         struct timespec times[2] = {{when, 0}, {when, 0}};
         // Links are dated themselves, not their targets; entries already an hour old or more keep
         // their dates.
         if (st->st_mtime > when) utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
         return 0;
       },
       16, FTW_DEPTH | FTW_PHYS);
}

Outcome RunOn(const std::string& program, const std::function<void(const Board&)>& make,
              const std::vector<std::string>& args,
              const std::optional<Fault>& fault, const RunOptions& options) {
  Board board(false);
  make(board);
  // After `make`, so that its files are covered, and before the run, whose own changes keep their
  // dates.
  DateInThePast(board.dir());
  Outcome o;
  o.run = fault ? RunWithFault(program, board.dir(), *fault, args, options)
                : RunProgram(program, board.dir(), args, options);
  o.run.out = Masked(o.run.out, board.dir());
  o.run.err = Masked(o.run.err, board.dir());
  // Where memory is measured, a large file is kept as its size and a digest: the test
  // process stays lean for the runs it starts after.
  for (auto& [name, content] : board.Snapshot())
    o.board[name] = options.measurePeak && content.size() > (256u << 10)
                        ? std::to_string(content.size()) + " bytes, digest " +
                              std::to_string(std::hash<std::string>{}(content))
                        : Masked(content, board.dir());
  return o;
}

// EXPECT rather than ASSERT, so one failure still shows the other differences.
void ExpectSameRuns(const Outcome& one, const Outcome& other) {
  EXPECT_EQ(other.run.status, one.run.status);
  EXPECT_EQ(other.run.out, one.run.out);
  EXPECT_EQ(other.run.err, one.run.err);
  EXPECT_EQ(other.board, one.board);  // every output and the log line, byte for byte
}
