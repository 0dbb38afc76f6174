#include "archive/archive.h"

#if PARVEX_HAVE_ARCHIVE

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/ascii.h"
#include "host/listing_stream.h"
#include "lookup/owned_fd.h"

namespace {

// The library is loaded when a run first needs it, so that a run that packs nothing and
// reads no FILE_ID.DIZ spends neither the time nor the memory that loading it and the
// libraries it needs take.
#define PARVEX_ARCHIVE_CALLS(X) \
  X(archive_entry_clear) \
  X(archive_entry_filetype) \
  X(archive_entry_free) \
  X(archive_entry_is_encrypted) \
  X(archive_entry_new) \
  X(archive_entry_pathname) \
  X(archive_entry_set_filetype) \
  X(archive_entry_set_mtime) \
  X(archive_entry_set_pathname) \
  X(archive_entry_set_perm) \
  X(archive_entry_set_size) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_errno) \
  X(archive_error_string) \
  X(archive_filter_bytes) \
  X(archive_format) \
  X(archive_format_name) \
  X(archive_read_data) \
  X(archive_read_free) \
  X(archive_read_header_position) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open2) \
  X(archive_read_support_format_lha) \
  X(archive_read_support_format_zip_streamable) \
  X(archive_write_close) \
  X(archive_write_data) \
  X(archive_write_free) \
  X(archive_write_header) \
  X(archive_write_new) \
  X(archive_write_open) \
  X(archive_write_set_bytes_in_last_block) \
  X(archive_write_set_format_zip) \
  X(archive_write_set_options)

struct Library {
#define PARVEX_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  PARVEX_ARCHIVE_CALLS(PARVEX_ARCHIVE_POINTER)
#undef PARVEX_ARCHIVE_POINTER
  std::string missing;  // why it cannot be used; empty once every call is found
};

Library LoadLibrary() {
  Library lib;
  void* handle = dlopen(PARVEX_ARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    lib.missing = std::string("the archive library cannot be loaded: ") +
                  (reason != nullptr ? reason : PARVEX_ARCHIVE_SONAME);
    return lib;
  }
#define PARVEX_ARCHIVE_LOAD(name)                                                       \
  lib.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                 \
  if (lib.name == nullptr) {                                                            \
    lib.missing = "the archive library " PARVEX_ARCHIVE_SONAME " has no " #name;        \
    return lib;                                                                         \
  }
  PARVEX_ARCHIVE_CALLS(PARVEX_ARCHIVE_LOAD)
#undef PARVEX_ARCHIVE_LOAD
  return lib;
}

const Library& Lib() {
  static const Library lib = LoadLibrary();
  return lib;
}

