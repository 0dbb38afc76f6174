// parvex --add: the files on disk in no list, appended to their area's list in the list's
// own dialect, every byte it held kept; what it must not or cannot write, left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"
#include "support/text.h"

namespace fs = std::filesystem;

namespace {

const char* const kTemplate = kMarkingTemplate;

const std::string kDemo = PARVEX_SOURCE_DIR "/examples/demo/";
// Uploads with a FILE_ID.DIZ inside: the demo's ZIP and LHA archives under other names.
const std::string kZipWithDiz = ReadFile(kDemo + "files/util/FILEVIEW.ZIP");
const std::string kLhaWithDiz = ReadFile(kDemo + "drive-c/bbs/games/STARFALL.LZH");
// The ZIP's FILE_ID.DIZ, as its lines fill lines of 45 columns, and on one line.
const std::vector<std::string> kZipDiz = {"FILEVIEW 1.2 - a fast text file viewer for",
                                          "DOS: search, bookmarks and ANSI display.",
                                          "Freeware from the Parvex demo board."};
const std::string kZipDizLine =
    "FILEVIEW 1.2 - a fast text file viewer for DOS: search, bookmarks and ANSI display. "
    "Freeware from the Parvex demo board.";

std::string RealData(const std::string& file) { return ReadFile(PARVEX_REALDATA_DIR "/" + file); }
bool HaveRealData() {
  std::error_code ec;
  return fs::is_directory(PARVEX_REALDATA_DIR, ec);
}

// parvex.ini (with `more` keys), the template and the records of a board.
void WriteBoard(const Board& b, const std::vector<AreaSpec>& areas, const std::string& more = "") {
  b.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\n" + more);
  b.Write("LIST.PVX", Crlf(kTemplate));
  b.WriteAreas(areas);
}

// What --add shows of the lines it adds: the lines, without their CRs, and without the
// line end it puts first where the list's last line has none.
std::string Shown(const std::string& old, std::string added) {
  if (!old.empty() && old.back() != '\n') added.erase(0, added.find('\n') + 1);
  std::erase(added, '\r');
  return added;
}

struct DialectCase {
  const char* what;
  std::string list;  // the area's list, files/FILES.BBS, as it is before
  std::map<std::string, std::string> uploads;  // files in files/ that no list names
  std::string added;  // the bytes the list gains
  std::vector<std::string> listed;  // what a listing run then holds (a description on one line is
                                    // wrapped by the listing: only its head is given)
};

// One area whose list lies in its directory: --add appends exactly `added`, says so, and
// then a run lists the uploads, the check finds no file in no list, and --add adds nothing.
void ExpectAdded(const DialectCase& c) {
  SCOPED_TRACE(c.what);
  Board board(false);
  WriteBoard(board, {Area("Uploads", "files\\FILES.BBS", "files\\")});
  board.Write("files/FILES.BBS", c.list);
  for (const auto& [name, bytes] : c.uploads) board.Write("files/" + name, bytes);

  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string now = board.Read("files/FILES.BBS");
  ASSERT_TRUE(now.starts_with(c.list)) << "a byte of the list changed";
  EXPECT_EQ(now.substr(c.list.size()), c.added);
  std::string files = c.uploads.size() == 1 ? "1 file" : std::to_string(c.uploads.size()) + " files";
  EXPECT_EQ(r.out, "area 1 'Uploads': added " + files + " to 'files\\FILES.BBS':\n" + Shown(c.list, c.added) +
                       "added " + files + " to 1 list\n");

  RunResult run = RunProgram(PARVEX_BINARY, board.dir(), {"--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string listing = board.Read("ALLFILES.TXT");
  for (const std::string& line : c.listed) EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  RunResult check = RunProgram(PARVEX_BINARY, board.dir(), {"--check"});
  EXPECT_EQ(check.out.find("in no list"), std::string::npos) << check.out;
  RunResult again = RunProgram(PARVEX_BINARY, board.dir(), {"--add"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "added 0 files to 0 lists\n");
  EXPECT_EQ(board.Read("files/FILES.BBS"), now);
}

// The head of a listing entry of a file of `size` bytes written today.
std::string Head(const std::string& name, std::size_t size) {
  std::string kb = std::to_string(size / 1024 + 1);
  return Pad(name, 14) + " " + PadLeft(kb, 4) + "Kb " + Today() + " ";
}

TEST(Add, TheDemosDialectsAndHandMadeOnes) {
  std::string util = ReadFile(kDemo + "files/util/FILES.BBS");
  std::string diz = kZipDiz[0] + "\r\n+" + kZipDiz[1] + "\r\n+" + kZipDiz[2] + "\r\n";
  const std::vector<DialectCase> cases = {
      {"the demo's utilities: [n] counters, '+' lines, CR LF, 8.3 names",
       util,
       {{"NEWVIEW.ZIP", kZipWithDiz}, {"0FIRST.ZIP", ""}},
       "0FIRST.ZIP [0]\r\nNEWVIEW.ZIP [0] " + diz,
       {Head("0first.zip", 0) + "[0]\r\n", Head("newview.zip", kZipWithDiz.size()) + "[0] " + kZipDiz[0] + "\r\n" +
                                               kIndent + kZipDiz[1] + "\r\n" + kIndent + kZipDiz[2] + "\r\n"}},
      {"blank-led '+' lines and (n) counters",
       "DOOM.ZIP (102) Doom\r\n +Episode one\r\n +Network play\r\nWOLF.ZIP (64) Wolfenstein\r\n",
       {{"MOONFALL.LZH", kLhaWithDiz}},
       "MOONFALL.LZH (0) STARFALL 2.1 - catch the falling stars before\r\n"
       " +they reach the ground. EGA or VGA, keys or\r\n"
       " +joystick, a top-ten table. \xC4\xC4\xC4 Shareware from\r\n"
       " +the Parvex demo board \xC4\xC4\xC4\r\n",
       {Head("moonfall.lzh", kLhaWithDiz.size()) + "(0) STARFALL 2.1 - catch the falling stars before\r\n" + kIndent +
        "they reach the ground. EGA or VGA, keys or\r\n"}},
      {"further lines led by blanks", "GAME.ZIP A game\n        with a second line\n",
       {{"TOOLS.ZIP", kZipWithDiz}},
       "TOOLS.ZIP " + kZipDiz[0] + "\n        " + kZipDiz[1] + "\n        " + kZipDiz[2] + "\n",
       {Head("tools.zip", kZipWithDiz.size()) + kZipDiz[0] + "\r\n"}},
      {"an empty list: CR LF, names padded to 13 columns, [0], '+' lines", "",
       {{"NEWVIEW.ZIP", kZipWithDiz}, {"NEW.TXT", "text"}},
       "NEW.TXT      [0]\r\nNEWVIEW.ZIP  [0] " + diz,
       {Head("new.txt", 4) + "[0]\r\n", Head("newview.zip", kZipWithDiz.size()) + "[0] " + kZipDiz[0] + "\r\n"}},
      {"a last line without its line end", "A.ZIP [1] a", {{"B.ZIP", ""}}, "\r\nB.ZIP [0]\r\n",
       {Head("b.zip", 0) + "[0]\r\n"}},
  };
  for (const DialectCase& c : cases) ExpectAdded(c);
}

TEST(Add, TheDialectsOfRealLists) {
  if (!HaveRealData()) GTEST_SKIP() << "no real lists in " << PARVEX_REALDATA_DIR;
  const std::vector<DialectCase> cases = {
      {"superhackerdocs: LF only, names padded to column 14, no counters, no further lines",
       RealData("superhackerdocs/FILES.BBS"),
       {{"TOOLS.ZIP", kZipWithDiz}, {"new.doc", "a new text"}},
       "new.doc\nTOOLS.ZIP    " + kZipDizLine + "\n",
       {Head("tools.zip", kZipWithDiz.size()) + kZipDiz[0], Head("new.doc", 10) + "\r\n"}},
      {"monsterbook: LF only, one blank after the name", RealData("monsterbook/DESCRIPT.ION"),
       {{"newfile.asm", ""}, {"tools.zip", kZipWithDiz}},
       "newfile.asm\ntools.zip " + kZipDizLine + "\n",
       {Head("newfile.asm", 0) + "\r\n", Head("tools.zip", kZipWithDiz.size()) + kZipDiz[0]}},
      {"bfds: a head line of date, time and size, which only its own tool writes",
       RealData("bfds/FILES.BBS"),
       {{"FRESH.ZIP", kZipWithDiz}, {"zzz.txt", ""}},
       "FRESH.ZIP " + kZipDizLine + "\r\nzzz.txt\r\n",
       {Head("fresh.zip", kZipWithDiz.size()) + kZipDiz[0]}},
  };
  for (const DialectCase& c : cases) ExpectAdded(c);
}

// Another writer (the host) appends to the list, or puts a new list in its place, while
// --add is held: just before its tail is read, or before the list is opened. Both appends
// stay whole, and what the other writer names is not added again.
TEST(Add, WhatAnotherWriterAddsMeanwhileStaysAndIsNotAddedTwice) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string old = "A.ZIP [1] listed\r\n";
  const Hold atTheTail{"pread", 1, "FILES.BBS", "main"};
  // The search opens the list first; --add opens it again to append.
  const Hold atTheOpen{"open", 2, "FILES.BBS", "main"};
  struct Case {
    const char* what;
    Hold hold;
    std::string appended;  // what the other writer appends; empty: it writes a new list
    std::string newList;
    std::string list;  // the list afterwards
  } const cases[] = {
      {"a line naming an upload", atTheTail, "HOST.ZIP [0] the host's own\r\n", "",
       old + "HOST.ZIP [0] the host's own\r\nB.ZIP [0]\r\nC.ZIP [0]\r\n"},
      {"a line naming an upload in another letter case, without its line end", atTheTail,
       "host.zip [0] no line end", "", old + "host.zip [0] no line end\r\nB.ZIP [0]\r\nC.ZIP [0]\r\n"},
      {"a line of a file that is no upload", atTheTail, "OTHER.ZIP [0]\r\n", "",
       old + "OTHER.ZIP [0]\r\nB.ZIP [0]\r\nC.ZIP [0]\r\nHOST.ZIP [0]\r\n"},
      {"a new list in its place, naming an upload", atTheOpen, "",
       "; rewritten\r\nA.ZIP [1] listed\r\nC.ZIP [0] the new list names it\r\n",
       "; rewritten\r\nA.ZIP [1] listed\r\nC.ZIP [0] the new list names it\r\nB.ZIP [0]\r\nHOST.ZIP [0]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, {Area("Uploads", "files\\FILES.BBS", "files\\")});
    board.Write("files/FILES.BBS", old);
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "HOST.ZIP"}) board.Write(std::string("files/") + name, "");
    HeldRunOptions options;
    options.args = {"--add"};
    options.keepTrace = true;
    HeldRun run(PARVEX_BINARY, board.dir(), c.hold, options);
    ASSERT_TRUE(run.WaitUntilHeld());
    if (c.appended.empty()) {
      board.Write("files/NEW.BBS", c.newList);
      ASSERT_EQ(rename(board.Path("files/NEW.BBS").c_str(), board.Path("files/FILES.BBS").c_str()), 0);
    } else {
      int fd = open(board.Path("files/FILES.BBS").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, c.appended.data(), c.appended.size()), static_cast<ssize_t>(c.appended.size()));
      close(fd);
    }
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(board.Read("files/FILES.BBS"), c.list);
    // The list is opened for appending only: a write can land nowhere but at its end.
    int writes = 0;
    for (const TraceLine& t : r.trace)
      if (t.call == "open" && t.path.ends_with("/FILES.BBS") && (t.flags & O_ACCMODE) != O_RDONLY) {
        ++writes;
        EXPECT_NE(t.flags & O_APPEND, 0) << t.flags;
      }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(RunProgram(PARVEX_BINARY, board.dir(), {"--add"}).out, "added 0 files to 0 lists\n");
  }
}

// Two areas: the first's list is what the case makes of it, the second's an ordinary one.
// Whatever the first, the second takes its upload.
struct ListCase {
  const char* what;
  std::function<void(const Board&)> make;  // the first area's list, files/one/ holds its upload
  std::vector<AreaSpec> areas;
  std::string ini;  // more keys
  int status;
  std::string err;
};

const std::string kOtherAdded = "TWO.ZIP [0]\r\n";

void ExpectOthersGoOn(const ListCase& c, bool unprivileged = false) {
  SCOPED_TRACE(c.what);
  Board board(false);
  WriteBoard(board, c.areas, c.ini);
  board.Write("files/one/UP.ZIP", "an upload");
  board.Write("lists/two.bbs", "OLD.ZIP [3] listed\r\n");
  board.Write("files/two/OLD.ZIP", "old");
  board.Write("files/two/TWO.ZIP", "new");
  c.make(board);
  std::map<std::string, std::string> before = board.Snapshot();
  RunResult r = unprivileged ? RunUnprivileged(PARVEX_BINARY, board, {"--add", "--quiet"})
                             : RunProgram(PARVEX_BINARY, board.dir(), {"--add", "--quiet"});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "added 1 file to 1 list\n");
  std::map<std::string, std::string> after = board.Snapshot();
  EXPECT_EQ(after["lists/two.bbs"], before["lists/two.bbs"] + kOtherAdded);
  after["lists/two.bbs"] = before["lists/two.bbs"];
  EXPECT_EQ(after, before);  // not a byte of anything else
}

