#include "listing/html_page.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/PB_DOS.h"
#include "text/cp437.h"

namespace {

// The page up to its title, then up to its heading, then up to the list of the areas.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>";

constexpr std::string_view kStyle =
    "</title>\n"
    "<style>\n"
    "body { margin: 0; padding: 0.5rem; background: #fff; color: #111; }\n"
    ".parvex { font-size: clamp(0.45rem, 1.85vw, 1rem); }\n"
    ".parvex pre, .parvex nav, .parvex h1 { font-family: \"DejaVu Sans Mono\", "
    "\"Liberation Mono\", Consolas, \"Courier New\", monospace; }\n"
    ".parvex pre { line-height: 1.25; margin: 0; overflow-x: auto; }\n"
    ".parvex h1 { font-size: 1.6em; margin: 0 0 0.6em; }\n"
    ".parvex h2 { font-size: 1.2em; margin: 0 0 0.5em; }\n"
    ".parvex nav ul { margin: 0 0 1.5em; padding: 0; list-style: none; columns: 24em 2; }\n"
    ".parvex .missing { color: #a00; background: #fde8e8; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  body { background: #111; color: #ddd; }\n"
    "  .parvex a { color: #8cf; }\n"
    "  .parvex .missing { color: #f88; background: #411; }\n"
    "}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<!-- parvex:begin -->\n"
    "<div class=\"parvex\">\n"
    "<h1>";

constexpr std::string_view kAreaList =
    "</h1>\n"
    "<nav>\n"
    "<h2>File areas</h2>\n"
    "<ul>\n";

constexpr std::string_view kClosing =
    "</pre>\n"
    "</div>\n"
    "<!-- parvex:end -->\n"
    "</body>\n"
    "</html>\n";

}  // namespace

void HtmlText::Write(std::string_view text) {
  static const std::array<std::string, 256> kPageText = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte)
      AppendUtf8(table[byte], Cp437Glyph(static_cast<unsigned char>(byte)));
    // The listing's own line ends are CR LF; the text arrives with them as a bare line
    // end, so every CR it holds is a byte of the text, shown as its glyph like the others.
    table['\n'] = "\n";
    table['\0'] = " ";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['&'] = "&amp;";
    return table;
  }();
  // The bytes that go to the page as they are, looked up rather than tested one by one.
  static const std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c) table[c] = c != '<' && c != '>' && c != '&';
    return table;
  }();
  auto plain = [](unsigned char c) { return kPlain[c]; };
  // Eight bytes at a time while none of them needs a change: no control byte, no byte of
  // 0x7F or above, no "<", ">" or "&".
  auto plainWord = [](std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::uint64_t below = (x - 0x20 * kOnes) & ~x & kHigh;  // a byte below 0x20
    std::uint64_t special = (x & kHigh) | below | zeroByte(x ^ (0x7F * kOnes)) |
                            zeroByte(x ^ ('<' * kOnes)) | zeroByte(x ^ ('>' * kOnes)) |
                            zeroByte(x ^ ('&' * kOnes));
    return special == 0;
  };

  converted_.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    for (std::uint64_t word; run + 8 <= text.size(); run += 8) {
      std::memcpy(&word, text.data() + run, 8);
      if (!plainWord(word)) break;
    }
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    converted_.append(text.substr(i, run - i));
    if (run == text.size()) break;
    converted_ += kPageText[static_cast<unsigned char>(text[run])];
    i = run + 1;
  }
  out_.Write(converted_);
}

void HtmlPage::WriteOpening(std::int16_t level, const Selection& selection,
                            std::string_view title) {
  out_.Write(kHead);
  text_.Write(title);
  out_.Write(kStyle);
  text_.Write(title);
  out_.Write(kAreaList);
  // A missing FILECFG.PRO is reported by the area pass; the list then stays empty.
  if (FileAreasThere()) {
    std::int16_t count = NumFileAreas();
    for (int counter = 1; counter <= count; ++counter) {
      FILEAREA area{};
      auto num = static_cast<std::int16_t>(counter);
      if (ReadFileArea(num, &area) == -1 || !AreaListed(num, area, level, &selection.excludedAreas)) continue;
      out_.Printf("<li><a href=\"#area-%d\">%d ", counter, counter);
      text_.Write(area.name.data());
      out_.Write("</a></li>\n");
    }
  }
  out_.Write("</ul>\n</nav>\n<pre>");
}

void HtmlPage::BeginArea(std::int16_t counter) { out_.Printf("<a id=\"area-%d\"></a>", counter); }

void HtmlPage::WriteLine(LineKind kind, std::string_view text) {
  if (kind != LineKind::kMissing) {
    text_.Write(text);
    return;
  }
  // The mark ends before the line end, so the lines of the page stay whole lines.
  std::string_view body = text;
  std::string_view end;
  if (body.ends_with('\n')) {
    body.remove_suffix(1);
    end = "\n";
  }
  out_.Write("<span class=\"missing\">");
  text_.Write(body);
  out_.Write("</span>");
  text_.Write(end);
}

void HtmlPage::WriteClosing() { out_.Write(kClosing); }
