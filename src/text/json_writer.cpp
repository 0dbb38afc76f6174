/*
 * Builds JSON text in a string and hands it to a TextSink in chunks. Each key, value and opening
 * bracket first passes through BeforeValue, which adds the comma and any requested line break,
 * going by the nesting depth, one flag per open level and the after-key flag. Only String and the
 * closing brackets check whether the buffer is due for output, so a caller must end with Flush to
 * send the rest.
 */
#include "text/json_writer.h"

#include <cassert>

#include "text/cp437.h"
#include "text/decimal.h"

namespace {

// What a byte of code page 437 text becomes inside a JSON string.
struct Encoded {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

// Built once, on the first call. The quote and the backslash swap their glyph for a two-byte
// escape, so byte 0x22 is stored as 5C 22 with size 2.
const std::array<Encoded, 256>& StringTable() {
  static const std::array<Encoded, 256> table = [] {
    std::array<Encoded, 256> t;
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8;
      AppendUtf8(utf8, Cp437Glyph(static_cast<unsigned char>(byte)));
      if (byte == '"') utf8 = "\\\"";
      if (byte == '\\') utf8 = "\\\\";
      if (byte == 0) utf8 = " ";  // as on the web page
      t[byte].size = static_cast<std::uint8_t>(utf8.size());
      utf8.copy(t[byte].bytes.data(), utf8.size());
    }
    return t;
  }();
  return table;
}

// Printable ASCII that a JSON string holds as it is.
constexpr bool Plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

}  // namespace

void JsonWriter::BeforeValue() {
  // The key has already placed the comma for its member, so its value adds nothing: two members
  // give {"a":1,"b":2}.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ > 0) {
    if (hasValue_[depth_ - 1]) buffer_ += ',';
    hasValue_[depth_ - 1] = true;
  }
  if (lineBreak_) buffer_ += '\n';
  lineBreak_ = false;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  assert(depth_ < kMaxDepth);
  buffer_ += bracket;
  hasValue_[depth_++] = false;
}

void JsonWriter::Close(char bracket) {
  assert(depth_ > 0 && !afterKey_);
  --depth_;
  if (lineBreak_) buffer_ += '\n';
  lineBreak_ = false;
  buffer_ += bracket;
  Spill();
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  buffer_ += '"';
  buffer_ += name;
  buffer_ += "\":";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view cp437) {
  static const std::array<Encoded, 256>& table = StringTable();
  BeforeValue();
  buffer_ += '"';
  std::size_t i = 0;
  while (i < cp437.size()) {
    // A run of plain bytes is copied in one append; the byte that ends it comes from the table.
    std::size_t run = i;
    while (run < cp437.size() && Plain(static_cast<unsigned char>(cp437[run]))) ++run;
    buffer_.append(cp437.substr(i, run - i));
    if (run == cp437.size()) break;
    const Encoded& e = table[static_cast<unsigned char>(cp437[run])];
    buffer_.append(e.bytes.data(), e.size);
    i = run + 1;
  }
  buffer_ += '"';
  Spill();
}

void JsonWriter::AsciiString(std::string_view ascii) {
  BeforeValue();
  buffer_ += '"';
  buffer_ += ascii;
  buffer_ += '"';
}

void JsonWriter::Digits(std::uint64_t value) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615.
  std::array<char, 20> digits;
  buffer_ += DecimalDigits(value, digits);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  if (value < 0) buffer_ += '-';
  // The magnitude of the smallest value does not fit its own type.
  Digits(value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

void JsonWriter::Bytes(std::uint64_t value) {
  BeforeValue();
  bool exact = value <= kJsonExactLimit;
  if (!exact) buffer_ += '"';
  Digits(value);
  if (!exact) buffer_ += '"';
}

void JsonWriter::Flush() {
  if (lineBreak_) buffer_ += '\n';
  lineBreak_ = false;
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}