AreaSpec One(std::string list) { return Area("One", std::move(list), "files/one/"); }
const AreaSpec kTwo = Area("Two", "lists/two.bbs", "files/two/");

TEST(Add, AListItMustNotOrCannotWriteIsLeftAsItWas) {
  auto fifo = [](const Board& b) { ASSERT_EQ(mkfifo(b.Path("lists/one.bbs").c_str(), 0644), 0); };
  auto device = [](const Board& b) { ASSERT_EQ(symlink("/dev/null", b.Path("lists/one.bbs").c_str()), 0); };
  auto list = [](std::string bytes) { return [bytes](const Board& b) { b.Write("lists/one.bbs", bytes); }; };
  auto none = [](const Board&) {};
  AreaSpec cdrom = One("lists/one.bbs");
  cdrom.cdrom = 1;
  const std::string error = "parvex: error: area 1: cannot add to file list ";
  const std::vector<ListCase> cases = {
      {"a FIFO", fifo, {One("lists/one.bbs"), kTwo}, "", 2,
       error + "'lists/one.bbs': it is a FIFO, not a regular file\n"},
      {"a link to a device", device, {One("lists/one.bbs"), kTwo}, "", 2,
       error + "'lists/one.bbs': it is a character device, not a regular file\n"},
      {"parvex.ini", none, {One("parvex.ini"), kTwo}, "", 2, error + "'parvex.ini': it is an input of this run\n"},
      {"the template", none, {One("LIST.PVX"), kTwo}, "", 2, error + "'LIST.PVX': it is an input of this run\n"},
      {"the header text", list("A header\r\n"), {One("lists/one.bbs"), kTwo}, "Header = lists/ONE.BBS\r\n", 2,
       error + "'lists/one.bbs': it is an input of this run\n"},
      {"FILECFG.PRO", none, {One("filecfg.pro"), kTwo}, "", 2, error + "'filecfg.pro': it is an input of this run\n"},
      {"the listing", list("an old listing\r\n"), {One("lists/one.bbs"), kTwo}, "AllFiles = lists/one.bbs\r\n", 2,
       error + "'lists/one.bbs': it is an output of this run\n"},
      {"the log", list("an old log line\n"), {One("lists/one.bbs"), kTwo}, "LogFile = lists/one.bbs\r\n", 2,
       "parvex: warning: LogFile 'lists/one.bbs' is an input of this run; no line is written to it\n" + error +
           "'lists/one.bbs': it is an output of this run\n"},
      {"a list whose text ends at a Ctrl-Z", list("A.ZIP [1] x\r\n\x1A"), {One("lists/one.bbs"), kTwo}, "", 2,
       error + "'lists/one.bbs': its text ends at a Ctrl-Z byte, and lines after it are never read\n"},
      {"a list that does not exist is not made", none, {One("lists/one.bbs"), kTwo}, "", 0,
       "parvex: warning: area 1: cannot open file list 'lists/one.bbs': No such file or directory; it is not "
       "created, and nothing is added to it\n"},
      {"a CD-ROM area's", list("; on the disc\r\n"), {cdrom, kTwo}, "", 0, ""},
      {"a directory that a CD-ROM area names too", list("; one\r\n"),
       {One("lists/one.bbs"), kTwo, [] {
          AreaSpec cd = Area("Disc", "lists/cd.bbs", "files/one/");
          cd.cdrom = 1;
          return cd;
        }()},
       "", 0,
       "parvex: warning: area 1: nothing is added to 'lists/one.bbs': files in no list are not looked for in "
       "'files/one/': area 3, on CD-ROM, names it too, and its list is not read\n"},
  };
  for (const ListCase& c : cases) ExpectOthersGoOn(c);
}

