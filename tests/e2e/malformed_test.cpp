// Hostile boards: overlong lines, NUL bytes, binary junk, huge numbers and broken records
// in every input. Every run must end with its proper status, by itself (no signal), with
// nothing on standard error but the program's own warnings (and, for a failed run, its
// error line): a sanitizer build reports any stray memory access there and ends the run
// with a failure status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"
#include "text/ascii.h"

namespace {

using namespace std::string_literals;

// Written with bare line feeds; WriteBase passes it through Crlf before it reaches the board. It
// holds four sections, each with a name line, a "-" line, a body and "End", and mixes macros
// without a width with positive and negative widths, so that a case which spoils another input
// still sends its values through padded and unpadded fields.
const char* kTemplate =
    "AreaHeader\n-\n"
    "== <@areaNum><-4> <@areaName><-30> <@areaDir> <@areaLevel><6> <@areaMaxKb> <@areaMaxFiles> <@areaFree><3>\n"
    "End\n"
    "AreaFooter\n-\n"
    "-- <@areaFiles><5> <@areaLength><8> <@areaDFiles><-6> <@areaDLength>\n"
    "End\n"
    "AreaTopHeader\n-\n"
    "TOP <@areaNum> <@areaName> <@areaFiles> <@areaLength>\n"
    "End\n"
    "ListFooter\n-\n"
    "FOOT <@areaNum> <@totFiles> <@totDFiles><9> <@totLength> <@totDLength>\n"
    "End\n";

// Needs the board because DriveC must name this board's own directory: C:\LISTS\TWO.BBS in
// WriteBase is meant for lists/two.bbs below it. Cases put a spoiled line ahead of this text or
// junk behind it, so a key such as Level can then stand twice in one file.
std::string BaseIni(const Board& board) {
  return "Level = 100\r\nTemplate = LIST\r\nHeader = HEAD.TXT\r\nExcludeFlags = Q\r\nDriveC = " +
         board.dir() + "\r\n";
}

// A small ordinary board; every case then spoils one of its inputs.
void WriteBase(const Board& board) {
  board.Write("parvex.ini", BaseIni(board));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.Write("HEAD.TXT", "Welcome\r\n");
  // The three areas differ on purpose: one has relative paths, one goes through the DriveC
  // mapping, and the last has level 500, above the Level = 100 of BaseIni.
  board.WriteAreas({Area("Files", "list.bbs", "files/"), Area("Drive", "C:\\LISTS\\TWO.BBS", "C:\\FILES\\"),
                    Area("High", "list.bbs", "files/", 500)});
  // One line of each kind: an entry to be wrapped, its continuation, a comment, an entry whose
  // file is not on the board, and plain text.
  board.Write("list.bbs",
              "A.ZIP [3] An archive with a description long enough to be wrapped once\r\n"
              "+ continued\r\n; comment\r\nMISSING.ZIP [1] gone\r\nTEXT line\r\n");
  board.Write("lists/two.bbs", "B.ZIP (2) other\r\n");
  board.WriteSized("files/a.zip", 5000, LocalDay(1995, 5, 5));
  // The second file is empty, so a size of zero is met even on the board that is otherwise
  // ordinary.
  board.WriteSized("files/b.zip", 0, LocalDay(2030, 5, 5));
}

// Gives the same bytes for the same seed on every run, since std::mt19937 has a fixed sequence; a
// failing case can therefore be repeated. The result can hold zero bytes, so it must stay a
// std::string with its length and not pass through a C string.
std::string Junk(std::uint32_t seed, std::size_t n) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Runs the board and checks that the run ended cleanly with one of `statuses`.
void ExpectCleanRun(const Board& board, const std::vector<int>& statuses,
                    const std::string& listingName = "ALLFILES.TXT") {
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  // The exit statuses the cases allow are 0, 1 and 2, so a status of 128 or more would fail the
  // next check too; this one names the cause. Both are EXPECT checks, so the error text below is
  // still examined.
  EXPECT_LT(r.status, 128) << "ended by a signal";
  // The error text is cut to 2000 bytes because the inputs hold lines of 10000 characters and
  // more, which could otherwise flood the test log.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.status), statuses.end())
      << "status " << r.status << "\n" << r.err.substr(0, 2000);
  // The undefined behaviour sanitizer by default prints "runtime error" and lets the program carry
  // on, so the exit status alone can still be 0. The text has to be searched as well.
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos);
  std::istringstream err(r.err);
  // Every line has to carry the program's own prefix. An error line passes only with a status
  // other than 0: a run that reports success and prints an error fails here.
  for (std::string line; std::getline(err, line);)
    EXPECT_TRUE(line.starts_with("parvex: warning: ") ||
                (r.status != 0 && line.starts_with("parvex: error: ")))
        << line;
  if (r.status == 0) {
    // Only a run with status 0 owes a listing. The call rfind(kBanner, 0) looks at position 0
    // alone, so it gives 0 when the listing starts with the banner and npos otherwise, without
    // searching the whole text.
    std::string listing = board.Read(listingName);
    EXPECT_EQ(listing.rfind(kBanner, 0), 0u);
  }
  // None of the inputs written by these tests has a name with a leading dot, so one found after
  // the run was left behind by it.
  for (const std::string& name : board.List()) EXPECT_NE(name.front(), '.') << name;
}

