#include "host/dos_date.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
