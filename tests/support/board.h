// Test boards: a fresh temporary directory with the files a test puts there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area_record.h"  // in tools/
#include "host/listing_stream.h"
#include "support/crlf.h"
#include "support/look_ahead_watch.h"

// One FILECFG.PRO record as a test writes it.
using AreaSpec = AreaRecordSpec;

// The record's bytes; a flag letter the encoder rejects fails the test.
AreaRecord EncodeArea(const AreaSpec& area);
// The bytes of FILECFG.PRO with these records, one after the other.
std::string AreaBytes(const std::vector<AreaSpec>& areas);

// An area with the fields most tests need; the others stay 0.
AreaSpec Area(std::string name, std::string listpath = "", std::string filepath = "",
              std::uint16_t level = 0);

// Local time of a calendar day and a time of day.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second);
// Local time of a calendar day at noon.
time_t LocalDay(int year, int month, int day);

class Board {
 public:
  // Creates the directory. With `enter` the process works inside it until destruction.
  explicit Board(bool enter = true);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view relative) const;

  // Writes a file (and the directories above it) with exactly these bytes.
  void Write(std::string_view relative, std::string_view bytes) const;
  // A file of `size` zero bytes, last written at `when` (0: now).
  void WriteSized(std::string_view relative, std::uint64_t size, time_t when = 0) const;
  void MakeDir(std::string_view relative) const;
  // Sets the last-write time of an existing file.
  void SetTime(std::string_view relative, time_t when) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  std::vector<std::string> List() const;  // names in the board's top directory
  // Every entry below the board: files with their bytes, links with their target (a link
  // named as itself, not as what it leads to), directories with a "/", anything else
  // as "<special>".
  std::map<std::string, std::string> Snapshot() const;
  // Every entry below the board and the board's directory itself ("."), links as
  // themselves, with its last-write and last-change times to the nanosecond.
  std::map<std::string, std::string> Times() const;

  // Writes FILECFG.PRO from these records; an empty name makes an unused record.
  void WriteAreas(const std::vector<AreaSpec>& areas) const;
  // Writes FILECFG.PRO from these records byte for byte.
  void WriteRecords(const std::vector<AreaRecord>& records) const;

 private:
  std::string dir_;
  std::string previous_;
  bool entered_;
};

// Runs `write` on a listing stream made in the current directory and returns the bytes
// that reached the file.
std::string CaptureListing(const std::function<void(ListingStream&)>& write);

// Runs `call` and returns what it wrote to standard output.
std::string CaptureScreen(const std::function<void()>& call);

// All bytes of the file at `path` ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// All bytes that can still be read from `fd`, which is then closed.
std::string ReadAndClose(int fd);


// Runs a program in `dir` with the given arguments; standard input is empty. The board is
// settled first and a run that uses the look-ahead is watched (support/look_ahead_watch.h),
// unless the options say otherwise.
struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  pid_t pid = -1;   // the run's process id
  std::string out;  // standard output
  std::string err;  // standard error
  long peakKb = 0;  // with RunOptions::measurePeak: the run's peak resident memory, in kB
  std::vector<TraceLine> trace;  // with RunOptions::keepTrace, in a build with the fault library
};
struct RunOptions {
  std::vector<std::string> env;      // extra NAME=VALUE entries; LANG etc. are cleared first
  long fileSizeLimit = -1;           // RLIMIT_FSIZE in bytes, -1 for none
  long addressSpaceLimit = -1;       // RLIMIT_AS in bytes, -1 for none
  std::vector<int> closed;           // standard descriptors the run starts without
  // The user the run is started as (when the tests run as root), with its primary group
  // and its other groups.
  std::optional<uid_t> uid;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  // A board left as the test made it: what changed just now is not taken by the look-ahead,
  // and the run is not watched.
  bool settle = true;
  bool watchLookAhead = true;  // false: not watched, for a run that must read for itself
  bool keepTrace = false;
  bool measurePeak = false;    // the run is started from a small process that measures it
  int timeoutSeconds = 300;    // then the run is killed (status 128 + 9)
};
RunResult RunProgram(const std::string& program, const std::string& dir,
                     const std::vector<std::string>& args = {}, const RunOptions& options = {});

// Where a sanitizer multiplies a run's memory, a test that bounds it is skipped.
#define SKIP_WHERE_MEMORY_IS_NOT_THE_PROGRAMS()                                    \
  if (PARVEX_SANITIZED) GTEST_SKIP() << "a sanitizer build: its memory is the sanitizer's"

// A template of the four sections, each a line that marks where it stands in the listing.
inline constexpr const char* kMarkingTemplate =
    "AreaHeader\n-\n[AH <@areaNum>]\nEnd\n"
    "AreaFooter\n-\n[AF <@areaNum>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP]\nEnd\n"
    "ListFooter\n-\n[FOOT]\nEnd\n";

// An ordinary user and its groups, for runs that permissions must hold for.
inline constexpr uid_t kOtherUser = 4321;
inline constexpr gid_t kOtherGroup = 4321;

// Runs `program` on `board` as the process does when the tests run as an ordinary user.
// When they run as root, the run is started as kOtherUser (primary group kOtherGroup, and
// the other groups of `options`, if any), from a copy of the program in a folder that user
// can reach, on a board whose directories are made that user's own (its files keep their
// owner: the user reads them as others may, and writes only new files).
RunResult RunUnprivileged(const std::string& program, const Board& board,
                          const std::vector<std::string>& args = {}, RunOptions options = {});
