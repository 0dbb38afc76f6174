// Archives, through libarchive: the ZIP that packs a run's outputs for callers, and one
// member read from inside an uploaded ZIP or LHA archive. Nothing else sees the library;
// a build without it has these calls and says so through ArchiveSupportMissing.
#pragma once

#include <ctime>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ListingStream;

// Whether this build has archive support at all (it may still fail to load the library).
bool ArchiveSupportBuilt();

// Empty when the archive calls below can be used; otherwise why not (a build without
// libarchive, or a system where it cannot be loaded). The library is loaded on the first
// call, and only a run that packs or reads an archive makes it.
std::string ArchiveSupportMissing();

// A file packed into the ZIP: its name inside the archive and its host path on disk.
struct ZipMember {
  std::string name;
  std::string path;
};

// The first size or offset that a ZIP without ZIP64 fields cannot hold.
inline constexpr std::uint64_t kZip32Limit = 0xFFFFFFFF;

// Writes a ZIP of `members` to `out` in their order, each deflated and dated `when`. Every
// member is streamed from disk, its size taken from the open file before its header is
// written, so that the archive needs no ZIP64 field and DOS-era readers can unpack it.
// Empty when every member was packed; otherwise the reason (a write failure of `out`
// itself is held by `out` until it is closed). An archive that would need ZIP64 (a member
// or the whole archive of `limit` bytes or more) is not written: a member that large is
// refused before any byte of it is read.
std::string WriteZip(ListingStream& out, const std::vector<ZipMember>& members, time_t when,
                     std::uint64_t limit = kZip32Limit);

// What looking for one member inside a file found.
struct ArchiveMember {
  enum Status {
    kNotArchive,  // neither a ZIP nor an LHA archive
    kAbsent,      // an archive without the member at its top level
    kRead,        // `bytes` holds the member
    kUnreadable,  // an archive that could not be read: `reason` says why
  };
  Status status = kNotArchive;
  std::string bytes;
  std::string reason;
};

// Whether the file open at `fd` may be a ZIP or LHA archive that ReadTopMember reads, by its
// first bytes (read at its start, its offset left as it is): one that begins as neither,
// nor as an executable that may carry one, is none. True when they cannot be read (the
// reader then says why). Safe on any thread; needs no library.
bool MayBeArchive(int fd);

// Looks for the member `name` (any letter case) at the top level of the ZIP or LHA
// archive open at `fd` and reads it whole when it holds at most `limit` bytes. Only ZIP
// members that are stored or deflated and LHA members of the methods -lh0- and -lh5- to
// -lh7- are unpacked; an encrypted member, another method or a larger member is
// unreadable. Memory is bounded by the two methods' needs, whatever the file holds. A file
// that begins as neither (nor as an executable, which may carry one) is no archive: the
// library is not loaded for it.
ArchiveMember ReadTopMember(int fd, std::string_view name, std::size_t limit);
