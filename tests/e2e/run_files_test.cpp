// The files of a run, end to end: no output ever replaces a file the run reads, an output
// that is the same file as an earlier one is not written, the log is kept away from all of
// them, a run started without its standard descriptors writes no screen line into a file,
// and a replaced listing keeps its group.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "support/board.h"
#include "support/output.h"

namespace fs = std::filesystem;

namespace {

// ListFooter is the last section of the template, so a listing that ends in "[FOOT 1]" ran to its
// end with one file counted. The tests below take that text as the sign of a complete output.
const char* kTemplate =
    "AreaHeader\n-\n[AH <@areaNum> <@areaName>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum> <@areaFiles>]\nEnd\n"
    "ListFooter\n-\n[FOOT <@totFiles>]\nEnd\n";

// Every input a run reads: parvex.ini (Level, Template, Header and `moreIni`), the template,
// the header text, FILECFG.PRO with a listed area and a CD-ROM area that is not listed, and
// their lists.
void WriteBoard(const Board& board, const std::string& moreIni, const std::string& header = "HEAD.TXT") {
  // Level has to stay the first line, because the log test makes a run without Level by cutting
  // the text up to the first CR LF. `moreIni` is put in as it is, so callers end their own lines
  // with CR LF.
  board.Write("parvex.ini", "Level = 10\r\nTemplate = LIST\r\nHeader = " + header + "\r\n" + moreIni);
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.Write("HEAD.TXT", "Welcome\r\n");
  board.WriteAreas({Area("Files", "lists\\ONE.BBS", "files/"),
                    AreaSpec{.name = "On CD", .listpath = "lists/cd.bbs", .filepath = "files/", .cdrom = 1}});
  board.Write("lists/one.bbs", "A.ZIP [1] an archive\r\n");
  board.Write("lists/cd.bbs", "B.ZIP [2] on the CD\r\n");
  board.WriteSized("files/a.zip", 100);
}

// Starts with the name as it is on disk, a.zip, not as the list spells it, and with 100 bytes
// shown as 1Kb. The text stops before the date, for which WriteBoard sets no value.
const std::string kListed = "[AH 1 Files]\r\na.zip             1Kb ";

TEST(OutputsOverInputs, AnOutputThatIsAnInputIsNotCreatedAndTheOthersAreCompleted) {
  struct Case {
    const char* what;
    std::string ini;     // the outputs
    std::string name;    // of the output that is refused
    std::map<std::string, std::string> links;  // link -> target, made before the run
    // False where AllFiles itself is the refused output. NEW.TXT is then the file that has to be
    // complete, so such a case must also set NewFiles.
    bool listingWritten;
    std::string header = "HEAD.TXT";
  };
  const std::vector<Case> cases = {
      {"FILECFG.PRO", "NewFiles = FILECFG.PRO\r\n", "FILECFG.PRO", {}, true},
      {"parvex.ini in another letter case", "HtmlFile = Parvex.Ini\r\n", "Parvex.Ini", {}, true},
      {"the template", "NewFiles = list.pvx\r\n", "list.pvx", {}, true},
      {"the header text", "HtmlFile = .\\HEAD.TXT\r\n", ".\\HEAD.TXT", {}, true},
      {"a listed area's list", "NewFiles = LISTS\\ONE.BBS\r\n", "LISTS\\ONE.BBS", {}, true},
      {"the list of an area that is not listed", "HtmlFile = lists/CD.BBS\r\n", "lists/CD.BBS", {}, true},
      {"the listing itself over a list", "AllFiles = lists/one.bbs\r\nNewFiles = NEW.TXT\r\n",
       "lists/one.bbs", {}, false},
      {"a link to an input", "HtmlFile = page.htm\r\n", "page.htm", {{"page.htm", "FILECFG.PRO"}}, true},
      {"a name in a linked directory", "NewFiles = alias/parvex.ini\r\n", "alias/parvex.ini",
       {{"alias", "."}}, true},
      {"a link in one directory to an input in another", "NewFiles = lists/new.txt\r\n",
       "lists/new.txt", {{"lists/new.txt", "../LIST.PVX"}}, true},
      {"the header text that is not there yet", "NewFiles = later.txt\r\n", "later.txt", {}, true,
       "LATER.TXT"},
      {"a dangling link to the header text that is not there yet", "HtmlFile = www.htm\r\n",
       "www.htm", {{"www.htm", "later.txt"}}, true, "later.txt"},
  };
  std::vector<Case> all = cases;
  // The archive of the listings is an output like the others.
  if (ArchiveSupportMissing().empty()) all.push_back({"the archive over the template", "ZipFile = LIST.PVX\r\n", "LIST.PVX", {}, true});
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini, c.header);
    // Targets are taken relative to the link's own directory, so lists/new.txt needs
    // "../LIST.PVX". The links come after WriteBoard because lists/ must exist, and before the
    // snapshot so that they belong to the state before the run.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, board.Path(link));
    auto before = board.Snapshot();
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 2);
    // The two screen messages are searched as one string, which proves that the refusal follows
    // its own "Creating" line with nothing between, and that both show the name as parvex.ini
    // spells it.
    EXPECT_NE(r.out.find(" \xFE Creating " + c.name + "\n\n * ERROR * Couldn't create : " + c.name + " \n\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("parvex: error: cannot create '" + c.name + "': it is an input of this run\n"),
              std::string::npos)
        << r.err;
    auto after = board.Snapshot();
    // `after[name]` gives an empty string for a file that has gone, so a removed input fails here
    // like a changed one as long as it had content.
    for (const auto& [name, content] : before) EXPECT_EQ(after[name], content) << name;
    for (const auto& [name, content] : after)
      if (!before.count(name)) {
        EXPECT_TRUE(name == "ALLFILES.TXT" || name == "NEW.TXT") << name;
      }
    std::string written = board.Read(c.listingWritten ? "ALLFILES.TXT" : "NEW.TXT");
    EXPECT_NE(written.find("[FOOT 1]\r\n"), std::string::npos) << written;
  }
}

