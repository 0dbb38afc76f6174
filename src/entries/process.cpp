#include "entries/process.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entries/diz.h"
#include "entries/split.h"
#include "host/PB_DOS.h"
#include "text/decimal.h"
#include "text/ascii.h"
#include "host/dos_date.h"
#include "entries/kilobytes.h"

namespace {

constexpr std::size_t kMaxLookupPath = 255;

void LowerCase(char* text, std::size_t length) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text + i, 8);
    w = LowerAsciiWord(w);
    std::memcpy(text + i, &w, 8);
  }
  for (; i < length; ++i) text[i] = LowerAscii(text[i]);
}

// A file line split in place: the name runs up to the first blank, which becomes the end
// of the name; the description begins after the blanks that follow it, so that taking off
// its leading blanks moves nothing. A line without a blank is a name alone, its line end
// (if any) taken off it and its description just that line end. Restore() puts the line
// back as it was read.
class FileLine {
  std::array<char, 2> lineEnd_{};  // first: the description may point at it

 public:
  explicit FileLine(char* call) : name_(call) {
    // The blank is near the start of almost every line: the rest need not be measured.
    if (char* blank = std::strchr(call, ' ')) {
      cut_ = blank;
      description = blank + 1;
      while (*description == ' ') ++description;
    } else if (char* nl = std::strchr(call, '\n')) {
      cut_ = nl;
      lineEnd_[0] = '\n';
    }
    taken_ = cut_ != nullptr ? *cut_ : '\0';
    if (cut_ != nullptr) *cut_ = '\0';
    name = std::string_view(call, cut_ != nullptr ? static_cast<std::size_t>(cut_ - call)
                                                  : std::strlen(call));
  }
  FileLine(const FileLine&) = delete;
  FileLine& operator=(const FileLine&) = delete;

  void Restore() {
    if (cut_ != nullptr) *cut_ = taken_;
  }
  char* Name() { return name_; }

  std::string_view name;
  char* description = lineEnd_.data();

 private:
  char* name_;
  char* cut_ = nullptr;
  char taken_ = '\0';
};

// The head of a file entry, as "%-14s %4lluKb %02d/%02d/%02d " writes it, without the cost
// of a formatted write for every listed file. Day, month and the year's last two digits
// are below 100, so two digits always hold them.
void WriteEntryHead(TextSink& fp, std::string_view name, std::uint64_t kilobytes,
                    const DosDate& date) {
  // The name lies in the 256-character copy of one list line; the head has room for it,
  // a 20-digit figure and the fixed columns.
  std::array<char, 320> head;
  name = name.substr(0, 255);
  std::array<char, 20> digits;
  std::string_view kb = DecimalDigits(kilobytes, digits);
  std::size_t at = 0;
  auto put = [&](std::string_view text) {
    std::memcpy(head.data() + at, text.data(), text.size());
    at += text.size();
  };
  auto pad = [&](std::size_t width, std::size_t used) {
    if (used >= width) return;
    std::memset(head.data() + at, ' ', width - used);
    at += width - used;
  };
  auto twoDigits = [&](int value, char after) {
    head[at++] = static_cast<char>('0' + value / 10 % 10);
    head[at++] = static_cast<char>('0' + value % 10);
    head[at++] = after;
  };
  put(name);
  pad(14, name.size());
  head[at++] = ' ';
  pad(4, kb.size());
  put(kb);
  put("Kb ");
  twoDigits(date.day, '/');
  twoDigits(date.month, '/');
  twoDigits(date.year % 100, ' ');
  fp.Write(std::string_view(head.data(), at));
}

// The file of a found entry, for reading inside it: a name with patterns means the file
// that the lookup found.
std::string FoundPath(const char* name, const find_t& ff) {
  bool pattern = std::strpbrk(name, "*?") != nullptr;
  return std::string(fa.filepath.data()) + (pattern ? ff.name.data() : name);
}

// Keeps `text` up to its line end, when the caller asked for the parts.
void Keep(std::string* to, const char* text) {
  if (to == nullptr) return;
  std::string_view t = text;
  if (t.ends_with('\n')) t.remove_suffix(1);
  to->assign(t);
}

}  // namespace

bool FindListedFile(std::string_view name, find_t* ff) {
  std::string_view dir = fa.filepath.data();
  if (dir.size() + name.size() > kMaxLookupPath) return false;
  std::array<char, 256> path;
  std::memcpy(path.data(), dir.data(), dir.size());
  std::memcpy(path.data() + dir.size(), name.data(), name.size());
  path[dir.size() + name.size()] = '\0';
  return dos_findfirst(path.data(), 0, ff) == 0;
}

namespace {

// False when no two bytes in a row of `name` are dots; true when they may be. Eight bytes are
// looked at a time, each eight beginning with the last of those before and the last eight
// ending with the name, so that every pair lies in one of them. A byte right after a dot
// may be taken for one: true is only a "perhaps".
bool MayHoldTwoDots(std::string_view name) {
  const std::size_t n = name.size();
  if (n < 8) {
    for (std::size_t i = 1; i < n; ++i)
      if (name[i] == '.' && name[i - 1] == '.') return true;
    return false;
  }
  auto pair = [&name](std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t w;
    std::memcpy(&w, name.data() + at, 8);
    std::uint64_t x = w ^ ('.' * kOnes);
    std::uint64_t dots = (x - kOnes) & ~x & kHigh;  // the top bit of every dot, and more
    return (dots & (dots >> 8)) != 0;
  };
  for (std::size_t at = 0; at + 8 <= n; at += 7)
    if (pair(at)) return true;
  return pair(n - 8);
}

}  // namespace

