/*
 * Exercises the stream that listings are written through, from Create by way of Write, Put and
 * Printf to Close. Text handed in with LF must land as CR LF, and it gathers in a hidden temporary
 * file beside the target until Close moves it to the final name. The tests therefore look at the
 * directory between the calls, and again after a Close, a failure or a destruction without Close.
 * Board supplies a scratch directory that is also the current one, so plain names reach the
 * stream, stat and chmod alike.
 */
#include "host/listing_stream.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/temp_files.h"
#include "support/board.h"

namespace {

using Names = std::vector<std::string>;

// Sorted, because a directory iterator gives its entries in no fixed order. Names that begin with
// a dot are included, so a temporary file shows up here.
Names Entries(const std::string& dir) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  // Zeroed, so that a failed stat is reported and then gives mode 0 instead of stray bits.
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky.
  return st.st_mode & 07777;
}

TEST(ListingStream, LineEndsBecomeCrLf) {
  Board board;
  std::string written = CaptureListing([](ListingStream& fp) {
    fp.Write("first\nsecond\n");
    fp.Put('\n');
    // A byte above 0x7F is negative where char is signed; it must still pass through unchanged.
    fp.Put('\xFE');
    fp.Printf(" %s %d\n", "Area", 42);
    fp.Write("no line end");
  });
  EXPECT_EQ(written, "first\r\nsecond\r\n\r\n\xFE Area 42\r\nno line end");
  EXPECT_EQ(Crlf("a\nb\n"), "a\r\nb\r\n");
  // Capturing a listing must leave no file behind on the board.
  EXPECT_TRUE(board.List().empty());
}

// Formatted text of any length arrives whole, however it compares with a list line.
TEST(ListingStream, FormattedTextOfAnyLengthArrivesWhole) {
  Board board;
  // The format adds three characters, so 508, 509 and 510 give texts of 511, 512 and 513, just
  // below, at and just above 512.
  for (std::size_t length : {0u, 1u, 254u, 508u, 509u, 510u, 4000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    // Line ends at 100, 200 and so on make the text grow during conversion: 254 characters hold
    // two of them and gain two CRs, one more for the end of the format.
    for (std::size_t i = 100; i < length; i += 100) text[i] = '\n';
    std::string written = CaptureListing([&](ListingStream& fp) {
      fp.Printf("%s|%d\n", text.c_str(), 7);
      // An empty result must add nothing and must not count as a failure.
      fp.Printf("%s", "");
    });
    EXPECT_EQ(written, Crlf(text + "|7\n"));
  }
}

// Line ends are found sixteen bytes at a time: one at every place of texts around one and
// two such blocks long, alone, in pairs and in runs, must each become CR LF.
TEST(ListingStream, EveryLineEndBecomesCrLfWhereverItStands) {
  Board board;
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 40; ++length) {
    texts.push_back(std::string(length, '\n'));
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'x');
      text[at] = '\n';
      texts.push_back(text);
      // At the last place there is no room for a neighbour, so the text with one line end simply
      // goes in twice.
      if (at + 1 < length) text[at + 1] = '\n';
      texts.push_back(text);
    }
  }
  std::string all;
  std::string written = CaptureListing([&](ListingStream& fp) {
    for (const std::string& text : texts) {
      fp.Write(text);
      // The bar parts the line ends of neighbouring texts. As everything goes through one stream,
      // the texts also start at many different offsets within it.
      fp.Write("|");
      all += text + "|";
    }
  });
  EXPECT_EQ(written, Crlf(all));
}

TEST(ListingStream, LargeListingArrivesWhole) {
  Board board;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "entry " + std::to_string(i) + "\n";
  std::string written = CaptureListing([&](ListingStream& fp) {
    // Pieces of 1000 characters cut the lines at arbitrary places. The text has 228890 characters,
    // so the last piece is 890 long; substr stops at the end by itself.
    for (std::size_t at = 0; at < text.size(); at += 1000) fp.Write(text.substr(at, 1000));
  });
  EXPECT_EQ(written, Crlf(text));
}

TEST(ListingStream, NothingAppearsUnderTheFinalNameUntilClose) {
  Board board;
  ListingStream fp;
  ASSERT_TRUE(fp.Create("ALLFILES.TXT"));
  fp.Write(std::string(200000, 'x'));  // more than is ever held in memory
  fp.Write("\n");
  EXPECT_FALSE(board.Exists("ALLFILES.TXT"));
  // The work goes into one temporary file beside it, with a name that no list pattern sees.
  Names during = board.List();
  // This has to be an ASSERT, since the next check indexes the first entry.
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0][0], '.');

  ASSERT_TRUE(fp.Close());
  EXPECT_FALSE(fp.Failed());
  EXPECT_EQ(board.List(), Names{"ALLFILES.TXT"});
  EXPECT_EQ(board.Read("ALLFILES.TXT"), std::string(200000, 'x') + "\r\n");
}

