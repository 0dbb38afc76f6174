/*
 * Checks that a diagnostic stays on one line whatever bytes its text holds, and that a warning
 * given under a key appears on stderr only the first time.
 */
#include "host/diagnostics.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Bytes 0xFE and 0xAF must stay as they are: compared as signed char they would be negative, fall
// below 0x20 and be escaped.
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

// The key decides, not the text: "second 2" is dropped although its words are new. Plain Warning
// has no key and repeats.
TEST(Diagnostics, WarningOnceGivesEachKeyOnce) {
  testing::internal::CaptureStderr();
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

}  // namespace
