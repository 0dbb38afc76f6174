/*
 * Copies the entries of recently written files out of the listing's line stream, area by area.
 * Each area runs through BeginArea, Route for its lines and EndArea, which adds the area's totals
 * to the run's; WriteClosing then prints the run's totals and ranking. An area without a new file
 * leaves no trace in the output.
 */
#include "listing/new_files.h"

#include <optional>
#include <string>

#include "host/PB_DOS.h"
#include "text/decimal.h"
#include "diagnostics/diagnostics.h"
#include "host/ini_value.h"
#include "entries/kilobytes.h"
#include "host/ini_keys.h"
#include "templates/tmp_process.h"

namespace {

// How many days back a file counts as new.
constexpr int kDefaultNewDays = 7;
constexpr int kMaxNewDays = 3650;

}  // namespace

// A 0 is read as a number but refused here, like text or a value above the limit.
int ParseNewDays(std::string_view value) {
  std::optional<int> days = ReadWholeNumber(value, kMaxNewDays);
  if (days && *days >= 1) return *days;
  Warning("%.*s: %s is not a number of days from 1 to %d; %d is used",
          static_cast<int>(kNewDaysKey.name.size()), kNewDaysKey.name.data(),
          Quoted(value).c_str(), kMaxNewDays, kDefaultNewDays);
  return kDefaultNewDays;
}

int ReadNewDays() {
  std::string value;
  bool cut;
  if (!GetIniValue(kIniName, kNewDaysKey.name, value, kNewDaysKey.limit, cut)) return kDefaultNewDays;
  return ParseNewDays(value);
}

// Clearing inNewEntry_ keeps a "+" line at the start of this area from joining the previous area's
// last file.
void NewFilesListing::BeginArea(std::int16_t counter) {
  counter_ = counter;
  areaShown_ = false;
  inNewEntry_ = false;
  area_ = {};
}

void NewFilesListing::Route(const ListedLine& line, std::string_view text) {
  if (line.kind == LineKind::kContinuation) {
    if (inNewEntry_) out_.Write(text);
    return;
  }
  // The limit itself counts: with a run start of 1000000 and 7 days, since_ is 395200, and a file
  // of that second is new. Any other kind of line ends the entry too.
  inNewEntry_ = line.kind == LineKind::kFound && line.mtime >= since_;
  if (!inNewEntry_) return;

  if (!areaShown_) {
    TmpProcess("AreaHeader", counter_, 0, 0, 0, 0, out_);
    areaShown_ = true;
  }
  out_.Write(text);
  area_.length += line.size;
  CountFile(line, area_.files, area_.dfiles, area_.dlength);
}

void NewFilesListing::EndArea() {
  if (!areaShown_) return;
  run_.length += area_.length;
  run_.files += area_.files;
  run_.dlength += area_.dlength;
  run_.dfiles += area_.dfiles;
  if (area_.dfiles != 0) OfferAreaTop(top_, area_.length, area_.files, area_.dlength, area_.dfiles);
  TmpProcess("AreaFooter", counter_, KiloBytes(area_.length), area_.files,
             KiloBytes(area_.dlength), area_.dfiles, out_);
}

void NewFilesListing::WriteClosing(std::int16_t counter) {
  TmpProcess("AreaTopHeader", counter, KiloBytes(run_.length), run_.files,
             KiloBytes(run_.dlength), run_.dfiles, out_);
  // The ranking is printed before the footer, which takes its line count.
  int lines = PrintAreaTop(top_, out_);
  TmpProcess("ListFooter", static_cast<std::int16_t>(lines), KiloBytes(run_.length), run_.files,
             KiloBytes(run_.dlength), run_.dfiles, out_);
}
