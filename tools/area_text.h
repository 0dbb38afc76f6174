// The text form of FILECFG.PRO that mkfilecfg reads and --dump writes.
//
// One block per record, in area-number order: "[area]" opens a record, "[empty]" stands
// for an unused one (all its bytes zero). Inside an "[area]" block, "key = value" lines set
// the fields, each at most once; a field not named is 0 or empty. Lines whose first
// character that is not a blank is "#", and blank lines, are ignored.
//
//   name, listpath, filepath  up to 80 bytes of text; "%XX" (two hex digits) stands for the
//                             byte XX, so "%25" is "%" ("\" is a DOS path separator)
//   level                     0 to 65535
//   flags                     the letters A to Z (any case) and 1 to 6 of the flags set
//   cdrom                     yes/no, true/false, on/off (any case) or -128 to 127
//   maxfiles, maxkb           -32768 to 32767
//   notops                    0 to 255
//   free                      yes/no, true/false, on/off (any case) or 0 to 255
//   extra                     up to 13 bytes in hex ("00 1f ..."), the record's last bytes
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "area_record.h"

// What is wrong, or doubtful, on one line of the text form.
struct AreaTextNote {
  int line = 0;
  std::string field;  // the key, or empty when the line has none
  std::string reason;
};

struct AreaText {
  std::vector<AreaRecord> records;
  bool ok = true;
  AreaTextNote error;                 // the first error, when not ok
  std::vector<AreaTextNote> warnings;  // values that are taken but may not show as meant
};

// Reads the text form. Stops at the first error.
AreaText ReadAreaText(std::istream& in);

// The text form of `records`: ReadAreaText reads it back to the same bytes.
std::string DumpAreaText(const std::vector<AreaRecord>& records);
