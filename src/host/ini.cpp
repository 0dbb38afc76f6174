#include <array>
#include <cstring>
#include <set>
#include <string>

#include "host/PB_DOS.h"
#include "text/ascii.h"
#include "diagnostics/diagnostics.h"
#include "host/dos_text.h"
#include "host/ini_keys.h"
#include "host/ini_value.h"

bool GetIniValue(std::string_view fname, std::string_view varname, std::string& value,
                 std::size_t max, bool& cut) {
  cut = false;
  DosTextReader ini(fname);
  if (!ini.IsOpen()) return false;

  std::array<char, 256> line;
  while (ini.ReadLine(line.data(), kLineLimit)) {
    std::string_view text(line.data());
    if (!text.starts_with(varname)) continue;

    std::size_t sep = text.find(" = ");
    if (sep == std::string_view::npos) return false;
    bool lineEnded = text.ends_with('\n');
    if (lineEnded) text.remove_suffix(1);
    std::string_view found = text.substr(sep + 3);
    if (found.size() > max) {
      found = found.substr(0, max);
      cut = true;
    }
    value.assign(found);
    // A full read without a line end leaves the rest of the line, if any, to the next read.
    std::array<char, 256> rest;
    if (!lineEnded && text.size() == static_cast<std::size_t>(kLineLimit - 1) &&
        ini.ReadLine(rest.data(), kLineLimit) && rest[0] != '\n')
      cut = true;
    return true;
  }
  return false;
}

bool GetIniVar(std::string_view fname, std::string_view varname, char* value, int max) {
  std::string found;
  bool cut;
  if (!GetIniValue(fname, varname, found, max < 0 ? 0 : static_cast<std::size_t>(max), cut))
    return false;
  std::memcpy(value, found.data(), found.size());
  value[found.size()] = '\0';
  return true;
}

namespace {

// The key of the table that `text` begins with in any letter case, spelled as the lookup
// asks for it (the drive letter in upper case); the longest when several fit.
std::string KeyBegun(std::string_view text) {
  std::string best;
  for (const IniKey& key : kIniKeys) {
    std::size_t n = key.name.size() + (key.driveLetter ? 1 : 0);
    if (text.size() < n || !EqualNoCase(text.substr(0, key.name.size()), key.name)) continue;
    std::string name(key.name);
    if (key.driveLetter) {
      if (!IsAsciiLetter(text[key.name.size()])) continue;
      name += UpperAscii(text[key.name.size()]);
    }
    if (name.size() > best.size()) best = std::move(name);
  }
  return best;
}

}  // namespace

void CheckIniLines(std::string_view fname) {
  DosTextReader ini(fname);
  if (!ini.IsOpen()) return;
  std::string file = Quoted(fname);
  std::set<std::string, std::less<>> decided;  // keys whose first answering line was seen
  std::array<char, 256> line;
  int number = 1;
  while (ini.ReadLine(line.data(), kLineLimit)) {
    std::string_view text(line.data());
    bool lineEnds = text.ends_with('\n');
    if (lineEnds) text.remove_suffix(1);
    std::string key = KeyBegun(text);
    if (!key.empty()) {
      std::string shown = Quoted(text);
      bool exactKey = text.starts_with(key);
      // The lookup takes the first line that begins with the key exactly, whatever follows.
      bool answers = exactKey && decided.insert(key).second;
      if (!text.starts_with(key + " = ")) {
        if (answers && text.find(" = ") != std::string_view::npos)
          Warning("%s line %d: %s is read as %s", file.c_str(), number, shown.c_str(),
                  key.c_str());
        else if (answers)
          Warning("%s line %d: %s is not read, nor any later line for %s: a setting is "
                  "written \"%s = value\"",
                  file.c_str(), number, shown.c_str(), key.c_str(), key.c_str());
        else
          Warning("%s line %d: %s is not read: a setting is written \"%s = value\"",
                  file.c_str(), number, shown.c_str(), key.c_str());
      }
    }
    if (lineEnds) ++number;
  }
}
