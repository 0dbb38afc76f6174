#include "host/dos_pattern.h"

#include "text/ascii.h"

bool MatchDosPattern(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A "*" of the pattern is tested first: it stays "any run" even where the name itself
    // holds a "*" at that place.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool DosPatterns::Matches(std::string_view name) const {
  for (const std::string& pattern : patterns_)
    if (MatchDosPattern(pattern, name)) return true;
  return false;
}
