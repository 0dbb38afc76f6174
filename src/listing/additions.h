// The entries that --add appends to one list: the files in no list of the directories of
// the areas whose files go to that list, each checked (a name the list cannot hold, or by
// which a lookup in its area would not find that very file, gets a warning instead), each
// described by its FILE_ID.DIZ and written in the list's dialect, one after the other in
// the byte order of their names' upper-case forms. Memory: the lines themselves and a few
// bytes an entry; the files' heads are read a part at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entries/list_dialect.h"
#include "host/PB_DOS.h"
#include "listing/board_search.h"

// An area whose files go to the list.
struct AddingArea {
  int number;
  FILEAREA record;
  SearchedDirectory* dir;
};

class Additions {
 public:
  // Collects the entries of the files in no list of the directories of `areas`, for the
  // list `listName` of dialect `dialect` (fa is each area's record in turn); `threads`
  // threads may read the files' heads beside this one.
  void Collect(BoardSearch& search, const std::vector<AddingArea>& areas, const std::string& listName,
               const ListDialect& dialect, int threads);
  // Leaves out the entries of the files that the list lines `lines` name, as the listing
  // reads them in each area (what another writer appended since the list was read).
  void LeaveOutNamed(std::string_view lines, const std::vector<AddingArea>& areas);

  std::size_t Count() const { return entries_.size(); }
  // Every entry's lines, one after the other.
  std::string_view Text() const { return text_; }
  // The lines of entry `i`.
  std::string_view Lines(std::size_t i) const;

 private:
  // An entry's lines run from its `at` to the next one's (or to the end); they begin with
  // its name. A name is at most 255 bytes, and a list takes files from a few areas.
  struct Entry {
    std::uint32_t at;
    std::uint16_t area;  // its place in the areas
    std::uint16_t nameLength;
  };
  // A name found, in the pool of names.
  struct Name {
    std::uint32_t at;
    std::uint16_t area;
    std::uint16_t length;
  };
  struct Found {
    std::string pool;
    std::vector<Name> names;
    std::string_view View(const Name& n) const { return {pool.data() + n.at, n.length}; }
  };
  Found Find(BoardSearch& search, const std::vector<AddingArea>& areas, const std::string& listName,
             const ListDialect& dialect);
  // Describes and writes the entries of the names [from, to) of `found`.
  void Write(const Found& found, std::size_t from, std::size_t to, const std::vector<AddingArea>& areas,
             const std::vector<int>& dirFds, const ListDialect& dialect, int threads);
  std::string_view NameOf(const Entry& e) const { return {text_.data() + e.at, e.nameLength}; }
  std::size_t EndOf(std::size_t i) const { return i + 1 < entries_.size() ? entries_[i + 1].at : text_.size(); }

  std::string text_;
  std::vector<Entry> entries_;
};
