// Archives end to end: the ZIP that packs the listings (its headers as DOS-era readers need
// them, its members, and how it fails), and descriptions read from FILE_ID.DIZ inside
// uploads listed without one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/fault_run.h"
#include "support/output.h"
#include "support/text.h"

namespace fs = std::filesystem;

namespace {

// The column where a description starts. An entry's head takes 14 for the name, a blank, 4 for the
// size and 3 for "Kb ", then the date and a blank, so each further line of the description is
// indented by this much. Changing the layout in Head() means changing this too.
const std::string kIndent(31, ' ');
const char* kZip = "/usr/bin/zip";
const char* kUnzip = "/usr/bin/unzip";
const char* kLha = "/usr/bin/lha";

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body: in a helper it would leave the helper only, and the test would go on without its tool.
#define SKIP_WITHOUT(tool) \
  if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (.ci/run installs it)"

#if !PARVEX_HAVE_ARCHIVE
// Also chosen when PARVEX_HAVE_ARCHIVE is not defined at all, since the preprocessor takes an
// unknown name as 0.
#define SKIP_WITHOUT_ARCHIVES() GTEST_SKIP() << "this build has no archive support"
#else
// An expression that does nothing, so the semicolon after the macro stays valid in either build.
#define SKIP_WITHOUT_ARCHIVES() (void)0
#endif

// Each block prints a short bracketed mark, so a test can compare whole listings. The footers
// carry file and download totals: 300 files with a count of [1] each end the listing with "[FOOT
// 300 300]".
const char* kTemplate =
    "AreaHeader\n-\n[AH <@areaNum>]\nEnd\nAreaFooter\n-\n[AF <@areaFiles> <@areaDFiles>]\nEnd\n"
    "AreaTopHeader\n-\n[TOP]\nEnd\nListFooter\n-\n[FOOT <@totFiles> <@totDFiles>]\nEnd\n";

// The head of an entry of a file written today, `size` bytes long.
std::string Head(const std::string& name, std::size_t size) {
  // A whole number of KB still gains one: 10 bytes give 1, 1023 give 1, 1024 give 2.
  std::string kb = std::to_string(size / 1024 + 1);
  // The size is right-aligned in four columns. The min() keeps the unsigned subtraction from
  // wrapping when there are more digits: the 200 MiB upload of the budget test shows as 204801,
  // six digits, and gets no padding.
  return Pad(name, 14) + " " + std::string(4 - std::min<std::size_t>(kb.size(), 4), ' ') + kb + "Kb " +
         Today() + " ";
}

// The casts stop bytes from 0x80 up from being sign-extended into the upper bits. Nothing checks
// the range, so the caller has to keep at + 1 inside the string.
std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// Le16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot run into a sign
// bit.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}
// Appends the low byte first; bits above the sixteenth are dropped without notice, so lengths
// passed here have to be below 65536.
void PutLe16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}
void PutLe32(std::string& b, std::uint32_t v) {
  PutLe16(b, v & 0xFFFF);
  PutLe16(b, v >> 16);
}

// ---------------------------------------------------------------------------------------
// ZipFile

// One member of a ZIP as its central directory and its local header describe it.
struct ZipHeader {
  std::string name;
  std::uint32_t versionNeeded = 0;   // central directory
  std::uint32_t localVersion = 0;    // local header
  // Read from the central directory, as are the time and date below. 0 means stored and 8 means
  // deflated.
  std::uint32_t method = 0;
  std::uint32_t dosTime = 0;
  std::uint32_t dosDate = 0;
  bool zip64Extra = false;           // a 0x0001 field in either extra field
};

// The ids of the fields of an extra field.
bool HasZip64Field(const std::string& b, std::size_t at, std::size_t length) {
  // A field is a 2-byte id, a 2-byte length and then its data, so a field with 5 bytes of data
  // puts the next one 9 bytes on. The check of at + 4 runs before each read and keeps id and
  // length inside the extra field; a length that points past the end just ends the loop.
  for (std::size_t end = at + length; at + 4 <= end; at += 4 + Le16(b, at + 2))
    if (Le16(b, at) == 0x0001) return true;
  return false;
}

// The members of `zip`, read from its end-of-central-directory record on.
std::vector<ZipHeader> ReadZipHeaders(const std::string& zip) {
  // Works backwards from the end of the file: the end record gives the number of members and the
  // start of the central directory, whose entries in turn point to the local headers. Wrong
  // signatures are reported without stopping, so one run shows all that is off.
  std::vector<ZipHeader> headers;
  // The end record is 22 bytes long without a comment. A shorter string would make the subtraction
  // below wrap around.
  if (zip.size() < 22) {
    ADD_FAILURE() << "no ZIP: " << zip.size() << " bytes";
    return headers;
  }
  std::size_t eocd = zip.size() - 22;  // the archive has no comment
  EXPECT_EQ(Le32(zip, eocd), 0x06054b50u);
  // Offset 10 holds the number of entries in the whole archive, offset 16 the position of the
  // first one.
  std::uint32_t count = Le16(zip, eocd + 10);
  std::size_t at = Le32(zip, eocd + 16);
  // The fixed part of an entry is 46 bytes. If the directory ends early the loop stops with fewer
  // headers than counted, which the callers notice because they assert the number.
  for (std::uint32_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    EXPECT_EQ(Le32(zip, at), 0x02014b50u);
    ZipHeader h;
    h.versionNeeded = Le16(zip, at + 6);
    h.method = Le16(zip, at + 10);
    h.dosTime = Le16(zip, at + 12);
    h.dosDate = Le16(zip, at + 14);
    // Name, extra field and comment follow the fixed part in this order, each with its own length.
    // All three are needed to find the next entry.
    std::size_t nameLength = Le16(zip, at + 28), extra = Le16(zip, at + 30),
                comment = Le16(zip, at + 32);
    std::size_t local = Le32(zip, at + 42);
    h.name = zip.substr(at + 46, nameLength);
    h.zip64Extra = HasZip64Field(zip, at + 46 + nameLength, extra);
    EXPECT_EQ(Le32(zip, local), 0x04034b50u);
    h.localVersion = Le16(zip, local + 4);
    // The local header has its own extra field, which can differ from the one in the directory. It
    // starts after 30 fixed bytes and the name, whose length is at offset 26; its own length is at
    // 28.
    h.zip64Extra = h.zip64Extra ||
                   HasZip64Field(zip, local + 30 + Le16(zip, local + 26), Le16(zip, local + 28));
    headers.push_back(h);
    at += 46 + nameLength + extra + comment;
  }
  return headers;
}

