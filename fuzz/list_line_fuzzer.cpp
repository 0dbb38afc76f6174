// List line processing over any line, in a directory whose files differ only in letter
// case. Input: one byte whose low four bits give the length of what follows the fixture
// directory in the area's file path, those bytes, the line (up to its line end, at most
// 254 bytes, as a read gives it), then the bytes of the rest of the area record.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entries/process.h"
#include "entries/split.h"
#include "fuzz_support.h"
#include "host/PB_DOS.h"
#include "text/ascii.h"

namespace {

struct FixtureFile {
  const char* name;
  std::size_t size;
  bool listable;  // a regular file that is not hidden
};

constexpr std::array<FixtureFile, 6> kFixture = {{
    {"FILE.ZIP", 100, true},
    {"file.zip", 3000, true},
    {"File.Zip", 9000, true},
    {"Notes.TXT", 2048, true},
    {".file.zip", 5000, false},
    {"ARCHIVE.ZIP", 0, false},  // a directory
}};
constexpr int kFixtureDay = 3, kFixtureMonth = 2, kFixtureYear = 2001;

const std::string& FixtureDir() {
  static const std::string dir = [] {
    std::string made = ScratchDir() + "/files";
    MakeDir(made);
    struct tm noon {};
    noon.tm_mday = kFixtureDay;
    noon.tm_mon = kFixtureMonth - 1;
    noon.tm_year = kFixtureYear - 1900;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    struct utimbuf times = {mktime(&noon), mktime(&noon)};
    for (const FixtureFile& f : kFixture) {
      std::string path = made + "/" + f.name;
      if (f.size == 0) MakeDir(path);
      else WriteWholeFile(path, std::string(f.size, 'x'));
      utime(path.c_str(), &times);
    }
    return made;
  }();
  return dir;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// "*" any run of characters, "?" any one, letter case ignored; by dynamic programming,
// which no run of stars can slow down.
bool FitsPattern(std::string_view pattern, std::string_view name) {
  std::vector<bool> fits(name.size() + 1, false);  // fits[j]: the pattern so far takes j chars
  fits[0] = true;
  for (char p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == '*') next[j] = fits[j] || (j > 0 && next[j - 1]);
      else if (j > 0 && fits[j - 1])
        next[j] = p == '?' || LowerAscii(p) == LowerAscii(name[j - 1]);
    }
    fits = std::move(next);
  }
  return fits[name.size()];
}

// The fixture file that `path` (below the fixture directory) may name, taken apart as
// the lookup takes it. Nothing when the path leaves the fixture directory on the way.
std::optional<std::string> LastComponentInFixture(std::string_view path, bool* outside) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      part += path[i];
      continue;
    }
    if (part == "..") {
      if (parts.empty()) {
        *outside = true;
        return std::nullopt;
      }
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  *outside = false;
  if (parts.size() != 1) return std::nullopt;
  return parts[0];
}

// Sizes of the listable fixture files that `name` finds.
std::vector<std::size_t> FixtureSizes(std::string_view name) {
  bool pattern = name.find_first_of("*?") != std::string_view::npos;
  std::vector<std::size_t> sizes;
  for (const FixtureFile& f : kFixture)
    if (f.listable && (pattern ? FitsPattern(name, f.name) : EqualNoCase(name, f.name)))
      sizes.push_back(f.size);
  return sizes;
}

std::string Head(std::string_view name, const char* middle) {
  std::array<char, 512> head;
  std::snprintf(head.data(), head.size(), "%-14s%s", Lower(name).c_str(), middle);
  return head.data();
}

