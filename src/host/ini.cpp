#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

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

// The key of `keys` that `text` begins with in any letter case, spelled as the lookup asks
// for it (the drive letter in upper case); the longest when several fit.
std::string KeyBegun(std::string_view text, std::span<const IniKey> keys) {
  std::string best;
  for (const IniKey& key : keys) {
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

// Every key of `keys`, as the lookup asks for it, that `text` begins with exactly (the
// lookup's own rule), the longest first.
std::vector<std::string> KeysBegunExactly(std::string_view text, std::span<const IniKey> keys) {
  std::vector<std::string> found;
  for (const IniKey& key : keys) {
    if (!text.starts_with(key.name)) continue;
    std::string name(key.name);
    if (key.driveLetter) {
      if (text.size() == name.size() || !IsAsciiUpper(text[name.size()])) continue;
      name += text[name.size()];
    }
    found.push_back(std::move(name));
  }
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return found;
}

}  // namespace

void CheckIniLines(std::string_view fname, std::span<const IniKey> keys) {
  DosTextReader ini(fname);
  if (!ini.IsOpen()) return;
  std::string file = Quoted(fname);
  // For each key, the first line (or piece of a line) that begins with it: the lookup
  // decides there, taking its value when it holds " = " and failing when it does not.
  struct Decider {
    int number;
    bool sets;
  };
  std::map<std::string, Decider, std::less<>> deciders;
  std::array<char, 256> line;
  int number = 1;
  while (ini.ReadLine(line.data(), kLineLimit)) {
    std::string_view text(line.data());
    bool lineEnds = text.ends_with('\n');
    if (lineEnds) text.remove_suffix(1);
    bool sets = text.find(" = ") != std::string_view::npos;

    // A line that the lookup would answer for a key that an earlier line already sets. A
    // line that begins with two keys, one the start of the other, may repeat one setting
    // for both: it is told once, under the longer key.
    std::set<int> told;  // the earlier lines this one has been held against
    std::set<std::string, std::less<>> repeated;
    std::set<std::string, std::less<>> decidedHere;
    for (const std::string& key : KeysBegunExactly(text, keys)) {
      auto [at, first] = deciders.try_emplace(key, Decider{number, sets});
      if (first) decidedHere.insert(key);
      if (first || !sets || !at->second.sets) continue;
      repeated.insert(key);
      if (!told.insert(at->second.number).second) continue;
      if (at->second.number == number)
        Warning("%s line %d sets %s twice: a line is read %d characters at a time; its first "
                "setting is used",
                file.c_str(), number, key.c_str(), kLineLimit - 1);
      else
        Warning("%s lines %d and %d both set %s; line %d is used", file.c_str(),
                at->second.number, number, key.c_str(), at->second.number);
    }

    std::string key = KeyBegun(text, keys);
    // A repeated setting has had its warning; one spelled otherwise gets its own.
    if (!key.empty() && !repeated.contains(key) && !text.starts_with(key + " = ")) {
      std::string shown = Quoted(text);
      // The lookup takes the first line that begins with the key exactly, whatever follows.
      bool answers = decidedHere.contains(key);
      if (answers && sets)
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
    if (lineEnds) ++number;
  }
}
