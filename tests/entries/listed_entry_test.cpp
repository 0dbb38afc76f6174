/*
 * Checks that two readings of a file-list line agree: ReadListedEntry, which tells whether the
 * line names a file and which one, and Process, which writes the line to the listing. Each line of
 * the table goes through both with the same buffer and the same excluded patterns. Both look files
 * up under the path in the global `fa`, so that is set before the loop and cleared after it.
 */
#include "entries/listed_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/text.h"

namespace {

// Every kind of line: what ReadListedEntry says of it is what Process makes of it, and a
// found entry is the file that Process lists.
TEST(ListedEntry, TellsWhatProcessMakesOfEachLine) {
  Board board;
  board.WriteSized("files/alpha.zip", 10);
  board.WriteSized("files/keep.tmp", 10);
  board.WriteSized("files/readme", 10);
  board.WriteSized("other/beta.zip", 10);
  fa = FILEAREA{};
  SetText(fa.filepath, "files/");
  DosPatterns excluded;
  excluded.Add("*.TMP");
  // A pattern without extension fits only names without one: GONE is kept out, but GONE.ZIP is
  // still reported as missing.
  excluded.Add("GONE");

  struct Case {
    const char* line;
    ListedEntry::Kind kind;
    const char* name;  // of an entry
  } const cases[] = {
      {"ALPHA.ZIP [3] found in another case\n", ListedEntry::kFound, "ALPHA.ZIP"},
      {"alpha.zip\n", ListedEntry::kFound, "alpha.zip"},          // no blank: up to the line end
      {"alpha.zip", ListedEntry::kFound, "alpha.zip"},            // the last line, no line end
      {"A*.ZIP a pattern\n", ListedEntry::kFound, "A*.ZIP"},
      {"..\\other\\BETA.ZIP through ..\n", ListedEntry::kFound, "..\\other\\BETA.ZIP"},
      {"README short, but found\n", ListedEntry::kFound, "README"},
      {"GONE.ZIP missing\n", ListedEntry::kMissing, "GONE.ZIP"},
      {"KEEP.TMP kept out\n", ListedEntry::kNone, ""},
      {"GONE.TMP kept out, missing\n", ListedEntry::kNone, ""},
      {"GONE kept out, no file name\n", ListedEntry::kNone, ""},
      {"Utilities a text line\n", ListedEntry::kNone, ""},
      {" ALPHA.ZIP a leading blank\n", ListedEntry::kNone, ""},
      {"+ALPHA.ZIP continued\n", ListedEntry::kNone, ""},
      {" +ALPHA.ZIP continued\n", ListedEntry::kNone, ""},
      {";ALPHA.ZIP a comment\n", ListedEntry::kNone, ""},
      {"\n", ListedEntry::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::array<char, 256> call{};
    std::strcpy(call.data(), c.line);
    ListedEntry entry = ReadListedEntry(call.data(), &excluded);
    EXPECT_EQ(entry.kind, c.kind);
    // Compared before Process gets the buffer, which it may write to. Process then reads the same
    // line, so ReadListedEntry must leave it as it was.
    EXPECT_EQ(std::string(entry.name), c.kind == ListedEntry::kNone ? "" : c.name);

    std::uint32_t files = 0, downloads = 0;
    std::uint64_t bytes = 0;
    LineBuffer text;
    ListedLine processed = Process(call.data(), files, downloads, bytes, text, &excluded);
    // kNone covers several kinds of line, so no single one is expected for it. The check below
    // only rules out the two kinds that stand for an entry.
    LineKind expected = c.kind == ListedEntry::kFound     ? LineKind::kFound
                        : c.kind == ListedEntry::kMissing ? LineKind::kMissing
                                                          : processed.kind;
    EXPECT_EQ(processed.kind, expected);
    if (c.kind == ListedEntry::kNone) {
      EXPECT_TRUE(processed.kind != LineKind::kFound && processed.kind != LineKind::kMissing);
    }
    if (c.kind == ListedEntry::kFound) {
      EXPECT_EQ(processed.size, entry.ff.size);
    }
  }
  // `fa` is global, and its path would otherwise stay set for later tests in the same program.
  fa = FILEAREA{};
}

}  // namespace
