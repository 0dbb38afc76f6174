// The listing as data: one JSON document (UTF-8) with every listed area, its entries and
// totals, the download ranking and the board's totals, written during the listing's own
// pass and never held. Its schema is docs/parvex-listing.schema.json, whose $id the
// document names. Members come in an order that needs nothing from later in the run:
// schema, version, started, title, areas, ranking, totals. An entry's "+" lines join its
// description; a "+" line with no entry before it is an entry of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "text/json_writer.h"
#include "text/text_sink.h"
#include "listing/area_top.h"

inline constexpr std::string_view kJsonSchemaId = "urn:parvex:listing:2";

// `when` in local time, ISO 8601 with the offset: "2026-03-05T14:07:09+01:00", in `text`,
// which it returns. An offset that is no whole number of minutes (old local mean times) is
// cut to whole minutes, and the clock time follows it, so the text still names the same
// second.
using IsoTimeText = std::array<char, 25>;
std::string_view IsoLocalTime(std::int64_t when, IsoTimeText& text);

class JsonListing {
 public:
  // Writes the document's head; `started` is the run's start, `title` the listing's title
  // (code page 437 text).
  JsonListing(TextSink& out, std::string_view version, std::int64_t started,
              std::string_view title);

  // The area of record `counter`, whose fields are in fa.
  void BeginArea(std::int16_t counter) { BeginArea(counter, fa); }
  // The area of record `counter`, whose fields are `area`.
  void BeginArea(std::int16_t counter, const FILEAREA& area);
  // One list line that reached the listing, with its parts.
  void WriteLine(const ListedLine& line, const LineParts& parts);
  // The area's totals, as its footer counts them but in bytes.
  void EndArea(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
               std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles);
  // The ranking and the board's totals; ends the document.
  void WriteClosing(std::uint64_t totLength, std::uint32_t totFiles, std::uint64_t totDLength,
                    std::uint32_t totDFiles);

 private:
  struct Ranked {
    std::int16_t number = 0;
    std::array<char, 80> name{};
    std::uint64_t dlength = 0;
  };

  void CloseEntry();
  void WriteTotals(std::uint64_t length, std::uint32_t files, std::uint64_t dlength,
                   std::uint32_t dfiles);

  JsonWriter json_;
  std::int16_t counter_ = 0;
  std::array<char, 80> areaName_{};  // the area's name, for the ranking
  bool inEntry_ = false;  // an entry's description is open for its "+" lines
  std::array<std::uint32_t, kTopSlots> rankedDFiles_{};  // 0 marks an empty slot
  std::array<Ranked, kTopSlots> ranked_{};
};
