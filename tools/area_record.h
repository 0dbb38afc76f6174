// FILECFG.PRO records written from their fields, for mkfilecfg and for the tests that
// build boards. It states the record layout on its own, apart from the program's reader,
// so that the tests check that reader against a second statement of the layout.
//
// A record is 266 bytes, numbers little-endian:
//     0  name      80 bytes of text, zero-padded
//    80  listpath  80
//   160  filepath  80
//   240  level      2
//   242  flags      4  flag 1 (letter A) is the most significant bit
//   246  cdrom      1
//   247  maxfiles   2
//   249  maxkb      2
//   251  notops     1
//   252  free       1
//   253  extra     13 bytes the program does not read
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kAreaRecordSize = 266;
inline constexpr std::size_t kAreaTextSize = 80;
inline constexpr std::size_t kAreaExtraSize = 13;

using AreaRecord = std::array<std::uint8_t, kAreaRecordSize>;

struct AreaRecordSpec {
  // Texts are cut to the 80 bytes of their field; one of 80 fills it without a zero byte.
  std::string name{};  // empty for an unused record
  std::string listpath{};
  std::string filepath{};
  std::uint16_t level = 0;
  std::string flags{};  // the letters of the flags that are set
  std::int8_t cdrom = 0;
  std::int16_t maxfiles = 0;
  std::int16_t maxkb = 0;
  std::uint8_t notops = 0;
  std::uint8_t free = 0;
  std::array<std::uint8_t, kAreaExtraSize> extra{};
};

// The bits of the flags that `letters` names: A to Z are flags 1 to 26, 1 to 6 are flags
// 27 to 32 (a to z name the same flags as A to Z), and blanks or commas may stand between
// them. Nothing for any other character.
inline std::optional<std::uint32_t> FlagBits(std::string_view letters) {
  std::uint32_t bits = 0;
  for (char c : letters) {
    int flag = 0;
    if (c >= 'A' && c <= 'Z') flag = c - 'A' + 1;
    else if (c >= 'a' && c <= 'z') flag = c - 'a' + 1;
    else if (c >= '1' && c <= '6') flag = c - '1' + 27;
    else if (c == ' ' || c == ',') continue;
    else return std::nullopt;
    bits |= std::uint32_t{1} << (32 - flag);
  }
  return bits;
}

// The record's bytes, or nothing when `area.flags` holds a character FlagBits rejects.
inline std::optional<AreaRecord> EncodeAreaRecord(const AreaRecordSpec& area) {
  std::optional<std::uint32_t> flags = FlagBits(area.flags);
  if (!flags) return std::nullopt;
  AreaRecord r{};
  auto text = [&r](std::size_t offset, std::string_view s) {
    for (std::size_t i = 0; i < s.size() && i < kAreaTextSize; ++i)
      r[offset + i] = static_cast<std::uint8_t>(s[i]);
  };
  auto number = [&r](std::size_t offset, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i) r[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  text(0, area.name);
  text(80, area.listpath);
  text(160, area.filepath);
  number(240, 2, area.level);
  number(242, 4, *flags);
  number(246, 1, static_cast<std::uint8_t>(area.cdrom));
  number(247, 2, static_cast<std::uint16_t>(area.maxfiles));
  number(249, 2, static_cast<std::uint16_t>(area.maxkb));
  number(251, 1, area.notops);
  number(252, 1, area.free);
  for (std::size_t i = 0; i < kAreaExtraSize; ++i) r[253 + i] = area.extra[i];
  return r;
}

// The fields of a record's bytes; EncodeAreaRecord gives the same bytes back. A text keeps
// all its field's bytes up to the last one that is not zero, zero bytes inside included.
inline AreaRecordSpec DecodeAreaRecord(const AreaRecord& r) {
  auto text = [&r](std::size_t offset) {
    std::size_t end = kAreaTextSize;
    while (end > 0 && r[offset + end - 1] == 0) --end;
    return std::string(reinterpret_cast<const char*>(r.data() + offset), end);
  };
  auto number = [&r](std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{r[offset + i]} << (8 * i);
    return value;
  };
  AreaRecordSpec area;
  area.name = text(0);
  area.listpath = text(80);
  area.filepath = text(160);
  area.level = static_cast<std::uint16_t>(number(240, 2));
  std::uint32_t flags = number(242, 4);
  for (int flag = 1; flag <= 32; ++flag) {
    if ((flags & (std::uint32_t{1} << (32 - flag))) == 0) continue;
    area.flags += static_cast<char>(flag <= 26 ? 'A' + flag - 1 : '1' + flag - 27);
  }
  area.cdrom = static_cast<std::int8_t>(number(246, 1));
  area.maxfiles = static_cast<std::int16_t>(number(247, 2));
  area.maxkb = static_cast<std::int16_t>(number(249, 2));
  area.notops = static_cast<std::uint8_t>(number(251, 1));
  area.free = static_cast<std::uint8_t>(number(252, 1));
  for (std::size_t i = 0; i < kAreaExtraSize; ++i) area.extra[i] = r[253 + i];
  return area;
}