TEST(ListingStream, AnEarlierListingStaysUntilClose) {
  Board board;
  board.Write("ALLFILES.TXT", "old listing\r\n");
  ListingStream fp;
  ASSERT_TRUE(fp.Create("ALLFILES.TXT"));
  fp.Write("new listing\n");
  EXPECT_EQ(board.Read("ALLFILES.TXT"), "old listing\r\n");
  ASSERT_TRUE(fp.Close());
  EXPECT_EQ(board.Read("ALLFILES.TXT"), "new listing\r\n");
  EXPECT_EQ(board.List(), Names{"ALLFILES.TXT"});
}

TEST(ListingStream, TheFinalNameIsResolvedWithoutRegardToLetterCase) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // existing listings, each holding "old"
    const char* given;
    // The board's top level only: a listing inside Out appears here just as "Out". Capitals come
    // before small letters, as in byte order.
    Names after;
    const char* replaced;  // the name that then holds the new listing
  } const cases[] = {
      {"a new listing takes the name as given", {}, "New.Txt", {"New.Txt"}, "New.Txt"},
      {"an earlier listing keeps its spelling", {"AllFiles.Txt"}, "ALLFILES.TXT",
       {"AllFiles.Txt"}, "AllFiles.Txt"},
      {"the exact spelling is preferred", {"allfiles.txt", "ALLFILES.TXT"}, "ALLFILES.TXT",
       {"ALLFILES.TXT", "allfiles.txt"}, "ALLFILES.TXT"},
      {"else the lowest in byte order", {"allfiles.txt", "AllFiles.txt"}, "ALLFILES.TXT",
       {"AllFiles.txt", "allfiles.txt"}, "AllFiles.txt"},
      {"inner directories resolve too", {"Out/List.txt"}, "out\\LIST.TXT", {"Out"},
       "Out/List.txt"},
      {"a new listing in an existing directory", {"Out/keep"}, "OUT//new.txt", {"Out"},
       "Out/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, so that no spelling from an earlier one can be matched.
    Board board;
    for (const std::string& name : c.before) board.Write(name, "old");
    ListingStream fp;
    ASSERT_TRUE(fp.Create(c.given));
    fp.Write("new\n");
    ASSERT_TRUE(fp.Close());
    EXPECT_EQ(board.List(), c.after);
    EXPECT_EQ(board.Read(c.replaced), "new\r\n");
    // Listings whose names differ from the chosen one only in letter case must not be touched:
    // when ALLFILES.TXT is replaced, allfiles.txt still holds "old".
    for (const std::string& name : c.before) {
      if (name != c.replaced) {
        EXPECT_EQ(board.Read(name), "old") << name;
      }
    }
  }
}

TEST(ListingStream, TheTemporaryFileLiesBesideTheListing) {
  Board board;
  board.MakeDir("Out");
  ListingStream fp;
  ASSERT_TRUE(fp.Create("out/list.txt"));
  fp.Write("x\n");
  // The top level gains nothing, so the temporary file is looked for inside Out. Lying there keeps
  // it on the listing's own file system, which a rename needs.
  EXPECT_EQ(board.List(), Names{"Out"});
  Names during = Entries(board.Path("Out"));
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0][0], '.');
  ASSERT_TRUE(fp.Close());
  EXPECT_EQ(Entries(board.Path("Out")), Names{"list.txt"});
  EXPECT_EQ(board.Read("Out/list.txt"), "x\r\n");
}

TEST(ListingStream, AReplacedListingKeepsItsPermissions) {
  Board board;
  // A umask of 022 would turn a new file's 0666 into 0644, so results such as 0600, 0660 or 0755
  // can only come from the replaced file. The umask belongs to the whole process, hence the
  // destructor that puts it back even when an ASSERT leaves the test early.
  struct UmaskGuard {
    // The call sets the new mask and returns the old one, so this one initializer does both.
    mode_t previous = umask(022);
    ~UmaskGuard() { umask(previous); }
  } guard;
  for (mode_t mode : {0600, 0640, 0644, 0604, 0660, 0666, 0755}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    board.Write("LIST.TXT", "old");
    ASSERT_EQ(chmod("LIST.TXT", mode), 0);
    ListingStream fp;
    ASSERT_TRUE(fp.Create("list.txt"));
    fp.Write("new\n");
    ASSERT_TRUE(fp.Close());
    EXPECT_EQ(board.Read("LIST.TXT"), "new\r\n");
    EXPECT_EQ(ModeOf("LIST.TXT"), mode);
  }
}