// One row of the table. The defaults stand for the usual demand, status 0 and a listing in
// ALLFILES.TXT, so a row spells out statuses or a listing name only where it departs from that.
struct Hostile {
  const char* what;
  // Called after WriteBase, so it needs to write only the inputs it spoils; the others keep their
  // ordinary content.
  std::function<void(const Board&)> spoil;
  std::vector<int> statuses = {0};
  std::string listing = "ALLFILES.TXT";
};

// One unbroken run of letters, with no blank where a line could be wrapped. Words gives the
// counterpart with blanks.
const std::string k10000(10000, 'x');

// Each word carries the length reached so far, modulo 97, so neighbouring words differ: Words(12)
// gives "word0 word6 ". The final cut makes the length exactly n and may split the last word.
std::string Words(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "word" + std::to_string(s.size() % 97) + " ";
  return s.substr(0, n);
}

// Literals with zero bytes need the s suffix, as a plain literal would end at the first one. After
// \x1A, a letter A to F or a digit would be read as part of the escape. The AllFiles row expects
// 243 letters because "AllFiles = " takes 11 of the 254 characters. Status 1 is expected where the
// Template line stands behind a Ctrl-Z or where only carriage returns divide the lines.
const Hostile kHostile[] = {
    // The configuration file.
    {"ini: overlong first line", [](const Board& b) { b.Write("parvex.ini", k10000 + "\r\n" + BaseIni(b)); }},
    {"ini: overlong Level value", [](const Board& b) { b.Write("parvex.ini", "Level = 5" + std::string(10000, '7') + "\r\n" + BaseIni(b)); }},
    {"ini: overlong Template value", [](const Board& b) { b.Write("parvex.ini", "Level = 5\r\nTemplate = " + k10000 + "\r\n"); }},
    {"ini: overlong Header value", [](const Board& b) { b.Write("parvex.ini", "Header = " + k10000 + "\r\n" + BaseIni(b)); }},
    {"ini: overlong ExcludeFlags value", [](const Board& b) { b.Write("parvex.ini", "ExcludeFlags = " + Words(10000) + "\r\n" + BaseIni(b)); }},
    {"ini: overlong drive mapping", [](const Board& b) { b.Write("parvex.ini", "DriveC = " + std::string(10000, '/') + "\r\n" + BaseIni(b)); }},
    {"ini: overlong AllFiles value", [](const Board& b) { b.Write("parvex.ini", "AllFiles = " + std::string(10000, 'a') + "\r\n" + BaseIni(b)); },
     {0, 2}, std::string(243, 'a')},  // the value within the first 254 characters of the line
    {"ini: NUL bytes", [](const Board& b) { b.Write("parvex.ini", "Level = 1\0\0\r\nTemplate = LI\0ST\r\n\0Header = HEAD.TXT\r\nExcludeFlags = \0Q\r\n"s); }},
    {"ini: Ctrl-Z before Template", [](const Board& b) { b.Write("parvex.ini", "Level = 5\r\n\x1ATemplate = LIST\r\n"); }, {1}},
    {"ini: carriage returns only", [](const Board& b) { b.Write("parvex.ini", "Level = 5\rTemplate = LIST\rHeader = HEAD.TXT\r"); }, {1}},
    {"ini: huge Level", [](const Board& b) { b.Write("parvex.ini", "Level = 99999999999\r\nTemplate = LIST\r\n"); }},
    {"ini: huge negative Level", [](const Board& b) { b.Write("parvex.ini", "Level = -99999999999\r\nTemplate = LIST\r\n"); }},
    {"ini: Level of letters and signs", [](const Board& b) { b.Write("parvex.ini", "Level = +-+-x\r\nTemplate = LIST\r\n"); }},
    {"ini: binary junk after the keys", [](const Board& b) { b.Write("parvex.ini", BaseIni(b) + Junk(1, 20000)); }},

    // Area file lists.
    {"list: 10000 characters without a blank", [](const Board& b) { b.Write("list.bbs", k10000 + "\r\nA.ZIP [1] x\r\n"); }},
    {"list: 10000 characters of words", [](const Board& b) { b.Write("list.bbs", "A.ZIP [2] " + Words(10000) + "\r\n"); }},
    {"list: 10000 characters of continuation", [](const Board& b) { b.Write("list.bbs", "+" + Words(10000) + "\r\n x+" + k10000); }},
    {"list: 10000 characters of comment", [](const Board& b) { b.Write("list.bbs", ";" + Words(10000) + "\r\n"); }},
    {"list: 10000 characters of dotted name", [](const Board& b) {
       // Grows by two characters a pass to exactly 10000, so a dot comes after every letter and
       // also at the end of the name.
       std::string name;
       while (name.size() < 10000) name += "n.";
       // The same name is given twice, at full length with a count and cut to 300 characters
       // without one.
       b.Write("list.bbs", name + " [5] x\r\n" + name.substr(0, 300) + "\r\n");
     }},
    {"list: NUL bytes", [](const Board& b) { b.Write("list.bbs", "A.ZIP\0 [3] x\r\n\0\0\r\nB\0.ZIP [4]\r\n+\0\r\n\0+\r\nA.ZIP [\0 7]\r\n"s); }},
    {"list: binary junk", [](const Board& b) { b.Write("list.bbs", Junk(2, 20000)); }},
    {"list: all bytes 0xFF", [](const Board& b) { b.Write("list.bbs", std::string(5000, '\xFF')); }},
    {"list: counts of 30 digits", [](const Board& b) {
       // Besides the 30-digit values, these counts sit just outside the 32-bit range: 2147483648
       // is one above the largest signed value, -2147483649 one below the smallest, and 4294967296
       // is 2 to the 32nd, which would turn into 0 if cut to 32 bits. The last two entries have a
       // sign with no digit.
       b.Write("list.bbs",
               "A.ZIP [999999999999999999999999999999] x\r\nA.ZIP [-999999999999999999999999999999] y\r\n"
               "A.ZIP [+000000000000000000000000000012] z\r\nA.ZIP [2147483648]\r\nA.ZIP [-2147483649]\r\n"
               "A.ZIP [4294967296] w\r\nA.ZIP x-\r\nA.ZIP x+\r\n");
     }},
    {"list: Ctrl-Z in the middle", [](const Board& b) { b.Write("list.bbs", "A.ZIP [3] x\r\nA.ZI\x1AP [4] y\r\nB.ZIP [5]\r\n"); }},
    {"list: carriage returns only", [](const Board& b) { b.Write("list.bbs", "A.ZIP [3] x\r+ more\r;c\rA.ZIP [2] " + Words(400) + "\r"); }},
    {"list: blanks and line ends", [](const Board& b) { b.Write("list.bbs", "\r\n \r\n  \r\n+\r\n ;\r\n;\r\n \t\r\n\t\r\n++\r\n+"); }},
    {"list: one character, no line end", [](const Board& b) { b.Write("list.bbs", "+"); }},
    {"list: patterns and paths as names", [](const Board& b) {
       // Wildcards, drive letters, and paths that lead out of the area stand where a plain file
       // name is usual. The check asks for a clean end and the banner; it does not look at what
       // the listing says of these names.
       b.Write("list.bbs", "* [1]\r\n? x\r\n*.* [2]\r\n**** [5]\r\n../parvex.ini [3]\r\n/etc/passwd [1]\r\n"
                           "\\\\ x\r\nC: x\r\nC:\\ [2]\r\n...... x\r\n");
     }},

    // The template.
    {"template: 10000-character line with macros", [](const Board& b) {
       // The piece has 53 characters, so 189 passes give a line of 10017. The text between the
       // macros is short, which makes the number of expansions high.
       std::string line;
       while (line.size() < 10000) line += "<@areaName><-20>|<@areaNum><5>|<@areaDir>|<@totFiles>";
       // The footer gets the line twice over, 20034 characters without a break. Its last line has
       // neither a line end nor an "End" after it, so the file stops inside an open section.
       b.Write("LIST.PVX", "AreaHeader\n-\n" + line + "\nEnd\nListFooter\n-\n" + line + line + "\n" + k10000);
     }},
    {"template: huge widths", [](const Board& b) {
       // Widths at the edges of 16 and 32 bits: 32768 is one above the signed 16-bit range, 65542
       // would become 6 if cut to 16 bits, and -2147483648 has no positive counterpart in 32 bits,
       // so its sign cannot simply be turned round.
       b.Write("LIST.PVX",
               "AreaHeader\n-\n<@areaName><99999999999999>|\n<@areaNum><-32768>|\n<@areaDir><2147483648>|\n"
               "<@areaLevel><32767>|\n<@areaFree><-99999999999999999999>|\n<@areaMaxKb><+65542>|\n"
               "<@areaMaxFiles><-2147483648>|\nEnd\nListFooter\n-\n<@totDLength><-32767><@totLength><32768>\nEnd\n");
     }},
    {"template: macro at the very end, no line end", [](const Board& b) { b.Write("LIST.PVX", "ListFooter\n-\n<@totDLength>"); }},
    {"template: width opener at the very end", [](const Board& b) { b.Write("LIST.PVX", "AreaHeader\n-\nA <@areaName><"); }},
    {"template: \"<\" at the end of lines", [](const Board& b) {
       // The line breaks off at each stage of a width: right after the opener, before a carriage
       // return, after a digit, after the minus sign, and after a blank.
       b.Write("LIST.PVX", "AreaHeader\n-\n<@areaName><\n<@areaNum><\r\n<@areaDir><5\n<@areaLevel><-\n<@areaFree>< \nEnd\n");
     }},
    {"template: NUL bytes", [](const Board& b) {
       // The blank in "<\0 5>" is needed: without it the compiler would read \05 as a single octal
       // escape and the zero byte would be gone.
       b.Write("LIST.PVX", "AreaHeader\0\n-\n<@area\0Name> <@areaNum><\0 5>\n\0End\nAreaFooter\n\0\n<@areaFiles>\0<@areaDFiles>\nEnd\n"s);
     }},
    {"template: Ctrl-Z in the middle", [](const Board& b) { b.Write("LIST.PVX", "AreaHeader\n-\n<@areaName>\x1A\nEnd\nListFooter\n-\nX\nEnd\n"); }},
    {"template: carriage returns only", [](const Board& b) { b.Write("LIST.PVX", "AreaHeader\r-\r<@areaName><5>\rEnd\r"); }},
    {"template: binary junk", [](const Board& b) { b.Write("LIST.PVX", Junk(3, 20000)); }},
    {"template: name lines at the end", [](const Board& b) { b.Write("LIST.PVX", "AreaFooter\nEnd\nAreaHeader\n-\nListFooter"); }},
    {"template: area names holding macros", [](const Board& b) {
       // The template stays that of WriteBase, so these texts come in as the values of <@areaName>
       // and <@areaDir>, and a "<" at the end of a value meets the width or the text that follows
       // in the template.
       b.WriteAreas({Area("<@areaNum><@areaName><", "list.bbs", "files/"), Area("<@areaDir><-32768>", "list.bbs", "<<<>>>"),
                     Area("<", "list.bbs", "files/")});
     }},

    // The header text.
    {"header: 10000-character line", [](const Board& b) { b.Write("HEAD.TXT", k10000 + "\r\n" + k10000); }},
    {"header: NUL bytes and junk", [](const Board& b) { b.Write("HEAD.TXT", "a\0b\r\n"s + Junk(4, 5000)); }},
    {"header: Ctrl-Z in the middle", [](const Board& b) { b.Write("HEAD.TXT", "shown\x1Ahidden"); }},

    // FILECFG.PRO.
    {"records: every byte 0xFF", [](const Board& b) {
       // Replaces the whole configuration: without BaseIni there is no Header, no ExcludeFlags to
       // set against the flag bytes of the records, and no drive mapping.
       b.Write("parvex.ini", "Level = -1\r\nTemplate = LIST\r\n");
       // Three records of 266 bytes without a single zero byte, so no text field has an end inside
       // its own bounds.
       b.Write("FILECFG.PRO", std::string(3 * 266, '\xFF'));
     }},
    {"records: random bytes", [](const Board& b) {
       b.Write("parvex.ini", "Level = -1\r\nTemplate = LIST\r\n");
       b.Write("FILECFG.PRO", Junk(5, 6 * 266));
     }},
    {"records: a piece of a record at the end", [](const Board& b) {
       // One good record, one whole record of junk, and 100 bytes of a third.
       b.Write("FILECFG.PRO", AreaBytes({Area("Files", "list.bbs", "files/")}) + Junk(6, 266 + 100));
     }},
    {"records: text fields without zero bytes", [](const Board& b) {
       b.Write("parvex.ini", "Level = -1\r\nTemplate = LIST\r\n");
       std::string r = AreaBytes({Area("", "", "")});
       // Fills the three text fields of 80 bytes each, right up to the next field. The remaining
       // 26 bytes keep the values that Area gave them, so the record is damaged only in its texts.
       for (int i = 0; i < 240; ++i) r[i] = static_cast<char>('A' + i % 26);
       std::string s = AreaBytes({Area("Files", "list.bbs", "files/")});
       // Here the first two texts keep their zero bytes and only the directory fills its field, so
       // this record still leads to list.bbs on the board.
       for (int i = 160; i < 240; ++i) s[i] = 'f';  // a directory name of 80 letters
       b.Write("FILECFG.PRO", r + s);
     }},
    {"records: NUL in the middle of names", [](const Board& b) {
       // The s suffix carries the zero byte and what follows it into the Area arguments, so that
       // letters stand behind the first end of the text.
       b.WriteAreas({Area("Fi\0les"s, "list\0.bbs"s, "files/"), Area("\x01\x02\x1A\xFF", "list.bbs", "files/\0x"s)});
     }},
    {"records: paths that name directories and roots", [](const Board& b) {
       // "C:" has a mapping through DriveC of BaseIni, while "Q:" has none. The other paths name
       // directories where a list file is wanted.
       b.WriteAreas({Area("Root", "/", "/"), Area("Dot", ".", "."), Area("Up", "..", "../"), Area("Drive", "C:", "C:"),
                     Area("Drive root", "C:\\", "C:\\\\"), Area("Unmapped", "Q:\\LIST.BBS", "Q:\\")});
     }},
};