// Every piece of a wrapped description: at most the wrap, its line end counted, and
// together the whole description but for the blanks where it was cut.
void CheckDescription(const std::vector<std::string_view>& lines, std::size_t headLength,
                      bool lastEnded, std::string_view description) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view piece = lines[i];
    if (i == 0) {
      Require(piece.size() >= headLength, "an entry head is cut short");
      piece.remove_prefix(headLength);
    } else {
      Require(piece.substr(0, kDescriptionColumn) == std::string(kDescriptionColumn, ' '),
              "a wrapped piece does not start under the description column");
      piece.remove_prefix(kDescriptionColumn);
    }
    bool ended = i + 1 < lines.size() || lastEnded;
    Require(piece.size() + (ended ? 1 : 0) <= static_cast<std::size_t>(kWrapLimit),
            "a piece of a description is longer than the wrap");
    for (char c : piece)
      if (c != ' ') joined += c;
  }
  if (lastEnded) joined += '\n';
  std::string expected;
  for (char c : description)
    if (c != ' ') expected += c;
  Require(joined == expected, "the wrapped pieces do not make up the description");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  std::string_view below = input.substr(1, static_cast<unsigned char>(input[0]) & 15);
  input.remove_prefix(1 + below.size());

  // A line as a read gives it: no carriage return, nothing from a Ctrl-Z on.
  std::array<char, 256> call{};
  std::size_t length = 0, used = 0;
  while (used < input.size() && length < 254) {
    char c = input[used++];
    if (c == 0x1A) break;
    if (c == '\r') continue;
    call[length++] = c;
    if (c == '\n') break;
  }
  input.remove_prefix(used);
  const std::string line(call.data());

  std::array<std::uint8_t, kFileAreaSize> record{};
  std::memcpy(record.data(), input.data(), std::min(input.size(), record.size()));
  fa = DecodeFileArea(record);
  std::string filepath = FixtureDir() + "/" + std::string(below);
  filepath.resize(std::min(filepath.size(), fa.filepath.size() - 1));
  fa.filepath.fill('\0');
  std::memcpy(fa.filepath.data(), filepath.data(), filepath.size());

  std::uint32_t files = 0, dfiles = 0;
  std::uint64_t dlength = 0, found = 0;
  std::string listing = CaptureListing(
      [&](TextSink& fp) { found = Process(call.data(), files, dfiles, dlength, fp).size; });
  std::vector<std::string_view> lines = ListingLines(listing);
  bool lastEnded = listing.ends_with("\r\n");

  if (line[0] == '+' || (!line.empty() && line[1] == '+')) {
    Require(found == 0 && files == 0, "a continuation line counts a file");
    lines.insert(lines.begin(), std::string_view());  // no head: every piece is indented
    CheckDescription(lines, 0, lastEnded, line.substr(line[0] == '+' ? 1 : 2));
    return 0;
  }
  if (line[0] == ';') {
    Require(listing == Crlf(line.substr(1)), "a comment line is not written as it is");
    return 0;
  }

  std::size_t blank = line.find(' ');
  std::string name = line.substr(0, std::min(blank, line.find('\n')));
  std::string description =
      blank != std::string::npos ? line.substr(blank + 1) : line.ends_with('\n') ? "\n" : "";
  description.erase(0, description.find_first_not_of(' '));

  if (files == 1) {
    Require(!name.empty(), "a line without a name finds a file");
    bool outside;
    // The directory and the name are joined as they stand, as the lookup joins them.
    std::string path = std::string(fa.filepath.data()).substr(FixtureDir().size()) + name;
    std::optional<std::string> last = LastComponentInFixture(path, &outside);
    if (!outside) {
      Require(last.has_value(), "a name that is no file of the fixture directory finds one");
      std::vector<std::size_t> sizes = FixtureSizes(*last);
      Require(!sizes.empty(), "the found name is none of the fixture's files");
      Require(std::find(sizes.begin(), sizes.end(), found) != sizes.end(),
              "the found size belongs to no fixture file of that name");
      std::array<char, 64> middle;
      std::snprintf(middle.data(), middle.size(), " %4lluKb %02d/%02d/%02d ",
                    static_cast<unsigned long long>(found / 1024 + 1), kFixtureDay,
                    kFixtureMonth, kFixtureYear % 100);
      Require(!lines.empty() && lines[0].starts_with(Head(name, middle.data())),
              "the entry head is not the found file's");
    }
    // The size may be wider than its four columns: the head ends after "Kb dd/mm/yy ".
    std::size_t nameLength = std::max<std::size_t>(name.size(), 14) + 1;
    Require(!lines.empty() && lines[0].size() >= nameLength, "a found file has no head");
    std::size_t kb = lines[0].find("Kb ", nameLength);
    Require(kb != std::string_view::npos, "a found file has no size in its head");
    CheckDescription(lines, kb + std::string_view("Kb dd/mm/yy ").size(), lastEnded,
                     description);
    return 0;
  }
  Require(files == 0 && found == 0, "a line that finds no file counts one");

  if (name.find('.') != std::string::npos && name.size() >= 5) {
    std::string head = Head(name, "    *MISSING*    ");
    Require(!lines.empty() && lines[0].starts_with(head), "a missing file has no missing head");
    CheckDescription(lines, head.size(), lastEnded, description);
    return 0;
  }
  Require(listing == Crlf(line[0] == ' ' ? line.substr(1) : line),
          "a text line is not written as it is");
  return 0;
}
