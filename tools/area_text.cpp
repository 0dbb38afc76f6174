/*
 * Converts area records between their bytes and an editable text form, in both directions. Reading
 * splits the text into blocks and lines, lets SetField check and store each value in an
 * AreaRecordSpec, and encodes the specs only once the whole text has passed. Dumping decodes each
 * record and prints its fields in a form the reader accepts. The two directions depend on each
 * other: whatever Trim, Unescape and Switch do to a value, Escape and SwitchText must allow for,
 * or a dump no longer reads back to the same bytes.
 */
#include "area_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

namespace {

// Dropping "\r" lets files with CR LF line ends read like those with LF, since getline removes
// only the LF.
std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r") - b + 1));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view s) {
  std::string lower;
  for (char c : s) lower += Lower(c);
  return lower;
}

// The digit's value in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A whole decimal number in [low, high]: an optional sign, then digits and nothing else.
std::optional<long> Number(std::string_view value, long low, long high) {
  bool minus = false;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    minus = value[0] == '-';
    value.remove_prefix(1);
  }
  // Catches an empty value as well as a lone sign, so "level =" is an error and not 0.
  if (value.empty()) return std::nullopt;
  // The cap is tested after every digit, so n never passes 1000000 * 10 + 9 and cannot overflow a
  // long, however many digits are given.
  long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > 1000000) return std::nullopt;  // far beyond every field's range
  }
  if (minus) n = -n;
  if (n < low || n > high) return std::nullopt;
  return n;
}

// A yes-or-no field: a word, or a number in the field's range.
std::optional<long> Switch(std::string_view value, long low, long high) {
  // Words give 1 or 0 whatever their case; anything else must be a number, so other values of the
  // byte can still be written.
  std::string word = LowerCase(value);
  if (word == "yes" || word == "true" || word == "on") return 1;
  if (word == "no" || word == "false" || word == "off") return 0;
  return Number(value, low, high);
}

// A text with its %XX escapes replaced by their bytes; nothing for a "%" without two hex digits.
std::optional<std::string> Unescape(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      bytes += value[i];
      continue;
    }
    // An escape cut off by the end of the value counts as a bad digit, so "50%" and "%4" are both
    // rejected.
    int high = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
    int low = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    // Together with the loop's own step this passes all three characters. The decoded byte is not
    // looked at again: "%2541" gives "%41", not "A".
    i += 2;
  }
  return bytes;
}

// The bytes of an "extra" value: hex digit pairs, blanks between them allowed.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view value) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == ' ') {
      ++i;
      continue;
    }
    // A pair may not be split by a blank: "001f" and "00 1f" both give two bytes, "0 01f" gives
    // nothing. An empty value gives no bytes.
    if (i + 1 >= value.size() || HexDigit(value[i]) < 0 || HexDigit(value[i + 1]) < 0)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(HexDigit(value[i]) * 16 + HexDigit(value[i + 1])));
    i += 2;
  }
  return bytes;
}

// Sets one field from its value; the reason when the value does not fit the field.
std::optional<std::string> SetField(AreaRecordSpec& area, const std::string& key,
                                    const std::string& value) {
  // The result is inverted from what one might expect: nullopt means the field was set, a string
  // is the reason it was not. Keys must match exactly, in lower case.
  if (key == "name" || key == "listpath" || key == "filepath") {
    std::optional<std::string> text = Unescape(value);
    if (!text) return "a % must be followed by two hex digits (%25 stands for %)";
    // The limit applies to the decoded bytes, so 80 escapes, 240 characters in the file, still
    // fit.
    if (text->size() > kAreaTextSize)
      return "is " + std::to_string(text->size()) + " bytes long, the field holds 80";
    (key == "name" ? area.name : key == "listpath" ? area.listpath : area.filepath) = *text;
    return std::nullopt;
  }
  if (key == "flags") {
    if (!FlagBits(value)) return "takes the flag letters A to Z and 1 to 6";
    // The letters are kept as typed and turned into bits only by EncodeAreaRecord; the check above
    // is what guarantees that this later step succeeds.
    area.flags = value;
    return std::nullopt;
  }
  if (key == "extra") {
    std::optional<std::vector<std::uint8_t>> bytes = HexBytes(value);
    if (!bytes || bytes->size() > kAreaExtraSize) return "takes up to 13 bytes in hex";
    // Bytes beyond those given are zero, so "01 ff" sets the first two and clears the other
    // eleven.
    area.extra = {};
    for (std::size_t i = 0; i < bytes->size(); ++i) area.extra[i] = (*bytes)[i];
    return std::nullopt;
  }
  struct NumberField {
    const char* key;
    long low, high;
    bool words;
  };
  // These ranges are those of the field types in AreaRecordSpec, so the narrowing casts below keep
  // the value. A wider range here would let them change it silently.
  static constexpr NumberField kNumbers[] = {
      {"level", 0, 65535, false},     {"cdrom", -128, 127, true}, {"maxfiles", -32768, 32767, false},
      {"maxkb", -32768, 32767, false}, {"notops", 0, 255, false},  {"free", 0, 255, true},
  };
  for (const NumberField& f : kNumbers) {
    if (key != f.key) continue;
    std::optional<long> n = f.words ? Switch(value, f.low, f.high) : Number(value, f.low, f.high);
    if (!n)
      return std::string("takes ") + (f.words ? "yes or no, true or false, on or off, or " : "") +
             "a whole number from " + std::to_string(f.low) + " to " + std::to_string(f.high);
    if (key == "level") area.level = static_cast<std::uint16_t>(*n);
    else if (key == "cdrom") area.cdrom = static_cast<std::int8_t>(*n);
    else if (key == "maxfiles") area.maxfiles = static_cast<std::int16_t>(*n);
    else if (key == "maxkb") area.maxkb = static_cast<std::int16_t>(*n);
    else if (key == "notops") area.notops = static_cast<std::uint8_t>(*n);
    else area.free = static_cast<std::uint8_t>(*n);
    return std::nullopt;
  }
  return "is not a field (name, listpath, filepath, level, flags, cdrom, maxfiles, maxkb, "
         "notops, free, extra)";
}

