/*
 * Checks how the lists of area numbers and file name patterns are parsed. Both take parts
 * separated by blanks and a flag saying that the value was cut off, in which case an unfinished
 * last part is dropped.
 */
#include "listing/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseAreaList, NumbersAndRangesSeparatedByBlanks) {
  struct Case {
    const char* what;
    std::string value;
    bool cut;
    std::vector<int> in;
    std::vector<int> out;
  };
  // A bad part is skipped on its own and the others still count. After a cut, the 12 of "3 12"
  // could be the front of 123, so it is left out; a blank after it proves that it was complete.
  const std::vector<Case> cases = {
      {"numbers and a range", "3 7-9 12", false, {3, 7, 8, 9, 12}, {1, 2, 4, 6, 10, 11, 13}},
      {"blanks of any number", "  5   6   ", false, {5, 6}, {4, 7}},
      {"a tab is part of its part, which does not parse", "5\t6 8", false, {8}, {5, 6}},
      {"a tab around a number", "\t5 6\t", false, {}, {5, 6}},
      {"a range of one", "4-4", false, {4}, {3, 5}},
      {"the whole span", "1-32767", false, {1, 32767}, {0, 32768}},
      {"leading zeros", "007", false, {7}, {8}},
      {"parts that do not parse are left out", "0 9-7 7- -3 x 5--6 32768 1-32768 2", false,
       {2}, {0, 1, 3, 5, 6, 7, 8, 9, 32767}},
      {"a cut value loses its last part", "3 12", true, {3}, {1, 12}},
      {"a cut value of one part excludes nothing", "12", true, {}, {1, 12}},
      {"a cut after a blank keeps every part", "3 12 ", true, {3, 12}, {1}},
      {"empty", "", false, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaSet areas = ParseAreaList(c.value, c.cut);
    for (int area : c.in) EXPECT_TRUE(areas.Contains(area)) << area;
    // Numbers outside 1 to 32767, such as 0 and 32768, can be asked for and are simply not
    // contained.
    for (int area : c.out) EXPECT_FALSE(areas.Contains(area)) << area;
  }
}

TEST(ParseNamePatterns, PatternsMatchWholeNamesIgnoringCase) {
  // The question mark needs exactly one character, so README fits "read?e" and READE does not. The
  // star also matches nothing, which lets ".bak" and "ReadXe." through.
  DosPatterns patterns = ParseNamePatterns("*.BAK  read?e.* FILES.BBS", false);
  struct Case {
    const char* name;
    bool excluded;
  };
  for (const Case& c : std::vector<Case>{{"OLD.BAK", true},
                                         {"old.bak", true},
                                         {".bak", true},
                                         {"OLD.BAKX", false},
                                         {"README.TXT", true},
                                         {"ReadXe.", true},
                                         {"READE.TXT", false},
                                         {"files.bbs", true},
                                         {"FILES.BBS2", false},
                                         {"XFILES.BBS", false}}) {
    EXPECT_EQ(patterns.Matches(c.name), c.excluded) << c.name;
  }
  EXPECT_TRUE(ParseNamePatterns("", false).Empty());
  // "*.ZI" may be the front of a longer pattern, so after a cut it matches nothing, not even A.ZI.
  DosPatterns cut = ParseNamePatterns("*.BAK *.ZI", true);
  EXPECT_TRUE(cut.Matches("A.BAK"));
  EXPECT_FALSE(cut.Matches("A.ZI"));
}

}  // namespace
