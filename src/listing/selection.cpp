#include "listing/selection.h"

#include <optional>
#include <string>

#include "host/PB_DOS.h"
#include "host/decimal.h"
#include "host/diagnostics.h"
#include "host/ini_value.h"
#include "host/ini_keys.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
                  "%.*s: the value is too long; its cut last part '%.*s' is not applied",
                  static_cast<int>(key.size()), key.data(), static_cast<int>(text.size()),
                  text.data());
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
                "%.*s: '%.*s' is no area number or range; it is not applied",
                static_cast<int>(key.size()), key.data(), static_cast<int>(part.size()),
                part.data());
  });
  return areas;
}

DosPatterns ParseNamePatterns(std::string_view value, bool cut) {
  DosPatterns patterns;
  ForEachPart(kExcludeFilesKey.name, value, cut,
              [&](std::string_view part) { patterns.Add(part); });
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
