#include "host/install_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace {

// From the build: the directories below the prefix (relative unless set absolute), and the
// documentation directory in full.
constexpr std::string_view kBinDir = PARVEX_BINDIR;
constexpr std::string_view kDocDir = PARVEX_DOCDIR;
constexpr std::string_view kFullDocDir = PARVEX_FULL_DOCDIR;

// The directory of the running program, links resolved; empty when the system does not say.
std::string ProgramDirectory() {
  std::array<char, 4096> path;
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) == path.size()) return "";
  std::string_view exe(path.data(), static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(exe.substr(0, slash));
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InstalledCopyright() {
  std::string configured = std::string(kFullDocDir) + "/copyright";
  if (kBinDir.starts_with('/') || kDocDir.starts_with('/')) return configured;
  std::string dir = ProgramDirectory();
  std::string bin = "/" + std::string(kBinDir);
  if (!dir.ends_with(bin)) return configured;
  std::string here =
      dir.substr(0, dir.size() - bin.size()) + "/" + std::string(kDocDir) + "/copyright";
  return IsRegularFile(here) ? here : configured;
}

std::string CopyrightText() {
  return "Copyright (c) 2026 The Parvex authors.\n"
         "MIT licence: free to use, copy, change and share, with no warranty. Its text is\n"
         "LICENSE in the sources, and where Parvex is installed:\n" +
         InstalledCopyright() + "\n";
}
