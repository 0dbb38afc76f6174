// The board searched as the check and --add search it: every area's list is read (every
// area in use but one on CD-ROM, listed or not), what each names is looked up, and every
// file directory that the areas search (known by device and inode) is searched for the
// regular files that no list names. What the lists show as they are read (missing files,
// names listed twice, lists and directories that cannot be read) goes to a report as it is
// found; the files in no list are known only once every list is read, as a later list may
// name a file through "..".
//
// Memory: an 8-byte key for each listed file that is found, and for each directory the
// keys of its files in no list; names are read again from the directory when asked for.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/file_target.h"
#include "listing/check_report.h"
#include "listing/outputs.h"
#include "listing/selection.h"

// A directory that lookups search, with a key for every file that a list read so far names
// in it (its identity and the number of the list), in order.
struct SearchedDirectory {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  int firstArea = 0;  // the first area that searches it: where the check reports its files
  std::string areaName;
  std::string path;     // its file path, as that area's record gives it
  std::string hostDir;  // as resolved for that area
  // The first area that searches it, is listed and is among the areas that take files:
  // where --add puts its files in no list; 0 for none.
  int addTo = 0;
  std::string notJudged;  // why its files in no list are not looked for; empty: they are
  std::vector<std::uint64_t> keys;
  // Searched at its last area, while its names are at hand: the regular files that no list
  // read so far names, by their keys, in order (a later list may still name one).
  bool searched = false;
  std::vector<std::uint64_t> unlisted;
};

// An area's list as the search opened it, or why it could not be opened.
struct ListSeen {
  int openError = 0;  // an errno; 0: opened
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;  // when it was opened
};

struct SearchOptions {
  // The areas whose lists take files (--area); null: every listed area.
  const AreaSet* takeFiles = nullptr;
  // A list that fails to be read ends the program as a read failure (--add, which must
  // know every name); otherwise it is a finding and its directory is not judged.
  bool stopAtReadError = false;
};

class BoardSearch {
 public:
  // `gathered` is where warnings are diverted to, if they are: they are placed in the
  // report beside what they are about.
  BoardSearch(std::int16_t level, const RunOutputs& outputs, const Selection& selection,
              CheckReport& report, std::vector<std::string>& gathered, SearchOptions options = {});

  // Reads every area in use, in area order, as the look-ahead reads them.
  void Areas();
  std::uint32_t checked() const { return checked_; }
  std::uint64_t listed() const { return listed_; }

  // The directories searched, in the order of their first area.
  std::vector<SearchedDirectory*> Directories();
  // Calls `each` for every regular file of `dir` that no list names, by name in byte order,
  // from its names read again (`index`, by which the file may be opened). Nothing for a
  // directory that is not judged.
  using UnlistedFn =
      std::function<void(std::string_view name, const struct stat& st, const DirIndex& index)>;
  void ForEachUnlisted(SearchedDirectory& dir, const UnlistedFn& each);
  // The list of area `area` as the search opened it; null for an area it did not read.
  const ListSeen* ListOf(int area) const;
  // The directory that area `area` searches, when it was found; else null.
  SearchedDirectory* DirectoryOf(int area);
  // A file of the run's own: one of its outputs or the log.
  bool Written(const FileTarget& target) const;

 private:
  void Area(int counter, bool listed);
  // Reads the current area's list, whose names are looked up in `dir` (which may be null).
  void AreaList(int counter, SearchedDirectory* dir, const std::optional<SplitPath>& parent);
  SearchedDirectory* Searched(int counter, bool listed, std::optional<SplitPath>* parent);
  bool CheckedWithAnEarlierArea(int counter, const std::optional<SplitPath>& parent, int listNumber);
  void ReadList(DosTextReader& list, int counter, int listNumber, const std::string& listName);
  void ListedTwice(const std::string& listName);
  void AlsoListed(int listNumber, const std::string& listName);
  void Search(SearchedDirectory& dir, const DirIndex& index);
  bool Exempt(std::uint64_t dev, std::uint64_t ino, std::string_view name) const;

  std::int16_t level_;
  const RunOutputs& outputs_;
  const Selection& selection_;
  CheckReport& report_;
  std::vector<std::string>& gathered_;
  SearchOptions options_;
  const DosPatterns* excludedFiles_ = nullptr;
  std::vector<FileTarget> written_;  // the outputs and the log
  std::map<std::string, int> cdromPaths_;  // the file paths of the CD-ROM areas: the first
  std::map<std::string, int> lastOfPath_;  // the last area of each file path
  std::uint32_t checked_ = 0;
  std::uint64_t listed_ = 0;

  using DirKey = std::pair<std::uint64_t, std::uint64_t>;
  std::map<DirKey, SearchedDirectory> dirs_;
  std::map<int, DirKey> dirOfArea_;
  std::map<int, ListSeen> listOfArea_;
  std::vector<std::uint64_t> names_;  // hashes of the names of the list being read
  std::vector<std::pair<SearchedDirectory*, std::uint64_t>> found_;  // the keys it adds
  // Lists by their final target, with the number of the first area that reads each; and
  // the areas that read them, by that number.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string>, int> lists_;
  std::map<int, std::vector<int>> readers_;
};
