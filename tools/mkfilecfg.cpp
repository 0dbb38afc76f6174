// mkfilecfg: writes FILECFG.PRO, the board's file-area records, from their text form
// (area_text.h), and shows an existing FILECFG.PRO in that form.
//
//   mkfilecfg AREAS.TXT FILECFG.PRO
//   mkfilecfg --dump FILECFG.PRO
//
// Exit statuses follow sysexits.h: 64 a wrong command line, 65 a wrong line in the text,
// 66 an input that cannot be read, 73 an output that cannot be written, 74 standard output
// that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "area_text.h"
#include "host/file_kind.h"
#include "host/install_dirs.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitData = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;
constexpr int kExitIo = 74;

constexpr const char* kUsage =
    "Usage: mkfilecfg AREAS.TXT FILECFG.PRO\n"
    "       mkfilecfg --dump FILECFG.PRO\n"
    "       mkfilecfg -h | --help | -V | --version\n"
    "Writes FILECFG.PRO, the board's file-area records, from their text form, or shows\n"
    "an existing FILECFG.PRO in that form (--dump), which mkfilecfg reads back to the\n"
    "same bytes.\n"
    "The text form: \"[area]\" opens a record, \"[empty]\" stands for an unused one;\n"
    "\"key = value\" lines set the fields, each at most once; \"#\" starts a comment line.\n"
    "  name, listpath, filepath  text of up to 80 bytes; %XX is the byte XX (%25 is %)\n"
    "  level                     0 to 65535\n"
    "  flags                     the flag letters A to Z (any case) and 1 to 6\n"
    "  cdrom                     yes/no, true/false, on/off or -128 to 127\n"
    "  maxfiles, maxkb           -32768 to 32767\n"
    "  notops                    0 to 255\n"
    "  free                      yes/no, true/false, on/off or 0 to 255\n"
    "  extra                     up to 13 bytes in hex, the record's last bytes\n"
    "Exit status: 0 done, 64 wrong command line, 65 a wrong line in the text,\n"
    "66 an input that cannot be read, 73 FILECFG.PRO not written, 74 standard output\n"
    "not written. See mkfilecfg(1).\n";


int UsageError(const std::string& reason) {
  std::cerr << "mkfilecfg: " << reason << "\nTry 'mkfilecfg --help' for more information.\n";
  return kExitUsage;
}

int Show(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "mkfilecfg: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitIo;
  }
  return kExitOk;
}

int Dump(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkfilecfg: cannot read '%s': %s\n", name, std::strerror(errno));
    return kExitNoInput;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "mkfilecfg: cannot read '%s'\n", name);
    return kExitNoInput;
  }
  std::vector<AreaRecord> records(bytes.size() / kAreaRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::memcpy(records[i].data(), bytes.data() + i * kAreaRecordSize, kAreaRecordSize);
  if (std::size_t rest = bytes.size() % kAreaRecordSize)
    std::fprintf(stderr,
                 "mkfilecfg: warning: '%s' is not a whole number of %zu-byte records: its last "
                 "%zu bytes are left out\n",
                 name, kAreaRecordSize, rest);
  std::string text = "# " + std::string(name) + ": " + std::to_string(records.size()) +
                     (records.size() == 1 ? " record" : " records") + ", shown by mkfilecfg --dump\n" + DumpAreaText(records);
  return Show(text.c_str());
}

// Why FILECFG.PRO may not be written under `name`: its final target (links followed) is no
// regular file, which renaming over it would replace (a device, a FIFO: run as root,
// /dev/null itself), or it is the text being read. Empty when it may be written; `path`
// is then the file to replace.
std::string Refusal(const char* name, const struct stat& input, std::string& path) {
  struct stat st;
  if (stat(name, &st) != 0) {
    path = name;  // a new file
    return "";
  }
  if (std::string kind = NotRegularReason(st.st_mode); !kind.empty()) return kind;
  if (st.st_dev == input.st_dev && st.st_ino == input.st_ino) return "it is the text it would be made from";
  // A link keeps leading to the new records.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(name, nullptr), &std::free);
  path = real ? real.get() : name;
  return "";
}

// Writes the records to a temporary file beside `path` and renames it over `path`, so
// that a failed write leaves an earlier FILECFG.PRO as it was.
int Write(const char* name, const std::string& path, const std::vector<AreaRecord>& records) {
  std::string temp = path + ".mkfilecfg-" + std::to_string(getpid());
  std::FILE* out = std::fopen(temp.c_str(), "wbx");
  bool ok = out != nullptr;
  for (const AreaRecord& r : records)
    ok = ok && std::fwrite(r.data(), 1, r.size(), out) == r.size();
  int err = errno;
  if (out != nullptr && std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) return kExitOk;
  if (out != nullptr) std::remove(temp.c_str());
  std::fprintf(stderr, "mkfilecfg: cannot write '%s': %s\n", name, std::strerror(err));
  return kExitCantCreate;
}

int Build(const char* textName, const char* recordsName) {
  std::ifstream in(textName);
  if (!in) {
    std::fprintf(stderr, "mkfilecfg: cannot read '%s': %s\n", textName, std::strerror(errno));
    return kExitNoInput;
  }
  struct stat input {};
  stat(textName, &input);
  std::string path;
  std::string refused = Refusal(recordsName, input, path);
  if (!refused.empty()) {
    std::fprintf(stderr, "mkfilecfg: cannot write '%s': %s\n", recordsName, refused.c_str());
    return kExitCantCreate;
  }
  AreaText text = ReadAreaText(in);
  if (in.bad()) {
    std::fprintf(stderr, "mkfilecfg: cannot read '%s'\n", textName);
    return kExitNoInput;
  }
  auto say = [textName](const char* kind, const AreaTextNote& note) {
    std::fprintf(stderr, "mkfilecfg: %s%s:%d: %s%s%s\n", kind, textName, note.line,
                 note.field.c_str(), note.field.empty() ? "" : " ", note.reason.c_str());
  };
  for (const AreaTextNote& w : text.warnings) say("warning: ", w);
  if (!text.ok) {
    say("", text.error);
    std::fprintf(stderr, "mkfilecfg: '%s' is not written\n", recordsName);
    return kExitData;
  }
  return Write(recordsName, path, text.records);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) return Show(kUsage);
  if (args.size() == 1 && (args[0] == "-V" || args[0] == "--version"))
    return Show(("mkfilecfg " PARVEX_VERSION " (parvex)\n" + CopyrightText()).c_str());
  if (!args.empty() && args[0] == "--dump") {
    if (args.size() != 2) return UsageError("--dump takes one FILECFG.PRO");
    return Dump(argv[2]);
  }
  for (std::string_view arg : args)
    if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option '" + std::string(arg) + "'");
  if (args.size() != 2) return UsageError("takes a text file and the FILECFG.PRO to write");
  return Build(argv[1], argv[2]);
}