// Writes one area of 300 files, each with a download count of 1 and a description of its own.
// `moreIni` is appended to the settings, so each of its lines has to end in a newline.
void WriteZipBoard(const Board& board, const std::string& moreIni) {
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\n" + moreIni));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
  std::string list;
  for (int i = 0; i < 300; ++i) list += "F" + std::to_string(i) + ".ZIP [1] a file of the board\n";
  board.Write("FILES.BBS", list);
  // The files named in the list are put in the area's folder as well, so the entries describe
  // files that exist.
  for (int i = 0; i < 300; ++i) board.WriteSized("f/F" + std::to_string(i) + ".ZIP", 10);
}

// The bytes of member `name` of the archive, as Info-ZIP's unzip unpacks them.
std::string Unpacked(const Board& board, const std::string& zip, const std::string& name) {
  // With -p unzip writes the member's bytes to standard output without names or conversion of line
  // ends, so the result can be compared with the listing byte for byte.
  RunResult r = RunProgram(kUnzip, board.dir(), {"-p", zip, name});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The new-files listing lies in a folder and is named with a backslash, yet its member has to be
// plain NEW.TXT. The HTML page is written in the same run but is not packed, hence two members and
// not three.
TEST(ZipFile, PacksBothListingsWithHeadersThatDosReadersTake) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kUnzip);
  Board board(false);
  WriteZipBoard(board, "NewFiles = new\\NEW.TXT\nHtmlFile = PAGE.HTM\nZipFile = ALLFILES.ZIP\n"
                       "LogFile = parvex.log\n");
  board.MakeDir("new");
  // The two clock readings enclose the run, so the members' time stamps can be checked without
  // knowing the moment they were taken.
  time_t before = std::time(nullptr);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  time_t after = std::time(nullptr);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            " \xFE Creating ALLFILES.TXT\n\n \xFE Creating new\\NEW.TXT\n\n"
            " \xFE Creating PAGE.HTM\n\n \xFE Creating ALLFILES.ZIP\n\n \xFE Area 1 : Files\n");

  std::string zip = board.Read("ALLFILES.ZIP");
  std::vector<ZipHeader> headers = ReadZipHeaders(zip);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].name, "ALLFILES.TXT");
  EXPECT_EQ(headers[1].name, "NEW.TXT");
  for (const ZipHeader& h : headers) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(h.method, 8u);  // deflated
    // Version 2.0 is what deflate asks for. Zip64 would raise the number and add an extra field,
    // so the version is checked in both headers and the field in both places.
    EXPECT_EQ(h.versionNeeded, 20u);
    EXPECT_EQ(h.localVersion, 20u);
    EXPECT_FALSE(h.zip64Extra);
    // Dated with the run's start, in local time, to the DOS clock's two seconds.
    struct tm t {};
    // The date holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of day,
    // while tm_year counts from 1900 and tm_mon from 0. For 3 May 1996 the value is 8355: 8355 >>
    // 9 is 16, giving 96; 8355 >> 5 & 15 is 5, giving 4; 8355 & 31 is 3.
    t.tm_year = static_cast<int>(h.dosDate >> 9) + 80;
    t.tm_mon = static_cast<int>(h.dosDate >> 5 & 15) - 1;
    t.tm_mday = static_cast<int>(h.dosDate & 31);
    t.tm_hour = static_cast<int>(h.dosTime >> 11);
    t.tm_min = static_cast<int>(h.dosTime >> 5 & 63);
    // Seconds are stored halved in 5 bits: 37 is kept as 18 and comes back as 36.
    t.tm_sec = static_cast<int>(h.dosTime & 31) * 2;
    // Lets mktime find out whether summer time applies. With 0 here the check would be an hour off
    // for a run in summer.
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    // An odd second is rounded down, so a stamp may come out slightly earlier than `before`.
    EXPECT_GE(when, before - 2);
    EXPECT_LE(when, after);
  }
  EXPECT_EQ(Unpacked(board, "ALLFILES.ZIP", "ALLFILES.TXT"), board.Read("ALLFILES.TXT"));
  EXPECT_EQ(Unpacked(board, "ALLFILES.ZIP", "NEW.TXT"), board.Read("new/NEW.TXT"));
  // With -t unzip unpacks every member and compares its CRC, which finds damage that reading the
  // headers would not.
  RunResult test = RunProgram(kUnzip, board.dir(), {"-t", "ALLFILES.ZIP"});
  EXPECT_EQ(test.status, 0) << test.out;
  std::string log = board.Read("parvex.log");
  // The log names the outputs as the settings spell them, with the folder and the backslash, and
  // in the order in which the screen announced them.
  EXPECT_NE(log.find(": wrote ALLFILES.TXT, new\\NEW.TXT, PAGE.HTM, ALLFILES.ZIP; "),
            std::string::npos)
      << log;
}

// Members carry only the last part of a name, so two listings from different folders can collide.
// They are compared without regard to case: ALLFILES.TXT and new/allfiles.txt clash, the main
// listing wins, and the run still ends with status 0.
TEST(ZipFile, HoldsTheListingAloneWhenThereIsNoOtherOrItsNameIsTaken) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kUnzip);
  struct Case {
    const char* what;
    std::string ini;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no new-files listing", "ZipFile = ALLFILES.ZIP\n", ""},
      {"a new-files listing of the same last name", "NewFiles = new/allfiles.txt\nZipFile = ALLFILES.ZIP\n",
       "parvex: warning: ZipFile: 'ALLFILES.TXT' and 'new/allfiles.txt' have the same name in the "
       "archive; 'new/allfiles.txt' is not packed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteZipBoard(board, c.ini);
    // Needed by the second case only, whose new-files listing goes into this folder.
    board.MakeDir("new");
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    std::vector<ZipHeader> headers = ReadZipHeaders(board.Read("ALLFILES.ZIP"));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].name, "ALLFILES.TXT");
    EXPECT_EQ(Unpacked(board, "ALLFILES.ZIP", "ALLFILES.TXT"), board.Read("ALLFILES.TXT"));
  }
}

