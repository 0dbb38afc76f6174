/*
 * Checks how the style of a file list is read from its text and used again for new entries.
 * LearnDialect turns the list's bytes into a ListDialect, and that value then steers
 * UnwritableReason, which refuses names the list cannot carry, and EntryLines, which formats a
 * name with its description. DescriptionLines needs no dialect: it fills raw text into lines of
 * limited width and number. One test closes the circle by learning a dialect, writing an entry in
 * it and handing the lines to Process. The others run tables of cases, each under a trace that
 * names the case.
 */
#include "entries/list_dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "support/board.h"
#include "support/text.h"

namespace {

// Flattens a dialect into one string, so that a case states all six fields at once and a failure
// prints them side by side. Counter and continuation prefix stand in quotes because their blanks
// matter: '+' and '+ ' are different answers.
std::string Described(const ListDialect& d) {
  // The conditional needs its parentheses, since + binds tighter than ?:. Any line end other than
  // CR LF is shown as LF.
  return std::string(d.told ? "told" : "not told") + ", end " + (d.lineEnd == "\r\n" ? "CRLF" : "LF") +
         ", width " + std::to_string(d.nameWidth) + ", counter '" + d.counter + "', more '" + d.more +
         "'" + (d.shortNames ? ", 8.3" : "");
}

// The width counts the name and the blanks after it: "386TECH.doc" is 11 characters and 2 blanks,
// "8250.doc" 8 and 5, "GVISION2.DOC" 12 and 1, so all three give 13. A single padded name among
// four gives 0. Counters and '+' prefixes go by use among the entries: two of three in round
// brackets give '(0)', while two entries of four with a counter give none. The learnt counter
// holds 0 whatever numbers the list shows, as a new entry has no downloads yet.
TEST(ListDialect, IsLearntFromTheEntryLines) {
  struct Case {
    const char* what;
    // A std::string, so that a case can splice in an indent of 33 blanks. In the Ctrl-Z case the
    // literal is split after \x1A because the B that follows is a hex digit and would be taken
    // into the escape.
    std::string list;
    std::string dialect;  // as Described gives it
  } const cases[] = {
      {"an empty list", "", "told, end CRLF, width 13, counter '[0]', more '+'"},
      {"a list without entries: its line end, and the rest as for an empty one",
       "; nothing yet\n DJGPP is a text line\n", "told, end LF, width 13, counter '[0]', more '+'"},
      {"the demo's counters and '+' lines",
       "PKZIP204.EXE [48] PKZIP 2.04g\r\n+Self-extracting\r\nLIST90H.ZIP [31] LIST 9.0h\r\n"
       " 4DOS.ZIP [0] a text line\r\nFILEVIEW.ZIP [2]\r\n",
       "told, end CRLF, width 0, counter '[0]', more '+', 8.3"},
      {"names padded to column 14, a long one followed by one blank, LF",
       "386TECH.doc  Introduction\n8250.doc     Serial chip\nGVISION2.DOC Guide\n",
       "told, end LF, width 13, counter '', more '', 8.3"},
      {"one blank after every name", "acsendx.asm Envoie\nadele.obj Objet\ntoolong_name.inc x\n",
       "told, end LF, width 0, counter '', more ''"},
      {"one padded name among names followed by one blank",
       "A.ZIP    one\nBB.ZIP two\nCCC.ZIP three\nDD.ZIP four\n", "told, end LF, width 0, counter '', more '', 8.3"},
      {"a head line of a date, a time and a size, then indented lines",
       "2all.zip  12/15/2010 06:34 PM  11258 Bytes\r\n" + std::string(33, ' ') + "2all v1.00\r\n"
       "4btmutil.zip  12/16/2010 08:17 PM  6005 Bytes\r\n" + std::string(33, ' ') + "Utilities\r\n",
       "not told, end CRLF, width 0, counter '', more '" + std::string(33, ' ') + "', 8.3"},
      {"a head line of a size and a date", "FOO.ZIP    12345  01-02-96  A game\r\nBAR.ZIP    999  03-04-96  A tool\r\n",
       "not told, end CRLF, width 11, counter '', more '', 8.3"},
      {"descriptions that begin with a number are no counters and no head fields",
       "386.DOC 80386 processor manual\n486.DOC 486 processor manual\n", "told, end LF, width 0, counter '', more '', 8.3"},
      {"counters in the brackets most entries use",
       "A.ZIP (3) x\nB.ZIP (0) y\nC.ZIP [1] z\n", "told, end LF, width 0, counter '(0)', more '', 8.3"},
      {"counters on half of the entries only", "A.ZIP [3] x\nB.ZIP y\nC.ZIP [1] z\nD.ZIP w\n",
       "told, end LF, width 0, counter '', more '', 8.3"},
      {"the '+' lines most entries use, blank-led", "A.ZIP [1] x\n +more\n +again\nB.ZIP [0] y\n+once\n",
       "told, end LF, width 0, counter '[0]', more ' +', 8.3"},
      {"of '+' lines used alike, the first met", "A.ZIP x\n+Needs a 386\n +Network play\n",
       "told, end LF, width 0, counter '', more '+', 8.3"},
      {"a blank after the '+'", "A.ZIP x\n+ more\n", "told, end LF, width 0, counter '', more '+ ', 8.3"},
      {"indented further lines", "A.ZIP x\n      more text\nB.ZIP y\n      again\n",
       "told, end LF, width 0, counter '', more '      ', 8.3"},
      {"a line led by one blank is a text line, no further line",
       "A.ZIP [1] x\n B.ZIP a text line\n", "told, end LF, width 0, counter '[0]', more '', 8.3"},
      {"'+' lines before indented ones", "A.ZIP x\n   indented\n   again\n+plus\n",
       "told, end LF, width 0, counter '', more '+', 8.3"},
      {"indented lines after a comment are not the entries' own", "A.ZIP x\n; a comment\n   indented\n",
       "told, end LF, width 0, counter '', more '', 8.3"},
      {"a long name among 8.3 names", "longfilename.zip x\nB.ZIP y\n", "told, end LF, width 0, counter '', more ''"},
      {"a name through '..' judged by its last part", "..\\games\\DOOM.ZIP x\nB.ZIP y\n",
       "told, end LF, width 0, counter '', more '', 8.3"},
      {"the first line's end, not the later ones'", "A.ZIP x\nB.ZIP y\r\n", "told, end LF, width 0, counter '', more '', 8.3"},
      {"nothing after a Ctrl-Z counts", "A.ZIP x\n\x1A" "B.ZIP [1] y\nC.ZIP [2] z\n",
       "told, end LF, width 0, counter '', more '', 8.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole description means that a change to one rule also shows where it disturbs
    // a field the case was not written for.
    EXPECT_EQ(Described(LearnDialect(c.list)), c.dialect);
  }
}

// An empty reason means that the name can be written. The shortNames flag decides only between the
// two verdicts on "longname.tar.gz"; the byte 0x82 passes even under it, so 8.3 is not limited to
// ASCII. In the last case the name has 252 characters, and a blank and "[0]" bring the entry to
// 256 before its line end.
TEST(ListDialect, NamesThatCannotBeWritten) {
  ListDialect longNames;
  // Set outright in both dialects, so that the cases do not lean on the default of the flag.
  longNames.shortNames = false;
  ListDialect shortNames;
  shortNames.shortNames = true;
  struct Case {
    const char* what;
    std::string name;
    // A reference, so the dialects must be declared before the table and live as long as it does.
    const ListDialect& dialect;
    std::string reason;  // empty: it can be written
  } const cases[] = {
      {"an 8.3 name", "NEW.ZIP", shortNames, ""},
      {"code page 437 letters", "caf\x82.zip", shortNames, ""},
      {"a long name where long names are listed", "longname.tar.gz", longNames, ""},
      {"a long name where every entry is 8.3", "longname.tar.gz", shortNames,
       "every entry of the list is a DOS 8.3 name"},
      {"a blank", "a b.zip", longNames, "a blank would end its name in the list"},
      {"a tab", "a\tb.zip", longNames, "a control character cannot stand in a list"},
      {"a Ctrl-Z", "a\x1A.zip", longNames, "a control character cannot stand in a list"},
      {"a DEL", "a\x7F.zip", longNames, "a control character cannot stand in a list"},
      {"a pattern", "a*.zip", longNames, "a lookup takes '*' and '?' as patterns"},
      {"a question mark", "a?.zip", longNames, "a lookup takes '*' and '?' as patterns"},
      {"a comment", ";x.zip", longNames, "a line that begins with ';' is a comment"},
      {"a '+' first", "+x.zip", longNames,
       "a line with '+' as its first or second character continues a description"},
      {"a '+' second", "x+y.zip", longNames,
       "a line with '+' as its first or second character continues a description"},
      {"a '+' third", "xy+.zip", longNames, ""},
      {"a name whose entry and counter outgrow a line", std::string(250, 'n') + ".z", longNames,
       "its entry would not fit in one line of the list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnwritableReason(c.dialect, c.name), c.reason);
  }
}

// With width 13, "NEW.ZIP" gets 6 blanks after its 7 characters, while the 14 characters of
// "LONGERNAME.ZIP" already exceed the width and get the one blank that must part name and text. An
// empty continuation prefix means that the list has no further lines, so the description is joined
// with blanks on the entry line.
TEST(ListDialect, EntryLinesFollowTheDialect) {
  ListDialect padded;  // the dialect of an empty list
  ListDialect plain;
  plain.lineEnd = "\n";
  plain.nameWidth = 0;
  plain.counter = "";
  plain.more = "";
  ListDialect blankLed = padded;
  blankLed.more = " +";
  // Keeps the width, counter and '+' prefix of the padded dialect on purpose: the expected lines
  // show that told being false overrules all three, while the CR LF line end still holds.
  ListDialect untold = padded;
  untold.told = false;
  const std::vector<std::string> two = {"First line", "second line"};
  std::vector<std::string> many(8, std::string(40, 'w'));
  // The longest entry that is still written: 7 characters of name and six times a blank and 40
  // letters make 253. A seventh piece would make 294, so the last two of the eight description
  // lines are left out.
  std::string joined = "NEW.ZIP";
  for (int i = 0; i < 6; ++i) joined += " " + std::string(40, 'w');
  struct Case {
    const char* what;
    const ListDialect& dialect;
    std::string name;
    std::vector<std::string> description;
    std::string lines;
  } const cases[] = {
      {"padded, counter, further lines", padded, "NEW.ZIP", two,
       "NEW.ZIP      [0] First line\r\n+second line\r\n"},
      {"a counter and no description", padded, "NEW.ZIP", {}, "NEW.ZIP      [0]\r\n"},
      {"nothing after the name: no blanks either", plain, "new.zip", {}, "new.zip\n"},
      {"a name longer than the padding", padded, "LONGERNAME.ZIP", two,
       "LONGERNAME.ZIP [0] First line\r\n+second line\r\n"},
      {"no further lines: all on the entry line", plain, "new.zip", two, "new.zip First line second line\n"},
      {"blank-led '+' lines", blankLed, "NEW.ZIP", two, "NEW.ZIP      [0] First line\r\n +second line\r\n"},
      {"not told: the name, a blank and the description", untold, "NEW.ZIP", two,
       "NEW.ZIP First line second line\r\n"},
      {"not told, no description", untold, "NEW.ZIP", {}, "NEW.ZIP\r\n"},
      {"joined only as far as one line holds", untold, "NEW.ZIP", many, joined + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EntryLines(c.dialect, c.name, c.description), c.lines);
  }
}

// What an added entry says, the listing reads: its first line lists the file with a count
// of 0 and the first line of the description, each further line continues it, in the
// dialects of an empty list, of blank-led "+" lines, of "+ " lines and of "(n)" counters.
TEST(ListDialect, AddedEntriesReadAsTheListingReadsThem) {
  Board board;
  // The file is lower case on disk and the entry says NEW.ZIP, so a kFound below also depends on a
  // lookup that ignores letter case.
  board.WriteSized("files/new.zip", 10);
  // Starts from a fresh value, so that no field set by an earlier test stays behind the path set
  // next.
  fa = FILEAREA{};
  SetText(fa.filepath, "files/");
  const std::vector<std::string> description = {"First line", "second line"};
  for (const char* list : {"", "A.ZIP [1] x\n +more\n", "A.ZIP [1] x\n+ more\n", "A.ZIP (2) x\n+more\n"}) {
    SCOPED_TRACE(list);
    std::string lines = EntryLines(LearnDialect(list), "NEW.ZIP", description);
    std::vector<LineKind> kinds;
    std::vector<std::string> texts;
    // The step is taken in the body, because each line has its own length. It relies on a '\n' at
    // the end of each line that EntryLines gives; the + 1 keeps that '\n' in the piece.
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at) + 1;
      std::string line = lines.substr(at, end - at);
      at = end;
      // Removes only the CR, which leaves "\n" as the line end, the form in which DosTextReader
      // hands out lines.
      if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
      std::uint32_t files = 0, downloads = 0;
      std::uint64_t bytes = 0;
      // Made anew for each line, so that the text of the entry line cannot pass for that of its
      // continuation.
      LineParts parts;
      LineBuffer nowhere;
      ListedLine read = Process(line.data(), files, downloads, bytes, nowhere, nullptr, false, &parts);
      kinds.push_back(read.kind);
      texts.push_back(parts.text);
      if (read.kind == LineKind::kFound) {
        EXPECT_EQ(read.downloads, 0);
      }
    }
    // Compares the sequence as a whole: one entry line and then one continuation, with nothing
    // before, between or after them.
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::kFound, LineKind::kContinuation}));
    // Stops the test here if the count is wrong, since the checks below index both texts.
    ASSERT_EQ(texts.size(), 2u);
    // Only the end is compared, so the test does not fix what the entry's text holds before its
    // description.
    EXPECT_TRUE(texts[0].ends_with("First line")) << texts[0];
    // A "+ " list shows the blank after its "+" as its other lines show theirs.
    EXPECT_TRUE(texts[1] == "second line" || texts[1] == " second line") << texts[1];
  }
}