// Run as an ordinary user: a list that may be read but not written, and one that may not
// even be read.
TEST(Add, AListThatAnOrdinaryUserMayNotWrite) {
  const std::string error = "parvex: error: area 1: cannot add to file list 'lists/one.bbs': Permission denied\n";
  const std::vector<ListCase> cases = {
      {"read-only", [](const Board& b) {
         b.Write("lists/one.bbs", "A.ZIP [1] x\r\n");
         chmod(b.Path("lists/one.bbs").c_str(), 0444);
       }, {One("lists/one.bbs"), kTwo}, "", 2, error},
      {"neither readable nor writable", [](const Board& b) {
         b.Write("lists/one.bbs", "A.ZIP [1] x\r\n");
         chmod(b.Path("lists/one.bbs").c_str(), 0);
       }, {One("lists/one.bbs"), kTwo}, "", 2, error},
  };
  for (const ListCase& c : cases) {
    // The second area's list is the user's to write.
    ListCase own = c;
    own.make = [&c](const Board& b) {
      c.make(b);
      if (geteuid() == 0) chown(b.Path("lists/two.bbs").c_str(), kOtherUser, kOtherGroup);
    };
    ExpectOthersGoOn(own, true);
  }
}

// The demo board as it is kept, with three uploads, its files dated in the past.
void DemoWithUploads(const Board& board, const std::string& more = "") {
  std::ifstream names(PARVEX_SOURCE_DIR "/examples/demo-files.txt");
  for (std::string name; std::getline(names, name);)
    if (!name.empty() && name[0] != '#') board.Write(name, ReadFile(kDemo + name));
  board.Write("parvex.ini", board.Read("parvex.ini") + more);
  board.Write("files/util/NEWVIEW.ZIP", kZipWithDiz);
  board.Write("drive-c/bbs/games/MOONFALL.LZH", kLhaWithDiz);
  board.Write("files/prog/NEW.TXT", "a new text");
  board.Write("files/members/HIDDEN.ZIP", "in an area that the listing leaves out");
}