// ALLFILES.TXT and AllFiles.Txt count as one file although a Unix file system would keep them
// apart. The earlier output stays and the archive is dropped with a warning, not an error.
TEST(ZipFile, NamedLikeAnEarlierOutputItIsNotWritten) {
  SKIP_WITHOUT_ARCHIVES();
  Board board(false);
  WriteZipBoard(board, "ZipFile = AllFiles.Txt\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "parvex: warning: ZipFile 'AllFiles.Txt' names the same file as AllFiles; it is "
                   "not written\n");
  // The footer with both totals at the very end shows that the listing is complete and was not
  // replaced by an archive.
  EXPECT_TRUE(board.Read("ALLFILES.TXT").ends_with("[FOOT 300 300]\r\n"));
}

// A log line added to the archive would follow its end record. ReadZipHeaders, for one, expects
// that record in the last 22 bytes.
TEST(ZipFile, ALogNamedLikeTheArchiveGetsNoLine) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kUnzip);
  Board board(false);
  WriteZipBoard(board, "ZipFile = ALLFILES.ZIP\nLogFile = allfiles.zip\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "parvex: warning: LogFile 'allfiles.zip' names the same file as ZipFile; no line is "
                   "written to it\n");
  std::string zip = board.Read("ALLFILES.ZIP");
  EXPECT_EQ(zip.find("parvex["), std::string::npos);
  EXPECT_EQ(RunProgram(kUnzip, board.dir(), {"-t", "ALLFILES.ZIP"}).status, 0);
  EXPECT_EQ(Unpacked(board, "ALLFILES.ZIP", "ALLFILES.TXT"), board.Read("ALLFILES.TXT"));
}

TEST(ZipFile, IsNotWrittenWhenAListingItPacksWasNotPutInPlace) {
  SKIP_WITHOUT_ARCHIVES();
  struct Case {
    const char* what;
    std::string ini;
    // Empty when the settings alone make the run fail, as with a folder that does not exist;
    // otherwise the system call that is made to fail.
    std::optional<Fault> fault;
    // The cases expect 2 when an output cannot be created at the start and 3 when writing it or
    // renaming it fails later.
    int status;
    std::string errorLines;  // the screen from the area line on
    std::string reason;      // the archive's reason on standard error
  };
  const std::vector<Case> cases = {
      {"the new-files listing cannot be created", "NewFiles = nodir/NEW.TXT\n", std::nullopt, 2,
       " * ERROR * Couldn't write : ALLFILES.ZIP \n\n",
       "parvex: error: cannot write 'ALLFILES.ZIP': 'nodir/NEW.TXT' was not written\n"},
      {"the listing fails to be written", "NewFiles = NEW.TXT\n",
       Fault{"write", 1, "ALLFILES.TXT"}, 3,
       " * ERROR * Couldn't write : ALLFILES.TXT \n\n * ERROR * Couldn't write : ALLFILES.ZIP \n\n",
       "parvex: error: cannot write 'ALLFILES.ZIP': 'ALLFILES.TXT' was not written\n"},
      {"the new-files listing fails to be put in place", "NewFiles = NEW.TXT\n",
       Fault{"rename", 1, "NEW.TXT"}, 3,
       " * ERROR * Couldn't write : NEW.TXT \n\n * ERROR * Couldn't write : ALLFILES.ZIP \n\n",
       "parvex: error: cannot write 'ALLFILES.ZIP': 'NEW.TXT' was not written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault && FaultLibrary().empty()) continue;  // a sanitizer build has no fault library
    Board board(false);
    WriteZipBoard(board, c.ini + "ZipFile = ALLFILES.ZIP\nLogFile = parvex.log\n");
    // An archive from before the run. It has to survive, because one packed without its listing
    // would look complete to whoever fetches it.
    board.Write("ALLFILES.ZIP", "the earlier archive");
    RunResult r = c.fault ? RunWithFault(PARVEX_BINARY, board.dir(), *c.fault)
                          : RunProgram(PARVEX_BINARY, board.dir());
    EXPECT_EQ(r.status, c.status);
    // Only the end of the screen is compared: in the first case the listing's own failure is not
    // among the lines after the area, only the archive's is.
    EXPECT_TRUE(r.out.ends_with(" \xFE Area 1 : Files\n" + c.errorLines)) << r.out;
    EXPECT_TRUE(r.err.ends_with(c.reason)) << r.err;
    // The log names the archive's error with its reason, and not among the files written.
    std::string log = board.Read("parvex.log");
    // Takes the text after "ALLFILES.ZIP': ", which is 15 characters long, so the first case
    // leaves "'nodir/NEW.TXT' was not written" and a newline. The newline is removed next, because
    // the log goes on with a semicolon.
    std::string reason = c.reason.substr(c.reason.find("ALLFILES.ZIP': ") + 15);
    reason.pop_back();
    EXPECT_NE(log.find("Couldn't write : ALLFILES.ZIP: " + reason + ";"), std::string::npos) << log;
    // The list of files written ends in a semicolon, and the archive would be its last name, as
    // the log line in the first test shows.
    EXPECT_EQ(log.find("ALLFILES.ZIP;"), std::string::npos) << log;
    EXPECT_EQ(board.Read("ALLFILES.ZIP"), "the earlier archive");
    // A name that starts with a dot would be an unfinished output left behind in the board's
    // folder.
    for (const std::string& name : board.List()) EXPECT_NE(name[0], '.') << name;
  }
}

// Fails the archive at each of three steps: writing, syncing and renaming. The listing is already
// in place by then, so the new listing stands beside the earlier archive afterwards.
TEST(ZipFile, AWriteFailureLeavesTheEarlierArchiveAndTheNewListing) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT_FAULT_LIBRARY();
  struct Case {
    const char* what;
    Fault fault;
  };
  const std::vector<Case> cases = {
      {"a write", {"write", 1, "ALLFILES.ZIP", "ENOSPC"}},
      {"its sync", {"fsync", 1, "ALLFILES.ZIP"}},
      {"its rename", {"rename", 1, "ALLFILES.ZIP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteZipBoard(board, "ZipFile = ALLFILES.ZIP\n");
    board.Write("ALLFILES.ZIP", "the earlier archive");
    board.Write("ALLFILES.TXT", "the earlier listing");
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), c.fault);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.out.ends_with(" \xFE Area 1 : Files\n * ERROR * Couldn't write : ALLFILES.ZIP \n\n"))
        << r.out;
    // Only the start is compared, since the reason after it differs from step to step.
    EXPECT_TRUE(r.err.starts_with("parvex: error: cannot write 'ALLFILES.ZIP': ")) << r.err;
    EXPECT_EQ(board.Read("ALLFILES.ZIP"), "the earlier archive");
    // The earlier listing has no such footer, so this shows that the new one took its place.
    EXPECT_TRUE(board.Read("ALLFILES.TXT").ends_with("[FOOT 300 300]\r\n"));
    for (const std::string& name : board.List()) EXPECT_NE(name[0], '.') << name;
  }
}

