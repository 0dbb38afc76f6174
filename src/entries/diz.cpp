#include "entries/diz.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <pthread.h>

#include <atomic>
#include <string>

#include "entries/split.h"
#include "host/PB_DOS.h"
#include "archive/archive.h"
#include "text/ascii.h"
#include "diagnostics/diagnostics.h"
#include "host/dos_path.h"
#include "host/ini_keys.h"
#include "host/ini_value.h"
#include "lookup/owned_fd.h"
#include "lookup/run_threads.h"

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
constexpr std::string_view kDizName = "FILE_ID.DIZ";

void DropTrailingBlanks(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> CleanDiz(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  auto endLine = [&] {
    DropTrailingBlanks(line);
    lines.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // Unsigned, so that bytes from 0x80 up pass the 0x20 test below even where char is signed.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == kCtrlZ) break;
    if (c == '\r' || c == '\n') {
      // Skipping the LF makes CR LF one line end; otherwise every such pair would add an empty
      // line.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      endLine();
    } else if (c == kEscape && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Parameter and intermediate bytes, then the final byte. A sequence broken off by
      // any other byte ends there, and that byte is taken as text.
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
      if (j < bytes.size() && bytes[j] >= 0x40 && bytes[j] <= 0x7E) ++j;
      // The loop's own ++i then steps past the sequence: for ESC "[1m" at 0, j ends at 4 and i
      // becomes 3.
      i = j - 1;
    } else if (c == '\t') {
      line += ' ';
    } else if (u >= 0x20 && u != 0x7F) {
      line += c;
    }
  }
  // Text after the last line end still counts as a line; an empty one is trimmed below.
  endLine();

  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  // Cutting before the blank end lines go means a blank tenth line is dropped too, leaving fewer
  // than 10.
  if (lines.size() > kMaxDizLines) lines.resize(kMaxDizLines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool IsBareDescription(std::string_view description) {
  while (!description.empty() && (IsBlank(description.back()) || description.back() == '\n'))
    description.remove_suffix(1);
  if (description.empty()) return true;
  // The opener, as the download count reads it: anything but a letter or digit.
  if (IsAsciiAlnum(description.front())) return false;
  std::size_t i = 1;
  auto skipBlanks = [&] {
    while (i < description.size() && IsBlank(description[i])) ++i;
  };
  skipBlanks();
  if (i < description.size() && (description[i] == '+' || description[i] == '-')) ++i;
  while (i < description.size() && IsAsciiDigit(description[i])) ++i;
  skipBlanks();
  if (i < description.size() && !IsAsciiAlnum(description[i])) ++i;  // the closer
  skipBlanks();
  // Anything left over is real text: "[12] Game" stops at the G and is not bare, while "[12]" is
  // used up.
  return i == description.size();
}

bool ReadDizDescriptions() {
  std::string value;
  bool cut;
  if (!GetIniValue(kIniName, kDizDescriptionsKey.name, value, kDizDescriptionsKey.limit, cut))
    return false;
  const std::string key(kDizDescriptionsKey.name);
  bool on = false;
  if (EqualNoCase(value, "yes") || EqualNoCase(value, "true") || EqualNoCase(value, "on")) {
    on = true;
  } else if (!EqualNoCase(value, "no") && !EqualNoCase(value, "false") && !EqualNoCase(value, "off")) {
    Warning("%s: %s is not yes or no (true or false, on or off); it is off", key.c_str(),
            Quoted(value).c_str());
  }
  // Asked only when the key is on, so a build without archive support stays silent otherwise.
  if (on) {
    std::string missing = ArchiveSupportMissing();
    if (!missing.empty()) {
      Warning("%s: %s; it is not applied", key.c_str(), missing.c_str());
      on = false;
    }
  }
  return on;
}

std::vector<std::string> ReadDiz(const std::string& dosPath) {
  ArchiveMember diz;
  {
    // A file that cannot be opened is no archive that could be read.
    OwnedFd file(OpenDosFile(dosPath));
    if (file.get() < 0) return {};
    diz = ReadTopMember(file.get(), kDizName, kMaxDizBytes);
  }
  if (diz.status == ArchiveMember::kUnreadable)
    WarningOnce("FILE_ID.DIZ of " + dosPath, "%s: cannot read FILE_ID.DIZ: %s",
                Quoted(dosPath).c_str(), diz.reason.c_str());
  if (diz.status != ArchiveMember::kRead) return {};
  return CleanDiz(diz.bytes);
}

namespace {

// The file `f`, opened where its directory is, without waiting, when it is a regular file.
OwnedFd OpenAt(const DizFile& f) {
  if (f.dirFd < 0) return OwnedFd();
  std::string name(f.name);
  OwnedFd file(openat(f.dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (file.get() >= 0 && (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))) file.Close();
  return file;
}

DizRead ReadOneAt(const DizFile& f) {
  OwnedFd file = OpenAt(f);
  if (file.get() < 0) return {};
  ArchiveMember diz = ReadTopMember(file.get(), kDizName, kMaxDizBytes);
  if (diz.status == ArchiveMember::kUnreadable) return {{}, diz.reason};
  if (diz.status != ArchiveMember::kRead) return {};
  return {CleanDiz(diz.bytes), ""};
}

// The files whose heads are looked at, taken in turn by whichever thread is free.
struct HeadWork {
  const std::vector<DizFile>& files;
  std::vector<char>& mayBeArchive;
  std::atomic<std::size_t> next{0};
};

void LookAtHeads(HeadWork& w) {
  for (std::size_t i; (i = w.next.fetch_add(1)) < w.files.size();) {
    OwnedFd file = OpenAt(w.files[i]);
    w.mayBeArchive[i] = file.get() >= 0 && MayBeArchive(file.get());
  }
}

extern "C" void* StartHeadWork(void* w) {
  LookAtHeads(*static_cast<HeadWork*>(w));
  return nullptr;
}

// A helper only opens a file and reads its first bytes.
constexpr std::size_t kHelperStack = 64 * 1024;

// Looks at the heads of `files` with the caller and up to `threads` helpers, which take
// no signal: every signal goes to the caller's thread.
std::vector<char> LookAtHeads(const std::vector<DizFile>& files, int threads) {
  std::vector<char> mayBeArchive(files.size());
  HeadWork work{files, mayBeArchive};
  std::vector<pthread_t> helpers;
  if (files.size() >= 64) {
    for (int t = 0; t < threads; ++t) {
      pthread_t helper;
      if (!StartQuietThread(&helper, StartHeadWork, &work, kHelperStack)) break;  // the others look at more
      helpers.push_back(helper);
    }
  }
  LookAtHeads(work);
  for (pthread_t helper : helpers) pthread_join(helper, nullptr);
  return mayBeArchive;
}

}  // namespace

std::vector<DizRead> ReadDizAt(const std::vector<DizFile>& files, int threads) {
  // Most of the work is the system's, reading the head of each file, which the helpers
  // share; the archive library reads the files that may be archives, on this thread only,
  // as it sets the time zone for itself.
  std::vector<char> mayBeArchive = LookAtHeads(files, threads);
  std::vector<DizRead> read(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (mayBeArchive[i]) read[i] = ReadOneAt(files[i]);
  return read;
}

bool WriteDizDescription(const std::string& dosPath, std::string_view bare, TextSink& fp,
                         std::vector<std::string>* shown) {
  std::vector<std::string> lines = ReadDiz(dosPath);
  if (lines.empty()) return false;

  bool lineEnd = bare.ends_with('\n');
  while (!bare.empty() && (IsBlank(bare.back()) || bare.back() == '\n')) bare.remove_suffix(1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = i == 0 && !bare.empty() ? std::string(bare) + " " + lines[0] : lines[i];
    if (shown != nullptr) shown->push_back(text);
    if (i + 1 < lines.size() || lineEnd) text += '\n';
    if (i > 0) WriteIndent(fp);
    Split(text.data(), fp);
  }
  return true;
}
