#include "entries/list_dialect.h"

#include <algorithm>
#include <map>
#include <utility>

#include "entries/process.h"
#include "text/ascii.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// Texts counted in the order they are first met: there are only a few of each.
struct Counts {
  std::vector<std::pair<std::string, std::size_t>> seen;

  void Add(std::string key) {
    for (auto& [k, n] : seen)
      if (k == key) {
        ++n;
        return;
      }
    seen.emplace_back(std::move(key), 1);
  }
  // The text counted most often; of those counted alike, the first met.
  std::string MostCommon() const {
    const std::pair<std::string, std::size_t>* best = nullptr;
    for (const auto& s : seen)
      if (best == nullptr || s.second > best->second) best = &s;
    return best == nullptr ? std::string() : best->first;
  }
};

// What the entry lines and the lines after them show, counted.
struct Tally {
  std::size_t entries = 0;
  std::size_t described = 0;                 // entries with a description
  std::map<std::size_t, std::size_t> columns;  // where described entries' descriptions begin
  std::map<std::size_t, std::size_t> padded;   // the same, for those with two blanks or more
  std::map<std::size_t, std::size_t> oneBlank;  // name lengths of those with one blank
  std::size_t counted = 0;
  Counts brackets;  // of the counters: opener and closer
  std::size_t headFields = 0;
  Counts plus;     // beginnings of "+" lines after entries
  Counts indents;  // runs of blanks beginning lines after entries
  bool allShort = true;
};

// Calls `each` for every line of `bytes` as the listing reads it: up to its LF, without a CR
// before it and without what follows a NUL; a Ctrl-Z ends the text.
template <typename LineFn>
void ForEachLine(std::string_view bytes, LineFn each) {
  std::size_t end = bytes.find(kCtrlZ);
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, line.find('\0'));
    each(line);
  }
}

bool IsContinuation(std::string_view line) {
  return (!line.empty() && line[0] == '+') || (line.size() > 1 && line[1] == '+');
}

// "[12]", "( 3 )", "{6}": an opener (no letter, digit or blank), blanks, a sign, digits,
// blanks and a closer. The opener and closer go to *brackets.
bool IsCounter(std::string_view text, std::string* brackets) {
  if (text.empty() || IsAsciiAlnum(text[0]) || text[0] == ' ') return false;
  std::size_t i = 1;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = i;
  while (i < text.size() && IsAsciiDigit(text[i])) ++i;
  if (i == digits) return false;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || IsAsciiAlnum(text[i])) return false;
  *brackets = {text[0], text[i]};
  return true;
}

// Digits, then `sep`-separated groups of digits: "12/15/2010", "1996-11-05", "05.11.96".
bool IsDate(std::string_view token) {
  int groups = 0;
  std::size_t i = 0;
  while (i < token.size()) {
    std::size_t start = i;
    while (i < token.size() && IsAsciiDigit(token[i])) ++i;
    if (i == start || i - start > 4) return false;
    ++groups;
    if (i == token.size()) break;
    if (token[i] != '/' && token[i] != '-' && token[i] != '.') return false;
    ++i;
  }
  return groups == 3;
}

// "11258", "1,024", "12K", "3.5MB".
bool IsSize(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && (IsAsciiDigit(token[i]) || (i > 0 && (token[i] == ',' || token[i] == '.'))))
    ++i;
  if (i == 0) return false;
  std::string_view unit = token.substr(i);
  return unit.empty() || EqualNoCase(unit, "b") || EqualNoCase(unit, "k") || EqualNoCase(unit, "kb") ||
         EqualNoCase(unit, "m") || EqualNoCase(unit, "mb");
}

// Whether a description begins with fields that the writer of the list computed: a date,
// or a size and then a date.
bool BeginsWithHeadFields(std::string_view text) {
  auto token = [&text]() {
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    std::string_view t = text.substr(0, text.find(' '));
    text.remove_prefix(t.size());
    return t;
  };
  std::string_view first = token();
  if (IsDate(first)) return true;
  return IsSize(first) && IsDate(token());
}

void TallyEntry(Tally& t, std::string_view name, std::string_view rest) {
  ++t.entries;
  std::size_t part = name.find_last_of("\\/");
  if (!IsDosName(part == std::string_view::npos ? name : name.substr(part + 1))) t.allShort = false;
  std::size_t blanks = rest.find_first_not_of(' ');
  if (blanks == std::string_view::npos) return;  // a name alone
  std::string_view text = rest.substr(blanks);
  ++t.described;
  std::size_t column = name.size() + blanks;
  ++t.columns[column];
  if (blanks >= 2) ++t.padded[column];
  else ++t.oneBlank[name.size()];
  std::string brackets;
  if (IsCounter(text, &brackets)) {
    ++t.counted;
    t.brackets.Add(std::move(brackets));
  }
  if (BeginsWithHeadFields(text)) ++t.headFields;
}

// A line after an entry (or after the further lines of one): how it begins, when it is a
// further line of the description.
void TallyFurther(Tally& t, std::string_view line) {
  if (IsContinuation(line)) {
    std::size_t plus = line[0] == '+' ? 1 : 2;
    std::size_t end = line.find_first_not_of(' ', plus);
    t.plus.Add(std::string(line.substr(0, end == std::string_view::npos ? line.size() : end)));
    return;
  }
  std::size_t blanks = line.find_first_not_of(' ');
  if (blanks != std::string_view::npos && blanks >= 2) t.indents.Add(std::string(blanks, ' '));
}

