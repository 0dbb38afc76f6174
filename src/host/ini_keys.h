// The keys that Parvex reads from parvex.ini, in one table, and the check that tells the
// sysop about lines that look like one of them but are not read the way they look.
#pragma once

#include <array>
#include <string_view>

struct IniKey {
  std::string_view name;
  bool driveLetter = false;  // the name is followed by a drive letter: DriveC
};

inline constexpr std::array kIniKeys = {
    IniKey{"Level"},
    IniKey{"Template"},
    IniKey{"AllFiles"},
    IniKey{"Header"},
    IniKey{"ExcludeFlags"},
    IniKey{"LogFile"},
    IniKey{"Drive", true},
};

// Reads the configuration file `fname` once and warns about every line (or piece of an
// overlong line, as the lookup reads it) that begins with a key of the table in any letter
// case but not with the key and " = " exactly: whether the lookup takes it for that key
// anyway ("Templates = X"), or never reads it ("AllFiles=NEW.TXT", "allfiles = X").
void CheckIniLines(std::string_view fname);
