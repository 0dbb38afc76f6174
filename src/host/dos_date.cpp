#include "host/dos_date.h"

#include <cstdint>

namespace {

constexpr time_t kDaySeconds = 86400;
constexpr std::size_t kDaySlots = 16384;  // 44 years of days, one slot each
constexpr time_t kSpanSeconds = 64 * kDaySeconds;
constexpr std::size_t kSpanSlots = 1024;  // 1970 to 2149

bool Midnight(const struct tm& t) { return t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0; }

bool LastSecond(const struct tm& t) {
  return t.tm_hour == 23 && t.tm_min == 59 && t.tm_sec == 59;
}

bool SameDate(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The Gregorian date of day `number` counted from 1 January 1970, in struct tm's terms.
void DateOfDay(std::int64_t number, int* year, int* month, int* day) {
  std::int64_t z = number + 719468;  // from 1 March of the year 0
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t ofEra = z - era * 146097;
  std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
  std::int64_t ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t m = (5 * ofYear + 2) / 153;  // from March
  *day = static_cast<int>(ofYear - (153 * m + 2) / 5 + 1);
  *month = static_cast<int>(m < 10 ? m + 3 : m - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0) - 1900);
}

// The local date and time of `when` on a clock `offset` seconds east of UTC that runs as
// the calendar does.
LocalFields OnSteadyClock(time_t when, time_t offset) {
  time_t local = when + offset;
  time_t number = local / kDaySeconds;
  if (local % kDaySeconds < 0) --number;
  time_t into = local - number * kDaySeconds;
  LocalFields f;
  DateOfDay(number, &f.year, &f.month, &f.day);
  f.hour = static_cast<int>(into / 3600);
  f.minute = static_cast<int>(into / 60 % 60);
  f.second = static_cast<int>(into % 60);
  return f;
}

// True when the system reads `when` as a steady clock `offset` seconds east of UTC does.
bool ReadsAsSteadyClock(time_t when, time_t offset) {
  struct tm t;
  if (localtime_r(&when, &t) == nullptr || t.tm_gmtoff != offset) return false;
  LocalFields f = OnSteadyClock(when, offset);
  return f.year == t.tm_year && f.month == t.tm_mon + 1 && f.day == t.tm_mday &&
         f.hour == t.tm_hour && f.minute == t.tm_min && f.second == t.tm_sec;
}

}  // namespace

LocalDays::LocalDays() : spans_(kSpanSlots) {}

void LocalDays::Survey(Span& span, std::int64_t number) {
  // The span's first and last seconds, and each local midnight in it with the second before,
  // are where an offset changes or a leap second shows: where they all read as one steady
  // clock, so does the span, as a day does between its midnight and its last second.
  span.kind = SpanKind::kMixed;
  const time_t start = static_cast<time_t>(number) * kSpanSeconds;
  const time_t last = start + kSpanSeconds - 1;
  struct tm t;
  if (localtime_r(&start, &t) == nullptr) return;
  const time_t offset = t.tm_gmtoff;
  if (offset % 900 != 0 || offset <= -kDaySeconds || offset >= kDaySeconds) return;
  if (!ReadsAsSteadyClock(start, offset) || !ReadsAsSteadyClock(last, offset)) return;
  time_t sinceMidnight = (start + offset) % kDaySeconds;
  if (sinceMidnight < 0) sinceMidnight += kDaySeconds;
  time_t midnight = sinceMidnight == 0 ? start + kDaySeconds : start - sinceMidnight + kDaySeconds;
  for (; midnight <= last; midnight += kDaySeconds)
    if (!ReadsAsSteadyClock(midnight - 1, offset) || !ReadsAsSteadyClock(midnight, offset)) return;
  span.quarters = static_cast<std::int16_t>(offset / 900);
  span.kind = SpanKind::kUniform;
}

void LocalDays::Keep(Day& slot, time_t when, const struct tm& t) {
  // Where the day is an ordinary one, its midnight lies as far before `when` as the clock
  // shows; that is then checked, together with the day's last second. (mktime would find
  // the same bounds, but it looks for a changed time zone file on every call.)
  time_t start = when - (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
  time_t last = start + kDaySeconds - 1;
  struct tm a, b;
  if (localtime_r(&start, &a) == nullptr || localtime_r(&last, &b) == nullptr) return;
  if (!SameDate(a, t) || !SameDate(b, t) || !Midnight(a) || !LastSecond(b)) return;
  if (a.tm_gmtoff != t.tm_gmtoff || b.tm_gmtoff != t.tm_gmtoff) return;
  std::int64_t local = static_cast<std::int64_t>(start) + t.tm_gmtoff;
  if (t.tm_gmtoff <= -kDaySeconds || t.tm_gmtoff >= kDaySeconds || local % kDaySeconds != 0) return;
  std::int64_t number = local / kDaySeconds;
  int year, month, day;
  DateOfDay(number, &year, &month, &day);
  if (year != t.tm_year || month != t.tm_mon + 1 || day != t.tm_mday) return;
  if (number < 0 || number > UINT16_MAX || t.tm_gmtoff % 900 != 0) return;
  slot = Day{static_cast<std::uint16_t>(number), static_cast<std::int16_t>(t.tm_gmtoff / 900)};
}

bool LocalDays::Convert(time_t when, LocalFields* out) {
  if (when >= 0 && when < static_cast<time_t>(kSpanSlots) * kSpanSeconds) {
    Span& span = spans_[static_cast<std::size_t>(when / kSpanSeconds)];
    if (span.kind == SpanKind::kUnknown) Survey(span, when / kSpanSeconds);
    if (span.kind == SpanKind::kUniform) {
      *out = OnSteadyClock(when, time_t{span.quarters} * 900);
      return true;
    }
  }
  return ConvertByDay(when, out);
}

bool LocalDays::ConvertByDay(time_t when, LocalFields* out) {
  // Only a span with a change of offset, or a moment outside the spans, needs the days.
  if (days_.empty()) days_.resize(kDaySlots);
  // Any moment may use any slot; its day is taken only when it holds the moment.
  Day& slot = days_[(static_cast<std::uint64_t>(when) / kDaySeconds) % kDaySlots];
  if (slot.quarters != kNoDay) {
    const time_t offset = time_t{slot.quarters} * 900;
    std::int64_t start = std::int64_t{slot.number} * kDaySeconds - offset;
    // Unsigned, so that a moment before the day (or far from it) is simply out of range.
    std::uint64_t into = static_cast<std::uint64_t>(when) - static_cast<std::uint64_t>(start);
    if (into < static_cast<std::uint64_t>(kDaySeconds)) {
      // Within a kept day the clock runs steadily at the day's offset.
      *out = OnSteadyClock(when, offset);
      return true;
    }
  }
  struct tm t;
  if (localtime_r(&when, &t) == nullptr) return false;
  *out = {t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  Keep(slot, when, t);
  return true;
}

void PackDosTime(time_t when, std::uint16_t* date, std::uint16_t* time) {
  static LocalDays days;
  LocalFields t{0, 1, 0, 0, 0, 0};
  if (!days.Convert(when, &t)) t = LocalFields{0, 1, 0, 0, 0, 0};
  int year = t.year + 1900;
  if (year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  int second = t.second > 59 ? 59 : t.second;  // a leap second
  *date = static_cast<std::uint16_t>(((year - 1980) << 9) | (t.month << 5) | t.day);
  *time = static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (second / 2));
}
