// Two runs of the program compared: every output, the screen, standard error and the log,
// byte for byte, but for what differs from run to run (the run's time, its process id, its
// duration and the board's own folder).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"

// `text` with the run's times, process id, duration and the folder `dir` masked.
std::string Masked(std::string text, const std::string& dir);

// Every file and directory below `dir` that changed within the last hour last changed an
// hour ago (the directories last, so that setting their files' times leaves theirs).
void DateInThePast(const std::string& dir);

struct Outcome {
  RunResult run;
  // Every entry, masked; with RunOptions::measurePeak a large file by its size and digest.
  std::map<std::string, std::string> board;
};

// `program` run with `args` (and `fault` armed) on a board made by `make`, dated in the past.
Outcome RunOn(const std::string& program, const std::function<void(const Board&)>& make,
              const std::vector<std::string>& args,
              const std::optional<Fault>& fault = std::nullopt, const RunOptions& options = {});

void ExpectSameRuns(const Outcome& one, const Outcome& other);
