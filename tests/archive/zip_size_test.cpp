// The ZIP for callers holds no ZIP64 field: an archive that would need one is not written.
#include "archive/archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/listing_stream.h"
#include "support/board.h"

namespace {

const std::string kNeedsZip64 = "it would need ZIP64, which DOS unpackers cannot read";

#define SKIP_WITHOUT_ARCHIVES()                                     \
  if (!ArchiveSupportMissing().empty()) GTEST_SKIP() << ArchiveSupportMissing()

// Bytes that deflate cannot shrink.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string noise;
  for (std::uint32_t x = seed; noise.size() < size; x = x * 1103515245 + 12345) noise += static_cast<char>(x >> 16);
  return noise;
}

// Packs `members` into OUT.ZIP; the reason of a failure, and what reached the file.
struct Packed {
  std::string failed;
  std::string bytes;
};
Packed Pack(const Board& board, const std::vector<ZipMember>& members, std::uint64_t limit = kZip32Limit) {
  Packed packed;
  ListingStream out;
  EXPECT_TRUE(out.Create("OUT.ZIP"));
  packed.failed = WriteZip(out, members, 0, limit);
  EXPECT_TRUE(out.Close());  // in place even after a failure, to show what was written
  packed.bytes = board.Read("OUT.ZIP");
  return packed;
}

TEST(WriteZip, AMemberOf4GiBIsRefusedBeforeAByteOfItIsRead) {
  SKIP_WITHOUT_ARCHIVES();
  Board board;
  // A sparse file: 4 GiB that take no room on disk.
  int fd = open("BIG.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 32), 0);
  close(fd);
  board.Write("SMALL.TXT", "a small listing\r\n");
  Packed packed = Pack(board, {{"SMALL.TXT", board.Path("SMALL.TXT")}, {"BIG.TXT", board.Path("BIG.TXT")}});
  EXPECT_EQ(packed.failed, kNeedsZip64);
  // The first member went out whole; of the second not even its header.
  EXPECT_EQ(packed.bytes.find("BIG.TXT"), std::string::npos);
  EXPECT_LT(packed.bytes.size(), 200u);
}

// The limit is the first size that cannot be held: a member of exactly that many bytes is
// refused before its header is written.
TEST(WriteZip, AMemberOfExactlyTheLimitIsRefused) {
  SKIP_WITHOUT_ARCHIVES();
  Board board;
  board.Write("SMALL.TXT", "a small listing\r\n");
  board.Write("EXACT.TXT", Noise(1000, 7));
  std::vector<ZipMember> members = {{"SMALL.TXT", board.Path("SMALL.TXT")}, {"EXACT.TXT", board.Path("EXACT.TXT")}};
  Packed packed = Pack(board, members, 1000);
  EXPECT_EQ(packed.failed, kNeedsZip64);
  EXPECT_EQ(packed.bytes.find("EXACT.TXT"), std::string::npos);
  EXPECT_EQ(Pack(board, members, 2000).failed, "");
}

TEST(WriteZip, AnArchiveOfExactlyTheLimitIsRefused) {
  SKIP_WITHOUT_ARCHIVES();
  Board board;
  board.Write("PART.TXT", Noise(1500, 3));
  std::vector<ZipMember> members = {{"PART.TXT", board.Path("PART.TXT")}};
  std::size_t total = Pack(board, members).bytes.size();
  EXPECT_EQ(Pack(board, members, total).failed, kNeedsZip64);
  EXPECT_EQ(Pack(board, members, total + 1).failed, "");
}

TEST(WriteZip, AnArchiveWhoseTotalWouldReachTheLimitIsRefused) {
  SKIP_WITHOUT_ARCHIVES();
  Board board;
  std::vector<ZipMember> members;
  for (int i = 0; i < 3; ++i) {
    std::string name = "PART" + std::to_string(i) + ".TXT";
    board.Write(name, Noise(1500, static_cast<std::uint32_t>(i + 1)));
    members.push_back({name, board.Path(name)});
  }
  // Each member is below the limit; two of them with their headers and directory too.
  EXPECT_EQ(Pack(board, {members[0], members[1]}, 4000).failed, "");
  EXPECT_EQ(Pack(board, members, 4000).failed, kNeedsZip64);
  EXPECT_EQ(Pack(board, members).failed, "");
}

}  // namespace
