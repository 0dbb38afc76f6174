// The title of the web page and of the JSON document: the Title key, "File listing"
// without it. It is board text in code page 437, converted by each output as its area names
// are. A value that holds no text (empty, or blanks only) gets a warning and the default;
// one longer than the key allows gets a warning and is cut there.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kDefaultTitle = "File listing";

// The title that parvex.ini gives, or the default.
std::string ReadTitle();

// The title for the value `value` of the Title key; `cut` tells that it went on past it.
std::string ParseTitle(std::string_view value, bool cut);
