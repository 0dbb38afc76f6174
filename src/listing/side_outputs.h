// The web page and the JSON document as the area pass feeds them. With one job they are
// written as the area pass goes. With more, a thread of their own formats and writes them
// from a record of what the area pass gave them, a few batches behind it, so that the area
// pass only copies their part of each line. Either way each gets the same calls in the same
// order, so every byte is the same; the listing, the screen and every warning stay the area
// pass's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "host/listing_stream.h"
#include "listing/html_page.h"
#include "listing/json_listing.h"
#include "text/text_sink.h"

class SideOutputs {
 public:
  // `page` and `json` may be null, each with its stream.
  SideOutputs(HtmlPage* page, ListingStream* pageStream, JsonListing* json,
              ListingStream* jsonStream);
  ~SideOutputs();
  SideOutputs(const SideOutputs&) = delete;
  SideOutputs& operator=(const SideOutputs&) = delete;

  bool Page() const { return page_ != nullptr; }
  bool Json() const { return json_ != nullptr; }

  // From now on a thread of their own writes them; false when it cannot be started, and
  // they are written as before.
  bool StartWriter();

  // The listing's own text, as the page shows it: the head, the area frames, the closing
  // sections. Null without a page.
  TextSink* PageText() { return page_ != nullptr ? &pageText_ : nullptr; }

  void BeginArea(std::int16_t counter, const FILEAREA& area);
  // One list line that reached the listing: what it wrote there and, for the JSON
  // document, its parts.
  void WriteLine(const ListedLine& line, std::string_view text, const LineParts& parts);
  void EndArea(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
               std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles);
  // The ends of both, with the run's totals. With the writer, it then readies both streams
  // to be put in place (ListingStream::Prepare).
  void WriteClosing(std::uint64_t totLength, std::uint32_t totFiles, std::uint64_t totDLength,
                    std::uint32_t totDFiles);
  // Waits until the writer has written everything given so far, and ends it: the streams
  // are the caller's again.
  void Finish();

 private:
  // The page's share of the listing's text.
  class PageSink final : public TextSink {
   public:
    explicit PageSink(SideOutputs& side) : side_(side) {}
    void Write(std::string_view text) override;

   private:
    SideOutputs& side_;
  };

  HtmlPage* page_;
  ListingStream* pageStream_;
  JsonListing* json_;
  ListingStream* jsonStream_;
  PageSink pageText_;
};

// Ends the writer of the run's side outputs (there is one at most) without waiting for what it has not written:
// the run is ending, and they are not put in place.
void StopSideWriter();