// Words are taken in order and a line is closed when the next word would pass column 45. "FILEVIEW
// ... for" has 42 characters and " DOS:" would make 47, so the old break comes out again. "a line
// ... forty-five" has 37, and " columns," would make 46. A word of 50 letters is cut at 45, and
// its last 5 share a line with the next word.
TEST(ListDialect, DescriptionLinesAreItsWordsFilledIntoLines) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> filled;
  } const cases[] = {
      {"lines of a FILE_ID.DIZ that fit stay as they are",
       {"FILEVIEW 1.2 - a fast text file viewer for", "DOS: search, bookmarks and ANSI display."},
       {"FILEVIEW 1.2 - a fast text file viewer for", "DOS: search, bookmarks and ANSI display."}},
      {"short lines are joined", {"one", "two", "three"}, {"one two three"}},
      {"runs of blanks are one blank", {"  Centered   title  "}, {"Centered title"}},
      {"a long line is filled into two",
       {"a line that is longer than forty-five columns, so it goes on"},
       {"a line that is longer than forty-five", "columns, so it goes on"}},
      {"a word longer than a line is cut", {std::string(50, 'x') + " y"}, {std::string(45, 'x'), "xxxxx y"}},
      {"blank lines give nothing", {"", "   "}, {}},
      {"at most ten lines", std::vector<std::string>(12, std::string(45, 'z')),
       std::vector<std::string>(10, std::string(45, 'z'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DescriptionLines(c.lines, 45, 10), c.filled);
  }
}

}  // namespace
