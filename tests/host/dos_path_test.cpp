#include "host/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/block_guard.h"
#include "support/board.h"

namespace {

constexpr const char* kNone = "<cannot open>";

// The content of the file that a DOS name opens; every test file holds its own real path.
std::string Opened(std::string_view dosName) {
  int fd = OpenDosFile(dosName);
  if (fd < 0) return kNone;
  return ReadAndClose(fd);
}

void WriteSelf(const Board& board, const std::string& path) { board.Write(path, path); }

struct NameCase {
  const char* given;
  const char* opens;  // the real path, or kNone
};

TEST(DosPath, LetterCaseIsResolvedLikeDos) {
  Board board;
  for (const char* path : {"ABC", "Abc", "abc", "Files/Util/List.Txt", "files/other.txt",
                           "Deep/er/Est/leaf.dat"})
    WriteSelf(board, path);

  const NameCase cases[] = {
      {"Abc", "Abc"},    // the exact spelling wins over a lower one
      {"abc", "abc"},
      {"aBC", "ABC"},    // otherwise the lowest in byte order
      {"ABc", "ABC"},
      {"abd", kNone},
      {"FILES/UTIL/LIST.TXT", "Files/Util/List.Txt"},
      {"fILES/util/list.txt", "Files/Util/List.Txt"},  // "Files" sorts before "files"
      // "files" is spelled exactly, so "Files" is not tried for these.
      {"files/Util/List.Txt", kNone},
      {"files/util/list.txt", kNone},
      {"Files/other.txt", kNone},
      {"files/OTHER.TXT", "files/other.txt"},
      {"dEEP/ER/est/LEAF.DAT", "Deep/er/Est/leaf.dat"},
      {"Files\\Util\\List.Txt", "Files/Util/List.Txt"},
      {"FILES\\util/list.txt", "Files/Util/List.Txt"},
      {"Files//Util///List.Txt", "Files/Util/List.Txt"},
      {"Files\\\\Util\\List.Txt", "Files/Util/List.Txt"},
      {"Files/Util/List.Txt/", kNone},
      {"Files/Util/List.Txt\\", kNone},
      {"Files/Util/", kNone},
      {"Files/Util", kNone},  // a directory, not a file
      {"Files/Nope/List.Txt", kNone},
      {"", kNone},
      {"/", kNone},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Opened(c.given), c.opens);
  }
}

// A name spelled as on disk is taken as it is now, even in a pass whose index of the
// directory was read before the file came.
TEST(DosPath, ANameSpelledAsOnDiskNeedsNoIndex) {
  Board board;
  WriteSelf(board, "first.txt");
  LookupPass pass;
  EXPECT_EQ(Opened("FIRST.TXT"), "first.txt");  // the index of "." is read here
  WriteSelf(board, "Second.txt");
  EXPECT_EQ(Opened("Second.txt"), "Second.txt");
  EXPECT_EQ(Opened("first.txt"), "first.txt");
}

TEST(DosPath, AbsolutePathsResolveTheirLastComponents) {
  Board board;
  WriteSelf(board, "Sub/File.Txt");
  EXPECT_EQ(Opened(board.dir() + "/SUB/file.txt"), "Sub/File.Txt");
  EXPECT_EQ(Opened(board.dir() + "\\sub\\FILE.TXT"), "Sub/File.Txt");
}

TEST(DosPath, ANameOfTheWrongKindIsNotFound) {
  Board board;
  // The chosen entry is a directory where a file is needed, or a file where a directory is
  // needed; another spelling of the name is never tried instead.
  board.MakeDir("Report");
  WriteSelf(board, "report");
  WriteSelf(board, "docs");
  WriteSelf(board, "Docs/a.txt");
  board.MakeDir("Zz");
  WriteSelf(board, "zz/b.txt");
  WriteSelf(board, "zZ");

  const NameCase cases[] = {
      {"report", "report"},
      {"Report", kNone},
      {"REPORT", kNone},       // "Report" is lowest in byte order, and a directory
      {"docs/a.txt", kNone},   // exact "docs" is a file
      {"DOCS/a.txt", "Docs/a.txt"},
      {"Docs/A.TXT", "Docs/a.txt"},
      {"ZZ/b.txt", kNone},     // "Zz" is lowest and holds no b.txt
      {"zz/B.TXT", "zz/b.txt"},
      {"ZZ", kNone},           // "Zz" is lowest, and not a file
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Opened(c.given), c.opens);
  }
}

