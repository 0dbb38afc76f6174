// Outputs over files that are no regular files: a directory, a device, a FIFO or a socket
// in an output's place is never replaced, nothing is made beside it, and the other outputs
// are still written; the log takes a character device or a FIFO but none of the others.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/block_guard.h"
#include "support/board.h"

namespace fs = std::filesystem;

namespace {

const char* kTemplate = "AreaHeader\n-\n[AH <@areaNum>]\nEnd\nListFooter\n-\n[FOOT <@totFiles>]\nEnd\n";

void WriteBoard(const Board& board, const std::string& moreIni) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n" + moreIni));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
  board.Write("FILES.BBS", "A.ZIP [1] a file\r\n");
  board.WriteSized("f/A.ZIP", 100, std::time(nullptr) - 3600);
}

enum class Kind { kDirectory, kCharDevice, kBlockDevice, kFifo, kSocket };

struct KindCase {
  Kind kind;
  const char* name;  // as the reason names it
};
const std::vector<KindCase> kKinds = {
    {Kind::kDirectory, "a directory"},   {Kind::kCharDevice, "a character device"},
    {Kind::kBlockDevice, "a block device"}, {Kind::kFifo, "a FIFO"},
    {Kind::kSocket, "a socket"},
};

bool IsDevice(Kind kind) { return kind == Kind::kCharDevice || kind == Kind::kBlockDevice; }

// A device number that no driver of this system answers to (the range kept for local use),
// so a run that opened the node could not reach any device.
const dev_t kNoDevice = makedev(240, 77);

// Makes a node of `kind` at `path`; devices need root.
void MakeNode(Kind kind, const std::string& path, dev_t device = kNoDevice) {
  switch (kind) {
    case Kind::kDirectory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << std::strerror(errno);
      break;
    case Kind::kCharDevice:
      ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, device), 0) << std::strerror(errno);
      break;
    case Kind::kBlockDevice:
      ASSERT_EQ(mknod(path.c_str(), S_IFBLK | 0666, device), 0) << std::strerror(errno);
      break;
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << std::strerror(errno);
      break;
    case Kind::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
      close(fd);
      break;
    }
  }
}

// What makes a node the same node: its type, its device numbers and its inode.
struct NodeId {
  mode_t type;
  dev_t rdev;
  ino_t ino;
  bool operator==(const NodeId&) const = default;
};
NodeId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {static_cast<mode_t>(st.st_mode & S_IFMT), st.st_rdev, st.st_ino};
}

// Every entry of a directory, dot-names included.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

struct OutputKey {
  const char* key;
  bool archive;  // needs the archive library
};
const std::vector<OutputKey> kOutputKeys = {
    {"AllFiles", false}, {"NewFiles", false}, {"HtmlFile", false}, {"JsonFile", false}, {"ZipFile", true},
};

TEST(SpecialFiles, AnOutputNeverReplacesAFileThatIsNoRegularFile) {
  const bool root = geteuid() == 0;
  for (const OutputKey& output : kOutputKeys) {
    if (output.archive && !PARVEX_HAVE_ARCHIVE) continue;
    for (const KindCase& k : kKinds) {
      if (IsDevice(k.kind) && !root) continue;  // mknod needs root; CI runs as root
      for (bool link : {false, true}) {
        SCOPED_TRACE(std::string(output.key) + " on " + k.name + (link ? " through a link" : ""));
        Board board(false);
        board.MakeDir("nodes");
        const std::string node = board.Path("nodes/NODE");
        MakeNode(k.kind, node);
        std::string name = "nodes/NODE";
        if (link) {
          fs::create_symlink("nodes/NODE", board.Path("out.lnk"));
          name = "out.lnk";
        }
        // The listing's failure leaves the new-files listing to show the run goes on.
        const std::string other = std::string(output.key) == "AllFiles" ? "NewFiles = NEW.TXT\n" : "";
        WriteBoard(board, std::string(output.key) + " = " + name + "\n" + other);
        const NodeId before = IdOf(node);

        RunResult r = RunProgram(PARVEX_BINARY, board.dir());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(" \xFE Creating " + name + "\n\n * ERROR * Couldn't create : " + name + " \n\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "parvex: error: cannot create '" + name + "': it is " + k.name +
                             ", not a regular file\n");
        EXPECT_EQ(IdOf(node), before);
        EXPECT_EQ(Entries(board.Path("nodes")), std::set<std::string>{"NODE"});
        if (link) {
          EXPECT_EQ(fs::read_symlink(board.Path("out.lnk")), "nodes/NODE");
        }
        const std::string written = other.empty() ? "ALLFILES.TXT" : "NEW.TXT";
        EXPECT_TRUE(board.Read(written).ends_with("[FOOT 1]\r\n")) << written;
        for (const std::string& entry : Entries(board.dir())) EXPECT_NE(entry[0], '.') << entry;
      }
    }
  }
}

TEST(SpecialFiles, TheLogTakesACharacterDeviceOrAFifoAndNoOtherKind) {
  BlockGuard guard;  // a FIFO without a reader must not hold the run
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    Kind kind;
    std::string reason;  // of the warning; empty when the line is written
    bool reader = false;
  };
  const std::vector<Case> cases = {
      {"a character device", Kind::kCharDevice, ""},
      {"a FIFO with a reader", Kind::kFifo, "", true},
      {"a FIFO without a reader", Kind::kFifo, "No such device or address"},
      {"a directory", Kind::kDirectory, "it is a directory, not a regular file"},
      {"a block device", Kind::kBlockDevice, "it is a block device, not a regular file"},
      {"a socket", Kind::kSocket, "it is a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    if (IsDevice(c.kind) && !root) continue;
    for (bool link : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (link ? " through a link" : ""));
      Board board(false);
      board.MakeDir("nodes");
      const std::string node = board.Path("nodes/LOG");
      // The character device is the null device: what the log writes goes nowhere.
      MakeNode(c.kind, node, c.kind == Kind::kCharDevice ? makedev(1, 3) : kNoDevice);
      std::string name = "nodes/LOG";
      if (link) {
        fs::create_symlink("nodes/LOG", board.Path("log.lnk"));
        name = "log.lnk";
      }
      WriteBoard(board, "LogFile = " + name + "\n");
      int reader = c.reader ? open(node.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      const NodeId before = IdOf(node);

      RunResult r = RunProgram(PARVEX_BINARY, board.dir());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, c.reason.empty() ? "" : "parvex: warning: cannot write log file '" + name + "': " + c.reason + "\n");
      if (reader >= 0) {
        std::string line = ReadAndClose(reader);
        EXPECT_NE(line.find(": wrote ALLFILES.TXT; 1 area, 1 file found"), std::string::npos) << line;
      }
      EXPECT_EQ(IdOf(node), before);
      EXPECT_EQ(Entries(board.Path("nodes")), std::set<std::string>{"LOG"});
      EXPECT_TRUE(board.Read("ALLFILES.TXT").ends_with("[FOOT 1]\r\n"));
    }
  }
}

}  // namespace
