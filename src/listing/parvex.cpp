// Parvex: writes one listing of every file area of the board, framed by the sections of
// the template file, with totals and the ten most downloaded areas.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "host/PB_DOS.h"
#include "lookup/dir_index.h"
#include "text/ascii.h"
#include "diagnostics/allocation.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "text/format.h"
#include "host/ini_keys.h"
#include "host/ini_value.h"
#include "host/install_dirs.h"
#include "lookup/file_systems.h"
#include "lookup/look_ahead.h"
#include "entries/kilobytes.h"
#include "text/decimal.h"
#include "host/dos_text.h"
#include "entries/diz.h"
#include "host/screen.h"
#include "listing/add.h"
#include "listing/area_pass.h"
#include "listing/area_top.h"
#include "listing/check.h"
#include "listing/outputs.h"
#include "listing/selection.h"
#include "listing/writers.h"
#include "templates/tmp_process.h"

namespace {

constexpr const char* version = PARVEX_VERSION;

// "Sun Dec 22 09:05:00 2026" and a line end.
std::string DateText(time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm lt;
  if (localtime_r(&t, &lt) == nullptr) lt = {};
  std::array<char, 64> text;
  std::snprintf(text.data(), text.size(), "%s %s %02d %02d:%02d:%02d %d\n",
                kDays[lt.tm_wday % 7], kMonths[lt.tm_mon % 12], lt.tm_mday, lt.tm_hour,
                lt.tm_min, lt.tm_sec, lt.tm_year + 1900);
  return text.data();
}

// Whether `value` is a plain whole number: an optional sign, then digits and nothing else.
bool IsWholeNumber(std::string_view value) {
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
  return AllAsciiDigits(value);
}

constexpr const char* kUsage =
    "Usage: parvex [-q|--quiet] [--board DIR] [-j|--jobs N]\n"
    "       parvex --check [--board DIR] [-j|--jobs N] [-q|--quiet]\n"
    "       parvex --add [--board DIR] [--area N]... [--dry-run] [-j|--jobs N] [-q|--quiet]\n"
    "       parvex -h | --help | -V | --version\n"
    "Writes the listing of every file area of the board in the current directory.\n"
    "  --board DIR   run in the board's directory DIR instead (also --board=DIR)\n"
    "  -j, --jobs N  use N threads, 1 to 64: while one lists an area, the others read the\n"
    "                directories and examine the files of the areas ahead; from 3 on, one\n"
    "                writes the web page and the JSON document (also -jN, --jobs=N;\n"
    "                default: the Jobs key, else the processors it may run on, at most 4,\n"
    "                and 64 where the areas lie on a network or FUSE file system)\n"
    "  -q, --quiet   show no progress lines, only errors and warnings\n"
    "  --check       write nothing: report, one line each, what the board's lists and\n"
    "                directories disagree on (files listed but gone, files on disk in no\n"
    "                list, files listed twice), lists and directories that cannot be read,\n"
    "                outputs that could not be created and every warning of a run; then a\n"
    "                summary line (alone with --quiet, and only when something was found)\n"
    "  --add         add the files that --check finds on disk but in no list to the list\n"
    "                of the first listed area of their directory, in the list's own way of\n"
    "                writing entries (padding, [0] counters, + lines, line ends), each with\n"
    "                its FILE_ID.DIZ as its description; every byte of the list stays\n"
    "  --area N      with --add: only the listed area N (given again for more areas)\n"
    "  --dry-run     with --add: show the lines that would be added, and change nothing\n"
    "  --            end of the options\n"
    "  -h, --help    show this text\n"
    "  -V, --version show the version\n"
    "Reads parvex.ini (Level, Template, AllFiles, Header, ExcludeFlags, LogFile, DriveX,\n"
    "NewFiles, NewDays, HtmlFile, JsonFile, ExcludeAreas, ExcludeFiles, ZipFile,\n"
    "DizDescriptions, Jobs, Title), FILECFG.PRO, the area file lists and the template file;\n"
    "writes the listing, and the new-files listing, the web page, the JSON document and the\n"
    "ZIP of the listings when they are asked for; Title names the page and the document.\n"
    "DizDescriptions = yes describes a file listed without a description by the\n"
    "FILE_ID.DIZ inside it (ZIP and LHA archives).\n"
    "See parvex(1).\n"
    "Exit status: 0 complete, 1 Level or Template missing, 2 an output not created,\n"
    "3 an output not written, 4 an input could not be read, 64 wrong command line;\n"
    "with --check: 0 nothing found, 5 something found, 3 the report not written;\n"
    "with --add: 0 done or nothing to add, 2 a list that cannot be written to, 3 a write\n"
    "of a list failed (undone) or the lines not shown (1, 4 and 64 as for a run).\n";

struct Options {
  bool quiet = false;
  bool check = false;  // report on the board instead of listing it
  bool add = false;    // add the files in no list to the lists instead
  bool dryRun = false;
  std::vector<int> areas;  // --area
  const char* board = nullptr;
  int jobs = 0;  // 0: not given
};

// Help and version: a text that does not reach standard output is a failed write.
[[noreturn]] void ShowAndEnd(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ErrorReason("cannot write to standard output: %s", std::strerror(errno));
    std::exit(kExitWrite);
  }
  std::exit(kExitComplete);
}

