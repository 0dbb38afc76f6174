// The web page of the listing: a self-contained HTML5 page (UTF-8, no scripts, nothing
// fetched from elsewhere) that shows the listing's text exactly as it reads, every code
// page 437 byte as its Unicode character. Its title is its heading too; then comes a list
// of the listed areas, each linked to the anchor "area-N" in front of the area; missing
// entries are marked. The part between "<!-- parvex:begin -->" and "<!-- parvex:end -->"
// (the heading, the list of areas and the listing) can be pasted into another page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "entries/process.h"
#include "text/text_sink.h"
#include "listing/selection.h"

// Listing text as page text: escaped, in UTF-8. Line ends stay line ends, a NUL is a blank,
// and every other control byte, a CR among them, is shown as its code page 437 glyph.
class HtmlText final : public TextSink {
 public:
  explicit HtmlText(TextSink& out) : out_(out) {}
  void Write(std::string_view text) override;

 private:
  TextSink& out_;
  std::string converted_;  // kept between writes, so its memory is reused
};

class HtmlPage {
 public:
  explicit HtmlPage(TextSink& out) : out_(out), text_(out) {}

  // The page's head with its `title` (code page 437 text), the style sheet, the heading
  // and the list of the areas that will be listed, read from the area records alone.
  void WriteOpening(std::int16_t level, const Selection& selection, std::string_view title);
  // Where the listing's own text goes.
  TextSink& Listing() { return text_; }
  void BeginArea(std::int16_t counter);
  // One list line's text; a missing entry is marked.
  void WriteLine(LineKind kind, std::string_view text);
  void WriteClosing();

 private:
  TextSink& out_;
  HtmlText text_;
};
