#include "templates/replace.h"

#include <cstdlib>
#include <string>

#include "text/decimal.h"

void ReplaceS(std::string& line, std::string_view search, std::string_view replace) {
  std::size_t at = line.find(search);
  if (at == std::string::npos) return;
  std::string tail = line.substr(at + search.size());
  line.resize(at);

  std::size_t close = tail.find('>');
  if (tail.starts_with('<') && close != std::string::npos) {
    // The number ends at the first character that is not part of it, so it never runs
    // past the ">" that closes the width spec.
    std::int16_t width = DecimalInt16(tail.c_str() + 1);
    std::size_t w = static_cast<std::size_t>(std::abs(static_cast<int>(width)));
    std::string_view shown = replace.substr(0, w);
    std::size_t fill = w - shown.size();
    if (width < 0) {
      line += shown;
      line.append(fill, ' ');
    } else {
      line.append(fill, ' ');
      line += shown;
    }
    line += std::string_view(tail).substr(close + 1);
    return;
  }
  line += replace;
  line += tail;
}

void ReplaceL(std::string& line, std::string_view search, std::uint64_t replace) {
  ReplaceS(line, search, replace == 0 ? std::string("None") : std::to_string(replace));
}

void ReplaceB(std::string& line, std::string_view search, std::uint8_t replace) {
  ReplaceS(line, search, replace != 0 ? "YES" : "NO");
}