// --quiet or -q, as `given`.
void SetQuiet(Options& options, std::string_view given) {
  if (options.quiet) UsageError(std::string(given) + " is given twice");
  options.quiet = true;
}

// --jobs or -j, as `given`, with its number: null when the command line ends before it.
void SetJobs(Options& options, std::string_view given, const char* value) {
  if (options.jobs != 0) UsageError(std::string(given) + " is given twice");
  if (value == nullptr) UsageError(std::string(given) + " needs a number");
  std::string_view number = value;
  std::optional<int> jobs =
      AllAsciiDigits(number) ? ReadWholeNumber(number, kMaxJobs) : std::nullopt;
  if (!jobs || *jobs < 1)
    UsageError(std::string(given) + " takes a number from 1 to " + std::to_string(kMaxJobs) +
               ", not '" + std::string(number) + "'");
  options.jobs = *jobs;
}

// --area, as `given`, with its number: null when the command line ends before it.
void AddArea(Options& options, const char* value) {
  if (value == nullptr) UsageError("--area needs an area number");
  std::string_view number = value;
  std::optional<int> area = AllAsciiDigits(number) ? ReadWholeNumber(number, kMaxAreas) : std::nullopt;
  if (!area || *area < 1)
    UsageError("--area takes an area number from 1 to " + std::to_string(kMaxAreas) + ", not '" +
               std::string(number) + "'");
  if (std::find(options.areas.begin(), options.areas.end(), *area) == options.areas.end())
    options.areas.push_back(*area);
}

// A command given once, and no other command with it.
void SetCommand(Options& options, bool& command, std::string_view given) {
  if (command) UsageError(std::string(given) + " is given twice");
  command = true;
  if (options.check && options.add) UsageError("--check and --add cannot be given together");
}

// One argument of short options, as getopt reads them: "-q", "-j 4", "-j4", "-qj4". The
// number of -j is the rest of the argument, else the next argument.
void ReadShortOptions(int argc, char** argv, int& i, Options& options) {
  std::string_view arg = argv[i];
  for (std::size_t at = 1; at < arg.size(); ++at) {
    std::string given = std::string("-") + arg[at];
    if (arg[at] == 'q') {
      SetQuiet(options, given);
    } else if (arg[at] == 'j') {
      const char* value = nullptr;
      if (at + 1 < arg.size()) value = argv[i] + at + 1;
      else if (i + 1 < argc) value = argv[++i];
      SetJobs(options, given, value);
      return;
    } else if (arg[at] == 'h' || arg[at] == 'V') {
      UsageError(given + " takes no other argument");
    } else {
      std::string in = arg.size() > 2 ? " in '" + std::string(arg) + "'" : "";
      UsageError("unknown option '" + given + "'" + in);
    }
  }
}

