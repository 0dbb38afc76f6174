/*
 * ReadTitle looks up the key and passes a value it finds to ParseTitle, which warns about a bad
 * one; a missing key gives the default silently.
 */
#include "listing/title.h"

#include <string>

#include "diagnostics/diagnostics.h"
#include "host/PB_DOS.h"
#include "host/ini_keys.h"
#include "host/ini_value.h"

std::string ParseTitle(std::string_view value, bool cut) {
  const std::string key(kTitleKey.name);
  // Tested before the cut, so an overlong value whose kept part is all blanks gets only this
  // warning.
  if (value.find_first_not_of(' ') == std::string_view::npos) {
    Warning("%s: the value %s holds no text; %s is used", key.c_str(), Quoted(value).c_str(),
            Quoted(kDefaultTitle).c_str());
    return std::string(kDefaultTitle);
  }
  if (cut)
    Warning("%s: the value is longer than %d characters; it is cut to %s", key.c_str(),
            kTitleKey.limit, Quoted(value).c_str());
  return std::string(value);
}

std::string ReadTitle() {
  std::string value;
  bool cut;
  if (!GetIniValue(kIniName, kTitleKey.name, value, kTitleKey.limit, cut))
    return std::string(kDefaultTitle);
  return ParseTitle(value, cut);
}