struct ReadFree {
  void operator()(archive* a) const { Lib().archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { Lib().archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { Lib().archive_entry_free(e); }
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
  const char* text = Lib().archive_error_string(a);
  std::string reason = text != nullptr ? text : "the archive library gives no reason";
  // Some of its messages end in a line end of their own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  int err = Lib().archive_errno(a);
  if (err > 0 && err != EILSEQ && err != EINVAL && err != ENOMEM)
    reason += std::string(": ") + std::strerror(err);
  return reason;
}

constexpr const char* kNeedsZip64 = "it would need ZIP64, which DOS unpackers cannot read";

// The archive as it is written, with a count of its bytes: every size and offset in it must
// stay below the limit.
struct ZipOut {
  ListingStream* stream;
  std::uint64_t limit;
  std::uint64_t written = 0;
  bool TooLarge() const { return written >= limit; }
};

la_ssize_t WriteToStream(archive*, void* client, const void* buffer, std::size_t length) {
  // A failed write is held by the stream and reported when it is closed.
  ZipOut& out = *static_cast<ZipOut*>(client);
  out.stream->WriteBytes(std::string_view(static_cast<const char*>(buffer), length));
  out.written += length;
  return static_cast<la_ssize_t>(length);
}

// Streams the file at `path` into the archive as member `name`.
std::string PackMember(archive* zip, archive_entry* entry, const ZipMember& member, time_t when,
                       const ZipOut& out) {
  OwnedFd file(open(member.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return "cannot open " + member.name + ": " + std::strerror(errno);
  struct stat st;
  if (fstat(file.get(), &st) != 0) return "cannot examine " + member.name + ": " + std::strerror(errno);
  // Refused before a byte of it is read: its sizes would not fit the header.
  if (static_cast<std::uint64_t>(st.st_size) >= out.limit) return kNeedsZip64;

  Lib().archive_entry_clear(entry);
  Lib().archive_entry_set_pathname(entry, member.name.c_str());
  Lib().archive_entry_set_filetype(entry, AE_IFREG);
  Lib().archive_entry_set_perm(entry, 0644);
  Lib().archive_entry_set_size(entry, st.st_size);
  Lib().archive_entry_set_mtime(entry, when, 0);
  if (Lib().archive_write_header(zip, entry) != ARCHIVE_OK) return LibraryError(zip);

  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  std::int64_t left = st.st_size;
  while (left > 0) {
    ssize_t n = read(file.get(), block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot read " + member.name + ": " + std::strerror(errno);
    if (n == 0) return member.name + " shrank while it was packed";
    if (n > left) n = static_cast<ssize_t>(left);
    if (Lib().archive_write_data(zip, block.get(), static_cast<std::size_t>(n)) != n)
      return LibraryError(zip);
    if (out.TooLarge()) return kNeedsZip64;
    left -= n;
  }
  return "";
}

bool IsZip(archive* a) {
  return (Lib().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

// The compression method of the member whose header was just read, from the name the
// library gives the archive's format for it: "ZIP 2.0 (deflation)", "lha -lh5-".
bool SupportedMethod(archive* a, std::string& method) {
  std::string_view format = Lib().archive_format_name(a) != nullptr ? Lib().archive_format_name(a) : "";
  if (IsZip(a)) {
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

// Looking for one member reads at most this much of the file and inflates at most this
// much; members skipped by the size their header states cost nothing. Without a budget an
// upload of a few megabytes that inflates to gigabytes, or a hole of gigabytes between
// two members, would hold every nightly run.
constexpr std::int64_t kReadBudget = std::int64_t{64} << 20;
constexpr std::int64_t kInflateBudget = std::int64_t{64} << 20;
constexpr const char* kOverBudget = "it lies behind more than 64 MiB of archive data";

// The file as the library reads it: block by block through Read, counted, and skipped by
// seeking.
struct Source {
  int fd = -1;
  std::unique_ptr<char[]> block{new char[kReadBlock]};  // what the library reads from
  std::unique_ptr<char[]> data{new char[kReadBlock]};   // what it unpacks into
  std::int64_t read = 0;
  std::int64_t inflated = 0;
  bool overBudget = false;
  int error = 0;  // the errno of a failed read
  off_t size = -1;        // the file's, as it was opened
  bool cutShort = false;  // a member's data was to run on past the end of the file
};

la_ssize_t ReadBlock(archive*, void* client, const void** buffer) {
  Source& source = *static_cast<Source*>(client);
  if (source.read >= kReadBudget) {
    source.overBudget = true;
    return -1;
  }
  ssize_t n;
  do {
    n = read(source.fd, source.block.get(), kReadBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    source.error = errno;
    return -1;
  }
  source.read += n;
  *buffer = source.block.get();
  return n;
}

// 0 lets the library read over what cannot be skipped.
la_int64_t SkipBytes(archive*, void* client, la_int64_t request) {
  Source& source = *static_cast<Source*>(client);
  off_t before = lseek(source.fd, 0, SEEK_CUR);
  if (before < 0 || lseek(source.fd, static_cast<off_t>(request), SEEK_CUR) < 0) return 0;
  // A seek goes past the end of a file without a word; the reader of an LHA archive then
  // finds no next header and takes it for the archive's end.
  if (source.size >= 0 && before + request > source.size) source.cutShort = true;
  return request;
}

// Why the archive could not be read, in words a sysop can act on: the budget, a failed
// read of the file, or what the library says.
std::string FailureReason(archive* a, const Source& source) {
  if (source.overBudget) return kOverBudget;
  if (source.error != 0) return std::string("the file cannot be read: ") + std::strerror(source.error);
  if (source.cutShort || Lib().archive_error_string(a) == nullptr) return "the archive is damaged or cut short";
  return LibraryError(a);
}

std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// Whether the ZIP member whose header was just read leaves its compressed size to a data
// descriptor after its data. The library skips such a member by inflating it, out of the
// count of what was inflated, so it is drained instead. Its local header ends where its
// data begins (30 bytes, the name, the extra field); a member whose header cannot be found
// there counts as one.
bool LengthAtEnd(archive* a, int fd) {
  constexpr la_int64_t kMaxLocalHeader = 30 + 0xFFFF + 0xFFFF;
  la_int64_t from = Lib().archive_read_header_position(a);
  la_int64_t dataAt = Lib().archive_filter_bytes(a, 0);
  if (from < 0 || dataAt - from < 30) return true;
  la_int64_t start = std::max(from, dataAt - kMaxLocalHeader);
  std::string header(static_cast<std::size_t>(dataAt - start), '\0');
  if (pread(fd, header.data(), header.size(), start) != static_cast<ssize_t>(header.size())) return true;
  for (std::size_t at = 0; at + 30 <= header.size(); ++at) {
    if (header.compare(at, 4, "PK\x03\x04") != 0) continue;
    if (at + 30 + Le16(header, at + 26) + Le16(header, at + 28) != header.size()) continue;
    bool descriptor = (Le16(header, at + 6) & 8) != 0;
    bool noCompressedSize = Le16(header, at + 18) == 0 && Le16(header, at + 20) == 0;
    return descriptor && noCompressedSize;
  }
  return true;
}

// Reads the data of the member whose header was just read, counted against the budget;
// into `bytes` up to `limit` bytes, or only to its end when `bytes` is null. 0, 1 when the
// member holds more than `limit` bytes, -1 when it cannot be read.
int ReadCounted(archive* a, Source& source, std::string* bytes, std::size_t limit) {
  for (;;) {
    la_ssize_t n = Lib().archive_read_data(a, source.data.get(), kReadBlock);
    if (n < 0) return -1;
    if (n == 0) return 0;
    source.inflated += n;
    if (source.inflated > kInflateBudget) {
      source.overBudget = true;
      return -1;
    }
    if (bytes == nullptr) continue;
    bytes->append(source.data.get(), static_cast<std::size_t>(n));
    if (bytes->size() > limit) return 1;
  }
}

// Reads the data of the member whose header was just read.
ArchiveMember ReadMemberData(archive* a, archive_entry* entry, Source& source, std::size_t limit) {
  if (Lib().archive_entry_is_encrypted(entry)) return Unreadable("it is encrypted");
  std::string method;
  if (!SupportedMethod(a, method)) {
    if (method.empty() || method == "??") return Unreadable("it is packed by an unknown method");
    return Unreadable("unsupported method " + method);
  }
  std::string tooLarge = "it is larger than " + std::to_string(limit) + " bytes";
  if (Lib().archive_entry_size_is_set(entry) && Lib().archive_entry_size(entry) > static_cast<la_int64_t>(limit))
    return Unreadable(tooLarge);
  ArchiveMember member{ArchiveMember::kRead, "", ""};
  int r = ReadCounted(a, source, &member.bytes, limit);
  if (r < 0) return Unreadable(FailureReason(a, source));
  if (r > 0) return Unreadable(tooLarge);
  return member;
}

}  // namespace

// The two readers bid only for a file that begins as a ZIP ("PK"), as an LHA archive (its
// method, "-l", from the third byte) or as an executable that may carry one ("MZ"): any
// other file is neither, and the library need not see it, nor be loaded for it.
bool MayBeArchive(int fd) {
  char head[4];
  ssize_t n;
  do {
    n = pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return true;  // the library meets the error again, and says so
  if (n >= 2 && ((head[0] == 'P' && head[1] == 'K') || (head[0] == 'M' && head[1] == 'Z'))) return true;
  return n == 4 && head[2] == '-' && head[3] == 'l';
}

bool ArchiveSupportBuilt() { return true; }

std::string ArchiveSupportMissing() { return Lib().missing; }

std::string WriteZip(ListingStream& out, const std::vector<ZipMember>& members, time_t when,
                     std::uint64_t limit) {
  if (!Lib().missing.empty()) return Lib().missing;
  // Before the handle: freeing it may still write through it.
  ZipOut counted{&out, limit};
  WriteHandle zip(Lib().archive_write_new());
  EntryHandle entry(Lib().archive_entry_new());
  if (!zip || !entry) return std::strerror(ENOMEM);
  // The library's own refusal of ZIP64 covers each member's header; the archive's total,
  // on which the offsets of the later members and of its directory depend, is counted here.
  if (Lib().archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      Lib().archive_write_set_options(zip.get(), "zip:compression=deflate,zip:!zip64") != ARCHIVE_OK ||
      Lib().archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK ||
      Lib().archive_write_open(zip.get(), &counted, nullptr, WriteToStream, nullptr) != ARCHIVE_OK)
    return LibraryError(zip.get());
  for (const ZipMember& member : members) {
    std::string failed = PackMember(zip.get(), entry.get(), member, when, counted);
    if (!failed.empty()) return failed;
  }
  if (Lib().archive_write_close(zip.get()) != ARCHIVE_OK) return LibraryError(zip.get());
  if (counted.TooLarge()) return kNeedsZip64;
  return "";
}

ArchiveMember ReadTopMember(int fd, std::string_view name, std::size_t limit) {
  if (!MayBeArchive(fd)) return {};
  if (!Lib().missing.empty()) return Unreadable(Lib().missing);
  // Before the handle, which reads through it until it is freed.
  Source source;
  source.fd = fd;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) source.size = st.st_size;
  ReadHandle a(Lib().archive_read_new());
  if (!a) return Unreadable(std::strerror(ENOMEM));
  // These two readers alone: no other format, no filter, nothing that reaches the disk.
  // The streaming ZIP reader keeps no table of the members, so a ZIP of many members
  // costs no more memory than one of a few.
  Lib().archive_read_support_format_zip_streamable(a.get());
  Lib().archive_read_support_format_lha(a.get());
  if (Lib().archive_read_open2(a.get(), &source, nullptr, ReadBlock, SkipBytes, nullptr) != ARCHIVE_OK) {
    if (source.overBudget || source.error != 0) return Unreadable(FailureReason(a.get(), source));
    // The library tells a file that no reader bids for by this errno (its header keeps
    // the name of it to itself).
    if (Lib().archive_errno(a.get()) == EILSEQ && Lib().archive_format(a.get()) == 0) return {};
    return Unreadable(FailureReason(a.get(), source));
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int r = Lib().archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF && source.cutShort) return Unreadable(FailureReason(a.get(), source));
    if (r == ARCHIVE_EOF) return {ArchiveMember::kAbsent, "", ""};
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Unreadable(FailureReason(a.get(), source));
    const char* path = Lib().archive_entry_pathname(entry);
    if (path != nullptr && EqualNoCase(path, name) && Lib().archive_entry_filetype(entry) == AE_IFREG)
      return ReadMemberData(a.get(), entry, source, limit);
    // The next header skips this member's data, by its stated size where it has one.
    std::string method;
    if (IsZip(a.get()) && SupportedMethod(a.get(), method) && method == "deflation" &&
        !Lib().archive_entry_is_encrypted(entry) && LengthAtEnd(a.get(), fd) &&
        ReadCounted(a.get(), source, nullptr, 0) < 0)
      return Unreadable(FailureReason(a.get(), source));
  }
}

#else  // no libarchive in this build

bool ArchiveSupportBuilt() { return false; }

std::string ArchiveSupportMissing() { return "this build has no archive support"; }

std::string WriteZip(ListingStream&, const std::vector<ZipMember>&, time_t, std::uint64_t) {
  return "this build has no archive support";
}

ArchiveMember ReadTopMember(int, std::string_view, std::size_t) { return {}; }

bool MayBeArchive(int) { return false; }

#endif