// Reads the command line. Help and version end the program here, as does a wrong line.
Options ReadCommandLine(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded) UsageError("unexpected operand '" + std::string(arg) + "'");
    if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
      if (argc != 2) UsageError(std::string(arg) + " takes no other argument");
      if (arg == "-h" || arg == "--help") ShowAndEnd(kUsage);
      ShowAndEnd(std::string("parvex ") + version + "\n" + CopyrightText());
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--quiet") {
      SetQuiet(options, arg);
    } else if (arg == "--check") {
      SetCommand(options, options.check, arg);
    } else if (arg == "--add") {
      SetCommand(options, options.add, arg);
    } else if (arg == "--dry-run") {
      if (options.dryRun) UsageError("--dry-run is given twice");
      options.dryRun = true;
    } else if (arg == "--area" || arg.starts_with("--area=")) {
      constexpr std::string_view kJoined = "--area=";
      if (arg.starts_with(kJoined)) AddArea(options, argv[i] + kJoined.size());
      else AddArea(options, i + 1 < argc ? argv[++i] : nullptr);
    } else if (arg == "--board" || arg.starts_with("--board=")) {
      if (options.board != nullptr) UsageError("--board is given twice");
      constexpr std::string_view kJoined = "--board=";
      if (arg.starts_with(kJoined)) options.board = argv[i] + kJoined.size();
      else if (i + 1 == argc) UsageError("--board needs a directory");
      else options.board = argv[++i];
    } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      constexpr std::string_view kJoined = "--jobs=";
      if (arg.starts_with(kJoined)) SetJobs(options, "--jobs", argv[i] + kJoined.size());
      else SetJobs(options, "--jobs", i + 1 < argc ? argv[++i] : nullptr);
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      ReadShortOptions(argc, argv, i, options);
    } else if (!arg.empty() && arg[0] == '-') {
      UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      UsageError("unexpected operand '" + std::string(arg) + "'");
    }
  }
  if (!options.add && (options.dryRun || !options.areas.empty()))
    UsageError(std::string(options.dryRun ? "--dry-run" : "--area") + " goes with --add only");
  if (options.board != nullptr && chdir(options.board) != 0)
    UsageError("cannot enter board directory '" + std::string(options.board) + "': " +
               std::strerror(errno));
  return options;
}

// The reason for a configuration error, on standard error and in the log.
void ConfigurationError(const char* screenLine, const char* key) {
  DosTextReader ini(kIniName);
  std::string reason =
      ini.IsOpen()
          ? Format("%s has no line \"%s = value\"", Quoted(kIniName).c_str(), key)
          : Format("cannot open %s: %s (parvex runs in the board's directory; --board DIR names "
                   "another)",
                   Quoted(kIniName).c_str(), std::strerror(ini.OpenError()));
  ErrorReason("%s", reason.c_str());
  Log(0, std::string(screenLine) + ": " + reason);
}

// A standard descriptor that is closed when the run starts would be given to the first file
// the run opens, and the screen lines or the warnings would be written into that file. Each
// closed one gets /dev/null, opened for reading only, so that a write to it still fails as
// it would have on the closed descriptor.
void GuardStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Descriptors are given lowest first, and the lower ones are open by now.
    int null = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null == fd) continue;
    if (null >= 0) close(null);
    // Without a place holder no file of the run is safe from the screen: no file is touched.
    std::exit(kExitCreate);
  }
}

// The log line's text for a run whose outputs are all complete and in place.
std::string CreatedText(const RunOutputs& outputs, const RunCounts& counts, std::uint32_t totFiles,
                        std::uint64_t totLength, std::chrono::steady_clock::time_point start) {
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return Format("wrote %s; %s, %s found, %u missing, %s, %s, %.2f seconds",
                outputs.WrittenNames().c_str(), Counted(counts.areasListed, "area").c_str(),
                Counted(totFiles, "file").c_str(), counts.filesMissing,
                Counted(totLength, "byte").c_str(), Counted(WarningsGiven(), "warning").c_str(),
                seconds.count());
}

