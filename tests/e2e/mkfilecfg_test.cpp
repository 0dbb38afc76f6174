// mkfilecfg end to end: the records it writes from a description, and the lines it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/block_guard.h"
#include "support/board.h"

namespace fs = std::filesystem;

namespace {

// Three blocks go in and three records must come out, in the order of the text. The text also
// mixes what the reader has to put up with: a comment, blank lines, a line ending in CRLF among
// plain ones, and spaces around a key and its value.
TEST(Mkfilecfg, WritesOneRecordPerBlock) {
  Board board(false);
  // 79 bytes is the longest name written without a warning: the field holds 80, and a name that
  // fills it is warned of, which would break the check below that nothing goes to the error
  // output.
  const std::string longName(79, 'n');
  board.Write("areas.txt",
              "# comment\n\n"
              "[area]\n"
              "name = " + longName + "\n"
              "listpath = lists\\a.bbs\n"
              "flags = A, 6\n"
              "level = 65535\r\n"
              "  maxkb  =  -1  \n"
              "[empty]\n"
              "[area]\n"
              "name = Second\n"
              "cdrom = 1\n"
              "free = 1\n"
              "maxfiles = 300\n"
              "filepath = files\\\n");
  RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The arguments of Area are the name, the list path, the file path and the level. 65535 is the
  // highest level accepted, so the record must hold it as an unsigned 16-bit number.
  AreaSpec first = Area(longName, "lists\\a.bbs", "", 65535);
  // The comma and the space in "A, 6" only part the letters; the record holds "A6".
  first.flags = "A6";
  first.maxkb = -1;
  AreaSpec second = Area("Second", "", "files\\");
  second.cdrom = 1;
  second.free = 1;
  second.maxfiles = 300;
  // The whole file is compared, so the place of a record counts too: the default AreaSpec in the
  // middle stands for the [empty] block, and a build that skipped that block would move Second
  // from the third place to the second.
  EXPECT_EQ(board.Read("FILECFG.PRO"), AreaBytes({first, AreaSpec{}, second}));
}

// Each wrong line: its message, status 65, and an earlier FILECFG.PRO left as it was.
TEST(Mkfilecfg, RefusesAWrongLineAndWritesNothing) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "mkfilecfg: areas.txt:"
  } const cases[] = {
      {"an unknown flag letter", "[area]\nname = A\nflags = A ;\n",
       "3: flags takes the flag letters A to Z and 1 to 6"},
      {"an unknown key", "[area]\ncolour = red\n",
       "2: colour is not a field (name, listpath, filepath, level, flags, cdrom, maxfiles, maxkb, "
       "notops, free, extra)"},
      {"a key before any block", "name = A\n[area]\n", "1: name stands before the first [area] block"},
      {"a line without =", "[area]\nname A\n",
       "2: not a block line ([area] or [empty]) nor a \"key = value\" line"},
      {"a key twice", "[area]\nname = A\nlevel = 1\nname = B\n", "4: name is given twice in one block"},
      {"a key in an empty block", "[area]\nname = A\n[empty]\nname = B\n",
       "4: name stands in an [empty] block, which has no fields"},
      {"a text of 81 bytes", "[area]\nname = " + std::string(81, 'n') + "\n",
       "2: name is 81 bytes long, the field holds 80"},
      {"a percent sign alone", "[area]\nname = 100%\n",
       "2: name a % must be followed by two hex digits (%25 stands for %)"},
      {"level of letters", "[area]\nlevel = abc\n", "2: level takes a whole number from 0 to 65535"},
      {"level below its range", "[area]\nlevel = -1\n", "2: level takes a whole number from 0 to 65535"},
      {"level above its range", "[area]\nlevel = 65536\n", "2: level takes a whole number from 0 to 65535"},
      {"maxkb far above its range", "[area]\nmaxkb = 99999999999\n",
       "2: maxkb takes a whole number from -32768 to 32767"},
      {"maxfiles just above its range", "[area]\nmaxfiles = 32768\n",
       "2: maxfiles takes a whole number from -32768 to 32767"},
      {"a number with a tail", "[area]\nnotops = 3x\n", "2: notops takes a whole number from 0 to 255"},
      {"an empty number", "[area]\nlevel =\n", "2: level takes a whole number from 0 to 65535"},
      {"free as another word", "[area]\nfree = maybe\n",
       "2: free takes yes or no, true or false, on or off, or a whole number from 0 to 255"},
      {"free below its range", "[area]\nfree = -1\n",
       "2: free takes yes or no, true or false, on or off, or a whole number from 0 to 255"},
      {"cdrom above its range", "[area]\ncdrom = 128\n",
       "2: cdrom takes yes or no, true or false, on or off, or a whole number from -128 to 127"},
      {"extra too long", "[area]\nextra = " + std::string(28, '0') + "\n",
       "2: extra takes up to 13 bytes in hex"},
      {"a wrong line after good ones", "[area]\nname = A\n[area]\nname = B\nlevel = x\n",
       "5: level takes a whole number from 0 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    board.Write("areas.txt", c.text);
    // Both rounds use the same board, so the order matters: the round without a FILECFG.PRO has to
    // come first, as it checks that none exists afterwards.
    for (bool earlier : {false, true}) {
      if (earlier) board.Write("FILECFG.PRO", "earlier records");
      RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
      EXPECT_EQ(r.status, 65);
      EXPECT_EQ(r.out, "");
      // The comparison is exact, so a wrong text gives one message and then the line that nothing
      // is written. The number that opens c.message completes the place, as in "areas.txt:3: flags
      // takes ...".
      EXPECT_EQ(r.err, "mkfilecfg: areas.txt:" + c.message + "\nmkfilecfg: 'FILECFG.PRO' is not written\n");
      if (earlier) {
        EXPECT_EQ(board.Read("FILECFG.PRO"), "earlier records");
      } else {
        EXPECT_FALSE(board.Exists("FILECFG.PRO"));
      }
      EXPECT_EQ(board.List().size(), earlier ? 2u : 1u);  // no temporary file left
    }
  }
}

