/*
 * Checks how reports are escaped, how repeated warnings are held back and where warnings go. The
 * keys already warned about, the count of warnings and the diversion outlive a single call, so the
 * tests use keys of their own, compare counts with an earlier reading and end the diversion they
 * begin.
 */
#include "diagnostics/diagnostics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Diagnostics, ReportsAreOneLineEach) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  } const cases[] = {
      {"plain text", "cannot open LIST.PVX", "cannot open LIST.PVX"},
      {"line ends", "a\nb\r\n", "a\\x0Ab\\x0D\\x0A"},
      {"terminal escape and delete", "\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
      {"code page 437 bytes and tabs are control characters only below 0x20", "\xFE\xAF\t",
       "\xFE\xAF\\x09"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OneLine(c.text), c.shown);
  }
}

TEST(Diagnostics, WarningOnceGivesEachKeyOnce) {
  testing::internal::CaptureStderr();
  // The key decides, not the text: the second call has a new text but is dropped. The line feed
  // from the format comes out as \x0A, so the report stays one line.
  WarningOnce("diagnostics test key", "first %d\nline", 1);
  WarningOnce("diagnostics test key", "second %d", 2);
  WarningOnce("diagnostics test other key", "third");
  Warning("plain %s", "always");
  Warning("plain %s", "always");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "parvex: warning: first 1\\x0Aline\n"
            "parvex: warning: third\n"
            "parvex: warning: plain always\n"
            "parvex: warning: plain always\n");
}

// A report that gathers the warnings gets each as its text, once-per-run warnings once;
// errors still go to standard error, and so do warnings once the report lets them go.
TEST(Diagnostics, DivertedWarningsGoToTheReportOnly) {
  std::vector<std::string> gathered;
  int before = WarningsGiven();
  testing::internal::CaptureStderr();
  DivertWarnings(&gathered);
  Warning("cannot open %s", Quoted("A\x1B.BBS").c_str());
  WarningOnce("diverted test key", "once");
  WarningOnce("diverted test key", "once");
  ErrorReason("an error");
  // Ends the diversion while `gathered` still exists; the next warning goes to standard error
  // again.
  DivertWarnings(nullptr);
  Warning("after");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "parvex: error: an error\n"
            "parvex: warning: after\n");
  // Gathered texts keep their raw bytes; ShownText escapes them when they are shown.
  EXPECT_EQ(gathered, (std::vector<std::string>{"cannot open 'A\x1B.BBS'", "once"}));
  EXPECT_EQ(ShownText(gathered[0]), "cannot open 'A\\x1B.BBS'");
  // Three count: the diverted warning, the first "once" and "after". The repeated "once" and the
  // error do not.
  EXPECT_EQ(WarningsGiven(), before + 3);
}

}  // namespace
