// DOS name patterns, as find-first matches them: "*" is any run of characters, "?" any one;
// letter case is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the whole of `name` fits `pattern`.
bool MatchDosPattern(std::string_view pattern, std::string_view name);

// A set of patterns, such as the names a sysop keeps out of the listing.
class DosPatterns {
 public:
  void Add(std::string_view pattern) { patterns_.emplace_back(pattern); }
  bool Empty() const { return patterns_.empty(); }
  // True when `name` fits any of the patterns.
  bool Matches(std::string_view name) const;

 private:
  std::vector<std::string> patterns_;
};
