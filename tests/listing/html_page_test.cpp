/*
 * Checks how listing text becomes HTML, from single bytes turned into escaped UTF-8 characters to
 * the anchor and the span that HtmlPage puts around lines.
 */
#include "listing/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HtmlText, EveryByteAsItsCharacterAndHtmlCharactersEscaped) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Double quotes pass unchanged, while the ampersand of an existing entity is escaped again. The
  // NUL case gives its length because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"plain text", "Files 12", "Files 12"},
      {"reserved characters", "<a href=\"x\">&amp;</a>", "&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt;"},
      {"line ends stay, a CR of the text is a glyph", "a\r\nb\n", "a\u266A\nb\n"},
      {"a lone CR", "a\rb", "a\u266Ab"},
      {"NUL is a blank", std::string("a\0b", 3), "a b"},
      {"control glyphs", "\x01\x02\x09\x0D\x1B\x1F\x7F", "\u263A\u263B\u25CB\u266A\u2190\u25BC\u2302"},
      {"the upper half", "\xFE\xC4\xB0\x82\xE1\xFF", "\u25A0\u2500\u2591\u00E9\u00DF\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineBuffer out;
    HtmlText text(out);
    text.Write(c.in);
    EXPECT_EQ(out.Text(), c.out);
  }
}

TEST(HtmlPage, MarksAMissingEntryUpToItsLineEnd) {
  LineBuffer out;
  HtmlPage page(out);
  page.BeginArea(12);
  // The span closes before the last line end, not the first, so the second line is still inside
  // it.
  page.WriteLine(LineKind::kMissing, "gone.zip <x>\n  more\n");
  page.WriteLine(LineKind::kFound, "here.zip\n");
  EXPECT_EQ(out.Text(),
            "<a id=\"area-12\"></a><span class=\"missing\">gone.zip &lt;x&gt;\n  more</span>\n"
            "here.zip\n");
}

}  // namespace