const std::string kDemoAdded =
    "area 1 'General Utilities': would add 1 file to 'files\\util\\FILES.BBS':\n"
    "NEWVIEW.ZIP [0] FILEVIEW 1.2 - a fast text file viewer for\n"
    "+DOS: search, bookmarks and ANSI display.\n"
    "+Freeware from the Parvex demo board.\n"
    "area 2 'Games and Diversions': would add 1 file to 'C:\\BBS\\GAMES\\FILES.BBS':\n"
    "MOONFALL.LZH [0] STARFALL 2.1 - catch the falling stars before\n"
    "+they reach the ground. EGA or VGA, keys or\n"
    "+joystick, a top-ten table. \xC4\xC4\xC4 Shareware from\n"
    "+the Parvex demo board \xC4\xC4\xC4\n"
    "area 7 'Programming and Source Code': would add 1 file to 'Files\\Prog\\files.bbs':\n"
    "NEW.TXT [0]\n"
    "would add 3 files to 3 lists\n";

const std::string kNoNewList =
    "parvex: warning: area 8: cannot open file list 'files\\new\\FILES.BBS': No such file or directory; it is "
    "not created, and nothing is added to it\n";

// A dry run shows the lines and changes nothing: no byte, no time, no log line.
TEST(Add, ADryRunShowsTheLinesAndChangesNothing) {
  Board board(false);
  DemoWithUploads(board, "LogFile = parvex.log\r\n");
  SettleBoard(board.dir());
  std::map<std::string, std::string> bytes = board.Snapshot();
  std::map<std::string, std::string> times = board.Times();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--add", "--dry-run"}, {"--dry-run", "--add", "--quiet"}, {"--add", "--dry-run", "-j1"}}) {
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args);
    EXPECT_EQ(r.status, 0);
    bool quiet = std::find(args.begin(), args.end(), "--quiet") != args.end();
    EXPECT_EQ(r.out, quiet ? "would add 3 files to 3 lists\n" : kDemoAdded);
    EXPECT_EQ(r.err, kNoNewList);
    EXPECT_EQ(board.Snapshot(), bytes);
    EXPECT_EQ(board.Times(), times);
  }
  // The run adds what the dry run showed, and its log line says how much.
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add"});
  EXPECT_EQ(r.status, 0);
  std::string added = kDemoAdded;
  for (std::size_t at; (at = added.find("would add")) != std::string::npos;) added.replace(at, 9, "added");
  EXPECT_EQ(r.out, added);
  std::string log = board.Read("parvex.log");
  EXPECT_TRUE(log.ends_with(": board " + board.dir() + ": added 3 files to 3 lists\n")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST(Add, ANameThatCannotStandInTheListGetsAWarning) {
  Board board(false);
  WriteBoard(board, {Area("Uploads", "files\\FILES.BBS", "files\\")});
  board.Write("files/FILES.BBS", "A.ZIP [1] listed\r\n");
  for (const char* name : {"A.ZIP", "GOOD.ZIP", "a b.zip", ";c.zip", "+d.zip", "e+f.zip", "g*.zip", "tab\t.zip",
                           "LongFileName.zip", "b\\s.zip"})
    board.Write(std::string("files/") + name, "");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add", "--quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "added 1 file to 1 list\n");
  const std::string n = "parvex: warning: area 1: ";
  const std::string to = " is not added to 'files\\FILES.BBS': ";
  EXPECT_EQ(r.err, n + "'+d.zip'" + to + "a line with '+' as its first or second character continues a description\n" +
                       n + "';c.zip'" + to + "a line that begins with ';' is a comment\n" +
                       n + "'LongFileName.zip'" + to + "every entry of the list is a DOS 8.3 name\n" +
                       n + "'a b.zip'" + to + "a blank would end its name in the list\n" +
                       n + "'b\\s.zip'" + to + "the listing would not find it by that name\n" +
                       n + "'e+f.zip'" + to + "a line with '+' as its first or second character continues a description\n" +
                       n + "'g*.zip'" + to + "a lookup takes '*' and '?' as patterns\n" +
                       n + "'tab\\x09.zip'" + to + "a control character cannot stand in a list\n");
  EXPECT_EQ(board.Read("files/FILES.BBS"), "A.ZIP [1] listed\r\nGOOD.ZIP [0]\r\n");
}