// ---------------------------------------------------------------------------------------
// DizDescriptions

// The CRC-16 that LHA archives carry (polynomial 0xA001, reflected).
std::uint32_t LhaCrc(const std::string& data) {
  // Starts at 0 and is not inverted at the end, unlike the CRC-32 further down. The text
  // "123456789" gives 0xBB3D.
  std::uint32_t crc = 0;
  for (char c : data) {
    crc ^= static_cast<unsigned char>(c);
    // The lowest bit decides whether the polynomial is mixed in after the shift. The single byte
    // 0x01 becomes 0xA001 after the first step, 0xF001 after the second and 0xC0C1 after the
    // eighth.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// An LHA archive of one member in a level-0 header, the data stored as it is under the
// method named (a method other than -lh0- thus gives data that method cannot unpack).
std::string Lha(const std::string& name, const std::string& data, const std::string& method) {
  // Collects the header from the method name on, because the length and the checksum in front of
  // it cover exactly these bytes. The method has to be five characters, such as "-lh0-", or every
  // later field moves.
  std::string fields = method;
  // The packed size and then the original size; they are equal because the data goes in as it is.
  PutLe32(fields, static_cast<std::uint32_t>(data.size()));
  PutLe32(fields, static_cast<std::uint32_t>(data.size()));
  PutLe16(fields, 0x6000);  // 12:00:00
  PutLe16(fields, (16 << 9) | (5 << 5) | 3);  // 3 May 1996
  fields += '\x20';
  fields += '\0';  // header level
  fields += static_cast<char>(name.size());
  fields += name;
  PutLe16(fields, LhaCrc(data));
  unsigned sum = 0;
  for (char c : fields) sum += static_cast<unsigned char>(c);
  std::string archive;
  // The length leaves out itself and the checksum byte. It is 22 plus the name, so 33 for
  // FILE_ID.DIZ, and has to fit into one byte, which limits names to 233 characters.
  archive += static_cast<char>(fields.size());
  archive += static_cast<char>(sum & 0xFF);
  // The closing zero stands where the next header's length would be and so ends the archive. It is
  // built with a count because a string made from the literal "\0" would be empty.
  return archive + fields + data + std::string(1, '\0');
}

// An archive that a packer makes of `members` (name, bytes); `args` go before the names.
std::string Packed(const char* tool, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& members) {
  // A separate folder, so neither the members nor the archive ever appear on the board under test.
  Board work(false);
  std::vector<std::string> line = args;
  // The archive name comes after the options and before the members. It has an extension because
  // zip adds .zip to a name without one. Members go in as listed, and several cases depend on that
  // order.
  line.push_back("OUT.ARC");
  for (const auto& [name, bytes] : members) {
    work.Write(name, bytes);
    line.push_back(name);
  }
  RunResult r = RunProgram(tool, work.dir(), line);
  EXPECT_EQ(r.status, 0) << tool << ": " << r.out << r.err;
  return work.Read("OUT.ARC");
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& members,
                const std::vector<std::string>& args = {"-q", "-9"}) {
  // The default -9 does not ensure deflate: zip stores a member that would not get smaller. Cases
  // that need packed data therefore bring text that shrinks well.
  return Packed(kZip, args, members);
}

// A ZIP that Info-ZIP writes to a pipe: every member followed by a data descriptor.
std::string Streamed(const std::vector<std::pair<std::string, std::string>>& members) {
  Board work(false);
  std::string names;
  for (const auto& [name, bytes] : members) {
    work.Write(name, bytes);
    names += " " + name;
  }
  // The pipe is what forces the data descriptors: writing to a file, zip could go back and fill in
  // the sizes. The names reach the shell unquoted, so they must not contain blanks or special
  // characters. The status is that of cat, the last command.
  RunResult r = RunProgram("/bin/sh", work.dir(), {"-c", std::string(kZip) + " -q -" + names + " | cat > OUT.ZIP"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string zip = work.Read("OUT.ZIP");
  // Offset 6 of the local header holds the flags; the bit with value 8 says that sizes and CRC
  // follow the data.
  EXPECT_TRUE(zip.size() > 8 && (Le16(zip, 6) & 8) != 0) << "the first member has no data descriptor";
  return zip;
}

// Two lines of 21 characters, 46 bytes with their line ends. The cases at the size limit fill up
// from this length: 4050 blanks make 4096 bytes, 4051 make 4097.
const std::string kDiz = "Parvex Demo Tool v1.0\r\nLists every file area\r\n";

// The 4 bytes at which a ZIP's first member's data begins.
std::size_t FirstDataAt(const std::string& zip) { return 30 + Le16(zip, 26) + Le16(zip, 28); }

// Each case puts one archive on a board as f/X.ZIP, lists it without a description and compares
// the whole listing and the whole of standard error. An archive that cannot be used costs only the
// description; the entry stays and the run succeeds.
TEST(DizDescriptions, BareEntriesTakeTheTextOfTheirArchive) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  SKIP_WITHOUT(kLha);
  // The 200 blanks make the member compressible, so zip really deflates it. The damaged and the
  // truncated archive are made from this one and need packed data.
  std::string deflated = Zip({{"FILE_ID.DIZ", kDiz + std::string(200, ' ') + "\r\n"}});
  std::string damaged = deflated;
  // Overwrites the first 8 bytes of the packed data and leaves the headers alone, so the member is
  // still found and only unpacking it fails.
  for (std::size_t i = FirstDataAt(damaged); i < FirstDataAt(damaged) + 8; ++i) damaged[i] = '\x55';
  std::string lh5Text;
  // Eight nearly equal lines give lha something to compress; the assertion below makes sure that
  // it chose -lh5-.
  for (int i = 0; i < 8; ++i) lh5Text += "Packed with lh5, line " + std::to_string(i) + "\r\n";
  std::string lh5 = Packed(kLha, {"a"}, {{"FILE_ID.DIZ", lh5Text}});
  ASSERT_EQ(lh5.substr(2, 5), "-lh5-");
  std::string unknownMethod = Zip({{"FILE_ID.DIZ", kDiz}}, {"-q", "-0"});
  // Changes the low byte of the method in the local header only. The central directory still says
  // stored, so the expected warning shows that the local header is the one that counts.
  unknownMethod[8] = 77;  // no method has this number
  std::string tenLines, tenExpected;
  for (int i = 1; i <= 12; ++i) tenLines += "line " + std::to_string(i) + "\n";
  for (int i = 2; i <= 10; ++i) tenExpected += kIndent + "line " + std::to_string(i) + "\r\n";

  struct Case {
    const char* what;
    std::string archive;
    std::string listed;    // what follows the name in the list
    std::string entry;     // after the entry head, up to the next list line's output
    // Empty means that standard error has to be empty too; "*" accepts whatever reason follows, as
    // long as it is a single line.
    std::string warning;   // after "parvex: warning: 'f/X.ZIP': cannot read FILE_ID.DIZ: "
  };
  const std::vector<Case> cases = {
      {"a stored ZIP member, after the download count", Zip({{"FILE_ID.DIZ", kDiz}}, {"-q", "-0"}),
       "[12]", "[12] Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
      {"a deflated member, no count, blanks after the text", deflated, "",
       "Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
      {"blanks and the closer around the count", Zip({{"FILE_ID.DIZ", kDiz}}), "( 7 )   ",
       "( 7 ) Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
      {"an LHA member stored under -lh0-", Lha("FILE_ID.DIZ", kDiz, "-lh0-"), "[1]",
       "[1] Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
      {"an LHA member packed under -lh5-", lh5, "",
       "Packed with lh5, line 0\r\n" + kIndent + "Packed with lh5, line 1\r\n" + kIndent +
           "Packed with lh5, line 2\r\n" + kIndent + "Packed with lh5, line 3\r\n" + kIndent +
           "Packed with lh5, line 4\r\n" + kIndent + "Packed with lh5, line 5\r\n" + kIndent +
           "Packed with lh5, line 6\r\n" + kIndent + "Packed with lh5, line 7\r\n",
       ""},
      {"an LHA member under -lh1-", Lha("FILE_ID.DIZ", kDiz, "-lh1-"), "[2]", "[2]\r\n",
       "unsupported method -lh1-"},
      {"a ZIP member packed with bzip2", Zip({{"FILE_ID.DIZ", lh5Text}}, {"-q", "-Z", "bzip2"}),
       "", "\r\n", "unsupported method bzip"},
      {"the member's name in lower case", Zip({{"file_id.diz", "lower case name\n"}}), "",
       "lower case name\r\n", ""},
      {"the member in a subfolder only", Zip({{"sub/FILE_ID.DIZ", kDiz}, {"READ.ME", "x"}}), "[3]",
       "[3]\r\n", ""},
      {"CR, LF and CR LF line ends", Zip({{"FILE_ID.DIZ", "one\rtwo\nthree\r\nfour"}}), "",
       "one\r\n" + kIndent + "two\r\n" + kIndent + "three\r\n" + kIndent + "four\r\n", ""},
      {"ANSI colours and a Ctrl-Z before a trailer",
       Zip({{"FILE_ID.DIZ", "\x1b[1;33mYellow\x1b[0m tool\x1b[K\r\nsecond\r\n\x1a\r\ntrailer\r\n"}}),
       "", "Yellow tool\r\n" + kIndent + "second\r\n", ""},
      {"long lines wrap at 50 columns",
       Zip({{"FILE_ID.DIZ", "A first line that is much longer than the wrap limit of fifty\r\n" +
                                std::string(60, 'x') + "\r\n"}}),
       "[99]",
       "[99] A first line that is much longer than the\r\n" + kIndent + "wrap limit of fifty\r\n" +
           kIndent + std::string(49, 'x') + "\r\n" + kIndent + std::string(11, 'x') + "\r\n",
       ""},
      {"more than ten lines, blank lines around them", Zip({{"FILE_ID.DIZ", "\r\n  \r\n" + tenLines}}),
       "", "line 1\r\n" + tenExpected, ""},
      {"control bytes and tabs", Zip({{"FILE_ID.DIZ", "a\x01\x07 b\x7f\tc\x1b!" + std::string(1, '\0') + " d   \r\n\xDB\xB2 box"}}),
       "", "a b c! d\r\n" + kIndent + "\xDB\xB2 box\r\n", ""},
      {"a text that is empty once cleaned", Zip({{"FILE_ID.DIZ", " \r\n\x1b[0m\r\n\t\r\n"}}), "[4]",
       "[4]\r\n", ""},
      {"a damaged archive", damaged, "", "\r\n", "*"},
      {"an encrypted member", Zip({{"FILE_ID.DIZ", kDiz}}, {"-q", "-P", "secret"}), "[5]", "[5]\r\n",
       "it is encrypted"},
      {"a truncated archive", deflated.substr(0, FirstDataAt(deflated) + 10), "", "\r\n", "*"},
      {"an LHA archive cut inside its first member, FILE_ID.DIZ after it",
       [] {
         std::string first = Lha("README.TXT", std::string(1000, 'r'), "-lh0-");
         // Drops the closing zero of the first archive, since a reader would stop there, and so
         // makes one archive of two members.
         std::string both = first.substr(0, first.size() - 1) + Lha("FILE_ID.DIZ", kDiz, "-lh0-");
         // The first header takes 34 bytes, so 66 of its 1000 data bytes remain and FILE_ID.DIZ is
         // gone. The cut has to be reported and not taken for an archive without a description.
         return both.substr(0, 100);
       }(),
       "", "\r\n", "the archive is damaged or cut short"},
      {"a text file that starts like an archive", "PKZIP 2.04g -lh5- notes\r\n", "", "\r\n", ""},
      {"a member of 5 KB", Zip({{"FILE_ID.DIZ", std::string(5 * 1024, 'd')}}), "", "\r\n",
       "it is larger than 4096 bytes"},
      {"a member packed by an unknown method", unknownMethod, "", "\r\n", "it is packed by an unknown method"},
      {"a member of exactly 4096 bytes", Zip({{"FILE_ID.DIZ", kDiz + std::string(4096 - kDiz.size(), ' ')}}),
       "", "Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
      {"a member of 4097 bytes", Zip({{"FILE_ID.DIZ", kDiz + std::string(4097 - kDiz.size(), ' ')}}),
       "", "\r\n", "it is larger than 4096 bytes"},
      {"members with data descriptors before it", Streamed({{"A.TXT", std::string(70000, 'a')}, {"FILE_ID.DIZ", kDiz}}),
       "[6]", "[6] Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = yes\n"));
    board.Write("LIST.PVX", Crlf(kTemplate));
    board.WriteAreas({Area("Uploads", "FILES.BBS", "f/")});
    // The file is listed twice: its warning comes once. The list's own continuation line
    // follows the archive's lines.
    std::string line = "X.ZIP" + (c.listed.empty() ? "" : " " + c.listed) + "\n";
    board.Write("FILES.BBS", line + "+from the list\n" + line);
    board.Write("f/X.ZIP", c.archive);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    // The list says X.ZIP, while the listing shows names in lower case.
    std::string entry = Head("x.zip", c.archive.size()) + c.entry;
    // Skips the opening bracket. For "( 7 )   " atoi passes over the blank and stops at the next
    // one, giving 7.
    int count = c.listed.empty() ? 0 : std::atoi(c.listed.c_str() + 1);
    // The file is listed twice, so its downloads count twice: [12] gives totals of 24.
    std::string counts = count != 0 ? std::to_string(2 * count) : "None";  // as the macros show 0
    std::string rank;
    if (count != 0) {
      // The KB downloaded come from the product, not from a rounded size: 24 downloads of a
      // 200-byte archive are 4800 bytes and show as 5. Without any downloads the area gets no line
      // in the ranking, and `rank` stays empty.
      std::string kb = std::to_string(2 * count * c.archive.size() / 1024 + 1);
      rank = " \xAF 01. " + Pad("Uploads", 35) + "  " + std::string(4 - counts.size(), ' ') +
             counts + " " + std::string(7 - kb.size(), ' ') + kb + "\r\n";
    }
    EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
              kSeparator + "[AH 1]\r\n" + entry + kIndent + "from the list\r\n" + entry +
                  "[AF 2 " + counts + "]\r\n[TOP]\r\n" + rank + "[FOOT 2 " + counts + "]\r\n");
    std::string prefix = "parvex: warning: 'f/X.ZIP': cannot read FILE_ID.DIZ: ";
    if (c.warning.empty())
      EXPECT_EQ(r.err, "");
    else if (c.warning == "*")  // the library's own reason
      EXPECT_TRUE(r.err.starts_with(prefix) && r.err.find('\n') == r.err.size() - 1) << r.err;
    else
      EXPECT_EQ(r.err, prefix + c.warning + "\n");
  }
}

// Any text after the name counts as a description, with a count before it or without. "[3]x" is
// such a text as well, because nothing separates it from the count.
TEST(DizDescriptions, AnEntryWithItsOwnDescriptionKeepsIt) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = yes\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Uploads", "FILES.BBS", "f/")});
  std::string zip = Zip({{"FILE_ID.DIZ", kDiz}});
  board.Write("FILES.BBS", "A.ZIP [3] the sysop's words\nB.ZIP words with no count\nC.ZIP [3]x\n"
                           "D.ZIP [1] described, so never opened\n");
  for (const char* name : {"f/A.ZIP", "f/B.ZIP", "f/C.ZIP"}) board.Write(name, zip);
  // Opened, it would give a warning: it starts like a ZIP and is none.
  board.Write("f/D.ZIP", "PK\x03\x04 and then no archive at all");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string listing = board.Read("ALLFILES.TXT");
  EXPECT_NE(listing.find(Head("a.zip", zip.size()) + "[3] the sysop's words\r\n"), std::string::npos);
  EXPECT_NE(listing.find(Head("b.zip", zip.size()) + "words with no count\r\n"), std::string::npos);
  EXPECT_NE(listing.find(Head("c.zip", zip.size()) + "[3]x\r\n"), std::string::npos);
  // The archives of A, B and C do hold this text, so finding it would mean that one of them
  // replaced the words in the list.
  EXPECT_EQ(listing.find("Parvex Demo Tool"), std::string::npos);
}

TEST(DizDescriptions, AReadErrorInsideAnArchiveIsAWarningAndTheRunGoesOn) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT_FAULT_LIBRARY();
  SKIP_WITHOUT(kZip);
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = yes\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Uploads", "FILES.BBS", "f/")});
  // A first member of 100 KB: the reader reads the start, skips that member and reads
  // again at the FILE_ID.DIZ, so each of the two reads can fail.
  std::string noise;
  // A fixed sequence, the same in every run. The product wraps at 32 bits, as unsigned arithmetic
  // does, and the byte is taken from bit 16 up: 1 gives 0x00, the next value 1103527590 gives
  // 0xC6.
  for (std::uint32_t x = 1; noise.size() < 100 * 1024; x = x * 1103515245 + 12345)
    noise += static_cast<char>(x >> 16);
  // Stored, so that the first member really takes up 100 KB and FILE_ID.DIZ lies beyond what the
  // first read returns.
  std::string zip = Zip({{"BIG.BIN", noise}, {"FILE_ID.DIZ", kDiz}}, {"-q", "-0"});
  board.Write("FILES.BBS", "X.ZIP [1]\nY.ZIP [2]\n");
  board.Write("f/X.ZIP", zip);
  board.Write("f/Y.ZIP", zip);
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    // The fault is tied to X.ZIP. Y.ZIP has the same bytes and has to give its description in the
    // same run.
    RunResult r = RunWithFault(PARVEX_BINARY, board.dir(), {"read", nth, "X.ZIP", "EIO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.starts_with("parvex: warning: 'f/X.ZIP': cannot read FILE_ID.DIZ: ") &&
                r.err.find('\n') == r.err.size() - 1)
        << r.err;
    // The first read fails in the system; the second leaves the library short of data.
    if (nth == 1) {
      // The system's text for EIO. In the second round the reason is the library's own, so only
      // the prefix and the single line are checked.
      EXPECT_TRUE(r.err.ends_with(": Input/output error\n")) << r.err;
    }
    std::string listing = board.Read("ALLFILES.TXT");
    EXPECT_NE(listing.find(Head("x.zip", zip.size()) + "[1]\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(Head("y.zip", zip.size()) + "[2] Parvex Demo Tool v1.0\r\n"),
              std::string::npos);
    // Downloads of 1 and 2 add up to 3: an archive that could not be read still counts as a file
    // of the area.
    EXPECT_TRUE(listing.ends_with("[FOOT 2 3]\r\n"));
  }
}

// The words are taken in any case. A number, extra words or an empty value leave the feature off
// and give a warning, while a plain "no" turns it off in silence.
TEST(DizDescriptions, TheValueSwitchesItAndAnythingElseIsAWarning) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  struct Case {
    std::string value;
    bool on;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"yes", true, false},  {"TRUE", true, false},  {"On", true, false}, {"Yes", true, false},
      {"no", false, false},  {"False", false, false}, {"OFF", false, false},
      {"1", false, true},    {"yes please", false, true}, {"", false, true},
  };
  std::string zip = Zip({{"FILE_ID.DIZ", kDiz}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Board board(false);
    board.Write("parvex.ini",
                Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = " + c.value + "\n"));
    board.Write("LIST.PVX", Crlf(kTemplate));
    board.WriteAreas({Area("Uploads", "FILES.BBS", "f/")});
    board.Write("FILES.BBS", "A.ZIP\n");
    board.Write("f/A.ZIP", zip);
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0);
    // The entry has no text in the list, so the archive's words can only be there if it was
    // opened.
    EXPECT_EQ(board.Read("ALLFILES.TXT").find("Parvex Demo Tool") != std::string::npos, c.on);
    EXPECT_EQ(r.err, c.warned ? "parvex: warning: DizDescriptions: '" + c.value +
                                    "' is not yes or no (true or false, on or off); it is off\n"
                              : "");
  }
}

// The file has just been written, so it belongs in the new-files listing too. The note from the
// list follows the archive's lines in each output.
TEST(DizDescriptions, EveryOutputShowsTheSameDescription) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = yes\n"
                                 "NewFiles = NEW.TXT\nHtmlFile = PAGE.HTM\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Uploads", "FILES.BBS", "f/")});
  board.Write("FILES.BBS", "NEW.ZIP [1]\n+a note of the sysop\n");
  board.Write("f/NEW.ZIP", Zip({{"FILE_ID.DIZ", kDiz}}));
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  std::string lines = "[1] Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n" +
                      kIndent + "a note of the sysop\r\n";
  EXPECT_NE(board.Read("ALLFILES.TXT").find(lines), std::string::npos);
  EXPECT_NE(board.Read("NEW.TXT").find(lines), std::string::npos);
  std::string page = board.Read("PAGE.HTM");
  // The page is searched line by line, because markup and not the listing's indent stands between
  // the lines there.
  for (const char* text : {"Parvex Demo Tool v1.0", "Lists every file area", "a note of the sysop"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
}

// A board that reads descriptions from the files: one area, its list FILES.BBS, its files
// in `filepath`.
void WriteUploadsBoard(const Board& board, const std::string& filepath) {
  // The list itself is left to the caller, who has to write FILES.BBS before the run.
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nDizDescriptions = yes\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({Area("Uploads", "FILES.BBS", filepath)});
}

// A name that climbs out of its area may reach any file of the system: its FILE_ID.DIZ is
// never copied into the listing.
TEST(DizDescriptions, AFileOutsideItsAreaIsNotOpened) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  Board board(false);
  WriteUploadsBoard(board, "area/f/");
  std::string zip = Zip({{"FILE_ID.DIZ", kDiz}});
  // Two steps up from area/f/ lead to the board's folder, so the name in the list reaches this
  // very file. The test would prove nothing if the path led nowhere.
  board.Write("private/SECRET.ZIP", zip);
  board.Write("area/f/OWN.ZIP", zip);
  board.Write("FILES.BBS", "..\\..\\private\\SECRET.ZIP [1]\nOWN.ZIP [2]\n");
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "parvex: warning: area 1: '..\\..\\private\\SECRET.ZIP' in 'FILES.BBS' names a file "
                   "outside the area's directory 'area/f/'\n");
  std::string listing = board.Read("ALLFILES.TXT");
  std::string kb = std::to_string(zip.size() / 1024 + 1);
  // The entry stays, with size and date but no description. Its name has 24 characters, more than
  // the 14 of the name column, so the line is put together here instead of with Head().
  EXPECT_NE(listing.find("\n..\\..\\private\\secret.zip " + std::string(4 - kb.size(), ' ') + kb + "Kb " +
                         Today() + " [1]\r\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(Head("own.zip", zip.size()) + "[2] Parvex Demo Tool v1.0\r\n"), std::string::npos);
  // The first and the last occurrence are the same one, so the text appears once, for OWN.ZIP.
  EXPECT_EQ(listing.find("Parvex Demo Tool"), listing.rfind("Parvex Demo Tool"));
}

// The CRC-32 that ZIP members carry.
std::uint32_t Crc32(const std::string& data) {
  // Starts with all bits set and is inverted at the end, with the polynomial in reflected form.
  // The text "123456789" gives 0xCBF43926.
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// The local header of a stored ZIP member of `size` bytes, which states its sizes.
std::string StoredHeader(const std::string& name, std::uint32_t size, std::uint32_t crc) {
  // Returns 30 fixed bytes and the name; the caller adds the data. No central directory is ever
  // written for these members, so they can only be found by reading forward from header to header.
  std::string h;
  PutLe32(h, 0x04034b50);
  PutLe16(h, 10);  // version needed
  PutLe16(h, 0);   // flags: no data descriptor
  PutLe16(h, 0);   // stored
  PutLe16(h, 0x6000);
  PutLe16(h, (16 << 9) | (5 << 5) | 3);
  PutLe32(h, crc);
  // Packed and original size, which are the same for a stored member. Stating them here lets a
  // reader step over the data without looking at it.
  PutLe32(h, size);
  PutLe32(h, size);
  PutLe16(h, static_cast<std::uint32_t>(name.size()));
  PutLe16(h, 0);
  return h + name;
}

// Writes `pieces` (offset, bytes) into a new file of `size` bytes: what lies between them
// is a hole, which costs no disk space.
void WriteSparse(const std::string& path, const std::vector<std::pair<std::uint64_t, std::string>>& pieces,
                 std::uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed assertion leaves this function only. The calling test goes on, and the failure is
  // still recorded.
  ASSERT_GE(fd, 0);
  for (const auto& [at, bytes] : pieces)
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
  // Extends the file where the last piece ends before `size`, as for BIG.BIN, whose 65 MiB of
  // zeros are nothing but this extension.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

constexpr std::uint64_t kMiB = 1024 * 1024;

// Looking for FILE_ID.DIZ reads at most 64 MiB of an upload and inflates at most 64 MiB;
// members skipped by the sizes their headers state cost nothing.
TEST(DizDescriptions, AnArchiveIsReadWithinItsBudget) {
  SKIP_WITHOUT_ARCHIVES();
  SKIP_WITHOUT(kZip);
  const std::string diz = StoredHeader("FILE_ID.DIZ", static_cast<std::uint32_t>(kDiz.size()), Crc32(kDiz)) + kDiz;
  const std::string read = "[1] Parvex Demo Tool v1.0\r\n" + kIndent + "Lists every file area\r\n";
  const std::string budget = "it lies behind more than 64 MiB of archive data";
  struct Case {
    const char* what;
    // Writes the upload to the path it is given. The folders f and work have to exist by then, as
    // WriteSparse creates files but no folders.
    std::function<void(const Board&, const std::string&)> make;
    std::string entry;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"a 4 MB member with a data descriptor that inflates past 64 MiB",
       [](const Board& b, const std::string& path) {
         // 4 MB that deflate cannot shrink, then 65 MiB of zeros (a hole, read as zeros).
         std::string noise;
         for (std::uint32_t x = 7; noise.size() < 4000000; x = x * 1103515245 + 12345)
           noise += static_cast<char>(x >> 16);
         // Inflated, the member is 4000000 + 68157440 = 72157440 bytes, above the limit of
         // 67108864. Packed, it is little more than 4 MB, so only the limit on inflated data can
         // stop the search.
         WriteSparse(b.Path("work/BIG.BIN"), {{0, noise}}, noise.size() + 65 * kMiB);
         b.Write("work/FILE_ID.DIZ", kDiz);
         RunResult r = RunProgram("/bin/sh", b.Path("work"),
                                  {"-c", std::string(kZip) + " -q - BIG.BIN FILE_ID.DIZ | cat > " + path});
         ASSERT_EQ(r.status, 0) << r.err;
         std::string head = ReadFile(path).substr(0, 30);
         ASSERT_EQ(Le16(head, 6) & 8, 8u) << "no data descriptor";
         ASSERT_LT(ReadFile(path).size(), 4100000u);
       },
       "[1]\r\n", budget},
      {"a hole of 65 MiB between two members",
       [&diz](const Board&, const std::string& path) {
         std::string first = StoredHeader("A.TXT", 5, Crc32("hello")) + "hello";
         // Zeros in place of the next header, and more of them than the reading limit allows. The
         // description after them is intact but must not be reached.
         WriteSparse(path, {{0, first}, {first.size() + 65 * kMiB, diz}}, first.size() + 65 * kMiB + diz.size());
       },
       "[1]\r\n", budget},
      {"200 MiB of stored members with stated sizes before it",
       [&diz](const Board&, const std::string& path) {
         std::vector<std::pair<std::uint64_t, std::string>> pieces;
         std::uint64_t at = 0;
         for (int i = 0; i < 4; ++i) {
           // The CRC is given as 0 and the data is a hole. Neither matters, since the sizes let
           // the reader pass over the member without checking it.
           pieces.push_back({at, StoredHeader("PART" + std::to_string(i) + ".BIN", 50 * kMiB, 0)});
           // Moves on by the header, 30 bytes and a name of 9, and by the stated 50 MiB, so the
           // second member starts at 52428839. Any other step would leave the next header where
           // nobody looks for it.
           at += pieces.back().second.size() + 50 * kMiB;
         }
         pieces.push_back({at, diz});
         WriteSparse(path, pieces, at + diz.size());
       },
       read, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteUploadsBoard(board, "f/");
    board.Write("FILES.BBS", "X.ZIP [1]\n");
    board.MakeDir("f");
    board.MakeDir("work");
    c.make(board, board.Path("f/X.ZIP"));
    RunResult r = RunProgram(PARVEX_BINARY, board.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    // The apparent size, holes included, which is also the size that the listing shows.
    std::uint64_t size = fs::file_size(board.Path("f/X.ZIP"));
    EXPECT_NE(board.Read("ALLFILES.TXT").find(Head("x.zip", size) + c.entry), std::string::npos)
        << board.Read("ALLFILES.TXT");
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "parvex: warning: 'f/X.ZIP': cannot read FILE_ID.DIZ: " + c.warning + "\n");
  }
}

}  // namespace

namespace {

// Keys are matched with their case and need " = " with blanks around the sign. The checks concern
// the settings file alone, so the test also runs in a build without archive support.
TEST(ArchiveKeys, MisspeltLinesAreNamedLikeEveryKeys) {
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nzipfile = A.ZIP\nDizDescriptions=yes\n"));
  board.Write("LIST.PVX", Crlf(kTemplate));
  board.WriteAreas({});
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "parvex: warning: 'parvex.ini' line 3: 'zipfile = A.ZIP' is not read: a setting is "
            "written \"ZipFile = value\"\n"
            "parvex: warning: 'parvex.ini' line 4: 'DizDescriptions=yes' is not read, nor any "
            "later line for DizDescriptions: a setting is written \"DizDescriptions = value\"\n");
  EXPECT_FALSE(board.Exists("A.ZIP"));
}

// The archive library and the libraries it needs are loaded by a run that packs or reads
// an archive, and by no other run (the dynamic loader names every file it loads).
TEST(ArchiveKeys, OnlyARunThatUsesThemLoadsTheArchiveLibrary) {
  SKIP_WITHOUT_ARCHIVES();
  const struct {
    const char* what;
    const char* ini;
    // True for DizDescriptions as well, although every entry of this board has its own text and no
    // archive needs opening: the key is enough to load the library.
    bool loads;
  } cases[] = {
      {"no archive key", "", false},
      {"DizDescriptions off", "DizDescriptions = no\n", false},
      {"ZipFile", "ZipFile = ALLFILES.ZIP\n", true},
      {"DizDescriptions on", "DizDescriptions = yes\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(false);
    WriteZipBoard(board, c.ini);
    RunOptions options;
    // Makes the loader of glibc report on standard error each file it loads. --quiet is passed
    // with it to keep the program's own output down.
    options.env = {"LD_DEBUG=files"};
    RunResult r = RunProgram(PARVEX_BINARY, board.dir(), {"--quiet"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    // A loader that ignores the variable names no file, not even the C library. Without this check
    // the cases that expect no library would pass there without having tested anything.
    if (r.err.find("file=libc.so") == std::string::npos)
      GTEST_SKIP() << "the dynamic loader does not name the files it loads";
    EXPECT_EQ(r.err.find("libarchive") != std::string::npos, c.loads) << r.err;
  }
}

}  // namespace
