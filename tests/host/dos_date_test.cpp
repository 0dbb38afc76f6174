#include "host/dos_date.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/time_zone.h"

namespace {

// Every moment of `moments`, converted by a cache made in the current zone, must read as
// localtime_r reads it.
void ExpectSameAsLocaltime(const std::vector<time_t>& moments) {
  LocalDays days;
  for (time_t when : moments) {
    struct tm t;
    ASSERT_NE(localtime_r(&when, &t), nullptr);
    LocalFields got{};
    ASSERT_TRUE(days.Convert(when, &got)) << when;
    EXPECT_EQ(got.year, t.tm_year) << when;
    EXPECT_EQ(got.month, t.tm_mon + 1) << when;
    EXPECT_EQ(got.day, t.tm_mday) << when;
    EXPECT_EQ(got.hour, t.tm_hour) << when;
    EXPECT_EQ(got.minute, t.tm_min) << when;
    ASSERT_EQ(got.second, t.tm_sec) << when;
  }
}

// Two years of days, at every quarter of an hour and the second before it (where offsets
// change), in order and then shuffled, so that days are met first at any of their moments.
TEST(LocalDays, EveryDayOfTwoYearsReadsAsLocaltimeDoes) {
  const char* const zones[] = {
      "XXX3YYY,M9.1.6/24,M4.1.6/24",       // changes at midnight: 23- and 25-hour days
      "XXX3YYY,M9.1.6/0,M4.1.6/0",         // changes at the start of a day
      "EST5EDT,M3.2.0,M11.1.0",            // changes at 2:00
      "CCC-12:45DDD,M9.5.0/2:45,M4.1.0/3:45",  // offsets in quarter hours
      "AAA-1BBB-2,M3.5.0/1,M10.5.0/1",     // changes in the evening of UTC
      "AAA0BBB-1,J100/2,J110/2",           // ten days of summer time, within 64 days
      // A change at noon of the last day of a span (2025-03-12; spans of 64 days from 1970):
      // no midnight of the span shows it, only its last second.
      "AAA0BBB-1,J71/12,J200/12",
      "LMT0:44:30",                        // an offset of no whole number of quarter hours
      "JST-9",                             // no change at all
      "UTC0",
  };
  const time_t from = 1735603200;  // 2024-12-31 00:00:00 UTC
  const time_t to = from + 733 * 86400;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    TimeZone tz(zone);
    std::vector<time_t> moments;
    for (time_t t = from; t < to; t += 900) {
      moments.push_back(t - 1);
      moments.push_back(t);
    }
    ExpectSameAsLocaltime(moments);
    std::shuffle(moments.begin(), moments.end(), std::mt19937(11));
    ExpectSameAsLocaltime(moments);
  }
}

// Moments far apart share the cache's slots: a slot holding another day is no answer.
TEST(LocalDays, DaysThatShareASlotAreKeptApart) {
  TimeZone tz("XXX3YYY,M9.1.6/24,M4.1.6/24");
  std::vector<time_t> moments;
  const time_t day = 86400;
  for (time_t base : {time_t{946684800}, time_t{946684800} + 8192 * day,
                      time_t{946684800} + 2 * 8192 * day, time_t{946684800} - 8192 * day})
    for (time_t k = 0; k < 40; ++k) {
      moments.push_back(base + k * day + 12345);
      moments.push_back(base + k * day + 80000);
    }
  std::shuffle(moments.begin(), moments.end(), std::mt19937(3));
  ExpectSameAsLocaltime(moments);
}

// Moments of many centuries, before 1970 and beyond the days a 32-bit day count holds.
TEST(LocalDays, MomentsOfManyCenturiesReadAsLocaltimeDoes) {
  for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "CCC-12:45DDD,M9.5.0/2:45,M4.1.0/3:45"}) {
    SCOPED_TRACE(zone);
    TimeZone tz(zone);
    std::vector<time_t> moments;
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<time_t> anyTime(-62135596800, 253402300799);  // years 1-9999
    for (int i = 0; i < 20000; ++i) {
      time_t when = anyTime(rng);
      moments.push_back(when);
      moments.push_back(when + 3600);
    }
    const time_t farDays = time_t{86400} * 2147483647;
    for (time_t when : {farDays - 86400, farDays + 7200, -farDays - 86400, -farDays + 3600})
      moments.push_back(when);
    ExpectSameAsLocaltime(moments);
  }
}

// A zone file of UTC with one leap second, inserted before `leap` (counted, as such files
// count, with the leap seconds before it): its clock reads 23:59:60 there and one second
// behind a steady clock after it.
std::string LeapSecondZone(std::int32_t leap) {
  std::string file = "TZif";
  file += std::string(16, '\0');  // version 1, then 15 bytes unused
  auto put32 = [&file](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(v >> shift & 0xFF);
  };
  // Counts: UT/local indicators, standard/wall indicators, leap seconds, transitions,
  // local time types, characters of abbreviations.
  for (std::uint32_t count : {0u, 0u, 1u, 0u, 1u, 4u}) put32(count);
  put32(0);                       // the one local time type: UTC offset 0,
  file += std::string(2, '\0');  // not daylight saving time, abbreviation at 0
  file += std::string("UTC", 4);
  put32(static_cast<std::uint32_t>(leap));
  put32(1);  // one second of correction from then on
  return file;
}

// A leap second inside a span of steady days, and the spans after it, where the clock no
// longer runs as the calendar says from 1970.
TEST(LocalDays, ALeapSecondAndTheTimeAfterItReadAsLocaltimeDoes) {
  Board board;
  const std::int32_t leap = 1483228800;  // 2017-01-01 00:00:00 by the zone's count
  board.Write("leap-zone", LeapSecondZone(leap));
  TimeZone tz(board.Path("leap-zone").c_str());
  time_t at = leap;
  struct tm t;
  ASSERT_NE(localtime_r(&at, &t), nullptr);
  ASSERT_EQ(t.tm_sec, 60) << "the zone file was not taken";
  std::vector<time_t> moments;
  for (time_t when = leap - 200 * 86400; when < leap + 200 * 86400; when += 3600) {
    moments.push_back(when - 1);
    moments.push_back(when);
  }
  for (time_t when = leap - 3; when <= leap + 3; ++when) moments.push_back(when);
  std::shuffle(moments.begin(), moments.end(), std::mt19937(7));
  ExpectSameAsLocaltime(moments);
}

}  // namespace
