/*
 * Checks the JSON form of the listing: the local time text, the exact output for one area, and the
 * ranking of areas by downloads. A test fills the global fa through SetArea, calls BeginArea,
 * passes lines with Feed, and ends with EndArea and WriteClosing before it compares the text
 * gathered in a LineBuffer. As fa is shared, it has to be set before each BeginArea.
 */
#include "listing/json_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/time_zone.h"

namespace {

TEST(IsoLocalTime, LocalTimeWithItsOffsetInsideTheListingsDates) {
  struct Case {
    const char* what;
    const char* zone;
    std::int64_t when;  // seconds since 1970, UTC
    const char* text;
  };
  // In these zone strings the sign is that of west: "XXX-5:30" lies east of UTC, so 14:07:09
  // becomes 19:37:09+05:30. Times outside 1980 to 2107 are held to the first or last second of
  // that range and still carry the zone's offset.
  const std::vector<Case> cases = {
      {"UTC", "UTC0", 1772719629, "2026-03-05T14:07:09+00:00"},
      {"east of UTC by half hours", "XXX-5:30", 1772719629, "2026-03-05T19:37:09+05:30"},
      {"west of UTC", "EST5", 1772719629, "2026-03-05T09:07:09-05:00"},
      {"winter in a zone with summer time", "CET-1CEST,M3.5.0,M10.5.0/3", 1772719629,
       "2026-03-05T15:07:09+01:00"},
      {"summer", "CET-1CEST,M3.5.0,M10.5.0/3", 1783260000, "2026-07-05T16:00:00+02:00"},
      {"the year 2000", "UTC0", 946684800, "2000-01-01T00:00:00+00:00"},
      {"before 1980: the first date the listing shows", "EST5", 0, "1980-01-01T00:00:00-05:00"},
      {"after 2107: the last", "XXX-5:30", 4500000000, "2107-12-31T23:59:59+05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A named object, so that the zone still holds when the time is converted below.
    TimeZone zone(c.zone);
    IsoTimeText text;
    EXPECT_EQ(IsoLocalTime(c.when, text), c.text);
  }
}

struct Line {
  LineKind kind;
  std::string name;
  std::string text;
  std::uint64_t size = 0;
  std::int32_t downloads = 0;
};

void Feed(JsonListing& json, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    ListedLine line{l.kind, l.size, l.downloads, 0};
    // The name goes in twice because the output shows the listed name and the name found on disk
    // separately; here they are the same.
    LineParts parts{l.name, l.name, l.text, {}};
    json.WriteLine(line, parts);
  }
}

void SetArea(const char* name) {
  // Clears the whole record, so nothing is left from the area before. Other fields, such as the
  // level, must therefore be set after this call.
  fa = FILEAREA{};
  std::snprintf(fa.name.data(), fa.name.size(), "%s", name);
}

TEST(JsonListing, PlusLinesJoinTheEntryBeforeThemAndStandAloneWithoutOne) {
  TimeZone zone("UTC0");
  LineBuffer out;
  // The title is board text, converted as the area names are.
  JsonListing json(out, "0.1", 0, "Caf\x82 \"BBS\" \x01");
  SetArea("A");
  std::snprintf(fa.listpath.data(), fa.listpath.size(), "L\\F.BBS");
  // The largest 16-bit value, which must be printed as 65535 and not as a negative number.
  fa.level = 65535;
  json.BeginArea(3);
  // A continuation joins the description of a found or missing file before it, so F.ZIP ends up
  // with three strings. At the start, or after a comment or text line, it becomes an entry of its
  // own. G.ZIP is passed with 0 downloads, and its 4 in the output comes from the "(4)" in its
  // text.
  Feed(json, {
                 {LineKind::kContinuation, "", "at the start"},
                 {LineKind::kFound, "F.ZIP", "[2] one", 10, 2},
                 {LineKind::kContinuation, "", "two"},
                 {LineKind::kContinuation, "", " three"},
                 {LineKind::kMissing, "G.ZIP", "(4) gone"},
                 {LineKind::kContinuation, "", "more"},
                 {LineKind::kComment, "", "note"},
                 {LineKind::kContinuation, "", "after a comment"},
                 {LineKind::kText, "", "Heading"},
                 {LineKind::kContinuation, "", "after a text line"},
                 {LineKind::kFound, "H.ZIP", "", 0, 0},
             });
  // The totals are printed as given here, not counted from the lines: two files were found above,
  // yet the output says 1.
  json.EndArea(10, 1, 20, 2);
  json.WriteClosing(10, 1, 20, 2);
  // Bytes 82 and 01 of the title are é and a smiling face in code page 437, and the quotes are
  // escaped. The start time 0 lies before 1980 and is shown as the first second of that year.
  EXPECT_EQ(out.Text(),
            "{\"schema\":\"urn:parvex:listing:2\",\"version\":\"0.1\","
            "\"started\":\"1980-01-01T00:00:00+00:00\",\"title\":\"Caf\u00e9 \\\"BBS\\\" \u263a\","
            "\"areas\":[\n"
            "{\"number\":3,\"name\":\"A\",\"level\":65535,\"listpath\":\"L\\\\F.BBS\",\"filepath\":\"\","
            "\"entries\":[\n"
            "{\"kind\":\"continuation\",\"text\":\"at the start\"},\n"
            "{\"kind\":\"file\",\"name\":\"F.ZIP\",\"found\":\"F.ZIP\",\"size\":10,"
            "\"date\":\"1980-01-01T00:00:00+00:00\",\"downloads\":2,\"description\":[\"[2] one\",\"two\",\" three\"]},\n"
            "{\"kind\":\"missing\",\"name\":\"G.ZIP\",\"downloads\":4,\"description\":[\"(4) gone\",\"more\"]},\n"
            "{\"kind\":\"comment\",\"text\":\"note\"},\n"
            "{\"kind\":\"continuation\",\"text\":\"after a comment\"},\n"
            "{\"kind\":\"text\",\"text\":\"Heading\"},\n"
            "{\"kind\":\"continuation\",\"text\":\"after a text line\"},\n"
            "{\"kind\":\"file\",\"name\":\"H.ZIP\",\"found\":\"H.ZIP\",\"size\":0,"
            "\"date\":\"1980-01-01T00:00:00+00:00\",\"downloads\":0,\"description\":[\"\"]}],"
            "\"totals\":{\"files\":1,\"bytes\":10,\"downloads\":2,\"bytesDownloaded\":20}}],\n"
            "\"ranking\":[\n"
            "{\"rank\":1,\"number\":3,\"name\":\"A\",\"downloads\":2,\"bytesDownloaded\":20}],\n"
            "\"totals\":{\"files\":1,\"bytes\":10,\"downloads\":2,\"bytesDownloaded\":20}}\n");
}

TEST(JsonListing, RanksTheTenAreasWithTheMostDownloadsEarlierFirstOnATie) {
  LineBuffer out;
  JsonListing json(out, "0.1", 0, "File listing");
  // Downloads of areas 1 to 13: area 12 ties with area 2 and stands below it; area 13
  // ties with the tenth and stays out; area 5 has none.
  const std::vector<std::uint32_t> downloads = {5, 9, 7, 7, 0, 3, 8, 1, 6, 4, 2, 9, 1};
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    std::string name = "Area " + std::to_string(i + 1);
    SetArea(name.c_str());
    json.BeginArea(static_cast<std::int16_t>(i + 1));
    // A thousand bytes for each download, so the byte count in a ranking row shows whether it came
    // from the same area as the downloads.
    json.EndArea(0, 0, downloads[i] * 1000ull, downloads[i]);
  }
  json.WriteClosing(0, 0, 0, 0);
  std::string text(out.Text());
  std::string ranking = text.substr(text.find("\"ranking\""));
  std::string expected = "\"ranking\":[";
  // Area numbers from 9 downloads down to 2: areas 2 and 12 share the 9, areas 3 and 4 the 7. Area
  // 11 takes the tenth place with 2, which leaves out areas 8 and 13 with 1 each and area 5 with
  // none.
  const std::vector<int> order = {2, 12, 7, 3, 4, 9, 1, 10, 6, 11};
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint32_t d = downloads[order[k] - 1];
    expected += std::string(k == 0 ? "" : ",") + "\n{\"rank\":" + std::to_string(k + 1) +
                ",\"number\":" + std::to_string(order[k]) + ",\"name\":\"Area " +
                std::to_string(order[k]) + "\",\"downloads\":" + std::to_string(d) +
                ",\"bytesDownloaded\":" + std::to_string(d * 1000) + "}";
  }
  expected += "],\n";
  // The expected text includes the closing bracket, so an eleventh row would fail the comparison.
  EXPECT_EQ(ranking.substr(0, expected.size()), expected);
}

}  // namespace
