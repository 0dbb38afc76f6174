// floor: the least work any lister must do on a board, as a yardstick for Parvex.
//
//   floor BOARD_DIR OUTPUT [COPY...]
//
// Run it in the board's directory with BOARD_DIR "." to have it look files up by the same
// relative paths as Parvex does.
// Reads FILECFG.PRO and every area's file list line by line (a 256-byte buffer, as
// Parvex reads), stats each listed file once by its path, and writes one formatted line per
// list line through a 64 KB buffer (as large as Parvex's), synced once at the end. It knows how the benchmark's
// boards are made, and so does none of the searching a real lister must do: the files on
// disk are named in lower case, so the on-disk spelling of a path or a listed name is its
// lower-case form, with "\" read as "/" and a drive letter "C:" replaced by the DriveC
// value of parvex.ini (read once). No wrapping, no template, no totals. Each COPY gets the
// same lines, through a buffer of its own, so that the floor writes about as much as
// Parvex does when it writes several outputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kRecordSize = 266;

// Every output stream, each with a 64 KB buffer (as large as Parvex's).
class Outputs {
 public:
  bool Open(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    buffers_.emplace_back(1 << 16);
    std::setvbuf(f, buffers_.back().data(), _IOFBF, buffers_.back().size());
    files_.push_back(f);
    return true;
  }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    if (files_.size() == 1) {
      std::vfprintf(files_[0], format, args);
    } else {
      char line[1024];
      int n = std::vsnprintf(line, sizeof line, format, args);
      std::size_t length = std::min(static_cast<std::size_t>(n < 0 ? 0 : n), sizeof line - 1);
      for (std::FILE* f : files_) std::fwrite(line, 1, length, f);
    }
    va_end(args);
  }
  bool Close() {
    bool ok = true;
    for (std::FILE* f : files_) {
      ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
      ok = std::fclose(f) == 0 && ok;
    }
    return ok;
  }

 private:
  std::vector<std::FILE*> files_;
  std::vector<std::vector<char>> buffers_;
};

std::string DriveRoot(const std::string& board, char letter) {
  std::FILE* ini = std::fopen((board + "/parvex.ini").c_str(), "r");
  if (ini == nullptr) return {};
  char key[8] = {'D', 'r', 'i', 'v', 'e', letter, ' ', '\0'};
  char line[256];
  std::string root;
  while (std::fgets(line, sizeof line, ini) != nullptr) {
    if (std::strncmp(line, key, 7) != 0 || std::strncmp(line + 7, "= ", 2) != 0) continue;
    root = line + 9;
    while (!root.empty() && (root.back() == '\n' || root.back() == '\r')) root.pop_back();
    break;
  }
  std::fclose(ini);
  return root;
}

// The on-disk form of a record path: relative to the board, or under a drive's root.
std::string DiskPath(const std::string& board, const char* field) {
  std::string path(field, strnlen(field, 80));
  std::string prefix = board == "." ? "" : board + "/";
  if (path.size() >= 2 && path[1] == ':') {
    static const std::string root = DriveRoot(board, static_cast<char>(path[0] & ~0x20));
    prefix = root;
    path.erase(0, 2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return prefix + path;
}

void ListArea(const std::string& listPath, const std::string& fileDir, Outputs& out) {
  std::FILE* list = std::fopen(listPath.c_str(), "r");
  if (list == nullptr) return;
  char line[256];
  std::string path = fileDir;
  while (std::fgets(line, 255, list) != nullptr) {
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (line[0] == '+' || (line[0] != '\0' && line[1] == '+')) {
      out.Printf("%31s%s\r\n", "", line[0] == '+' ? line + 1 : line + 2);
      continue;
    }
    if (line[0] == ';') {
      out.Printf("%s\r\n", line + 1);
      continue;
    }
    if (line[0] == ' ' || line[0] == '\0') {
      out.Printf("%s\r\n", line[0] == ' ' ? line + 1 : line);
      continue;
    }
    const char* blank = std::strchr(line, ' ');
    std::size_t nameLength = blank != nullptr ? static_cast<std::size_t>(blank - line) : n;
    const char* desc = line + nameLength;
    while (*desc == ' ') ++desc;
    char name[256];
    path.resize(fileDir.size());
    for (std::size_t i = 0; i < nameLength; ++i) {
      char c = line[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      name[i] = c;
      path += c;
    }
    name[nameLength] = '\0';
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      struct tm t;
      localtime_r(&st.st_mtime, &t);
      unsigned long kb = static_cast<unsigned long>(st.st_size) / 1024 + 1;
      out.Printf("%-12s %7luKb %02d/%02d/%02d %s\r\n", name, kb, t.tm_mday, t.tm_mon + 1,
                   t.tm_year % 100, desc);
    } else if (nameLength >= 5 && std::memchr(name, '.', nameLength) != nullptr) {
      out.Printf("%-12s  *MISSING*    %s\r\n", name, desc);
    } else {
      out.Printf("%s\r\n", line);
    }
  }
  std::fclose(list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor BOARD_DIR OUTPUT [COPY...]\n");
    return 64;
  }
  std::string board = argv[1];
  std::FILE* areas = std::fopen((board + "/FILECFG.PRO").c_str(), "rb");
  Outputs out;
  bool opened = true;
  for (int i = 2; i < argc; ++i) opened = out.Open(argv[i]) && opened;
  if (areas == nullptr || !opened) {
    std::perror("floor");
    return 1;
  }
  unsigned char record[kRecordSize];
  while (std::fread(record, 1, kRecordSize, areas) == kRecordSize) {
    if (record[0] == 0) continue;
    out.Printf("\r\n Area %.80s\r\n\r\n", reinterpret_cast<const char*>(record));
    ListArea(DiskPath(board, reinterpret_cast<const char*>(record) + 80),
             DiskPath(board, reinterpret_cast<const char*>(record) + 160), out);
  }
  std::fclose(areas);
  if (!out.Close()) {
    std::perror("floor");
    return 3;
  }
  return 0;
}
