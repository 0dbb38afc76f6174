// Template expansion over any template file, area record and totals.
// Input: one byte choosing the section, the area number (2 bytes) and the four totals
// (8, 4, 8 and 4 bytes, little-endian), the 266 bytes of the area record, then the
// template file.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/PB_DOS.h"
#include "templates/tmp_process.h"

namespace {

constexpr std::array<std::string_view, 4> kSections = {"AreaHeader", "AreaFooter",
                                                       "AreaTopHeader", "ListFooter"};
constexpr std::size_t kNumbersSize = 1 + 2 + 8 + 4 + 8 + 4;

template <typename T>
T Take(const std::uint8_t*& at) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{at[i]} << (8 * i));
  at += sizeof(T);
  return value;
}

// The template's lines as reads give them: at most 254 characters, up to and including a
// line end. A zero byte ends the text of its line: the rest of the line goes, its line end
// stays.
std::vector<std::string> Reads(const std::string& text) {
  std::vector<std::string> reads;
  std::size_t at = 0;
  while (at < text.size()) {
    std::string read;
    while (at < text.size() && read.size() < 254) {
      char c = text[at++];
      if (c == '\0') {
        std::size_t nl = text.find('\n', at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (nl != std::string::npos) read += '\n';
        break;
      }
      read += c;
      if (c == '\n') break;
    }
    if (!read.empty()) reads.push_back(read);
  }
  return reads;
}

// The body lines of section `mode`, as they stand before macros are filled in.
std::vector<std::string> SectionBody(const std::vector<std::string>& reads,
                                     std::string_view mode) {
  std::size_t at = 0;
  while (at < reads.size() && !std::string_view(reads[at]).starts_with(mode)) ++at;
  std::vector<std::string> body;
  for (at += 2; at < reads.size() && reads[at].find("End") == std::string::npos; ++at)
    body.push_back(reads[at]);
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kNumbersSize + kFileAreaSize> head{};
  std::memcpy(head.data(), data, std::min(size, head.size()));
  std::string_view bytes;
  if (size > head.size())
    bytes = std::string_view(reinterpret_cast<const char*>(data) + head.size(), size - head.size());

  const std::uint8_t* at = head.data();
  std::string_view mode = kSections[*at++ % kSections.size()];
  auto areanum = static_cast<std::int16_t>(Take<std::uint16_t>(at));
  auto length = Take<std::uint64_t>(at);
  auto files = Take<std::uint32_t>(at);
  auto dlength = Take<std::uint64_t>(at);
  auto dfiles = Take<std::uint32_t>(at);
  std::array<std::uint8_t, kFileAreaSize> record;
  std::memcpy(record.data(), at, record.size());
  fa = DecodeFileArea(record);

  static const std::string base = ScratchDir() + "/T";
  WriteWholeFile(base + ".PVX", bytes);
  Template.fill('\0');
  std::memcpy(Template.data(), base.data(), base.size());

  std::string listing = CaptureListing([&](TextSink& fp) {
    TmpProcess(mode, areanum, length, files, dlength, dfiles, fp);
  });

  std::vector<std::string> body = SectionBody(Reads(AsRead(bytes)), mode);
  std::string plain;
  bool macros = false;
  std::size_t lineEnds = 0;
  for (const std::string& line : body) {
    plain += line;
    macros = macros || line.find("<@") != std::string::npos;
    lineEnds += line.ends_with('\n') ? 1 : 0;
  }
  if (!macros) {
    Require(listing == Crlf(plain), "a section without macros is not copied as it is");
    return 0;
  }
  // Macros never add or take away a line end unless a value brings one along.
  bool valuesOnOneLine = std::strchr(fa.name.data(), '\n') == nullptr &&
                         std::strchr(fa.filepath.data(), '\n') == nullptr;
  std::size_t written = 0;
  for (std::size_t i = listing.find("\r\n"); i != std::string::npos; i = listing.find("\r\n", i + 2))
    ++written;
  if (valuesOnOneLine) Require(written == lineEnds, "macros changed the number of lines");
  return 0;
}