TEST(ListingStream, CreationFailsWhereNoListingCanBe) {
  Board board;
  board.MakeDir("adir");
  board.Write("afile", "file");
  // An empty name, names that end in a separator of either kind, a directory that does not exist,
  // a directory in either letter case, a file used as a directory, and the root.
  for (const char* name : {"", "list.txt/", "out\\", "missing/list.txt", "adir", "ADIR",
                           "afile/list.txt", "/"}) {
    SCOPED_TRACE(name);
    ListingStream fp;
    EXPECT_FALSE(fp.Create(name));
    // Writing after a failed Create is allowed: the text is dropped, and Close reports the failure
    // once more.
    fp.Write("dropped\n");
    EXPECT_FALSE(fp.Close());
    EXPECT_EQ(board.List(), (Names{"adir", "afile"}));
  }
}

TEST(ListingStream, AListingThatIsNotClosedIsDiscarded) {
  Board board;
  board.Write("LIST.TXT", "old");
  {
    // The block ends without a Close, so the destructor has to remove the temporary file and leave
    // the old listing as it was.
    ListingStream fp;
    ASSERT_TRUE(fp.Create("LIST.TXT"));
    fp.Write(std::string(100000, 'n'));
  }
  EXPECT_EQ(board.List(), Names{"LIST.TXT"});
  EXPECT_EQ(board.Read("LIST.TXT"), "old");
}

TEST(ListingStream, AFailedRenameFailsTheClose) {
  Board board;
  ListingStream fp;
  ASSERT_TRUE(fp.Create("LIST.TXT"));
  fp.Write("new\n");
  // The final name turns into a directory while the listing is written.
  board.Write("LIST.TXT/inside", "x");
  // A file cannot be renamed over a directory. Close must report that and also clear away its
  // temporary file, which the next check would show.
  EXPECT_FALSE(fp.Close());
  EXPECT_EQ(board.List(), Names{"LIST.TXT"});
  EXPECT_EQ(board.Read("LIST.TXT/inside"), "x");
}

// Writes `bytes` characters under a file size limit in a child process and reports what it
// saw through its exit status.
enum ChildResult { kCloseFailed = 0, kCreateFailed = 1, kCloseSucceeded = 2, kNotFailedEarly = 3 };

// Runs in a child because the limit holds for a whole process, and a lowered hard limit cannot in
// general be raised again. The child shares the board's directory, so the caller can inspect what
// it left there.
int WriteUnderLimit(long limit, std::size_t bytes, bool expectEarlyFailure) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the stream can see.
    signal(SIGXFSZ, SIG_IGN);
    // 100 lies outside ChildResult, so a failed setup cannot pass for one of its outcomes.
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(100);
    ListingStream fp;
    if (!fp.Create("LIST.TXT")) _exit(kCreateFailed);
    // Each round writes 100 characters, which become 101 bytes in the file with the added CR.
    for (std::size_t done = 0; done < bytes; done += 100) fp.Write(std::string(99, 'w') + "\n");
    if (expectEarlyFailure && !fp.Failed()) _exit(kNotFailedEarly);
    // _exit skips destructors and exit handlers, so the child does not run the parent's board
    // cleanup. Nor does the stream's destructor run: if no temporary file is left after a failure,
    // Close itself removed it.
    _exit(fp.Close() ? kCloseSucceeded : kCloseFailed);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus the signal number, which matches no ChildResult
  // either.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ListingStream, AWriteFailureKeepsTheOldListing) {
  struct Case {
    const char* what;
    long limit;
    std::size_t bytes;
    // When true, Failed must already report the error before Close. When false, that check is
    // merely left out. The rows write 10100 bytes against a limit of 4096, and 404000 against
    // 70000.
    bool failsBeforeClose;
  } const cases[] = {
      {"the failure shows at the close", 4096, 10000, false},
      {"writes fail long before the close", 70000, 400000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Write("list.txt", "old listing\r\n");
    EXPECT_EQ(WriteUnderLimit(c.limit, c.bytes, c.failsBeforeClose), kCloseFailed);
    EXPECT_EQ(board.List(), Names{"list.txt"});
    EXPECT_EQ(board.Read("list.txt"), "old listing\r\n");
  }
}

