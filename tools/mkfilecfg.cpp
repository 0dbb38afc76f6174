// mkfilecfg: writes FILECFG.PRO, the board's file-area records, from a readable description.
//
//   mkfilecfg AREAS.TXT FILECFG.PRO
//
// The description holds one block per record, in area-number order. A line "[area]" opens
// a record, "[empty]" stands for an unused area number. Inside a block, "key = value" lines
// set the fields: name, listpath, filepath (texts of at most 79 characters), level, cdrom,
// maxfiles, maxkb, free (numbers) and flags (the flag letters A to Z and 1 to 6 that are
// set). Lines starting with "#" and blank lines are ignored.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Record = std::array<std::uint8_t, 266>;

void PutText(Record& r, int offset, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < 79; ++i) r[offset + i] = static_cast<std::uint8_t>(text[i]);
}

void PutNumber(Record& r, int offset, int width, long value) {
  for (int i = 0; i < width; ++i) r[offset + i] = static_cast<std::uint8_t>((static_cast<unsigned long>(value) >> (8 * i)) & 0xFF);
}

bool PutFlags(Record& r, const std::string& letters) {
  std::uint32_t flags = 0;
  for (char c : letters) {
    int flag = 0;
    if (c >= 'A' && c <= 'Z') flag = c - 'A' + 1;
    else if (c >= '1' && c <= '6') flag = c - '1' + 27;
    else if (c == ' ' || c == ',') continue;
    else return false;
    flags |= std::uint32_t{1} << (32 - flag);
  }
  PutNumber(r, 242, 4, static_cast<long>(flags));
  return true;
}

bool SetField(Record& r, const std::string& key, const std::string& value) {
  if (key == "name") PutText(r, 0, value);
  else if (key == "listpath") PutText(r, 80, value);
  else if (key == "filepath") PutText(r, 160, value);
  else if (key == "level") PutNumber(r, 240, 2, std::strtol(value.c_str(), nullptr, 10));
  else if (key == "flags") return PutFlags(r, value);
  else if (key == "cdrom") PutNumber(r, 246, 1, std::strtol(value.c_str(), nullptr, 10));
  else if (key == "maxfiles") PutNumber(r, 247, 2, std::strtol(value.c_str(), nullptr, 10));
  else if (key == "maxkb") PutNumber(r, 249, 2, std::strtol(value.c_str(), nullptr, 10));
  else if (key == "free") PutNumber(r, 252, 1, std::strtol(value.c_str(), nullptr, 10));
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
  std::vector<Record> records;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line == "[area]" || line == "[empty]") {
      records.push_back(Record{});
      continue;
    }
    std::size_t eq = line.find('=');
    if (records.empty() || eq == std::string::npos ||
        !SetField(records.back(), Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)))) {
      std::cerr << "mkfilecfg: " << argv[1] << ":" << number << ": not understood: " << line << "\n";
      return 1;
    }
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  for (const Record& r : records) out.write(reinterpret_cast<const char*>(r.data()), r.size());
  out.close();
  if (!out) {
    std::cerr << "mkfilecfg: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