TEST(HostileBoards, EveryRunEndsCleanly) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.what);
    // A new board for every row, so that nothing one case overwrote reaches the next.
    Board board(false);
    WriteBase(board);
    h.spoil(board);
    ExpectCleanRun(board, h.statuses, h.listing);
  }
}

// Pieces from which the random boards are made: structure of every input, numbers at the
// edges, and bytes that the readers treat specially.
const std::vector<std::string> kPieces = {
    "\r\n", "\n", "\r", " ", "  ", "+", ";", "[", "]", "(", "{7}", "\x1A", "\0"s, "\t", "\xFF", "\xFE",
    "<@areaName>", "<@areaDir>", "<@areaLevel>", "<@areaMaxKb>", "<@areaMaxFiles>", "<@areaFree>",
    "<@areaNum>", "<@areaFiles>", "<@areaDFiles>", "<@areaLength>", "<@areaDLength>", "<@totFiles>",
    "<@totDFiles>", "<@totLength>", "<@totDLength>", "<", ">", "<-5>", "<12>", "<0>", "<-32768>",
    "<65542>", "<99999999999>", "End", "AreaHeader", "AreaFooter", "AreaTopHeader", "ListFooter",
    "A.ZIP", "B.ZIP", "a.zip", "*.ZIP", "?.zip", "list.bbs", "C:\\", "\\", "/", "..", "99999999999999999999",
    "-2147483649", "32767", "Header = HEAD.TXT", "ExcludeFlags = ", "DriveC = ", "Level = 3",
};