TEST(ListingStream, AListingWithinTheLimitIsWritten) {
  Board board;
  EXPECT_EQ(WriteUnderLimit(1 << 20, 100000, false), kCloseSucceeded);
  EXPECT_EQ(board.List(), Names{"LIST.TXT"});
  // 1000 lines of 101 bytes each, well below the limit of 1048576.
  EXPECT_EQ(board.Read("LIST.TXT").size(), 101000u);
}

TEST(ListingStream, AFailedCreationTellsWhy) {
  struct Case {
    const char* what;
    const char* name;
    // The errno value that Error must give after the failed Create.
    int error;
  } const cases[] = {
      {"empty name", "", ENOENT},
      {"missing directory", "missing/list.txt", ENOENT},
      {"a directory", "adir", EISDIR},
      {"a trailing separator", "list.txt/", EISDIR},
      {"a link into a missing directory", "dangling.lnk", ENOENT},
      {"a link to a directory", "dir.lnk", EISDIR},
      {"a loop of links", "loop.lnk", ELOOP},
  };
  Board board;
  board.MakeDir("adir");
  // A link can be made to a target that does not exist, and a relative target counts from the
  // link's own directory.
  ASSERT_EQ(symlink("missing/list.txt", "dangling.lnk"), 0);
  ASSERT_EQ(symlink("adir", "dir.lnk"), 0);
  // A link that names itself can never be resolved, which gives ELOOP.
  ASSERT_EQ(symlink("loop.lnk", "loop.lnk"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListingStream fp;
    EXPECT_FALSE(fp.Create(c.name));
    EXPECT_EQ(fp.Error(), c.error);
  }
  // The links themselves stay, and no temporary file is left beside them.
  EXPECT_EQ(board.List(), (Names{"adir", "dangling.lnk", "dir.lnk", "loop.lnk"}));
}

TEST(ListingStream, TheTemporaryFileIsPrivateAndNamedForItsHostAndProcess) {
  Board board;
  struct UmaskGuard {
    mode_t previous = umask(027);
    ~UmaskGuard() { umask(previous); }
  } guard;
  // A dot, the listing's name, the host's name, the process id and a number, parted by dots.
  const std::string temp = ".LIST.TXT." + TempHostName() + "." + std::to_string(getpid()) + ".0";
  ListingStream fp;
  ASSERT_TRUE(fp.Create("LIST.TXT"));
  fp.Write("new\n");
  EXPECT_EQ(board.List(), Names{temp});
  // An ordinary new file would get 0640 under this umask, so 0600 shows that the temporary file is
  // closed to the group while it is being written.
  EXPECT_EQ(ModeOf(temp), 0600u);
  ASSERT_TRUE(fp.Close());
  EXPECT_EQ(board.List(), Names{"LIST.TXT"});
  EXPECT_EQ(ModeOf("LIST.TXT"), 0640u);  // a new listing: 0666 less the umask
}

TEST(ListingStream, OnlyAnOpenTemporaryFileIsLeftToTheSignalHandlers) {
  Board board;
  board.Write("LIST.TXT", "old");
  {
    ListingStream fp;
    ASSERT_TRUE(fp.Create("LIST.TXT"));
    fp.Write("new\n");
    // A second stream of the same process leaves the first one's file alone.
    ListingStream other;
    ASSERT_TRUE(other.Create("LIST.TXT"));
    // The old listing and one temporary file for each of the two open streams.
    EXPECT_EQ(board.List().size(), 3u);
    RemoveTempFiles();  // what an ending signal does
    EXPECT_EQ(board.List(), Names{"LIST.TXT"});
    EXPECT_EQ(board.Read("LIST.TXT"), "old");
  }

  ListingStream fp;
  ASSERT_TRUE(fp.Create("LIST.TXT"));
  Names during = board.List();
  ASSERT_EQ(during.size(), 2u);
  const std::string temp = during[0];  // a dot sorts before the letters
  fp.Write("new\n");
  ASSERT_TRUE(fp.Close());
  // Its name is no longer ours once the listing is in place.
  board.Write(temp, "someone else's");
  RemoveTempFiles();
  // The foreign file under the former temporary name must survive: Close has to take the name off
  // the list that RemoveTempFiles works from.
  EXPECT_EQ(board.List(), during);
  EXPECT_EQ(board.Read("LIST.TXT"), "new\r\n");
}

}  // namespace
