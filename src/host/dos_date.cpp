#include "host/dos_date.h"

void PackDosTime(time_t when, std::uint16_t* date, std::uint16_t* time) {
  struct tm t;
  if (localtime_r(&when, &t) == nullptr) t = {};
  int year = t.tm_year + 1900;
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
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second
  *date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  *time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (second / 2));
}