// The second argument counts pieces, not characters: one piece can be a single byte or a run of up
// to 399 letters. The generator is passed by reference and moves on with every draw, so one more
// or one fewer draw here changes all later boards.
std::string RandomText(std::mt19937& rng, std::size_t pieces) {
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) {
    // One draw in eight gives a raw byte, one in eight a run of a single letter, and six in eight
    // a piece of known structure, so that much of the text gets past the first checks of a reader.
    switch (rng() % 8) {
      case 0: s += static_cast<char>(rng() & 0xFF); break;
      case 1: s += std::string(rng() % 400, static_cast<char>('a' + rng() % 26)); break;
      default: s += kPieces[rng() % kPieces.size()]; break;
    }
  }
  return s;
}

// Four sections with random bodies, random text around them.
std::string RandomTemplate(std::mt19937& rng) {
  std::string t = RandomText(rng, 10);
  for (const char* section : {"AreaHeader", "AreaFooter", "AreaTopHeader", "ListFooter"}) {
    // The leading line feed closes whatever random text came before, so the section name starts a
    // line. Random text follows it on the same line and also takes the place of the "-" line.
    t += "\n"s + section + RandomText(rng, 2) + "\n" + RandomText(rng, 3) + "\n";
    // Adds 0 to 4 pieces of body, each closed by a line feed. A piece can itself hold line ends or
    // "End", so a section may have more lines or end early.
    for (std::size_t lines = rng() % 5; lines > 0; --lines) t += RandomText(rng, 12) + "\n";
    t += "End\n" + RandomText(rng, 5);
  }
  return t;
}