bool LooksLikeFileName(std::string_view name) {
  return name.size() >= 5 && name.find('.') != std::string_view::npos;
}

bool LeavesItsDirectory(std::string_view name) {
  // Only a ".." part climbs, and almost no name holds two dots in a row.
  if (!MayHoldTwoDots(name)) return false;
  int depth = 0;
  while (!name.empty()) {
    std::size_t end = std::min(name.find_first_of("\\/"), name.size());
    std::string_view part = name.substr(0, end);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    name.remove_prefix(std::min(end + 1, name.size()));
  }
  return false;
}

void Strip(char* call) {
  std::size_t blanks = 0;
  while (call[blanks] == ' ') ++blanks;
  if (blanks > 0) std::memmove(call, call + blanks, std::strlen(call + blanks) + 1);
}

std::int32_t DownloadCount(const char* description) {
  if (description[0] == '\0' || description[1] == '\0') return 0;
  if (IsAsciiAlnum(description[0])) return 0;
  return DecimalInt32(description + 1);
}

ListedLine Process(char* call, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
                   std::uint64_t& totAreaDLength, TextSink& fp, const DosPatterns* excluded,
                   bool dizDescriptions, LineParts* parts) {
  std::string* text = parts != nullptr ? &parts->text : nullptr;
  if (call[0] == '+') {
    Keep(text, call + 1);
    WriteIndent(fp);
    Split(call + 1, fp);
    return {LineKind::kContinuation};
  }
  if (call[0] != '\0' && call[1] == '+') {
    Keep(text, call + 2);
    WriteIndent(fp);
    Split(call + 2, fp);
    return {LineKind::kContinuation};
  }
  if (call[0] == ';') {
    Keep(text, call + 1);
    fp.Write(call + 1);
    return {LineKind::kComment};
  }

  FileLine line(call);
  // An excluded name that looks like a file name is an entry whether it exists or not, so
  // it needs no lookup.
  bool excludedName = excluded != nullptr && !line.name.empty() && excluded->Matches(line.name);
  if (excludedName && LooksLikeFileName(line.name)) return {LineKind::kExcluded};
  find_t ff;
  bool found = !line.name.empty() && FindListedFile(line.name, &ff);
  if (found && excludedName) return {LineKind::kExcluded};
  if (found || LooksLikeFileName(line.name)) {
    Strip(line.description);
    std::string outsideName;
    if (LeavesItsDirectory(line.name)) outsideName = line.name;
    // A found file listed without a description may carry its own inside; a file outside
    // the area is none of the uploads it describes.
    std::string archive;
    if (found && dizDescriptions && outsideName.empty() && IsBareDescription(line.description))
      archive = FoundPath(line.Name(), ff);
    if (parts != nullptr) {
      Keep(&parts->name, line.Name());
      Keep(&parts->found, found ? ff.name.data() : "");
      Keep(text, line.description);
      parts->more.clear();
    }
    LowerCase(line.Name(), line.name.size());
    if (found) {
      DosDate date = UnpackDosDate(ff.wr_date);
      WriteEntryHead(fp, line.name, KiloBytesAtLeastOne(ff.size), date);
    } else {
      fp.Printf("%-14s    *MISSING*    ", line.Name());
    }
    std::vector<std::string>* shown = parts != nullptr ? &parts->more : nullptr;
    if (archive.empty() || !WriteDizDescription(archive, line.description, fp, shown)) {
      Split(line.description, fp);
    } else if (shown != nullptr) {
      // The FILE_ID.DIZ's first line is the entry's text, the others follow it.
      parts->text = std::move(shown->front());
      shown->erase(shown->begin());
    }
    if (!found) return {LineKind::kMissing, 0, 0, 0, std::move(outsideName)};

    // The count is read from the description as Split leaves it, cut at every wrap.
    ListedLine listed{LineKind::kFound, ff.size, DownloadCount(line.description), ff.mtime,
                      std::move(outsideName)};
    CountFile(listed, totAreaFiles, totAreaDFiles, totAreaDLength);
    return listed;
  }

  line.Restore();
  // A text line: a leading blank is dropped, anything else is written whole.
  Keep(text, call[0] == ' ' ? call + 1 : call);
  fp.Write(call[0] == ' ' ? call + 1 : call);
  return {LineKind::kText};
}

void CountFile(const ListedLine& line, std::uint32_t& totAreaFiles, std::uint32_t& totAreaDFiles,
               std::uint64_t& totAreaDLength) {
  totAreaFiles += 1;
  totAreaDFiles += static_cast<std::uint32_t>(line.downloads);
  totAreaDLength += line.size * static_cast<std::uint64_t>(static_cast<std::int64_t>(line.downloads));
}
