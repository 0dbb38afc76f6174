// The new-files listing: the listing restricted to the files written in the last days. It
// gets the same head as the listing; an area appears only when it has a new file, with its
// header written right before its first new entry, so nothing needs to be held back.
#pragma once

#include <cstdint>
#include <string_view>

#include "entries/process.h"
#include "text/text_sink.h"
#include "listing/area_top.h"

// A file is new when it was last written at `since` or later (a date in the future counts).
inline std::int64_t NewSince(std::int64_t runStart, int newDays) {
  return runStart - static_cast<std::int64_t>(newDays) * 86400;
}

// The NewDays value: a whole number of days from 1 to 3650. Anything else gets a warning
// and the default of 7.
int ParseNewDays(std::string_view value);
// NewDays from parvex.ini, 7 when the key is missing.
int ReadNewDays();

class NewFilesListing {
 public:
  NewFilesListing(TextSink& out, std::int64_t since) : out_(out), since_(since) {}

  void BeginArea(std::int16_t counter);
  // One line of the area's file list, `text` being what it wrote in the listing. A new
  // file's entry is copied, and so are the continuation lines right after it.
  void Route(const ListedLine& line, std::string_view text);
  // The area's footer with its new-file totals, when it had a new file.
  void EndArea();
  // The closing sections and the ranking, with the new-file totals of the run.
  void WriteClosing(std::int16_t counter);

 private:
  struct Totals {
    std::uint64_t length = 0;
    std::uint32_t files = 0;
    std::uint64_t dlength = 0;
    std::uint32_t dfiles = 0;
  };

  TextSink& out_;
  std::int64_t since_;
  AREATOP top_{};
  std::int16_t counter_ = 0;
  bool areaShown_ = false;
  bool inNewEntry_ = false;
  Totals area_;
  Totals run_;
};
