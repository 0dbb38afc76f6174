/*
 * Reads the fixed-size records of the file-area configuration and turns them into FILEAREA values.
 * Each reader opens the file afresh and finds a record by its offset, so no position is shared
 * between calls. Both readers fill a byte buffer and pass it to one decoder, where an empty name
 * marks an unused area. Counting and reading one area report a missing file; the existence check
 * and the full listing stay silent.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstring>
#include <string>

#include "host/PB_DOS.h"
#include "diagnostics/diagnostics.h"
#include "host/dos_path.h"
#include "lookup/owned_fd.h"
#include "host/screen.h"

FILEAREA fa{};

namespace {

// Opens FILECFG.PRO; reports the missing file as the host does.
OwnedFd OpenAreaFile(struct stat* st = nullptr) {
  int fd = OpenDosFile(kAreaFileName, st);
  if (fd >= 0) return OwnedFd(fd);
  // The file is opened before every area: its warning is given once.
  int err = errno;
  // errno is saved before this call, since reporting may change it and the log line below needs it
  // too.
  WarningOnce(kAreaFileName, "cannot open %s: %s", Quoted(kAreaFileName).c_str(),
              std::strerror(err));
  ScreenPrintf("* ERROR * Couldn't locate FILECFG.PRO !\n");
  static bool logged = false;
  // The screen message appears on every failed open, the log entry only on the first.
  if (!logged) LogIfFailed(std::string("Couldn't locate FILECFG.PRO !: ") + std::strerror(err));
  logged = true;
  return OwnedFd(fd);
}

void CopyText(std::array<char, 80>& field, const std::uint8_t* bytes) {
  std::memcpy(field.data(), bytes, field.size());
  field.back() = '\0';  // a field without a zero byte keeps its first 79 characters
}

std::uint16_t U16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

}  // namespace

// Fields are assembled byte by byte because the record is packed: maxfiles starts at odd offset
// 247, so neither struct padding nor host byte order may matter.
FILEAREA DecodeFileArea(const std::array<std::uint8_t, kFileAreaSize>& bytes) {
  const std::uint8_t* b = bytes.data();
  FILEAREA area{};
  CopyText(area.name, b + 0);
  CopyText(area.listpath, b + 80);
  CopyText(area.filepath, b + 160);
  area.level = U16(b + 240);
  // Each byte is widened to unsigned first; a top byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  area.flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[242]) |
                                         static_cast<std::uint32_t>(b[243]) << 8 |
                                         static_cast<std::uint32_t>(b[244]) << 16 |
                                         static_cast<std::uint32_t>(b[245]) << 24);
  area.cdrom = static_cast<std::int8_t>(b[246]);
  area.maxfiles = static_cast<std::int16_t>(U16(b + 247));
  area.maxkb = static_cast<std::int16_t>(U16(b + 249));
  area.notops = b[251];
  area.free = b[252];
  std::memcpy(area.extra.data(), b + 253, area.extra.size());
  return area;
}

bool FileAreasThere() {
  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::vector<AreaFiles> FileAreaLists() {
  std::vector<AreaFiles> lists;
  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) return lists;
  std::array<std::uint8_t, kFileAreaSize> bytes{};
  for (off_t offset = 0; offset < static_cast<off_t>(kMaxAreas) * kFileAreaSize;
       offset += kFileAreaSize) {
    std::size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, offset + static_cast<off_t>(got));
      // An interrupted read is repeated; a short one continues at offset + got.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        // This descriptor has no owner object, so it is closed by hand on this path as well.
        close(fd);
        ReadFailure(kAreaFileName, err);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < bytes.size()) break;
    FILEAREA area = DecodeFileArea(bytes);
    // Unused areas are skipped but keep their number: if record 2 has no name, record 3 is still
    // listed as area 3.
    if (area.name[0] != '\0')
      lists.push_back({static_cast<std::int16_t>(offset / kFileAreaSize + 1), area.listpath.data(),
                       area.filepath.data(), area});
  }
  close(fd);
  return lists;
}

std::int16_t NumFileAreas() {
  struct stat st;
  OwnedFd file = OpenAreaFile(&st);
  if (file.get() < 0) return -1;
  off_t count = st.st_size / kFileAreaSize;
  if (st.st_size % kFileAreaSize != 0)
    WarningOnce("FILECFG.PRO size",
                "%s is %lld bytes, not a whole number of %d-byte records; its last %lld bytes "
                "are not read",
                Quoted(kAreaFileName).c_str(), static_cast<long long>(st.st_size),
                kFileAreaSize, static_cast<long long>(st.st_size % kFileAreaSize));
  // Capped before narrowing, so a huge file cannot wrap the 16-bit result.
  return static_cast<std::int16_t>(count > kMaxAreas ? kMaxAreas : count);
}

// Areas count from 1. A number below 1 leaves the buffer zeroed, which decodes to an empty name
// and returns -1, with *area overwritten all the same.
std::int16_t ReadFileArea(std::int16_t num, FILEAREA* area) {
  OwnedFd file = OpenAreaFile();
  if (file.get() < 0) return -1;
  std::array<std::uint8_t, kFileAreaSize> bytes{};
  // A record that is not there (the file shrank) reads as an empty one.
  if (num >= 1) {
    off_t offset = static_cast<off_t>(num - 1) * kFileAreaSize;
    std::size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = pread(file.get(), bytes.data() + got, bytes.size() - got, offset + got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ReadFailure(kAreaFileName, errno);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Clears a partly read record so that its fragment is not decoded as an area.
    if (got < bytes.size()) bytes.fill(0);
  }
  *area = DecodeFileArea(bytes);
  return area->name[0] == '\0' ? -1 : 0;
}

// Flags count from the top bit: flag 1 tests 0x80000000 and flag 32 tests 1. The range check keeps
// the shift within 0 to 31.
bool GetFlag(std::uint32_t flags, std::int16_t flag) {
  if (flag < 1 || flag > 32) return false;
  return (flags & (std::uint32_t{1} << (32 - flag))) != 0;
}
