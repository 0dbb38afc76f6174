// The DOS packed date and time of a directory entry: the date holds the day in bits 0-4,
// the month in bits 5-8 and the years since 1980 in bits 9-15; the time holds the hour in
// bits 11-15, the minute in bits 5-10 and the seconds halved in bits 0-4.
#pragma once

#include <climits>
#include <cstdint>
#include <ctime>
#include <vector>

// Packs a last-write time in local time, clamped to the range the forms can hold:
// 1 January 1980 00:00:00 to 31 December 2107 23:59:58.
void PackDosTime(time_t when, std::uint16_t* date, std::uint16_t* time);

// The local date and time of a moment, as localtime_r gives them.
struct LocalFields {
  int year;    // counted from 1900, as in struct tm
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;
  int minute;
  int second;  // 60 in a leap second
};

// Local dates and times through the stretches of time already met: the files of a list share
// few days, and finding a day's bounds once costs less than converting every file's time.
//
// Time is cut into spans of 64 days (in UTC). A span over which the clock keeps one offset
// from UTC and runs as the calendar does (every local midnight where the offset puts it, no
// leap second) is kept as that offset alone: a few bytes for two months, so that the spans
// of a board's whole history stay in the processor's cache between the system calls of a
// run, its files being of any day in any order. In a span where the offset changes, a day
// is kept from its local midnight to the next one when it is an ordinary day of 24 hours at
// one offset; a moment in any other day (one with a change of offset, a leap second, a
// midnight that does not exist) is converted on its own. What is kept stays as it was found:
// a cache made before the time zone is changed is not to be used after.
class LocalDays {
 public:
  LocalDays();
  // False where the system cannot convert `when`.
  bool Convert(time_t when, LocalFields* out);

 private:
  // Span `number` runs 64 days from `number * 64 * 86400` in UTC; when kUniform, its clock
  // is `quarters` quarter hours east of UTC throughout. The spans from 1970 to 2149 have a
  // slot each.
  enum class SpanKind : std::uint8_t { kUnknown, kUniform, kMixed };
  struct Span {
    std::int16_t quarters = 0;
    SpanKind kind = SpanKind::kUnknown;
  };
  static_assert(sizeof(Span) <= 4);
  // A day of a span where the offset changes, in four bytes: a kept day is 86,400 seconds
  // from its local midnight, `number * 86400 - 900 * quarters` in UTC; its date follows
  // from its number. Only the days from 1970 to 2149 whose offset is a whole number of
  // quarter hours, as offsets now are, are kept.
  struct Day {
    std::uint16_t number = 0;          // days from 1 January 1970 in local dates
    std::int16_t quarters = kNoDay;    // quarter hours east of UTC; kNoDay: no day kept
  };
  static constexpr std::int16_t kNoDay = INT16_MIN;
  static_assert(sizeof(Day) == 4);
  void Keep(Day& slot, time_t when, const struct tm& t);
  bool ConvertByDay(time_t when, LocalFields* out);
  void Survey(Span& span, std::int64_t number);
  std::vector<Span> spans_;
  std::vector<Day> days_;
};

struct DosDate {
  int day;
  int month;
  int year;  // counted from 1900: 80 to 207
};

inline DosDate UnpackDosDate(std::uint16_t date) {
  return {date & 0x1F, (date >> 5) & 0x0F, 80 + (date >> 9)};
}