// The outputs and the log that some random boards set.
struct RandomOutputs {
  // Kept as spelled in the configuration, with backslashes and in any case; NamedBy evens that out
  // when it compares them with the files found.
  std::vector<std::string> names;  // of every output and the log
  bool mayFail = false;            // one of them names an input or cannot be made
};

// Names an output may take: new ones, ones that cannot be made, and, in another spelling,
// the inputs that every run reads and the lists that its records name.
std::string RandomOutputLines(std::mt19937& rng, const std::vector<std::string>& listsRead,
                              RandomOutputs* outputs) {
  // The flag tells whether the run may fail with this name: there is no directory nodir, "files"
  // is a directory, and the last three are inputs in another case. "out\NEW.TXT" can be made
  // because WriteRandomBoard creates the directory out.
  std::vector<std::pair<std::string, bool>> names = {
      {"NEW.TXT", false}, {"page.htm", false}, {"out\\NEW.TXT", false}, {"run.log", false},
      {"nodir/x.txt", true}, {"files", true}, {"Parvex.INI", true}, {"filecfg.pro", true},
      {"list.pvx", true}};
  for (const std::string& list : listsRead) {
    std::string upper = list;
    for (char& c : upper) c = UpperAscii(c);
    names.emplace_back(upper, true);
  }
  std::string lines;
  for (const char* key : {"NewFiles", "HtmlFile", "LogFile"}) {
    // Each key is set on about half of the boards. Nothing keeps two keys from drawing the same
    // name.
    if (rng() % 2 != 0) continue;
    const auto& [name, fails] = names[rng() % names.size()];
    lines += std::string(key) + " = " + name + "\r\n";
    outputs->names.push_back(name);
    outputs->mayFail = outputs->mayFail || fails;
  }
  // The random text may hold line ends, so one selection line can spill over into further lines of
  // the configuration.
  if (rng() % 2 == 0) lines += "ExcludeAreas = " + RandomText(rng, 4) + "\r\n";
  if (rng() % 2 == 0) lines += "ExcludeFiles = " + RandomText(rng, 4) + "\r\n";
  return lines;
}

