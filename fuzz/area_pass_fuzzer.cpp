// One area pass over any area record, file list, template and configuration file, on a
// board whose FILES directory holds files that differ only in letter case.
// Input: the level (2 bytes, little-endian), the 266 bytes of the record (FILECFG.PRO),
// then the file list LIST.BBS, the template T.PVX and parvex.ini, parted by the bytes
// 0x1F 0x1F. A part that is not there is a file that is not there. The pass also writes the
// JSON document, which must be well formed whatever bytes the board holds.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/PB_DOS.h"
#include "listing/area_pass.h"
#include "listing/area_top.h"
#include "listing/json_listing.h"
#include "listing/side_outputs.h"
#include "templates/tmp_process.h"

namespace {

constexpr std::string_view kSeparator = "\x1F\x1F";
constexpr std::array<const char*, 3> kPartNames = {"LIST.BBS", "T.PVX", "parvex.ini"};

const std::string& BoardDir() {
  static const std::string dir = [] {
    std::string made = ScratchDir() + "/board";
    MakeDir(made);
    MakeDir(made + "/FILES");
    for (const char* name : {"FILE.ZIP", "file.zip", "File.Zip", ".hidden.zip"})
      WriteWholeFile(made + "/FILES/" + name, std::string(std::strlen(name) * 100, 'x'));
    MakeDir(made + "/FILES/ARCHIVE.ZIP");
    return made;
  }();
  return dir;
}

// Works in the board directory while it lives, and goes back where it was.
class InBoard {
 public:
  InBoard() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || chdir(BoardDir().c_str()) != 0) Finding("cannot enter the board");
  }
  ~InBoard() {
    if (fchdir(previous_) != 0) Finding("cannot leave the board");
    close(previous_);
  }
  InBoard(const InBoard&) = delete;
  InBoard& operator=(const InBoard&) = delete;

 private:
  int previous_;
};

// Whether `text` is a JSON text as the document's writer makes it: valid UTF-8, no control
// byte but the line ends between values, strings closed, brackets balanced and matched.
bool WellFormedJson(std::string_view text) {
  std::string open;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
      if (more < 0 || !inString || c >= 0xF5) return false;
      for (int k = 1; k <= more; ++k)
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
      i += static_cast<std::size_t>(more);
      continue;
    }
    if (c < 0x20 && (inString || c != '\n')) return false;
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') open += static_cast<char>(c);
    else if (c == '}' || c == ']') {
      if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
      open.pop_back();
    }
  }
  return !inString && open.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The area lines on the screen would drown the fuzzer's own report.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0 && dup2(null, STDOUT_FILENO) >= 0 && null != STDOUT_FILENO) close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::uint8_t, 2 + kFileAreaSize> head{};
  std::memcpy(head.data(), data, std::min(size, head.size()));
  input.remove_prefix(std::min(size, head.size()));
  auto level = static_cast<std::int16_t>(head[0] | head[1] << 8);
  std::array<std::uint8_t, kFileAreaSize> record;
  std::memcpy(record.data(), head.data() + 2, record.size());
  FILEAREA area = DecodeFileArea(record);

  InBoard board;
  WriteWholeFile("FILECFG.PRO", std::string_view(reinterpret_cast<const char*>(record.data()),
                                                 record.size()));
  bool more = true;
  for (const char* name : kPartNames) {
    if (!more) {
      unlink(name);
      continue;
    }
    std::size_t end = input.find(kSeparator);
    WriteWholeFile(name, input.substr(0, end));
    more = end != std::string_view::npos;
    if (more) input.remove_prefix(end + kSeparator.size());
  }
  Template.fill('\0');
  Template[0] = 'T';
  ResetAreaTop();

  std::uint64_t length = 0, dlength = 0;
  std::uint32_t files = 0, dfiles = 0;
  RunCounts counts;
  LineBuffer document;
  JsonListing json(document, "0.1", 0, "File listing");
  SideOutputs side(nullptr, nullptr, &json, nullptr);
  AreaOutputs outputs;
  outputs.side = &side;
  std::string listing = CaptureListing([&](TextSink& fp) {
    CreateArea(1, fp, level, length, files, dlength, dfiles, counts, outputs);
  });
  json.WriteClosing(length, files, dlength, dfiles);
  Require(WellFormedJson(document.Text()), "the JSON document is not well formed UTF-8 JSON");
  Require((document.Text().find("\"areas\":[]") == std::string_view::npos) == (counts.areasListed == 1),
          "the JSON document and the listing disagree on whether the area is listed");

  bool leftOut = area.name[0] == '\0' || area.cdrom == 1 ||
                 area.level > static_cast<std::uint16_t>(level);
  if (leftOut)
    Require(listing.empty() && files == 0 && dfiles == 0,
            "an area that is not listed wrote lines or counted files");
  if (files == 0)
    Require(length == 0 && dlength == 0 && dfiles == 0,
            "an area without files has sizes or downloads");
  bool ranked = areaTop.totDFiles[0] != 0;
  Require(ranked == (dfiles != 0), "the ranking does not hold the area with downloads");
  if (ranked)
    Require(areaTop.totDFiles[0] == dfiles && areaTop.totFiles[0] == files &&
                std::strcmp(areaTop.name[0].data(), area.name.data()) == 0,
            "the ranking holds another area than the one passed");
  return 0;
}