TEST(OutputsOverInputs, AnOutputThatIsTheSameFileAsAnEarlierOneIsNotWritten) {
  struct Case {
    const char* what;
    std::string ini;
    std::map<std::string, std::string> links;
    std::string warning;
  };
  // Earlier means the program's order of outputs, not that of the lines in parvex.ini: the last
  // case sets HtmlFile first, yet NewFiles is the one written and HtmlFile is given up. It also
  // joins the two names across letter case, PAGE.HTM and page.htm.
  const std::vector<Case> cases = {
      {"a link to the listing", "NewFiles = new.txt\r\n", {{"new.txt", "ALLFILES.TXT"}},
       "NewFiles 'new.txt' names the same file as AllFiles; it is not written"},
      {"the listing through a linked directory", "HtmlFile = www/allfiles.txt\r\n", {{"www", "."}},
       "HtmlFile 'www/allfiles.txt' names the same file as AllFiles; it is not written"},
      {"a dangling link to where the page goes", "HtmlFile = PAGE.HTM\r\nNewFiles = new.txt\r\n",
       {{"new.txt", "page.htm"}},
       "HtmlFile 'PAGE.HTM' names the same file as NewFiles; it is not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, c.ini);
    board.Write("ALLFILES.TXT", "old listing\r\n");
    for (const auto& [link, target] : c.links) fs::create_symlink(target, board.Path(link));
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "parvex: warning: " + c.warning + "\n");
    // In the last case new.txt is itself written, through the link. Putting a new file in place
    // under the link's own name would turn it into a plain file and fail here.
    for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(board.Path(link))) << link;
    // The listing is the listing, not the output that names it too.
    std::string listing = board.Read("ALLFILES.TXT");
    EXPECT_NE(listing.find(kListed), std::string::npos) << listing;
    EXPECT_EQ(listing.find("<html"), std::string::npos);
  }
}