// A text value as the reader takes it back: "%", control bytes, bytes above 127 and blanks
// at either end (the reader trims them) as %XX.
std::string Escape(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Escaping just the outermost blank is enough, because the reader's trim stops at the "%": "
    // padded  " becomes "%20 padded %20". A text of one blank becomes "%20".
    bool edge = (i == 0 || i + 1 == text.size()) && c == ' ';
    if (c < 0x20 || c >= 0x7F || c == '%' || edge) {
      // Room for "%", two digits and the terminating zero. c must be unsigned, or bytes above 127
      // would print as negative numbers with more digits.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// Only 0 and 1 become words. Another value, such as 255 or -128, stays a number, since "yes" would
// read back as 1.
std::string SwitchText(long value) {
  return value == 0 ? "no" : value == 1 ? "yes" : std::to_string(value);
}

}  // namespace

// A read failure ends the loop just as the end of the text does, with ok still true, so the caller
// has to check in.bad() afterwards, as Build does. An empty text gives no records and no error.
AreaText ReadAreaText(std::istream& in) {
  AreaText result;
  std::vector<AreaRecordSpec> areas;
  std::vector<int> areaLines;
  bool inEmpty = false;
  std::set<std::string> seen;
  std::string line;
  // Returns a copy of result as it stands: warnings from earlier lines are kept, while records is
  // still empty, so a text with an error yields no partial set.
  auto fail = [&result](int number, std::string field, std::string reason) {
    result.ok = false;
    result.error = {number, std::move(field), std::move(reason)};
    return result;
  };
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    // "#" counts only at the start of a line; in "name = a # b" it belongs to the value. Skipped
    // lines still count towards the reported line number.
    if (line.empty() || line[0] == '#') continue;
    if (line == "[area]" || line == "[empty]") {
      areas.emplace_back();
      areaLines.push_back(number);
      inEmpty = line == "[empty]";
      // Duplicates are looked for within one block only, so every block may name the same keys
      // again.
      seen.clear();
      continue;
    }
    // Splits at the first "=", so "name = a = b" sets the name to "a = b".
    std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      return fail(number, "", "not a block line ([area] or [empty]) nor a \"key = value\" line");
    std::string key = Trim(std::string_view(line).substr(0, eq));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    // Must come before SetField, which is handed areas.back() and so needs an open block.
    if (areas.empty()) return fail(number, key, "stands before the first [area] block");
    if (inEmpty) return fail(number, key, "stands in an [empty] block, which has no fields");
    if (!seen.insert(key).second) return fail(number, key, "is given twice in one block");
    if (std::optional<std::string> reason = SetField(areas.back(), key, value))
      return fail(number, key, *reason);
    // SetField has accepted the value by now, so Unescape cannot come back empty-handed here or in
    // the check below.
    if ((key == "name" || key == "listpath" || key == "filepath") &&
        Unescape(value)->size() == kAreaTextSize)
      result.warnings.push_back({number, key, "fills all 80 bytes of its field: Parvex shows its first 79"});
    // A listed name is appended to the file path as it stands.
    if (key == "filepath" && !value.empty() &&
        std::string_view("\\/:").find(Unescape(value)->back()) == std::string_view::npos)
      result.warnings.push_back({number, key, "'" + value + "' does not end in '\\'; its files are "
                                              "looked up as '" + value + "NAME'"});
  }
  // Dereferencing is sound because the flags are the one thing EncodeAreaRecord can reject, and
  // SetField stored only letters FlagBits takes. An "[empty]" block left its spec at the defaults,
  // which encode to all zero bytes.
  for (const AreaRecordSpec& area : areas) result.records.push_back(*EncodeAreaRecord(area));
  return result;
}

std::string DumpAreaText(const std::vector<AreaRecord>& records) {
  std::string text;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const AreaRecord& r = records[i];
    // The number is there for the human reader; on reading, a record's place comes from the order
    // of the blocks alone.
    text += "\n# area " + std::to_string(i + 1) + "\n";
    // Tests every byte, not just the name: a nameless record with anything else in it must be
    // written out in full or those bytes would be lost.
    if (r == AreaRecord{}) {
      text += "[empty]\n";
      continue;
    }
    AreaRecordSpec a = DecodeAreaRecord(r);
    auto field = [&text](const char* key, const std::string& value) {
      text += std::string(key) + (value.empty() ? " =\n" : " = " + value + "\n");
    };
    std::string extra;
    for (std::uint8_t b : a.extra) {
      // Room for a blank, two digits and the terminating zero; the first byte gets no blank.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02x", extra.empty() ? "" : " ", b);
      extra += hex;
    }
    text += "[area]\n";
    // Only the three texts need escaping. The other values consist of letters, digits, signs and
    // inner blanks, which the reader takes as they are.
    field("name", Escape(a.name));
    field("listpath", Escape(a.listpath));
    field("filepath", Escape(a.filepath));
    field("level", std::to_string(a.level));
    field("flags", a.flags);
    field("cdrom", SwitchText(a.cdrom));
    field("maxfiles", std::to_string(a.maxfiles));
    field("maxkb", std::to_string(a.maxkb));
    field("notops", std::to_string(a.notops));
    field("free", SwitchText(a.free));
    field("extra", extra);
  }
  return text;
}
