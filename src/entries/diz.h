// Descriptions read from inside the files: an upload listed without a description that is
// a ZIP or LHA archive holding a FILE_ID.DIZ at its top level is listed with that text,
// the uploader's own description of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_sink.h"

inline constexpr std::size_t kMaxDizBytes = 4096;
inline constexpr std::size_t kMaxDizLines = 10;

// The lines of a FILE_ID.DIZ as the listing shows them. A Ctrl-Z ends the text; CR LF, CR
// and LF each end a line; ANSI sequences (ESC "[" up to their final byte) go whole; other
// control bytes and 0x7F go, a tab becomes a blank; each line loses its trailing blanks;
// blank lines at the start and the end go; the first 10 lines are kept. Bytes of code
// page 437 stay as they are.
std::vector<std::string> CleanDiz(std::string_view bytes);

// Whether a description (its leading blanks stripped) holds nothing but, at most, its
// download count: empty, or an opener with the count's sign and digits, one closer and
// blanks around them ("[12]", "( 3 )", "[]").
bool IsBareDescription(std::string_view description);

// DizDescriptions from parvex.ini: yes/no, true/false or on/off in any letter case; off
// when the key is missing. Any other value, and the key in a build without archive
// support, gets a warning and reads as off.
bool ReadDizDescriptions();

// The lines of the FILE_ID.DIZ inside the file `dosPath`, as CleanDiz leaves them; none
// when the file is no archive with such a member, or it cannot be read (a warning, once
// per file and run).
std::vector<std::string> ReadDiz(const std::string& dosPath);

// The FILE_ID.DIZ of each of `files` (entry `name` of the directory open at `dirFd`; none
// for a descriptor below 0), as ReadDiz gives it, each file opened without waiting and read
// only when it is a regular file. Up to `threads` threads beside the caller look at the
// files' first bytes; the caller alone reads those that may be archives. A member that
// cannot be read gives its reason instead, for the caller to warn about in its place.
struct DizFile {
  int dirFd;
  std::string_view name;
};
struct DizRead {
  std::vector<std::string> lines;
  std::string unreadable;
};
std::vector<DizRead> ReadDizAt(const std::vector<DizFile>& files, int threads);

// Writes the FILE_ID.DIZ of the found file `dosPath` as the description of its entry,
// after `bare`, the entry's bare description as listed (its count stays in front of the
// first line, its line end ends the last): the first line goes on the entry's own line,
// each further one on a continuation line of its own, each wrapped at 50 characters.
// False when the file is no archive with such a member, or it cannot be read (a warning,
// once per file and run); nothing is written then. When `shown` is given, it receives the
// description's lines as they are listed before wrapping, without line ends.
bool WriteDizDescription(const std::string& dosPath, std::string_view bare, TextSink& fp,
                         std::vector<std::string>* shown = nullptr);
