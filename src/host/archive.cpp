#include "host/archive.h"

#if PARVEX_HAVE_ARCHIVE

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/ascii.h"
#include "host/listing_stream.h"
#include "host/owned_fd.h"

namespace {

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadHandle = std::unique_ptr<archive, ReadFree>;
using WriteHandle = std::unique_ptr<archive, WriteFree>;
using EntryHandle = std::unique_ptr<archive_entry, EntryFree>;

// Read in blocks of this size: one block of the file is held at a time.
constexpr std::size_t kReadBlock = 16 * 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

// The library's words, and the system's reason when a system call failed: it names a
// failed read only by its descriptor.
std::string LibraryError(archive* a) {
  const char* text = archive_error_string(a);
  std::string reason = text != nullptr ? text : "the archive library gives no reason";
  int err = archive_errno(a);
  if (err > 0 && err != EILSEQ && err != EINVAL && err != ENOMEM)
    reason += std::string(": ") + std::strerror(err);
  return reason;
}

la_ssize_t WriteToStream(archive*, void* client, const void* buffer, std::size_t length) {
  // A failed write is held by the stream and reported when it is closed.
  static_cast<ListingStream*>(client)->WriteBytes(
      std::string_view(static_cast<const char*>(buffer), length));
  return static_cast<la_ssize_t>(length);
}

// Streams the file at `path` into the archive as member `name`.
std::string PackMember(archive* zip, archive_entry* entry, const ZipMember& member, time_t when) {
  OwnedFd file(open(member.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return "cannot open " + member.name + ": " + std::strerror(errno);
  struct stat st;
  if (fstat(file.get(), &st) != 0) return "cannot examine " + member.name + ": " + std::strerror(errno);

  archive_entry_clear(entry);
  archive_entry_set_pathname(entry, member.name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, st.st_size);
  archive_entry_set_mtime(entry, when, 0);
  if (archive_write_header(zip, entry) != ARCHIVE_OK) return LibraryError(zip);

  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  std::int64_t left = st.st_size;
  while (left > 0) {
    ssize_t n = read(file.get(), block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot read " + member.name + ": " + std::strerror(errno);
    if (n == 0) return member.name + " shrank while it was packed";
    if (n > left) n = static_cast<ssize_t>(left);
    if (archive_write_data(zip, block.get(), static_cast<std::size_t>(n)) != n)
      return LibraryError(zip);
    left -= n;
  }
  return "";
}

// The compression method of the member whose header was just read, from the name the
// library gives the archive's format for it: "ZIP 2.0 (deflation)", "lha -lh5-".
bool SupportedMethod(archive* a, std::string& method) {
  std::string_view format = archive_format_name(a) != nullptr ? archive_format_name(a) : "";
  if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
    std::size_t open = format.find('(');
    std::size_t close = format.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
      method = format;
    else
      method = format.substr(open + 1, close - open - 1);
    return method == "uncompressed" || method == "deflation";
  }
  if (format.starts_with("lha ")) format.remove_prefix(4);
  method = format;
  return format == "-lh0-" || format == "-lh5-" || format == "-lh6-" || format == "-lh7-";
}

ArchiveMember Unreadable(std::string reason) {
  return {ArchiveMember::kUnreadable, "", std::move(reason)};
}

// Reads the data of the member whose header was just read.
ArchiveMember ReadMemberData(archive* a, archive_entry* entry, std::size_t limit) {
  if (archive_entry_is_encrypted(entry)) return Unreadable("it is encrypted");
  std::string method;
  if (!SupportedMethod(a, method)) return Unreadable("unsupported method " + method);
  std::string tooLarge = "it is larger than " + std::to_string(limit) + " bytes";
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(limit))
    return Unreadable(tooLarge);
  ArchiveMember member{ArchiveMember::kRead, "", ""};
  std::array<char, 1024> chunk;
  for (;;) {
    la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
    if (n < 0) return Unreadable(LibraryError(a));
    if (n == 0) return member;
    member.bytes.append(chunk.data(), static_cast<std::size_t>(n));
    if (member.bytes.size() > limit) return Unreadable(tooLarge);
  }
}

}  // namespace

bool HaveArchiveSupport() { return true; }

std::string WriteZip(ListingStream& out, const std::vector<ZipMember>& members, time_t when) {
  WriteHandle zip(archive_write_new());
  EntryHandle entry(archive_entry_new());
  if (!zip || !entry) return std::strerror(ENOMEM);
  if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      archive_write_set_options(zip.get(), "zip:compression=deflate") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK ||
      archive_write_open(zip.get(), &out, nullptr, WriteToStream, nullptr) != ARCHIVE_OK)
    return LibraryError(zip.get());
  for (const ZipMember& member : members) {
    std::string failed = PackMember(zip.get(), entry.get(), member, when);
    if (!failed.empty()) return failed;
  }
  if (archive_write_close(zip.get()) != ARCHIVE_OK) return LibraryError(zip.get());
  return "";
}

ArchiveMember ReadTopMember(int fd, std::string_view name, std::size_t limit) {
  ReadHandle a(archive_read_new());
  if (!a) return Unreadable(std::strerror(ENOMEM));
  // These two readers alone: no other format, no filter, nothing that reaches the disk.
  // The streaming ZIP reader keeps no table of the members, so a ZIP of many members
  // costs no more memory than one of a few.
  archive_read_support_format_zip_streamable(a.get());
  archive_read_support_format_lha(a.get());
  if (archive_read_open_fd(a.get(), fd, kReadBlock) != ARCHIVE_OK) {
    // The library tells a file that no reader bids for by this errno (its header keeps
    // the name of it to itself).
    if (archive_errno(a.get()) == EILSEQ && archive_format(a.get()) == 0) return {};
    return Unreadable(LibraryError(a.get()));
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return {ArchiveMember::kAbsent, "", ""};
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Unreadable(LibraryError(a.get()));
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || !EqualNoCase(path, name) || archive_entry_filetype(entry) != AE_IFREG)
      continue;  // the next header skips this member's data
    return ReadMemberData(a.get(), entry, limit);
  }
}

#else  // no libarchive in this build

bool HaveArchiveSupport() { return false; }

std::string WriteZip(ListingStream&, const std::vector<ZipMember>&, time_t) {
  return "this build has no archive support";
}

ArchiveMember ReadTopMember(int, std::string_view, std::size_t) { return {}; }

#endif
