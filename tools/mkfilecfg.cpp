// mkfilecfg: writes FILECFG.PRO, the board's file-area records, from a readable description.
//
//   mkfilecfg AREAS.TXT FILECFG.PRO
//
// The description holds one block per record, in area-number order. A line "[area]" opens
// a record, "[empty]" stands for an unused area number. Inside a block, "key = value" lines
// set the fields: name, listpath, filepath (texts of at most 79 characters), level, cdrom,
// maxfiles, maxkb, free (numbers) and flags (the flag letters A to Z and 1 to 6 that are
// set, blanks or commas between them allowed). Lines starting with "#" and blank lines are ignored.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "area_record.h"

namespace {

// A value's first 79 characters: the record keeps a zero byte behind every text.
std::string Text(const std::string& value) { return value.substr(0, kAreaTextSize - 1); }

long Number(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

// Numbers keep their low bytes, as many as the field holds.
bool SetField(AreaRecordSpec& area, const std::string& key, const std::string& value) {
  if (key == "name") area.name = Text(value);
  else if (key == "listpath") area.listpath = Text(value);
  else if (key == "filepath") area.filepath = Text(value);
  else if (key == "level") area.level = static_cast<std::uint16_t>(Number(value));
  else if (key == "flags") {
    if (!FlagBits(value)) return false;
    area.flags = value;
  }
  else if (key == "cdrom") area.cdrom = static_cast<std::int8_t>(Number(value));
  else if (key == "maxfiles") area.maxfiles = static_cast<std::int16_t>(Number(value));
  else if (key == "maxkb") area.maxkb = static_cast<std::int16_t>(Number(value));
  else if (key == "free") area.free = static_cast<std::uint8_t>(Number(value));
  else return false;
  return true;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkfilecfg AREAS.TXT FILECFG.PRO\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "mkfilecfg: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<AreaRecordSpec> areas;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line == "[area]" || line == "[empty]") {
      areas.emplace_back();
      continue;
    }
    std::size_t eq = line.find('=');
    if (areas.empty() || eq == std::string::npos ||
        !SetField(areas.back(), Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)))) {
      std::cerr << "mkfilecfg: " << argv[1] << ":" << number << ": not understood: " << line << "\n";
      return 1;
    }
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const AreaRecordSpec& area : areas) {
    // Every block encodes: SetField keeps only flags that FlagBits accepts.
    AreaRecord r = *EncodeAreaRecord(area);
    out.write(reinterpret_cast<const char*>(r.data()), r.size());
  }
  out.close();
  if (!out) {
    std::cerr << "mkfilecfg: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
