// The board check's report, written as the check goes: one line a finding, the board's own
// first, then area by area, then the files that no list names, then the summary. A line is
// written once it is known, so that the report holds nothing but its counts; names are shown
// as standard error shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Finding { kInfo, kMissing, kNotListed, kTwice, kOther };

class CheckReport {
 public:
  // `quiet`: only the summary line is written, and only when something was found.
  // `silent`: no line at all is written (a search for --add, which reports nothing of it).
  explicit CheckReport(bool quiet, bool silent = false) : quiet_(quiet), silent_(silent) {}

  // The lines that follow are area `area`'s (0: the board's own).
  void BeginArea(int area, std::string_view name);
  void Add(Finding kind, const std::string& text);
  // The warnings in `gathered`, as findings of the current area, and `gathered` emptied. A
  // warning that names the area itself does not name it twice.
  void TakeWarnings(std::vector<std::string>& gathered);

  bool Found() const { return missing_ + notListed_ + twice_ + other_ != 0; }
  // Writes the summary line; false when any of the report could not be written.
  bool Finish(std::uint32_t areas, std::uint64_t listed);

 private:
  void Write(const std::string& line);

  bool quiet_;
  bool silent_;
  int area_ = 0;
  std::string prefix_;
  std::uint32_t missing_ = 0;
  std::uint32_t notListed_ = 0;
  std::uint32_t twice_ = 0;
  std::uint32_t other_ = 0;
};
