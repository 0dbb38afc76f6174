// A JSON text (RFC 8259) written as it goes and never held whole: objects and arrays are
// opened and closed in order, with members and values in between, and the commas between
// them put in by the writer. Strings are code page 437 text and go out as UTF-8, every byte
// as the character code page 437 shows for it (the control bytes as their glyphs), so the
// text is valid UTF-8 whatever bytes the board holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_sink.h"

// The largest whole number that every JSON reader holds exactly (a double's 53 bits).
inline constexpr std::uint64_t kJsonExactLimit = 9007199254740991;

class JsonWriter {
 public:
  explicit JsonWriter(TextSink& out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member; names are ASCII and are written as they are.
  void Key(std::string_view name);

  void String(std::string_view cp437);
  // A text that is ASCII already (a date, a version), written as it is.
  void AsciiString(std::string_view ascii);
  void Number(std::int64_t value);
  // A count of bytes: a number up to kJsonExactLimit, a string of its digits above.
  void Bytes(std::uint64_t value);
  // A line break in front of the next value or member (after the comma that separates it),
  // for people who read the text.
  void LineBreak() { lineBreak_ = true; }

  // Hands what is buffered to the output; also done whenever enough has gathered.
  void Flush();

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void Digits(std::uint64_t value);
  void Spill() {
    if (buffer_.size() >= kSpillSize) Flush();
  }

  static constexpr std::size_t kSpillSize = 1 << 14;
  static constexpr int kMaxDepth = 16;

  TextSink& out_;
  std::string buffer_;
  std::array<bool, kMaxDepth> hasValue_{};  // per open object or array: a value was written
  int depth_ = 0;
  bool afterKey_ = false;
  bool lineBreak_ = false;
};