// Level from parvex.ini, taken as signed 16-bit; a run without it ends here.
std::int16_t ReadLevel() {
  std::array<char, 256> levelValue{};
  if (!GetIniVar(kIniName, kLevelKey.name, levelValue.data(), kLevelKey.limit)) {
    ScreenPrintf("\n\n * Error : Parvex.Ini not found or 'Level' not defined properly \n\n");
    ConfigurationError("Error : Parvex.Ini not found or 'Level' not defined properly", "Level");
    HangUp(kExitConfig);
  }
  // The area pass compares it unsigned, so -1 lets every area pass.
  std::int16_t level = DecimalInt16(levelValue.data());
  if (!IsWholeNumber(levelValue.data()))
    Warning("Level value %s in %s is not a whole number; it is read as %d",
            Quoted(levelValue.data()).c_str(), Quoted(kIniName).c_str(), level);
  return level;
}

// Template from parvex.ini into its global; a run without it ends here.
void ReadTemplate() {
  if (GetIniVar(kIniName, kTemplateKey.name, Template.data(), kTemplateKey.limit)) return;
  ScreenPrintf("\n\n * Error : 'Template' not defined properly \n\n");
  ConfigurationError("Error : 'Template' not defined properly", "Template");
  HangUp(kExitConfig);
}

// The number of threads: the command line's, else the Jobs key's, else the default, which
// alone may grow where lookups wait.
struct Jobs {
  int count = 1;
  bool fixed = false;
};

Jobs ReadJobs(const Options& options) {
  if (options.jobs != 0) return {options.jobs, true};
  std::string value;
  bool cut;
  if (!GetIniValue(kIniName, kJobsKey.name, value, kJobsKey.limit, cut)) return {DefaultJobs(false), false};
  std::optional<int> jobs = AllAsciiDigits(value) ? ReadWholeNumber(value, kMaxJobs) : std::nullopt;
  if (jobs && *jobs >= 1) return {*jobs, true};
  Warning("%.*s: %s is not a number of jobs from 1 to %d; %d is used",
          static_cast<int>(kJobsKey.name.size()), kJobsKey.name.data(), Quoted(value).c_str(),
          kMaxJobs, DefaultJobs(false));
  return {DefaultJobs(false), false};
}

// The look-ahead's threads: the jobs not taken by the program's own thread and by the
// writer of the side outputs (`others`), and what they may grow to where lookups wait.
struct AheadThreads {
  int threads;
  int growTo;
};

AheadThreads ThreadsAhead(const Jobs& jobs, int others) {
  return {jobs.count - 1 - others, jobs.fixed ? 0 : DefaultJobs(true) - 1 - others};
}

// The listing's head, in every output: banner, credit line, separator and header text.
void WriteHead(TextSink& head, time_t runStart) {
  head.Printf("\xFE Generated by Parvex v%s  -  %s", version, DateText(runStart).c_str());
  head.Write("\xFE Parvex lists every file area of this board, area by area\n");
  Line(head);
  std::array<char, 256> headerName{};
  if (GetIniVar(kIniName, kHeaderKey.name, headerName.data(), kHeaderKey.limit))
    AddFile(headerName.data(), head);
}

// parvex --check: the report on the board, and its status.
int CheckTheBoard(const Options& options) {
  BeginCheck();
  CheckIniLines(kIniName);
  ReleaseWarningsWhenUnconfigured();
  std::int16_t level = ReadLevel();
  ReadTemplate();
  AheadThreads ahead = ThreadsAhead(ReadJobs(options), 0);
  return CheckBoard(level, options.quiet, ahead.threads, ahead.growTo);
}

