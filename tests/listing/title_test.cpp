/*
 * Checks the listing title that ReadTitle takes from parvex.ini, and the warnings raised on the
 * way. A table pairs the file's content with the title and the warnings expected. Each case runs
 * in a Board of its own, inside which the process works, and warnings are diverted into a vector
 * for the length of the call.
 */
#include "listing/title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "support/board.h"

namespace {

// The title that parvex.ini gives, and the warnings on the way, each without its
// "parvex: warning: ".
TEST(ReadTitle, TheKeyOrTheDefault) {
  const std::string eighty(80, 'T');
  // "Title = " takes 8 of the 254 characters one read takes.
  const std::string full(246, 'L');
  // The warning quotes the 80 characters kept, so values of 81 and of 326 (80 + 246) characters
  // give the same text.
  const std::string cut = "Title: the value is longer than 80 characters; it is cut to '" + eighty + "'";
  const std::string noText = " holds no text; 'File listing' is used";
  struct Case {
    const char* what;
    std::string ini;
    std::string title;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"no key", "Level = 1\n", "File listing", {}},
      {"no parvex.ini", "", "File listing", {}},
      {"a name", "Title = My BBS\r\n", "My BBS", {}},
      {"blanks at either end are kept", "Title =  My BBS \n", " My BBS ", {}},
      {"a tab is text", "Title = \t\n", "\t", {}},
      {"code page 437 bytes as they are", "Title = \xC9\xCD\xBB\n", "\xC9\xCD\xBB", {}},
      {"80 characters", "Title = " + eighty + "\n", eighty, {}},
      {"81 characters", "Title = " + eighty + "X\n", eighty, {cut}},
      {"past one read of its line", "Title = " + eighty + full + "\n", eighty, {cut}},
      {"empty", "Title = \n", "File listing", {"Title: the value ''" + noText}},
      {"blanks only", "Title =   \n", "File listing", {"Title: the value '  '" + noText}},
      {"empty at the end of the file", "Title = ", "File listing", {"Title: the value ''" + noText}},
      {"the first line decides", "Title = A\nTitle = B\n", "A", {}},
      {"another letter case is no title", "title = A\n", "File listing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    // Empty content writes no file, so that case is an absent parvex.ini, not an empty one.
    if (!c.ini.empty()) board.Write("parvex.ini", c.ini);
    std::vector<std::string> gathered;
    DivertWarnings(&gathered);
    std::string title = ReadTitle();
    // Ends the diversion while `gathered` still exists: it lives for one turn of the loop.
    DivertWarnings(nullptr);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(gathered, c.warnings);
  }
}

}  // namespace
