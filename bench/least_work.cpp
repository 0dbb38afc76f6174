// least_work: the fewest system calls a case-blind lister can make on a board, as a second
// yardstick for Parvex.
//
//   least_work BOARD_DIR OUTPUT
//
// Run it in the board's directory with BOARD_DIR "." (as Parvex runs). For every area it
// reads the file directory once into a table of names keyed by their lower-case form,
// reads the file list with one read, and examines each listed file that the table holds
// with one fstatat relative to the open directory; a name the table does not hold costs no
// system call. Output goes through a 64 KB buffer in large writes and is synced once, as
// Parvex syncs its listing. Like the floor it knows how the benchmark's boards are made:
// the record paths are found by their lower-case form ("\" read as "/", a drive letter
// "C:" replaced by the DriveC value of parvex.ini), and the lines are the floor's: no
// wrapping, no template, no totals.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRecordSize = 266;
constexpr std::size_t kBufferSize = 1 << 16;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The whole of a file, or false.
bool ReadAll(int dirfd, const char* path, std::string* text) {
  int fd = openat(dirfd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  text->resize(ok ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t done = 0;
  while (ok && done < text->size()) {
    ssize_t n = read(fd, text->data() + done, text->size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text->resize(done);
  close(fd);
  return ok;
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kBufferSize + 1024); }
  void Put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Close() {
    Flush();
    bool ok = !failed_ && fsync(fd_) == 0;
    return close(fd_) == 0 && ok;
  }

 private:
  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n <= 0) {
        failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  int fd_;
  bool failed_ = false;
  std::string buffer_;
};

void Output::Printf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) Put(std::string_view(line, std::min(static_cast<std::size_t>(n), sizeof line - 1)));
}

// A directory's names by their lower-case form: open addressing, FNV-1a.
class Names {
 public:
  bool Read(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    pool_.clear();
    places_.clear();
    std::vector<std::size_t> offsets;
    while (dirent* e = readdir(d)) {
      offsets.push_back(pool_.size());
      pool_.append(e->d_name, std::strlen(e->d_name) + 1);
    }
    fd_ = dup(dirfd(d));
    closedir(d);
    std::size_t size = 16;
    while (size < 2 * offsets.size()) size *= 2;
    places_.assign(size, 0);
    for (std::size_t offset : offsets) {
      std::size_t b = Hash(pool_.data() + offset, std::strlen(pool_.data() + offset)) & (size - 1);
      while (places_[b] != 0) b = (b + 1) & (size - 1);
      places_[b] = offset + 1;
    }
    return fd_ >= 0;
  }
  ~Names() {
    if (fd_ >= 0) close(fd_);
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The entry that `name` means without regard to case, or null.
  const char* Find(const char* name, std::size_t length) const {
    if (places_.empty()) return nullptr;
    std::size_t mask = places_.size() - 1;
    for (std::size_t b = Hash(name, length) & mask; places_[b] != 0; b = (b + 1) & mask) {
      const char* entry = pool_.data() + places_[b] - 1;
      if (std::strncmp(entry, name, length) == 0 && entry[length] == '\0') return entry;
      bool same = entry[length] == '\0';
      for (std::size_t i = 0; same && i < length; ++i) same = Lower(entry[i]) == Lower(name[i]);
      if (same) return entry;
    }
    return nullptr;
  }
  int fd() const { return fd_; }

 private:
  static std::size_t Hash(const char* s, std::size_t n) {
    std::size_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(Lower(s[i]))) * 1099511628211ull;
    return h;
  }
  int fd_ = -1;
  std::string pool_;
  std::vector<std::size_t> places_;
};

std::string DriveRoot(const std::string& board, char letter) {
  std::string ini;
  if (!ReadAll(AT_FDCWD, (board + "/parvex.ini").c_str(), &ini)) return {};
  std::string key = std::string("Drive") + letter + " = ";
  std::size_t at = ini.find(key);
  if (at == std::string::npos) return {};
  std::size_t end = ini.find_first_of("\r\n", at);
  return ini.substr(at + key.size(), end - at - key.size());
}

// The on-disk form of a record path: relative to the board, or under a drive's root.
std::string DiskPath(const std::string& board, const char* field) {
  std::string path(field, strnlen(field, 80));
  std::string prefix = board == "." ? "" : board + "/";
  if (path.size() >= 2 && path[1] == ':') {
    static std::string root = DriveRoot(board, static_cast<char>(path[0] & ~0x20));
    prefix = root + "/";
    path.erase(0, 2);
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.erase(0, 1);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
    c = Lower(c);
  }
  return prefix + path;
}

void ListArea(const std::string& listPath, const std::string& fileDir, Output& out) {
  std::string list;
  if (!ReadAll(AT_FDCWD, listPath.c_str(), &list)) return;
  Names names;
  names.Read(fileDir.empty() ? "." : fileDir);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, std::min<std::size_t>(end - at, 254));
    at = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line[0] == '+' || (!line.empty() && line[1] == '+')) {
      out.Printf("%31s%s\r\n", "", line.c_str() + (line[0] == '+' ? 1 : 2));
      continue;
    }
    if (line[0] == ';') {
      out.Printf("%s\r\n", line.c_str() + 1);
      continue;
    }
    if (line[0] == ' ' || line.empty()) {
      out.Printf("%s\r\n", line.c_str() + (line.empty() ? 0 : 1));
      continue;
    }
    std::size_t nameLength = std::min(line.find(' '), line.size());
    const char* desc = line.c_str() + nameLength;
    while (*desc == ' ') ++desc;
    char name[256];
    for (std::size_t i = 0; i < nameLength; ++i) name[i] = Lower(line[i]);
    name[nameLength] = '\0';
    const char* entry = names.Find(line.c_str(), nameLength);
    struct stat st;
    if (entry != nullptr && fstatat(names.fd(), entry, &st, 0) == 0 && S_ISREG(st.st_mode)) {
      struct tm t;
      localtime_r(&st.st_mtime, &t);
      unsigned long kb = static_cast<unsigned long>(st.st_size) / 1024 + 1;
      out.Printf("%-12s %7luKb %02d/%02d/%02d %s\r\n", name, kb, t.tm_mday, t.tm_mon + 1,
                 t.tm_year % 100, desc);
    } else if (nameLength >= 5 && std::memchr(name, '.', nameLength) != nullptr) {
      out.Printf("%-12s  *MISSING*    %s\r\n", name, desc);
    } else {
      out.Printf("%s\r\n", line.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: least_work BOARD_DIR OUTPUT\n");
    return 64;
  }
  std::string board = argv[1];
  std::string records;
  int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (!ReadAll(AT_FDCWD, (board + "/FILECFG.PRO").c_str(), &records) || fd < 0) {
    std::perror("least_work");
    return 1;
  }
  Output out(fd);
  for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    const char* record = records.data() + at;
    if (record[0] == 0) continue;
    out.Printf("\r\n Area %.80s\r\n\r\n", record);
    ListArea(DiskPath(board, record + 80), DiskPath(board, record + 160), out);
  }
  if (!out.Close()) {
    std::perror("least_work");
    return 3;
  }
  return 0;
}