// `outputsRng` draws the lines of the outputs, so that `rng` makes the same boards with
// them or without them.
void WriteRandomBoard(const Board& board, std::mt19937& rng, std::mt19937& outputsRng,
                      RandomOutputs* outputs) {
  const char* levels[] = {"-1", "65535", "99999999999", "7", "0", "x", "-32768"};
  std::string head = "Level = "s + levels[rng() % 7] + "\r\nTemplate = LIST\r\n";
  // Drawn here though it is written last: the order of the draws decides the boards, so moving
  // this line would change all of them.
  std::string tail = RandomText(rng, 30);
  board.Write("LIST.PVX", RandomTemplate(rng));
  board.Write("HEAD.TXT", RandomText(rng, 40));
  // The entry that stands twice is drawn twice as often. The others are a drive path, a missing
  // file, an empty path, a directory, and the template itself taken as a list. The divisor at the
  // draw must match the number of entries.
  const char* lists[] = {"l1.bbs", "l2.bbs", "C:\\L1.BBS", "l1.bbs", "nope", "", "files/", "LIST.PVX"};
  const char* dirs[] = {"files/", "C:\\FILES\\", "files/", "", "files", "/"};
  std::vector<std::string> listsRead;
  std::string areas;
  for (std::size_t records = 1 + rng() % 6; records > 0; --records) {
    // About a quarter of the records are pure junk. They skip the bookkeeping below, so a list
    // they might name by chance is not counted as read.
    if (rng() % 4 == 0) {
      areas += Junk(rng(), 266);
      continue;
    }
    // Cut to 79 bytes, which leaves room for a zero byte in the field of 80.
    AreaSpec a = Area(RandomText(rng, 3).substr(0, 79), lists[rng() % 8], dirs[rng() % 6],
                      static_cast<std::uint16_t>(rng() % 8));
    a.cdrom = static_cast<std::int8_t>(rng() % 5 == 0 ? 1 : rng() % 3);
    // The cast keeps the low 16 bits of the draw, so the whole range including negative values
    // occurs.
    a.maxkb = static_cast<std::int16_t>(rng());
    a.maxfiles = static_cast<std::int16_t>(rng());
    a.free = static_cast<std::uint8_t>(rng());
    areas += AreaBytes({a});
    // A record without a name, or with a zero byte first, is taken as unused, so its list is not
    // offered as an output name that may fail.
    bool inUse = !a.name.empty() && a.name[0] != '\0';
    if (inUse && (a.listpath == "l1.bbs" || a.listpath == "l2.bbs")) listsRead.push_back(a.listpath);
  }
  // A quarter of the boards get 0 to 265 bytes more, always less than a whole record.
  if (rng() % 4 == 0) areas += Junk(rng(), rng() % 266);
  board.Write("FILECFG.PRO", areas);
  board.Write("l1.bbs", RandomText(rng, 300));
  board.Write("l2.bbs", Junk(rng(), rng() % 3000));
  // Gives years from 1980 to 2039.
  board.WriteSized("files/a.zip", rng() % 100000, LocalDay(1980 + static_cast<int>(rng() % 60), 6, 15));
  board.WriteSized("files/B.ZIP", rng() % 3000, LocalDay(1999, 12, 31));
  board.MakeDir("out");
  // The output lines stand before the random tail, because a Ctrl-Z or an open line in the tail
  // would otherwise get in front of them and hide them from the program.
  board.Write("parvex.ini", head + RandomOutputLines(outputsRng, listsRead, outputs) + tail);
}

