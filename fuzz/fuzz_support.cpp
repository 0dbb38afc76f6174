/*
 * Gives the fuzz targets their scratch files, an in-memory listing and a model of how text is
 * read. Paths come from the directory that ScratchDir makes on its first call. A failed open,
 * write or mkdir goes to Finding, which does not return, so the code after such a check can rely
 * on its success.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A nonzero result from remove stops the nftw walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// FTW_DEPTH visits a directory after its contents, since remove takes only an empty one; FTW_PHYS
// keeps the walk from following symbolic links.
void RemoveScratchDir() { nftw(ScratchDir().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string MakeScratchDir() {
  struct stat st;
  std::string base = "/tmp";
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
    base = tmp;
  // mkdtemp overwrites the six X's in place, so the name must be a writable string.
  std::string name = base + "/parvex-fuzz-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) Finding("cannot make the scratch directory");
  return name;
}

}  // namespace

const std::string& ScratchDir() {
  static const std::string dir = MakeScratchDir();
  // Registered once `dir` is built, so at exit the handler runs before the string is destroyed and
  // can still read the path.
  static const bool cleanup = std::atexit(RemoveScratchDir) == 0;
  (void)cleanup;
  return dir;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Finding("cannot write a scratch file");
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop resumes at `done`.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Finding("cannot write a scratch file");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Finding("cannot read a scratch file");
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void MakeDir(const std::string& path) {
  // An existing directory fails too, so each path can be made only once.
  if (mkdir(path.c_str(), 0755) != 0) Finding("cannot make a scratch directory");
}

std::string CaptureListing(const std::function<void(TextSink&)>& write) {
  // The listing's own stream is tried by the tests; here the text is kept in memory and
  // given the listing's line ends, which saves every input a file and its sync.
  LineBuffer text;
  write(text);
  return Crlf(text.Text());
}

// The views point into `listing`, which must outlive them. "a\r\nb\r\n" gives "a" and "b", with no
// empty third line.
std::vector<std::string_view> ListingLines(std::string_view listing) {
  std::vector<std::string_view> lines;
  while (!listing.empty()) {
    std::size_t end = listing.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(listing);
      break;
    }
    lines.push_back(listing.substr(0, end));
    listing.remove_prefix(end + 2);
  }
  return lines;
}


std::string AsRead(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (c == 0x1A) break;
    if (c == '\0') {
      // The rest of the line goes, up to a Ctrl-Z (the end) or the line end (kept).
      std::size_t end = bytes.find_first_of(std::string_view("\n\x1A", 2), at);
      if (end == std::string_view::npos || bytes[end] == 0x1A) break;
      text += '\n';
      // The loop's ++at then steps past the line end: "ab\0cd\nef" becomes "ab\nef".
      at = end;
    } else if (c != '\r') {
      text += c;
    }
  }
  return text;
}

void Finding(const char* what) {
  std::fprintf(stderr, "\nparvex fuzz: check failed: %s\n", what);
  // abort skips the atexit handlers, so the scratch directory stays behind.
  std::abort();
}