// The middle of three neighbouring lengths: 79 bytes pass in silence, 80 are written with a
// warning and status 0, and 81 are refused with status 65.
TEST(Mkfilecfg, AFullTextFieldIsWrittenWithAWarning) {
  Board board(false);
  board.Write("areas.txt", "[area]\nname = " + std::string(80, 'n') + "\n");
  RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "mkfilecfg: warning: areas.txt:2: name fills all 80 bytes of its field: Parvex "
                   "shows its first 79\n");
  // The warning is about what is shown, not what is stored: the record must equal one built from
  // the same 80-byte name.
  EXPECT_EQ(board.Read("FILECFG.PRO"), AreaBytes({Area(std::string(80, 'n'))}));
}

// The statuses follow the numbers of sysexits.h: 64 for a wrong command line and 66 for an input
// that cannot be read, beside the 65 for wrong data and the 73 for an output that cannot be made
// in the other tests.
TEST(Mkfilecfg, CommandLine) {
  // outStart is compared with the start of the output, so that the short version case can give
  // just the first line. For a wrong command line, err leaves out the hint that the loop appends.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string err;
  } const cases[] = {
      {"help", {"--help"}, 0, "Usage: mkfilecfg AREAS.TXT FILECFG.PRO\n", ""},
      {"short help", {"-h"}, 0, "Usage: mkfilecfg AREAS.TXT FILECFG.PRO\n", ""},
      {"version", {"--version"}, 0,
       "mkfilecfg 0.1 (parvex)\nCopyright (c) 2026 The Parvex authors.\n"
       "MIT licence: free to use, copy, change and share, with no warranty. Its text is\n"
       "LICENSE in the sources, and where Parvex is installed:\n" PARVEX_CONFIGURED_COPYRIGHT "\n",
       ""},
      {"short version", {"-V"}, 0, "mkfilecfg 0.1 (parvex)\n", ""},
      {"no argument", {}, 64, "", "mkfilecfg: takes a text file and the FILECFG.PRO to write\n"},
      {"one argument", {"areas.txt"}, 64, "", "mkfilecfg: takes a text file and the FILECFG.PRO to write\n"},
      {"three arguments", {"areas.txt", "A.PRO", "B.PRO"}, 64, "",
       "mkfilecfg: takes a text file and the FILECFG.PRO to write\n"},
      {"an unknown option", {"--dumb", "FILECFG.PRO"}, 64, "", "mkfilecfg: unknown option '--dumb'\n"},
      {"help with more", {"--help", "areas.txt"}, 64, "", "mkfilecfg: unknown option '--help'\n"},
      {"dump without a file", {"--dump"}, 64, "", "mkfilecfg: --dump takes one FILECFG.PRO\n"},
      {"dump of two files", {"--dump", "A.PRO", "B.PRO"}, 64, "", "mkfilecfg: --dump takes one FILECFG.PRO\n"},
      {"no such text", {"nothing.txt", "FILECFG.PRO"}, 66, "",
       "mkfilecfg: cannot read 'nothing.txt': No such file or directory\n"},
      {"dump of no such file", {"--dump", "NONE.PRO"}, 66, "",
       "mkfilecfg: cannot read 'NONE.PRO': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    // The text exists in all the cases, so that "one argument" and "three arguments" can fail for
    // their count alone and not for a missing file.
    board.Write("areas.txt", "[area]\nname = A\n");
    RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.starts_with(c.outStart)) << r.out;
    // Any output starts with an empty string, so the check above proves nothing for these cases;
    // they need the output itself to be empty.
    if (c.outStart.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.status == 64 ? c.err + "Try 'mkfilecfg --help' for more information.\n" : c.err);
    // The text is still the sole file, so a run that fails after naming an output, such as the one
    // with nothing.txt, leaves neither that output nor a temporary file behind.
    EXPECT_EQ(board.List(), std::vector<std::string>{"areas.txt"});
  }
}

