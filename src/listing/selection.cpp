#include "listing/selection.h"

#include <array>
#include <optional>
#include <string>

#include "text/ascii.h"
#include "text/decimal.h"
#include "text/format.h"
#include "diagnostics/diagnostics.h"
#include "host/ini_value.h"
#include "host/ini_keys.h"

namespace {

// Only the blank separates parts: a tab or any other byte is part of the part, so a value
// never means more than it shows.
bool IsBlank(char c) { return c == ' '; }

bool HoldsControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Calls `part` for every blank-separated part of `value`; the last one is left out, with a
// warning naming `key`, when the value was cut.
template <typename PartFn>
void ForEachPart(std::string_view key, std::string_view value, bool cut, PartFn part) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && IsBlank(value[pos])) ++pos;
    std::size_t end = pos;
    while (end < value.size() && !IsBlank(value[end])) ++end;
    if (end == pos) break;
    std::string_view text = value.substr(pos, end - pos);
    if (cut && end == value.size()) {
      WarningOnce(std::string(key) + "-cut",
                  "%.*s: the value is too long; its cut last part %s is not applied",
                  static_cast<int>(key.size()), key.data(), Quoted(text).c_str());
      return;
    }
    part(text);
    pos = end;
  }
}

// An area number: 1 to 32767, digits only.
std::optional<int> AreaNumber(std::string_view text) {
  std::optional<int> n = ReadWholeNumber(text, kMaxAreas);
  if (n && *n < 1) return std::nullopt;
  return n;
}

// The character of `excludeFlags` that names one of the area's flags, or 0 for none.
char ExcludingFlag(const FILEAREA& area, std::string_view excludeFlags) {
  for (char c : excludeFlags) {
    int flag = ExcludeFlagNumber(c);
    if (flag != 0 && GetFlag(static_cast<std::uint32_t>(area.flags), static_cast<std::int16_t>(flag)))
      return c;
  }
  return 0;
}

}  // namespace

bool AreaSet::Contains(int area) const {
  for (const auto& [from, to] : ranges_)
    if (area >= from && area <= to) return true;
  return false;
}

AreaSet ParseAreaList(std::string_view value, bool cut) {
  AreaSet areas;
  std::string_view key = kExcludeAreasKey.name;
  ForEachPart(key, value, cut, [&](std::string_view part) {
    std::size_t dash = part.find('-');
    std::optional<int> from = AreaNumber(part.substr(0, dash));
    std::optional<int> to = dash == std::string_view::npos ? from : AreaNumber(part.substr(dash + 1));
    if (from && to && *from <= *to) {
      areas.Add(*from, *to);
      return;
    }
    WarningOnce(std::string(key) + ":" + std::string(part),
                "%.*s: %s is not an area number or range; it is not applied",
                static_cast<int>(key.size()), key.data(), Quoted(part).c_str());
  });
  return areas;
}

DosPatterns ParseNamePatterns(std::string_view value, bool cut) {
  DosPatterns patterns;
  std::string_view key = kExcludeFilesKey.name;
  ForEachPart(key, value, cut, [&](std::string_view part) {
    if (HoldsControlCharacter(part))
      WarningOnce(std::string(key) + ":" + std::string(part),
                  "%.*s: %s holds a tab or another control character; it is applied as written",
                  static_cast<int>(key.size()), key.data(), Quoted(part).c_str());
    patterns.Add(part);
  });
  return patterns;
}

Selection ReadSelection() {
  Selection selection;
  std::string value;
  bool cut = false;
  if (GetIniValue(kIniName, kExcludeAreasKey.name, value, kExcludeAreasKey.limit, cut))
    selection.excludedAreas = ParseAreaList(value, cut);
  if (GetIniValue(kIniName, kExcludeFilesKey.name, value, kExcludeFilesKey.limit, cut))
    selection.excludedFiles = ParseNamePatterns(value, cut);
  return selection;
}

int ExcludeFlagNumber(char c) {
  c = UpperAscii(c);
  if (IsAsciiUpper(c)) return c - 64;
  if (c >= '1' && c <= '6') return c - 22;
  return 0;
}

std::optional<std::string> ReadExcludeFlags() {
  std::array<char, 256> value{};
  if (!GetIniVar(kIniName, kExcludeFlagsKey.name, value.data(), kExcludeFlagsKey.limit))
    return std::nullopt;
  return std::string(value.data());
}

// The key is read again for every area on purpose: each lookup sees parvex.ini as it is at
// that moment, so a change made during a run applies from the next area on.
LeftOut AreaLeftOut(std::int16_t counter, const FILEAREA& area, std::int16_t level,
                    const AreaSet* excludedAreas) {
  // On CD-ROM it is left out whatever the key says: the key is not read for it.
  if (area.cdrom == 1) return {LeftOut::kCdrom};
  return AreaLeftOut(counter, area, level, excludedAreas, ReadExcludeFlags());
}

LeftOut AreaLeftOut(std::int16_t counter, const FILEAREA& area, std::int16_t level,
                    const AreaSet* excludedAreas, const std::optional<std::string>& excludeFlags) {
  if (area.cdrom == 1) return {LeftOut::kCdrom};
  if (char flag = excludeFlags ? ExcludingFlag(area, *excludeFlags) : 0) return {LeftOut::kFlag, flag};
  // Both levels compare unsigned: a Level of -1 reads as 65535 and lets every area pass.
  if (area.level > static_cast<std::uint16_t>(level)) return {LeftOut::kLevel};
  if (excludedAreas != nullptr && excludedAreas->Contains(counter)) return {LeftOut::kExcludeAreas};
  return {};
}

std::string LeftOutReason(const LeftOut& why, const FILEAREA& area, std::int16_t level) {
  switch (why.by) {
    case LeftOut::kCdrom:
      return "it is on CD-ROM";
    case LeftOut::kFlag:
      return Format("it has flag %c, which ExcludeFlags leaves out", UpperAscii(why.flag));
    case LeftOut::kLevel:
      return Format("its level %u is above Level %d", area.level, level);
    case LeftOut::kExcludeAreas:
      return "ExcludeAreas leaves it out";
    case LeftOut::kNothing:
      break;
  }
  return {};
}
