/*
 * Runs MatchDosPattern over one table of patterns and names and compares each answer with the one
 * its row expects. A new rule therefore needs a new row and no new code. The rows fix that a
 * pattern has to cover the whole name, that letter case does not count, and that the special
 * characters work in the pattern but not in the name.
 */
#include "host/dos_pattern.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MatchDosPattern, StarIsAnyRunAndQuestionMarkAnyOneCharacter) {
  struct Case {
    const char* what;
    std::string pattern;
    std::string name;
    bool fits;
  };
  // A star may have to take more than its first chance: "*a" fits "banana" when the star takes
  // "banan", while a star that stops after "b" leaves "nana" over.
  const std::vector<Case> cases = {
      {"a plain name", "FILES.BBS", "files.bbs", true},
      {"a plain name is whole", "FILES.BBS", "FILES.BBS2", false},
      {"a star alone fits anything", "*", "any.zip", true},
      {"a star fits the empty name", "*", "", true},
      {"the empty pattern fits only the empty name", "", "a", false},
      {"a star fits an empty run", "a*.zip", "a.zip", true},
      {"a star in front", "*.zip", "tool.ZIP", true},
      {"a star in front needs the rest", "*.zip", "tool.zi", false},
      {"a star has to give back what the rest needs", "*a", "banana", true},
      {"two stars with text between", "*an*a", "banana", true},
      {"the last letters must fit", "b*n", "banana", false},
      {"stars in a row", "***", "x", true},
      {"a question mark is exactly one", "?.zip", "ab.zip", false},
      {"a question mark is one character", "?.zip", "a.zip", true},
      {"a question mark needs a character", "a?", "a", false},
      // The name itself holds the pattern characters: they are ordinary characters of the
      // name, and the pattern's own "*" and "?" keep their meaning over them.
      {"a star over a name that begins with a star", "*", "*.zip", true},
      {"a star over a name that is a star", "*", "*", true},
      {"a star over the name's star and more", "a*", "a*.zip", true},
      {"a star that meets a star of the name, then more", "*.ZIP", "*odd.zip", true},
      {"a star over the name's question mark", "*.nope", "?x.nope", true},
      {"a star before a star of the name", "*b", "a*b", true},
      {"a question mark over the name's star", "?.zip", "*.zip", true},
      {"a question mark over the name's question mark", "a?c", "a?c", true},
      {"a letter does not fit the name's star", "a.zip", "*.zip", false},
      {"the name's star is one character", "?", "**", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pattern goes first. Swapped, the row "*" over "any.zip" would ask whether the plain
    // pattern "any.zip" fits the name "*".
    EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.fits) << c.pattern << " / " << c.name;
  }
}

}  // namespace
