// The DOS packed date and time of a directory entry: the date holds the day in bits 0-4,
// the month in bits 5-8 and the years since 1980 in bits 9-15; the time holds the hour in
// bits 11-15, the minute in bits 5-10 and the seconds halved in bits 0-4.
#pragma once

#include <cstdint>
#include <ctime>

// Packs a last-write time in local time, clamped to the range the forms can hold:
// 1 January 1980 00:00:00 to 31 December 2107 23:59:58.
void PackDosTime(time_t when, std::uint16_t* date, std::uint16_t* time);

struct DosDate {
  int day;
  int month;
  int year;  // counted from 1900: 80 to 207
};

inline DosDate UnpackDosDate(std::uint16_t date) {
  return {date & 0x1F, (date >> 5) & 0x0F, 80 + (date >> 9)};
}
