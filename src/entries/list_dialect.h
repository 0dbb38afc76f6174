// How an area file list writes its entries, learnt from its own lines, so that an entry
// added to it reads like those around it: the column where descriptions begin, whether
// entries carry a download counter, how further description lines begin, the line end,
// whether its names are all DOS 8.3 names. Lines are read as the listing reads them (a "+"
// first or second continues a description, a ";" first is a comment, any other line is a
// file line: the name up to the first blank); an entry line is a file line whose name looks
// like a file name (LooksLikeFileName).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A line of a list is read in one piece only up to this many characters before its line
// end (a CR does not count): an added line is never longer.
inline constexpr std::size_t kListLineRoom = 253;

struct ListDialect {
  // False when the entry lines begin with fields that only the tool that wrote them knows
  // (a date, then a time or a size; or a size, then a date): an added entry is then its
  // name, a blank and its description, all on one line.
  bool told = true;
  std::string lineEnd = "\r\n";
  // The columns that the name and the blanks after it fill when a description follows; 0:
  // one blank after the name, however long it is.
  std::size_t nameWidth = 13;
  std::string counter = "[0]";  // what an added entry's description begins with; empty: none
  // What begins a further description line ("+", " +", a run of blanks); empty: the list
  // has none, and the whole description goes on the entry line.
  std::string more = "+";
  bool shortNames = false;  // every entry of the list names a DOS 8.3 name
};

// The dialect of the list whose bytes are `bytes` (all of them, or a beginning of them).
// Each rule is that of most of its entry lines (more than half of them); a list without
// entry lines has CR LF line ends (or the line end of its first line), names padded to 13
// columns, "[0]" and "+".
//   line end: that of the first line: CR LF or LF;
//   name width: the column most padded entries' descriptions begin at, when most of the
//     entries with a description begin theirs there (a name too long for it is followed by
//     one blank); otherwise one blank;
//   counter: when most entries' descriptions begin with one ("[12]", "(3)": an opener, a
//     number, a closer), a counter of 0 in the brackets most of them use;
//   further lines: the most common beginning of the "+" lines that follow entries ("+",
//     "+ ", " +"); without any, the most common run of two blanks or more that begins the
//     lines following entries; without either, none.
ListDialect LearnDialect(std::string_view bytes);

// Why `name` cannot be the name of an entry added to a list of dialect `dialect` (empty
// when it can): a name that holds a blank, a control character, "*" or "?" (a pattern to a
// lookup), that begins with ";" or has "+" as its first or second character (a comment or a
// continuation line), that is no DOS 8.3 name where every entry is one, or whose entry
// would not fit in one line of the list.
std::string UnwritableReason(const ListDialect& dialect, std::string_view name);

// Whether `name` is a DOS 8.3 name: one to eight characters, then optionally a dot and one
// to three characters, with no blank and no other dot.
bool IsDosName(std::string_view name);

// The lines of one added entry, each with its line end: the name, padded as the list pads
// names when anything follows it, the counter when the list's entries carry one, and the
// description (the lines of DescriptionLines), its first line on the entry line and each
// further one on a line of its own that begins as the list begins them; where the list has
// no such lines, or is not told, the description's lines are joined on the entry line, as
// many as fit in one line.
std::string EntryLines(const ListDialect& dialect, std::string_view name,
                       const std::vector<std::string>& description);

// A description's text as an added entry carries it: the words of `lines` (blank-separated,
// the lines taken one after the other) filled into lines of at most `width` columns, a word
// longer than that cut; at most `maxLines` lines.
std::vector<std::string> DescriptionLines(const std::vector<std::string>& lines, std::size_t width,
                                          std::size_t maxLines);