// Every file below the board with its bytes.
std::map<std::string, std::string> Files(const Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(board.dir()))
    if (e.is_regular_file()) {
      // Paths are kept relative to the board, so they can be compared with the names in the
      // configuration and used again for Read.
      std::string rel = e.path().lexically_relative(board.dir()).string();
      files[rel] = board.Read(rel);
    }
  return files;
}

bool NamedBy(const std::string& file, const std::vector<std::string>& names) {
  for (std::string name : names) {
    // Works on a copy of the name: "out\NEW.TXT" becomes "out/NEW.TXT" and then also matches
    // "out/new.txt".
    std::replace(name.begin(), name.end(), '\\', '/');
    // The lengths must be compared first, since std::equal takes only the start of the second
    // range and would read past the end of a shorter file name.
    if (name.size() == file.size() &&
        std::equal(name.begin(), name.end(), file.begin(),
                   [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }))
      return true;
  }
  return false;
}

// Some boards also set the extra outputs, the selection and the log, and may name inputs
// for them: every input is byte for byte as it was, and nothing appears but the outputs and
// the log.
TEST(HostileBoards, RandomBoardsEndCleanly) {
  // One generator runs through all 40 boards, so each board depends on those before it; a single
  // one cannot be made by starting the loop at its number.
  std::mt19937 rng(20240601);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("random board " + std::to_string(i));
    Board board(false);
    RandomOutputs outputs;
    std::mt19937 outputsRng(static_cast<std::uint32_t>(i));
    WriteRandomBoard(board, rng, outputsRng, &outputs);
    // Taken after the board is complete and before the run, so every later difference comes from
    // the program.
    std::map<std::string, std::string> before = Files(board);
    outputs.names.push_back("ALLFILES.TXT");
    // A doubtful output name permits status 2 but does not demand it; without one, only 0 will do.
    ExpectCleanRun(board, outputs.mayFail ? std::vector<int>{0, 2} : std::vector<int>{0});
    std::map<std::string, std::string> after = Files(board);
    // For a file that is gone, after[name] gives an empty text, which differs from the bytes it
    // held. It also adds the name to the map, which does no harm below because that loop passes
    // over every name found in before.
    for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name << " changed";
    for (const auto& [name, bytes] : after)
      if (!before.count(name)) {
        EXPECT_TRUE(NamedBy(name, outputs.names)) << name << " is no output of the run";
      }
  }
}

}  // namespace
