// The host interface: configuration lookup, the file-area records of FILECFG.PRO,
// start-up, logging, hang-up and the DOS file lookup, carried out over POSIX.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kIniName = "parvex.ini";
inline constexpr std::string_view kAreaFileName = "FILECFG.PRO";

// One record of FILECFG.PRO, decoded from its 266 little-endian bytes.
inline constexpr int kFileAreaSize = 266;

struct FILEAREA {
  std::array<char, 80> name;      // empty (first byte 0) marks an unused record
  std::array<char, 80> listpath;  // the area's file list
  std::array<char, 80> filepath;  // the directory of the area's files
  std::uint16_t level;
  std::int32_t flags;             // flag 1 is the most significant bit
  std::int8_t cdrom;
  std::int16_t maxfiles;
  std::int16_t maxkb;
  std::uint8_t notops;
  std::uint8_t free;
  std::array<std::uint8_t, 13> extra;
};

// The current area: filled by the area pass, read by the entries, templates and ranking.
extern FILEAREA fa;

// Decodes one record; each text field keeps at most 79 characters and is always terminated.
FILEAREA DecodeFileArea(const std::array<std::uint8_t, kFileAreaSize>& bytes);

// Area numbers are signed 16-bit: records past the 32767th are never read.
inline constexpr int kMaxAreas = 32767;

// Number of whole records in FILECFG.PRO (at most kMaxAreas), or -1 when it cannot be opened.
std::int16_t NumFileAreas();
// Whether FILECFG.PRO can be opened, asked without the report that NumFileAreas and
// ReadFileArea give for a missing file.
bool FileAreasThere();
// The area number, the file list (listpath) and the file directory (filepath) of every
// record in use, with the record, in one read of FILECFG.PRO; none when it cannot be opened
// (without the report of NumFileAreas). A failed read ends the run as a read failure.
struct AreaFiles {
  std::int16_t number;
  std::string listpath;
  std::string filepath;
  FILEAREA record;
};
std::vector<AreaFiles> FileAreaLists();
// Reads record `num` (from 1) into *area. 0 for an area, -1 for an empty record or no file.
// A read of FILECFG.PRO that fails (not its end) ends the run as a read failure.
std::int16_t ReadFileArea(std::int16_t num, FILEAREA* area);
// True when flag number `flag` (1 to 32) is set in `flags`.
bool GetFlag(std::uint32_t flags, std::int16_t flag);

// Looks `varname` up in the configuration file `fname`. On success the value, cut to
// `max` characters, is stored zero-terminated in `value` (which holds max + 1 characters).
bool GetIniVar(std::string_view fname, std::string_view varname, char* value, int max);

// The DOS find-first record. The program reads size, wr_date, mtime and name.
struct find_t {
  std::array<char, 21> reserved;
  std::uint8_t attrib;
  std::uint16_t wr_time;
  std::uint16_t wr_date;
  std::uint64_t size;
  std::array<char, 256> name;  // the entry's whole name: this system's names are longer than 8.3
  std::int64_t mtime;  // the last-write time in seconds, as the system keeps it
  // The directory it was found in, by device and inode: with `name` it tells one file.
  std::uint64_t dirDev;
  std::uint64_t dirIno;
};

// Looks up the first regular, not hidden file that `path` names (its last component may
// hold the patterns * and ?). 0 when found, with *ffblk filled; otherwise a DOS error code.
// Only the attribute mask 0 (ordinary files) is supported.
std::uint16_t dos_findfirst(const char* path, std::uint16_t attrib, find_t* ffblk);

inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosNoMoreFiles = 18;

extern std::array<std::uint8_t, 3> LoginDate;  // day, month, year - 1900
extern std::array<std::uint8_t, 3> LoginTime;  // hour, minute, second
extern std::int16_t BaudRate;
extern const char* SysPath;

void ini_PBDOS();
// Adds a part to the run's log line, which HangUp writes to the LogFile of parvex.ini (when
// it is set) as "DATE TIME parvex[PID]: board DIR: PARTS", the parts joined by "; " and, for
// a run that failed, followed by "status N". A log that cannot be written is one warning.
std::int16_t Log(std::int8_t LogLevel, std::string_view LogLine);
// Adds a part that only the line of a failed run carries: a screen error line after which
// the run goes on, which a complete run's line counts among its warnings instead.
void LogIfFailed(std::string_view LogLine);
// The log file that LogFile names, when the key is set. The line is written only when the
// run has said, through AllowLog, whether it is a file of its own (then it gets no line); a
// run that ends before that writes no line and says why.
std::optional<std::string> LogFileName();
void AllowLog(bool allowed);
// Writes the log line and ends the program. A complete run ends with 0; the driver passes
// its failure statuses.
[[noreturn]] void HangUp(int status = 0);