TEST(DosPath, OnlyRegularFilesOpen) {
  BlockGuard guard;
  Board board;
  WriteSelf(board, "file.txt");
  board.MakeDir("dir");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("file.txt", "tofile"), 0);
  ASSERT_EQ(symlink("dir", "todir"), 0);
  ASSERT_EQ(symlink("fifo", "tofifo"), 0);
  ASSERT_EQ(symlink("gone", "dangling"), 0);
  ASSERT_EQ(symlink("dir", "DirLink"), 0);
  WriteSelf(board, "dir/inner.txt");

  const NameCase cases[] = {
      {"file.txt", "file.txt"},
      {"FILE.TXT", "file.txt"},
      {"tofile", "file.txt"},
      {"ToFile", "file.txt"},
      {"dir", kNone},
      {"fifo", kNone},
      {"todir", kNone},
      {"tofifo", kNone},
      {"dangling", kNone},
      {"dirlink/INNER.TXT", "dir/inner.txt"},  // a link to a directory serves as one
      {"/dev/null", kNone},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Opened(c.given), c.opens);
  }
}

TEST(DosPath, OpenedFileIsReadOnly) {
  Board board;
  WriteSelf(board, "file.txt");
  int fd = OpenDosFile("file.txt");
  ASSERT_GE(fd, 0);
  EXPECT_LT(write(fd, "x", 1), 0);
  close(fd);
  EXPECT_EQ(board.Read("file.txt"), "file.txt");
}

TEST(DosPath, DriveLettersMapThroughTheConfiguration) {
  Board board;
  board.Write("parvex.ini",
              "DriveC = " + board.dir() + "/cdrive\n"
              "DriveE = edrive/\n"
              "Drivef = ignored\n");
  WriteSelf(board, "cdrive/PB/Files/Util.Lst");
  WriteSelf(board, "edrive/Top.txt");
  WriteSelf(board, "D:/PB/here.txt");  // an unmapped drive is taken literally
  WriteSelf(board, "ignored/x.txt");

  const NameCase cases[] = {
      {"C:\\PB\\FILES\\UTIL.LST", "cdrive/PB/Files/Util.Lst"},
      {"c:\\pb\\files\\util.lst", "cdrive/PB/Files/Util.Lst"},
      {"C:/PB/Files/Util.Lst", "cdrive/PB/Files/Util.Lst"},
      {"E:\\TOP.TXT", "edrive/Top.txt"},
      {"e:top.txt", "edrive/Top.txt"},
      {"D:\\PB\\HERE.TXT", "D:/PB/here.txt"},
      {"F:\\x.txt", kNone},  // the key is spelled "DriveF", and "Drivef" is another key
      {"G:\\x.txt", kNone},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Opened(c.given), c.opens);
  }
}

TEST(DosPath, HostPathSpellings) {
  Board board;
  board.Write("PARVEX.INI", "DriveC = /srv/bbs/c\nDriveZ = /zroot\n");
  struct Case {
    const char* dos;
    const char* host;
  } const cases[] = {
      {"C:\\PB\\FILES\\", "/srv/bbs/c/PB/FILES/"},
      {"c:\\PB\\x.lst", "/srv/bbs/c/PB/x.lst"},
      {"z:\\", "/zroot/"},
      {"D:\\PB\\FILES\\", "D:/PB/FILES/"},
      {"files\\util\\", "files/util/"},
      {"plain.txt", "plain.txt"},
      {"1:\\x", "1:/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(HostPath(c.dos), c.host);
  }
}

}  // namespace
