#include "host/dos_date.h"

#include <cstdint>

namespace {

constexpr time_t kDaySeconds = 86400;
constexpr std::size_t kDaySlots = 8192;  // 22 years of days, one slot each

bool Midnight(const struct tm& t) { return t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0; }

bool LastSecond(const struct tm& t) {
  return t.tm_hour == 23 && t.tm_min == 59 && t.tm_sec == 59;
}

bool SameDate(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

}  // namespace

LocalDays::LocalDays() : days_(kDaySlots) {}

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
  slot = Day{start, t.tm_year, static_cast<std::uint8_t>(t.tm_mon + 1),
             static_cast<std::uint8_t>(t.tm_mday)};
}

bool LocalDays::Convert(time_t when, LocalFields* out) {
  // Any moment may use any slot; its day is taken only when it holds the moment.
  Day& slot = days_[(static_cast<std::uint64_t>(when) / kDaySeconds) % kDaySlots];
  // Unsigned, so that a moment before the day (or far from it) is simply out of range.
  std::uint64_t into = static_cast<std::uint64_t>(when) - static_cast<std::uint64_t>(slot.start);
  if (slot.month != 0 && into < static_cast<std::uint64_t>(kDaySeconds)) {
    *out = {slot.year, slot.month, slot.day, static_cast<int>(into / 3600),
            static_cast<int>(into / 60 % 60), static_cast<int>(into % 60)};
    return true;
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