// FILECFG.PRO is written over a regular file only, and never over the text it is made from.
TEST(Mkfilecfg, RefusesAnOutputThatIsItsInputOrNoRegularFile) {
  // Opening a FIFO to write waits until someone opens it to read, and no one does here, so a
  // program that tried it would not come back.
  BlockGuard guard;  // a FIFO in the output's place must not be opened
  struct Case {
    const char* what;
    std::function<void(const Board&)> make;  // puts OUT.PRO in place
    std::string reason;
    bool root = false;
  };
  const std::vector<Case> cases = {
      {"the text itself", [](const Board&) {}, "it is the text it would be made from"},
      {"a link to the text", [](const Board& b) { fs::create_symlink("areas.txt", b.Path("OUT.PRO")); },
       "it is the text it would be made from"},
      {"a directory", [](const Board& b) { b.MakeDir("OUT.PRO"); }, "it is a directory, not a regular file"},
      {"a FIFO", [](const Board& b) { ASSERT_EQ(mkfifo(b.Path("OUT.PRO").c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"a link to a character device",
       [](const Board& b) {
         // The node lies in a directory of its own and OUT.PRO merely links to it, so the refusal
         // has to come from the kind of file behind the link.
         ASSERT_EQ(mknod(b.Path("nodes/FULL").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
         fs::create_symlink("nodes/FULL", b.Path("OUT.PRO"));
       },
       "it is a character device, not a regular file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root && geteuid() != 0) continue;  // mknod needs root; CI runs as root
    Board board(false);
    board.Write("areas.txt", "[area]\nname = A\n");
    board.MakeDir("nodes");
    c.make(board);
    // The first case puts nothing in place: it names areas.txt as both input and output. The
    // others write to the OUT.PRO that make has set up.
    const std::string out = std::string(c.what) == "the text itself" ? "areas.txt" : "OUT.PRO";
    // Taken after make, so that it holds the link, directory or FIFO as well; the comparison at
    // the end then shows that neither these nor the text were replaced.
    auto before = board.Snapshot();
    RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", out});
    EXPECT_EQ(r.status, 73);
    EXPECT_EQ(r.err, "mkfilecfg: cannot write '" + out + "': " + c.reason + "\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// A link to a regular file is accepted, unlike the links of the test before. Putting a new file in
// place under the link's own name would turn the link into a regular file and leave the earlier
// records in host/, so both the link and the file behind it are checked.
TEST(Mkfilecfg, WritesThroughALinkAndKeepsIt) {
  Board board(false);
  board.Write("areas.txt", "[area]\nname = A\n");
  board.Write("host/FILECFG.PRO", "earlier records");
  fs::create_symlink("host/FILECFG.PRO", board.Path("FILECFG.PRO"));
  RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(board.Path("FILECFG.PRO")));
  EXPECT_EQ(board.Read("host/FILECFG.PRO"), AreaBytes({Area("A")}));
}

// A listed name is appended to the file path as it stands.
TEST(Mkfilecfg, WarnsOfAFilePathWithoutItsSeparator) {
  Board board(false);
  board.Write("areas.txt",
              "[area]\nname = A\nfilepath = files\\util\n"
              "[area]\nname = B\nfilepath = files\\util\\\n"
              "[area]\nname = C\nfilepath = files/util/\n"
              "[area]\nname = D\nfilepath = C:\n"
              "[area]\nname = E\nfilepath = files%5C\n"
              "[area]\nname = F\n"
              "[area]\nname = G\nfilepath = files\\ok%20\n");
  RunResult r = RunProgram(MKFILECFG_BINARY, board.dir(), {"areas.txt", "FILECFG.PRO"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "mkfilecfg: warning: areas.txt:3: filepath 'files\\util' does not end in '\\'; its files "
            "are looked up as 'files\\utilNAME'\n"
            "mkfilecfg: warning: areas.txt:20: filepath 'files\\ok%20' does not end in '\\'; its "
            "files are looked up as 'files\\ok%20NAME'\n");
  // A warning drops no block: seven records of 266 bytes make 1862.
  EXPECT_EQ(board.Read("FILECFG.PRO").size(), 7u * 266u);
}

// The demo board's FILECFG.PRO shown as text and built again gives the same bytes.
TEST(Mkfilecfg, DumpOfTheDemoBuildsTheSameBytes) {
  Board board(false);
  std::string demo = ReadFile(PARVEX_SOURCE_DIR "/examples/demo/FILECFG.PRO");
  // With a part record at its end, the dump would leave those bytes out and the two files could
  // not be equal. An empty demo would pass here, but not the search for an area's name below.
  ASSERT_EQ(demo.size() % 266, 0u);
  board.Write("FILECFG.PRO", demo);
  RunResult dump = RunProgram(MKFILECFG_BINARY, board.dir(), {"--dump", "FILECFG.PRO"});
  ASSERT_EQ(dump.status, 0);
  EXPECT_EQ(dump.err, "");
  EXPECT_NE(dump.out.find("name = Games and Diversions\n"), std::string::npos) << dump.out;
  board.Write("dump.txt", dump.out);
  RunResult build = RunProgram(MKFILECFG_BINARY, board.dir(), {"dump.txt", "AGAIN.PRO"});
  ASSERT_EQ(build.status, 0) << build.err;
  // The second build has a name of its own, so these bytes can come only from the text; a byte
  // that the dump lost or changed would show here.
  EXPECT_EQ(board.Read("AGAIN.PRO"), demo);
}

TEST(Mkfilecfg, DumpOfAPartRecordShowsTheWholeOnesWithAWarning) {
  Board board(false);
  // Two records of 266 bytes and 100 more make 632 bytes, so 100 are left over after the second
  // record.
  board.Write("FILECFG.PRO", AreaBytes({Area("One"), Area("Two")}) + std::string(100, 'x'));
  RunResult dump = RunProgram(MKFILECFG_BINARY, board.dir(), {"--dump", "FILECFG.PRO"});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.err, "mkfilecfg: warning: 'FILECFG.PRO' is not a whole number of 266-byte records: "
                      "its last 100 bytes are left out\n");
  // The warning goes to the error output, which keeps the dump a text that can be built again; the
  // result holds the two whole records, 532 bytes.
  board.Write("dump.txt", dump.out);
  ASSERT_EQ(RunProgram(MKFILECFG_BINARY, board.dir(), {"dump.txt", "AGAIN.PRO"}).status, 0);
  EXPECT_EQ(board.Read("AGAIN.PRO"), AreaBytes({Area("One"), Area("Two")}));
}

}  // namespace