// A write of the list that fails, is cut short or cannot be synced is undone; so is nothing
// written after a failed read of its tail. The other list still takes its line.
TEST(Add, AWriteThatFailsIsUndone) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  const std::string one = "A.ZIP [1] listed\r\n" + std::string(2000, ';') + "\r\n";
  const std::string error = "parvex: error: area 1: cannot add to file list 'lists/one.bbs': ";
  struct Case {
    const char* what;
    std::optional<Fault> fault;
    long fileSizeLimit;
    int status;
    std::string err;
  } const cases[] = {
      {"a write that fails", Fault{"write", 1, "one.bbs"}, -1, 3,
       error + "Input/output error; the list is left as it was\n"},
      {"a disk that is full", Fault{"write", 1, "one.bbs", "ENOSPC"}, -1, 3,
       error + "No space left on device; the list is left as it was\n"},
      {"a write cut short by the file size limit", std::nullopt, static_cast<long>(one.size()) + 5, 3,
       error + "only 5 of 12 bytes could be written; the list is left as it was\n"},
      {"a sync that fails", Fault{"fsync", 1, "one.bbs"}, -1, 3,
       error + "cannot sync it: Input/output error; the list is left as it was\n"},
      {"a read of the tail that fails", Fault{"pread", 1, "one.bbs"}, -1, 4, error + "Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, {One("lists/one.bbs"), kTwo});
    board.Write("lists/one.bbs", one);
    board.Write("files/one/UP.ZIP", "");
    board.Write("lists/two.bbs", "");
    board.Write("files/two/TWO.ZIP", "");
    RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    RunResult r = c.fault ? RunWithFault(PARVEX_BINARY, board.dir(), *c.fault, {"--add", "-q"}, options)
                          : RunProgram(PARVEX_BINARY, board.dir(), {"--add", "-q"}, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "added 1 file to 1 list\n");
    EXPECT_EQ(board.Read("lists/one.bbs"), one);
    EXPECT_EQ(board.Read("lists/two.bbs"), "TWO.ZIP      [0]\r\n");
  }
}

