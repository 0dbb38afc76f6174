#include <array>
#include <cstring>

#include "host/PB_DOS.h"
#include "host/dos_text.h"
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