// Each log name is tried with a run that completes and with one that ends with status 1, since
// both could append a line to the file that LogFile names.
TEST(OutputsOverInputs, ALogThatIsAFileOfTheRunGetsNoLineOnAnyEnd) {
  struct Case {
    const char* what;
    std::string logFile;
    std::string warning;
    std::map<std::string, std::string> links;
  };
  const std::vector<Case> cases = {
      {"the listing", "allfiles.txt",
       "LogFile 'allfiles.txt' names the same file as AllFiles; no line is written to it", {}},
      {"the new-files listing by a link", "run.log",
       "LogFile 'run.log' names the same file as NewFiles; no line is written to it",
       {{"run.log", "NEW.TXT"}}},
      {"FILECFG.PRO", "FILECFG.PRO", "LogFile 'FILECFG.PRO' is an input of this run; no line is written to it", {}},
      {"an area's list", "LISTS/ONE.BBS",
       "LogFile 'LISTS/ONE.BBS' is an input of this run; no line is written to it", {}},
      {"the template", "LIST.PVX", "LogFile 'LIST.PVX' is an input of this run; no line is written to it", {}},
  };
  for (bool complete : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (complete ? ", a complete run" : ", a run without Level"));
      Board board(false);
      WriteBoard(board, "NewFiles = NEW.TXT\r\nLogFile = " + c.logFile + "\r\n");
      if (!complete) {
        std::string ini = board.Read("parvex.ini");
        // With "Level = 10" in front, find returns 10 and the cut starts at 12, so the text now
        // begins with the Template line.
        board.Write("parvex.ini", ini.substr(ini.find("\r\n") + 2));
      }
      board.Write("ALLFILES.TXT", "old listing\r\n");
      for (const auto& [link, target] : c.links) fs::create_symlink(target, board.Path(link));
      auto before = board.Snapshot();
      RunResult r = RunProgram(PARVEX_BINARY, board.dir());
      EXPECT_EQ(r.status, complete ? 0 : 1);
      // A search and not a comparison, because the run without Level also reports its error on
      // standard error. Equal first and last positions of "LogFile" then limit the warning to one.
      EXPECT_NE(r.err.find("parvex: warning: " + c.warning + "\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("LogFile"), r.err.rfind("LogFile")) << "one word about the log: " << r.err;
      auto after = board.Snapshot();
      for (const char* name : {"parvex.ini", "FILECFG.PRO", "LIST.PVX", "HEAD.TXT", "lists/one.bbs"})
        EXPECT_EQ(after[name], before[name]) << name;
      if (complete) {
        // A log line appended to either listing would come after the footer, so ends_with catches
        // it where a search would not.
        EXPECT_TRUE(after["ALLFILES.TXT"].ends_with("[FOOT 1]\r\n")) << after["ALLFILES.TXT"];
        EXPECT_TRUE(after["NEW.TXT"].ends_with("[FOOT 1]\r\n")) << after["NEW.TXT"];
      } else {
        EXPECT_EQ(after, before);
      }
    }
  }
}

