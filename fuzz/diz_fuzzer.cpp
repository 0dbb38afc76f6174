// FILE_ID.DIZ from inside an upload: the archive reader over any file, and the text
// cleaner over what it unpacks and over any bytes. Input: the bytes of the file. The seeds
// are small ZIP and LHA archives of each method the reader takes, so mutations reach
// their headers and compressed data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entries/diz.h"
#include "fuzz_support.h"
#include "archive/archive.h"

namespace {

void CheckLines(const std::vector<std::string>& lines) {
  Require(lines.size() <= kMaxDizLines, "more than ten lines");
  Require(lines.empty() || (!lines.front().empty() && !lines.back().empty()),
          "a blank line at the start or the end");
  for (const std::string& line : lines) {
    Require(line.empty() || line.back() != ' ', "a trailing blank");
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      Require(u >= 0x20 && u != 0x7F, "a control byte kept");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLines(CleanDiz(bytes));

  static const int fd = memfd_create("upload", MFD_CLOEXEC);
  Require(fd >= 0, "no memory file");
  Require(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size) &&
              lseek(fd, 0, SEEK_SET) == 0,
          "the memory file cannot be written");
  ArchiveMember member = ReadTopMember(fd, "FILE_ID.DIZ", kMaxDizBytes);
  if (member.status == ArchiveMember::kRead) {
    Require(member.bytes.size() <= kMaxDizBytes, "a member larger than the limit");
    CheckLines(CleanDiz(member.bytes));
  } else {
    Require(member.bytes.empty(), "bytes without a member");
  }
  Require((member.status == ArchiveMember::kUnreadable) == !member.reason.empty(),
          "a reason without a failure, or a failure without one");
  return 0;
}