// parvex --add: the files in no list added to the lists, and the status.
int AddToTheLists(const Options& options) {
  // A dry run changes nothing, the log included.
  if (options.dryRun) AllowLog(false);
  CheckIniLines(kIniName);
  std::int16_t level = ReadLevel();
  ReadTemplate();
  AheadThreads ahead = ThreadsAhead(ReadJobs(options), 0);
  return AddFiles(level, {options.areas, options.dryRun, options.quiet}, ahead.threads, ahead.growTo);
}

}  // namespace

int main(int argc, char** argv) {
  auto start = std::chrono::steady_clock::now();
  GuardStandardDescriptors();
  Options options = ReadCommandLine(argc, argv);
  SetScreenQuiet(options.quiet);

  std::uint64_t totLength = 0;
  std::uint32_t totFiles = 0;
  std::uint64_t totDLength = 0;
  std::uint32_t totDFiles = 0;
  RunCounts counts;

  HandleFailedAllocations();
  ini_PBDOS();
  if (options.check) return CheckTheBoard(options);
  if (options.add) HangUp(AddToTheLists(options));
  RunOutputs outputs;  // named, and checked against the inputs, before anything is logged
  CheckIniLines(kIniName);
  std::int16_t level = ReadLevel();
  ReadTemplate();
  Selection selection = ReadSelection();
  Jobs jobs = ReadJobs(options);
  time_t runStart = std::time(nullptr);
  if (!outputs.Create(level, selection, runStart, version)) HangUp(outputs.Status());
  outputs.EndRunOutOfMemory();

  WriteHead(outputs.Head(), runStart);
  ResetAreaTop();
  AreaOutputs more = outputs.Areas(selection, ReadDizDescriptions());
  // The look-ahead only reads what the area pass will read: it starts once the outputs
  // are made and every key is read, and it ends with the run (HangUp stops it).
  // From three jobs on, one of them writes the page and the JSON document; the file
  // system's answers are the larger share of a run, so a second job looks ahead.
  bool sideWriter = jobs.count > 2 && outputs.Side() != nullptr && outputs.Side()->StartWriter();
  if (jobs.count > 1 || !jobs.fixed) {
    AheadThreads ahead = ThreadsAhead(jobs, sideWriter ? 1 : 0);
    StartLookAhead(outputs.Inputs().ListedAreasAhead(level, selection), ahead.threads, ahead.growTo);
  }
  // The count is asked again before every area: a FILECFG.PRO that grows or shrinks during
  // the run moves the end of the loop. It never exceeds kMaxAreas, so the loop ends.
  int counter = 1;
  for (;;) {
    // The count and the area are looked up in one pass: FILECFG.PRO's directory is checked
    // once for both.
    LookAheadReached(static_cast<std::int16_t>(counter));
    LookupPass lookups;
    if (NumFileAreas() < counter) break;
    CreateArea(static_cast<std::int16_t>(counter), outputs.Listing(), level, totLength, totFiles,
               totDLength, totDFiles, counts, more);
    ++counter;
  }
  StopLookAhead();

  // Past the last possible area the number wraps, as a 16-bit area number does.
  TmpProcess("AreaTopHeader", static_cast<std::int16_t>(counter), KiloBytes(totLength),
             totFiles, KiloBytes(totDLength), totDFiles, outputs.ListingAndPage());
  int lines = PrintAreaTop(outputs.ListingAndPage());
  TmpProcess("ListFooter", static_cast<std::int16_t>(lines), KiloBytes(totLength), totFiles,
             KiloBytes(totDLength), totDFiles, outputs.ListingAndPage());
  outputs.WriteClosing(static_cast<std::int16_t>(counter), totLength, totFiles, totDLength,
                       totDFiles);

  outputs.Close(runStart);
  if (outputs.Status() != kExitComplete) {
    if (!outputs.WrittenNames().empty()) Log(0, "wrote " + outputs.WrittenNames());
    HangUp(outputs.Status());
  }
  Log(0, CreatedText(outputs, counts, totFiles, totLength, start));
  HangUp();
}
