#include <array>
#include <cstring>

#include "host/PB_DOS.h"
#include "host/dos_text.h"

bool GetIniVar(std::string_view fname, std::string_view varname, char* value, int max) {
  DosTextReader ini(fname);
  if (!ini.IsOpen()) return false;

  std::array<char, 256> line;
  while (ini.ReadLine(line.data(), kLineLimit)) {
    std::string_view text(line.data());
    if (!text.starts_with(varname)) continue;

    std::size_t sep = text.find(" = ");
    if (sep == std::string_view::npos) return false;
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::string_view found = text.substr(sep + 3);
    if (max < 0) max = 0;
    if (found.size() > static_cast<std::size_t>(max)) found = found.substr(0, max);
    std::memcpy(value, found.data(), found.size());
    value[found.size()] = '\0';
    return true;
  }
  return false;
}
