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
  struct Entry {
    std::uint32_t area;  // its place in the areas
    std::uint32_t at;    // where its lines begin in text_; they begin with its name
    std::uint32_t nameLength;
    std::uint32_t length;
  };
  // The files of one part of the names, described and written.
  struct Name {
    std::uint32_t area;
    std::uint32_t at;  // in the pool of names
    std::uint32_t length;
  };
  void Write(const std::vector<Name>& names, std::size_t from, std::size_t to, const std::string& pool,
             const std::vector<AddingArea>& areas, const std::vector<int>& dirFds,
             const ListDialect& dialect, int threads);
  std::string_view NameOf(const Entry& e) const { return {text_.data() + e.at, e.nameLength}; }

  std::string text_;
  std::vector<Entry> entries_;
};
