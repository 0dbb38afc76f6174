// The parvex.ini keys of the extra outputs and of the finer selection, with their limits.
#pragma once

#include <cstddef>
#include <string_view>

struct OutputKey {
  std::string_view name;
  std::size_t limit;  // characters of the value that are read
};

inline constexpr OutputKey kNewFilesKey{"NewFiles", 250};
inline constexpr OutputKey kNewDaysKey{"NewDays", 250};
inline constexpr OutputKey kHtmlFileKey{"HtmlFile", 250};
inline constexpr OutputKey kExcludeAreasKey{"ExcludeAreas", 250};
inline constexpr OutputKey kExcludeFilesKey{"ExcludeFiles", 250};

inline constexpr int kDefaultNewDays = 7;
inline constexpr int kMaxNewDays = 3650;
