/*
 * Checks the exact text JsonWriter produces for strings, numbers, byte counts and nested values.
 * Written gives a callback a fresh writer over a fresh buffer and returns the finished text, so
 * the table-driven tests compare whole outputs. The last test drives the writer and buffer by
 * hand, because it has to look at the buffer before the flush.
 */
#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Flushes before reading the buffer, since the writer may still hold output back; the returned
// string is a copy that outlives the local buffer.
std::string Written(const std::function<void(JsonWriter&)>& write) {
  LineBuffer out;
  JsonWriter json(out);
  write(json);
  json.Flush();
  return std::string(out.Text());
}

TEST(JsonWriter, StringsAreUtf8WithEveryByteAsItsGlyph) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The NUL case passes its length, 3, because a string made from the bare literal would end at
  // the zero byte.
  const std::vector<Case> cases = {
      {"plain text", "Files 12", "\"Files 12\""},
      {"quote and backslash escaped", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line ends and tab as glyphs, no raw control byte",
       "\x09\x0A\x0D", "\"\u25CB\u25D9\u266A\""},
      {"other control bytes and delete", "\x01\x1A\x1B\x1F\x7F", "\"\u263A\u2192\u2190\u25BC\u2302\""},
      {"NUL is a blank", std::string("a\0b", 3), "\"a b\""},
      {"the upper half", "\x80\x82\xB0\xC4\xE1\xFE\xFF", "\"\u00C7\u00E9\u2591\u2500\u00DF\u25A0\u00A0\""},
      {"a slash stays", "files\\util/", "\"files\\\\util/\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written([&](JsonWriter& j) { j.String(c.in); }), c.out);
  }
}

TEST(JsonWriter, NumbersAndByteCountsUpToTheExactLimitThenStrings) {
  struct Case {
    const char* what;
    std::function<void(JsonWriter&)> write;
    std::string out;
  };
  // The limit is 2^53 - 1: up to there a double holds every integer exactly. One more,
  // 9007199254740992, must come out in quotes.
  const std::vector<Case> cases = {
      {"zero", [](JsonWriter& j) { j.Number(0); }, "0"},
      {"negative", [](JsonWriter& j) { j.Number(-12); }, "-12"},
      {"the smallest 64-bit number", [](JsonWriter& j) { j.Number(INT64_MIN); }, "-9223372036854775808"},
      {"bytes at the limit", [](JsonWriter& j) { j.Bytes(kJsonExactLimit); }, "9007199254740991"},
      {"bytes one above", [](JsonWriter& j) { j.Bytes(kJsonExactLimit + 1); }, "\"9007199254740992\""},
      {"the largest bytes", [](JsonWriter& j) { j.Bytes(UINT64_MAX); }, "\"18446744073709551615\""},
      {"no bytes", [](JsonWriter& j) { j.Bytes(0); }, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.write), c.out);
  }
}

TEST(JsonWriter, CommasOnlyBetweenValuesAndLineBreaksAfterThem) {
  std::string text = Written([](JsonWriter& j) {
    j.BeginObject();
    j.Key("a");
    j.BeginArray();
    j.EndArray();
    j.Key("b");
    j.BeginArray();
    j.LineBreak();
    j.BeginObject();
    j.EndObject();
    j.LineBreak();
    j.BeginObject();
    j.Key("c");
    j.Number(1);
    j.Key("d");
    j.AsciiString("x");
    j.EndObject();
    j.LineBreak();
    j.EndArray();
    j.EndObject();
  });
  // A line break between two values follows their comma ("{},\n{"), while one after the opening
  // bracket or before the closing one brings no comma.
  EXPECT_EQ(text, "{\"a\":[],\"b\":[\n{},\n{\"c\":1,\"d\":\"x\"}\n]}");
}

TEST(JsonWriter, HoldsNothingBackAfterAFlushAndSpillsWhenMuchHasGathered) {
  LineBuffer out;
  JsonWriter json(out);
  json.BeginArray();
  EXPECT_EQ(out.Text(), "");
  std::string big(20000, 'x');
  json.String(big);
  // 20000 letters, two quotes and the array's opening bracket: 20003 bytes, all in the buffer
  // without a flush.
  EXPECT_EQ(out.Text().size(), big.size() + 3);
  json.EndArray();
  json.Flush();
  EXPECT_EQ(out.Text(), "[\"" + big + "\"]");
}

}  // namespace
