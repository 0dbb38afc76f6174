/*
 * Tallies findings by kind and prints each under the prefix that the last BeginArea set, leaving
 * Finish the counts to sum up.
 */
#include "listing/check_report.h"

#include <cstdio>

#include "diagnostics/diagnostics.h"
#include "text/format.h"

void CheckReport::BeginArea(int area, std::string_view name) {
  area_ = area;
  prefix_ = area == 0 ? std::string() : Format("area %d %s: ", area, Quoted(name).c_str());
}

void CheckReport::Add(Finding kind, const std::string& text) {
  // Counting comes before the quiet test, so Found() and the summary hold when no line is printed;
  // kInfo alone leaves Found() false.
  switch (kind) {
    case Finding::kInfo: break;
    case Finding::kMissing: ++missing_; break;
    case Finding::kNotListed: ++notListed_; break;
    case Finding::kTwice: ++twice_; break;
    case Finding::kOther: ++other_; break;
  }
  if (!quiet_ && !silent_) Write(ShownText(prefix_ + text) + "\n");
}

void CheckReport::TakeWarnings(std::vector<std::string>& gathered) {
  std::string own = Format("area %d: ", area_);
  std::vector<std::string> taken;
  taken.swap(gathered);
  for (std::string& text : taken) {
    // In area 12, "area 12: no list" becomes "no list", as Add prefixes the area itself.
    if (area_ != 0 && text.starts_with(own)) text.erase(0, own.size());
    Add(Finding::kOther, text);
  }
}

void CheckReport::Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
}

bool CheckReport::Finish(std::uint32_t areas, std::uint64_t listed) {
  if (!silent_ && (!quiet_ || Found()))
    Write(Format("checked %s, %s: %u missing, %u not listed, %u listed twice, %s\n",
                 Counted(areas, "area").c_str(), Counted(listed, "listed file").c_str(), missing_,
                 notListed_, twice_, Counted(other_, "other finding").c_str()));
  // ferror also catches an earlier failed fwrite, whose result Write drops.
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
