// The keys that Parvex reads from parvex.ini, in one table, and the check that tells the
// sysop about lines that look like one of them but are not read the way they look.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

struct IniKey {
  std::string_view name;
  int limit = 250;           // characters of the value that are read
  bool driveLetter = false;  // the name is followed by a drive letter: DriveC
};

inline constexpr IniKey kLevelKey{"Level", 5};
inline constexpr IniKey kTemplateKey{"Template", 127};
inline constexpr IniKey kAllFilesKey{"AllFiles"};
inline constexpr IniKey kHeaderKey{"Header"};
inline constexpr IniKey kExcludeFlagsKey{"ExcludeFlags", 100};
inline constexpr IniKey kLogFileKey{"LogFile"};
inline constexpr IniKey kDriveKey{"Drive", 250, true};
// The keys of the extra outputs and of the finer selection.
inline constexpr IniKey kNewFilesKey{"NewFiles"};
inline constexpr IniKey kNewDaysKey{"NewDays"};
inline constexpr IniKey kHtmlFileKey{"HtmlFile"};
inline constexpr IniKey kJsonFileKey{"JsonFile"};
inline constexpr IniKey kExcludeAreasKey{"ExcludeAreas"};
inline constexpr IniKey kExcludeFilesKey{"ExcludeFiles"};
// The archive keys: the outputs packed into a ZIP, and descriptions read from uploads.
inline constexpr IniKey kZipFileKey{"ZipFile"};
inline constexpr IniKey kDizDescriptionsKey{"DizDescriptions"};
// How many threads a run uses: the area pass and the look-ahead.
inline constexpr IniKey kJobsKey{"Jobs"};
// The title of the web page and of the JSON document.
inline constexpr IniKey kTitleKey{"Title", 80};

inline constexpr std::array kIniKeys = {
    kLevelKey,   kTemplateKey, kAllFilesKey, kHeaderKey,       kExcludeFlagsKey, kLogFileKey,
    kNewFilesKey, kNewDaysKey, kHtmlFileKey, kExcludeAreasKey, kExcludeFilesKey, kDriveKey,
    kJsonFileKey, kZipFileKey, kDizDescriptionsKey, kJobsKey, kTitleKey,
};

// Reads the configuration file `fname` once and warns about every line (or piece of an
// overlong line, as the lookup reads it) that begins with a key of `keys` in any letter
// case but not with the key and " = " exactly: whether the lookup takes it for that key
// anyway ("Templates = X"), or never reads it ("AllFiles=NEW.TXT", "allfiles = X"). A line
// that the lookup would answer for a key that an earlier line already sets (both begin
// with the key exactly and hold " = ") is named with that earlier line, which is the one
// used: "'parvex.ini' lines 3 and 7 both set HtmlFile; line 3 is used".
void CheckIniLines(std::string_view fname, std::span<const IniKey> keys = kIniKeys);