// A read that fails while the lists are read stops --add at once, before any list is
// written: what that list names is not known.
TEST(Add, AFailedReadOfAListStopsItBeforeAnyWrite) {
  SKIP_WITHOUT_FAULT_LIBRARY();
  Board board(false);
  WriteBoard(board, {kTwo, One("lists/one.bbs")});
  board.Write("lists/one.bbs", "A.ZIP [1] listed\r\n");
  board.Write("files/one/UP.ZIP", "");
  board.Write("lists/two.bbs", "");
  board.Write("files/two/TWO.ZIP", "");
  std::map<std::string, std::string> before = board.Snapshot();
  RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"read", 1, "one.bbs"}, {"--add", "-j1"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, " * ERROR * Couldn't read : lists/one.bbs \n\n");
  EXPECT_EQ(r.err, "parvex: error: cannot read 'lists/one.bbs': Input/output error\n");
  EXPECT_EQ(board.Snapshot(), before);
}

TEST(Add, AWrongCommandLineTouchesNothing) {
  Board board(false);
  WriteBoard(board, {Area("One", "one.bbs", "files/"), Area("Sysop", "sysop.bbs", "files/", 20)});
  board.Write("one.bbs", "");
  board.Write("files/UP.ZIP", "");
  std::map<std::string, std::string> before = board.Snapshot();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } const cases[] = {
      {{"--area", "1"}, "--area goes with --add only"},
      {{"--dry-run"}, "--dry-run goes with --add only"},
      {{"--check", "--dry-run"}, "--dry-run goes with --add only"},
      {{"--add", "--check"}, "--check and --add cannot be given together"},
      {{"--add", "--add"}, "--add is given twice"},
      {{"--add", "--dry-run", "--dry-run"}, "--dry-run is given twice"},
      {{"--add", "--area", "0"}, "--area takes an area number from 1 to 32767, not '0'"},
      {{"--add", "--area=32768"}, "--area takes an area number from 1 to 32767, not '32768'"},
      {{"--add", "--area", "+1"}, "--area takes an area number from 1 to 32767, not '+1'"},
      {{"--add", "--area"}, "--area needs an area number"},
      {{"--add", "extra"}, "unexpected operand 'extra'"},
      {{"--add", "--area", "2"}, "--area 2: area 2 'Sysop' is not in the listing: its level 20 is above Level 10"},
      {{"--add", "--area", "1", "--area", "3"}, "--area 3: 'FILECFG.PRO' holds no area 3 in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), c.args);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "parvex: error: " + c.reason + "\nTry 'parvex --help' for more information.\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// A directory that several listed areas search gives its files to the first of them, or
// to the first of those that --area names; a directory that none of them searches keeps
// its files in no list.
TEST(Add, TheFilesOfADirectoryGoToItsFirstListedArea) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> added;  // list: what it gains
  } const cases[] = {
      {"the first listed area, not the one left out before it", {},
       {{"two.bbs", "SHARED.ZIP [0]\r\n"}, {"four.bbs", "FOUR.ZIP [0]\r\n"}}},
      {"the area that --area names", {"--area", "3"}, {{"three.bbs", "SHARED.ZIP [0]\r\n"}}},
      {"the first of the areas named", {"--area=4", "--area", "3", "--area", "2"},
       {{"two.bbs", "SHARED.ZIP [0]\r\n"}, {"four.bbs", "FOUR.ZIP [0]\r\n"}}},
      {"an area of its own only", {"--area", "4"}, {{"four.bbs", "FOUR.ZIP [0]\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, {Area("Sysop", "one.bbs", "shared/", 20), Area("Two", "two.bbs", "shared/"),
                       Area("Three", "three.bbs", "shared/"), Area("Four", "four.bbs", "four/")});
    for (const char* list : {"one.bbs", "two.bbs", "three.bbs", "four.bbs"})
      board.Write(list, "OLD.ZIP [1] listed\r\n");
    for (const char* file : {"shared/OLD.ZIP", "shared/SHARED.ZIP", "four/OLD.ZIP", "four/FOUR.ZIP"})
      board.Write(file, "");
    std::vector<std::string> args = {"--add", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* list : {"one.bbs", "two.bbs", "three.bbs", "four.bbs"}) {
      auto gained = c.added.find(list);
      EXPECT_EQ(board.Read(list), "OLD.ZIP [1] listed\r\n" + (gained == c.added.end() ? "" : gained->second)) << list;
    }
  }
}

// The same lines whatever the number of jobs: the heads of many files are read by several
// threads, each description put in its place.
TEST(Add, TheLinesAreTheSameAtAnyNumberOfJobs) {
  std::string first;
  for (const char* jobs : {"1", "4", "16"}) {
    SCOPED_TRACE(jobs);
    Board board(false);
    WriteBoard(board, {Area("Uploads", "files\\FILES.BBS", "files\\")});
    board.Write("files/FILES.BBS", "");
    for (int i = 0; i < 300; ++i) {
      std::string name = "F" + std::to_string(1000 + i);
      board.Write("files/" + name + (i % 3 == 0 ? ".ZIP" : i % 3 == 1 ? ".LZH" : ".TXT"),
                  i % 3 == 0 ? kZipWithDiz : i % 3 == 1 ? kLhaWithDiz : "text");
    }
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add", "--jobs", jobs});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string list = board.Read("files/FILES.BBS");
    // Three lines for each ZIP's description, four for each LHA archive's, one for a text.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 100 * 3 + 100 * 4 + 100);
    if (first.empty()) first = list;
    EXPECT_EQ(list, first);
  }
}

// The lines a failed --add wrote are in its log line, with the error and the status.
TEST(Add, TheLogLineOfAFailedAdd) {
  Board board(false);
  WriteBoard(board, {One("lists/one.bbs"), kTwo}, "LogFile = add.log\r\n");
  board.MakeDir("lists");
  ASSERT_EQ(mkfifo(board.Path("lists/one.bbs").c_str(), 0644), 0);
  board.Write("files/one/UP.ZIP", "");
  board.Write("lists/two.bbs", "");
  board.Write("files/two/TWO.ZIP", "");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add", "-q"});
  EXPECT_EQ(r.status, 2);
  std::string log = board.Read("add.log");
  EXPECT_TRUE(log.ends_with(": area 1: cannot add to file list 'lists/one.bbs': it is a FIFO, not a regular "
                            "file; added 1 file to 1 list; status 2\n"))
      << log;
}

// --add keeps what the check keeps, 8 bytes a listed file, and besides it the lines it adds
// and a few bytes an entry, however many files it adds.
TEST(Add, ItsMemoryIsThatOfTheCheckAndTheLinesItAdds) {
  SKIP_WHERE_MEMORY_IS_NOT_THE_PROGRAMS();
  constexpr int kFiles = 200000;
  Board board(false);
  board.MakeDir("shared");
  for (int f = 0; f < kFiles; ++f) {
    int fd = open(board.Path("shared/file" + std::to_string(f) + ".zip").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  WriteBoard(board, {Area("One", "one.bbs", "shared/"), Area("Two", "two.bbs", "shared/")});
  board.Write("one.bbs", "; nothing\r\n");
  board.Write("two.bbs", "; nothing\r\n");
  RunOptions options;
  options.measurePeak = true;
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--add", "--quiet"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "added 200000 files to 1 list\n");
  long added = static_cast<long>(board.Read("one.bbs").size()) / 1024;
  EXPECT_LE(r.peakKb, 16 * 1000 + 16 * kFiles / 1000 + 2 * added);
}

}  // namespace
