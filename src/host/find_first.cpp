#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/PB_DOS.h"
#include "host/dos_date.h"
#include "host/dos_path.h"
#include "host/dos_pattern.h"

namespace {

bool IsVisibleFile(const std::string& dir, const std::string& name, struct stat* st) {
  if (name.empty() || name[0] == '.') return false;  // a dot-name counts as hidden
  std::string path = dir + "/" + name;
  return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

std::optional<std::string> FirstMatch(const std::string& dir, std::string_view pattern) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (MatchDosPattern(pattern, e->d_name)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st;
    if (IsVisibleFile(dir, name, &st)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::uint16_t dos_findfirst(const char* path, std::uint16_t attrib, find_t* ffblk) {
  (void)attrib;  // only ordinary files are ever asked for
  std::optional<SplitPath> parent = ResolveParent(HostPath(path));
  if (!parent) return kDosFileNotFound;

  std::optional<std::string> name;
  if (parent->name.find_first_of("*?") != std::string::npos)
    name = FirstMatch(parent->dir, parent->name);
  else
    name = FindEntry(parent->dir, parent->name);
  struct stat st;
  if (!name || !IsVisibleFile(parent->dir, *name, &st)) return kDosNoMoreFiles;

  *ffblk = find_t{};
  ffblk->attrib = 0x20;  // archive
  PackDosTime(st.st_mtime, &ffblk->wr_date, &ffblk->wr_time);
  ffblk->size = static_cast<std::uint64_t>(st.st_size);
  ffblk->mtime = static_cast<std::int64_t>(st.st_mtime);
  std::size_t len = std::min(name->size(), ffblk->name.size() - 1);
  std::memcpy(ffblk->name.data(), name->data(), len);
  return 0;
}