// A newly opened file gets the lowest free descriptor. With 1 or 2 closed, an output of the run
// could receive that number, and screen lines or warnings would then go into the listing.
TEST(StandardDescriptors, ARunStartedWithoutThemWritesNoScreenLineOrWarningIntoAFile) {
  Board reference(false);
  WriteBoard(reference, "NewFiles = NEW.TXT\r\nExcludeAreas = x\r\nNewDays = x\r\n");
  RunResult normal = RunProgram(PARVEX_BINARY, reference.dir());
  ASSERT_EQ(normal.status, 0);
  // Warned about before the outputs are made and after.
  ASSERT_EQ(normal.err,
            "parvex: warning: ExcludeAreas: 'x' is not an area number or range; it is not applied\n"
            "parvex: warning: NewDays: 'x' is not a number of days from 1 to 3650; 7 is used\n");
  struct Case {
    const char* what;
    std::vector<int> closed;
  };
  const std::vector<Case> cases = {
      {"standard output", {1}},
      {"standard error", {2}},
      {"both", {1, 2}},
      {"all three", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteBoard(board, "NewFiles = NEW.TXT\r\nExcludeAreas = x\r\nNewDays = x\r\n");
    RunOptions options;
    options.closed = c.closed;
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
    EXPECT_EQ(r.status, 0);
    for (const char* output : {"ALLFILES.TXT", "NEW.TXT"}) {
      SCOPED_TRACE(output);
      ListingParts parts = SplitListing(board.Read(output));
      // The banner goes on with the date of the run, which may differ from that of the reference,
      // so just its fixed start is compared; the rest has to be identical.
      EXPECT_TRUE(parts.banner.starts_with(kBanner)) << parts.banner;
      EXPECT_EQ(parts.credit + parts.rest, SplitListing(reference.Read(output)).credit +
                                               SplitListing(reference.Read(output)).rest);
    }
    EXPECT_EQ(board.List(), reference.List());
  }
}

TEST(StandardDescriptors, HelpAndVersionWithoutStandardOutputFail) {
  for (const char* option : {"--help", "-h", "--version", "-V"}) {
    SCOPED_TRACE(option);
    Board board(false);
    WriteBoard(board, "");
    auto before = board.Snapshot();
    RunOptions options;
    // Standard error stays open, so the reason can still be read there. The unchanged board shows
    // that the text did not end up in a file that took over descriptor 1.
    options.closed = {1};
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {option}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "parvex: error: cannot write to standard output: Bad file descriptor\n");
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// "YYYY-MM-DD HH:MM:SS" of `t` in the zone 5:30 hours east of UTC.
std::string StampEastOfUtc(time_t t) {
  // Adds 19800 seconds and formats the result as UTC, which gives the local time of that zone
  // without changing the test's own TZ.
  time_t shifted = t + 5 * 3600 + 30 * 60;
  struct tm tm;
  gmtime_r(&shifted, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

TEST(LogLine, ItsStampIsTheLocalTimeOfTheRunAndItsNumberTheRunsProcess) {
  Board board(false);
  WriteBoard(board, "LogFile = run.log\r\n");
  RunOptions options;
  // POSIX counts offsets west of UTC as positive, so -5:30 lies east, as StampEastOfUtc expects.
  options.env = {"TZ=XXX-5:30"};  // a POSIX zone: no zone data needed
  time_t before = std::time(nullptr);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {}, options);
  time_t after = std::time(nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string line = board.Read("run.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m, std::regex("^([0-9-]{10} [0-9:]{8}) parvex\\[([0-9]+)\\]: ")))
      << line;
  bool inRun = false;
  for (time_t t = before; t <= after; ++t) inRun |= m[1].str() == StampEastOfUtc(t);
  EXPECT_TRUE(inRun) << m[1].str() << " is not between " << StampEastOfUtc(before) << " and "
                     << StampEastOfUtc(after);
  EXPECT_EQ(m[2].str(), std::to_string(r.pid));
}

TEST(ListingAttributes, AReplacedListingKeepsItsGroupWhenItsOwnerCannotBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const uid_t otherOwner = 5432;
  const gid_t primary = kOtherGroup;
  // Has to differ from kOtherGroup, or keeping the group could not be told from getting the run's
  // primary one.
  const gid_t secondary = 8766;
  Board board(false);
  WriteBoard(board, "");
  board.Write("ALLFILES.TXT", "old listing\r\n");
  ASSERT_EQ(chown(board.Path("ALLFILES.TXT").c_str(), otherOwner, secondary), 0);
  // A usual umask of 022 would give a new file 0644, so finding 0664 at the end shows that the
  // mode was carried over.
  ASSERT_EQ(chmod(board.Path("ALLFILES.TXT").c_str(), 0664), 0);
  RunOptions options;
  // Without root a process may give its file only to a group it belongs to, so the run needs this
  // one among its groups.
  options.groups = {secondary};
  RunResult r = RunUnprivileged(PARVEX_BINARY, board, {}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(board.Read("ALLFILES.TXT").find(kListed), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(board.Path("ALLFILES.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);  // the run's own: the owner could not be given back
  EXPECT_EQ(st.st_gid, secondary) << "not the run's primary group " << primary;
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

}  // namespace