Tally TallyLines(std::string_view bytes) {
  Tally t;
  bool afterEntry = false;
  ForEachLine(bytes, [&](std::string_view line) {
    if (afterEntry && (IsContinuation(line) || line.starts_with("  "))) {
      TallyFurther(t, line);
      return;
    }
    afterEntry = false;
    if (line.empty() || line[0] == ';' || line[0] == ' ' || IsContinuation(line)) return;
    std::string_view name = line.substr(0, line.find(' '));
    if (!LooksLikeFileName(name)) return;
    TallyEntry(t, name, line.substr(name.size()));
    afterEntry = true;
  });
  return t;
}

std::size_t NameWidth(const Tally& t) {
  // The column most padded descriptions begin at; of those met alike, the leftmost.
  std::size_t width = 0;
  std::size_t most = 0;
  for (const auto& [column, n] : t.padded)
    if (n > most) {
      width = column;
      most = n;
    }
  if (width == 0) return 0;
  // The entries that a padding to `width` explains: those whose description begins there,
  // and those whose name is too long for it, followed by one blank.
  std::size_t explained = t.columns.at(width);
  for (auto at = t.oneBlank.lower_bound(width); at != t.oneBlank.end(); ++at) explained += at->second;
  return 2 * explained > t.described ? width : 0;
}

}  // namespace

bool IsDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return ext.find('.') == std::string_view::npos && name.find(' ') == std::string_view::npos;
}

ListDialect LearnDialect(std::string_view bytes) {
  ListDialect d;
  std::size_t nl = bytes.substr(0, bytes.find(kCtrlZ)).find('\n');
  if (nl != std::string_view::npos) d.lineEnd = nl > 0 && bytes[nl - 1] == '\r' ? "\r\n" : "\n";
  Tally t = TallyLines(bytes);
  if (t.entries == 0) return d;
  d.told = 2 * t.headFields <= t.described;
  d.nameWidth = NameWidth(t);
  d.counter = 2 * t.counted > t.entries ? t.brackets.MostCommon().insert(1, "0") : "";
  d.more = !t.plus.seen.empty() ? t.plus.MostCommon() : t.indents.MostCommon();
  d.shortNames = t.allShort;
  return d;
}

std::string UnwritableReason(const ListDialect& dialect, std::string_view name) {
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ') return "a blank would end its name in the list";
    if (u < 0x20 || u == 0x7F) return "a control character cannot stand in a list";
    if (c == '*' || c == '?') return "a lookup takes '*' and '?' as patterns";
  }
  if (!name.empty() && name[0] == ';') return "a line that begins with ';' is a comment";
  if ((!name.empty() && name[0] == '+') || (name.size() > 1 && name[1] == '+'))
    return "a line with '+' as its first or second character continues a description";
  if (dialect.shortNames && !IsDosName(name)) return "every entry of the list is a DOS 8.3 name";
  std::size_t head = std::max(name.size() + 1, dialect.nameWidth) + dialect.counter.size();
  if (head > kListLineRoom) return "its entry would not fit in one line of the list";
  return {};
}

std::string EntryLines(const ListDialect& dialect, std::string_view name,
                       const std::vector<std::string>& description) {
  std::string counter = dialect.told ? dialect.counter : "";
  std::string head(name);
  if (!counter.empty() || !description.empty()) {
    std::size_t width = dialect.told ? dialect.nameWidth : 0;
    head.append(width > name.size() ? width - name.size() : 1, ' ');
  }
  head += counter;
  if (description.empty()) return head + dialect.lineEnd;
  if (!counter.empty()) head += ' ';
  // `prefix` and as much of `text` as one line holds.
  auto line = [&dialect](std::string prefix, std::string_view text) {
    std::size_t room = kListLineRoom > prefix.size() ? kListLineRoom - prefix.size() : 0;
    return prefix.append(text.substr(0, room)) + dialect.lineEnd;
  };
  if (!dialect.told || dialect.more.empty()) {
    std::string text = description[0];
    for (std::size_t i = 1; i < description.size(); ++i) {
      if (head.size() + text.size() + 1 + description[i].size() > kListLineRoom) break;
      text += ' ' + description[i];
    }
    return line(head, text);
  }
  std::string lines = line(head, description[0]);
  for (std::size_t i = 1; i < description.size(); ++i) lines += line(dialect.more, description[i]);
  return lines;
}

std::vector<std::string> DescriptionLines(const std::vector<std::string>& lines, std::size_t width,
                                          std::size_t maxLines) {
  std::vector<std::string> filled;
  std::string current;
  auto put = [&](std::string_view word) {
    while (!word.empty() && filled.size() < maxLines) {
      if (!current.empty() && current.size() + 1 + word.size() <= width) {
        current += ' ';
        current += word;
        return;
      }
      if (!current.empty()) filled.push_back(std::move(current));
      current.clear();
      if (word.size() <= width) {
        current = word;
        return;
      }
      filled.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
  };
  for (std::string_view text : lines) {
    while (!text.empty()) {
      std::size_t start = text.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      text.remove_prefix(start);
      std::string_view word = text.substr(0, text.find(' '));
      put(word);
      text.remove_prefix(word.size());
    }
  }
  if (!current.empty() && filled.size() < maxLines) filled.push_back(std::move(current));
  return filled;
}
