#include "archive/archive.h"

#if PARVEX_HAVE_ARCHIVE

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "text/ascii.h"
#include "host/listing_stream.h"
#include "host/owned_fd.h"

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
  X(archive_format) \
  X(archive_format_name) \
  X(archive_read_data) \
  X(archive_read_free) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open_fd) \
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
  int err = Lib().archive_errno(a);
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
    left -= n;
  }
  return "";
}

// The compression method of the member whose header was just read, from the name the
// library gives the archive's format for it: "ZIP 2.0 (deflation)", "lha -lh5-".
bool SupportedMethod(archive* a, std::string& method) {
  std::string_view format = Lib().archive_format_name(a) != nullptr ? Lib().archive_format_name(a) : "";
  if ((Lib().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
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
  if (Lib().archive_entry_is_encrypted(entry)) return Unreadable("it is encrypted");
  std::string method;
  if (!SupportedMethod(a, method)) return Unreadable("unsupported method " + method);
  std::string tooLarge = "it is larger than " + std::to_string(limit) + " bytes";
  if (Lib().archive_entry_size_is_set(entry) && Lib().archive_entry_size(entry) > static_cast<la_int64_t>(limit))
    return Unreadable(tooLarge);
  ArchiveMember member{ArchiveMember::kRead, "", ""};
  std::array<char, 1024> chunk;
  for (;;) {
    la_ssize_t n = Lib().archive_read_data(a, chunk.data(), chunk.size());
    if (n < 0) return Unreadable(LibraryError(a));
    if (n == 0) return member;
    member.bytes.append(chunk.data(), static_cast<std::size_t>(n));
    if (member.bytes.size() > limit) return Unreadable(tooLarge);
  }
}

}  // namespace

std::string ArchiveSupportMissing() { return Lib().missing; }

std::string WriteZip(ListingStream& out, const std::vector<ZipMember>& members, time_t when) {
  if (!Lib().missing.empty()) return Lib().missing;
  WriteHandle zip(Lib().archive_write_new());
  EntryHandle entry(Lib().archive_entry_new());
  if (!zip || !entry) return std::strerror(ENOMEM);
  if (Lib().archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      Lib().archive_write_set_options(zip.get(), "zip:compression=deflate") != ARCHIVE_OK ||
      Lib().archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK ||
      Lib().archive_write_open(zip.get(), &out, nullptr, WriteToStream, nullptr) != ARCHIVE_OK)
    return LibraryError(zip.get());
  for (const ZipMember& member : members) {
    std::string failed = PackMember(zip.get(), entry.get(), member, when);
    if (!failed.empty()) return failed;
  }
  if (Lib().archive_write_close(zip.get()) != ARCHIVE_OK) return LibraryError(zip.get());
  return "";
}

ArchiveMember ReadTopMember(int fd, std::string_view name, std::size_t limit) {
  if (!Lib().missing.empty()) return Unreadable(Lib().missing);
  ReadHandle a(Lib().archive_read_new());
  if (!a) return Unreadable(std::strerror(ENOMEM));
  // These two readers alone: no other format, no filter, nothing that reaches the disk.
  // The streaming ZIP reader keeps no table of the members, so a ZIP of many members
  // costs no more memory than one of a few.
  Lib().archive_read_support_format_zip_streamable(a.get());
  Lib().archive_read_support_format_lha(a.get());
  if (Lib().archive_read_open_fd(a.get(), fd, kReadBlock) != ARCHIVE_OK) {
    // The library tells a file that no reader bids for by this errno (its header keeps
    // the name of it to itself).
    if (Lib().archive_errno(a.get()) == EILSEQ && Lib().archive_format(a.get()) == 0) return {};
    return Unreadable(LibraryError(a.get()));
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int r = Lib().archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return {ArchiveMember::kAbsent, "", ""};
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Unreadable(LibraryError(a.get()));
    const char* path = Lib().archive_entry_pathname(entry);
    if (path == nullptr || !EqualNoCase(path, name) || Lib().archive_entry_filetype(entry) != AE_IFREG)
      continue;  // the next header skips this member's data
    return ReadMemberData(a.get(), entry, limit);
  }
}

#else  // no libarchive in this build

std::string ArchiveSupportMissing() { return "this build has no archive support"; }

std::string WriteZip(ListingStream&, const std::vector<ZipMember>&, time_t) {
  return "this build has no archive support";
}

ArchiveMember ReadTopMember(int, std::string_view, std::size_t) { return {}; }

#endif
