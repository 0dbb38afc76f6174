// The configuration lookup over any file and any key.
// Input: one byte for the limit (the byte less 1, so -1 to 254), one byte for the key's
// length (modulo 32), the key, then the bytes of the configuration file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/PB_DOS.h"

namespace {

// True when some line of `text` (its line end included, which a key may hold too) holds
// `key` and, from there on, " = " and the value.
bool ValueFromKeyLine(std::string_view text, std::string_view key, std::string_view value) {
  std::string tail = " = " + std::string(value);
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n') + 1);
    if (line.empty()) line = text;
    for (std::size_t at = line.find(key); at != std::string_view::npos;
         at = line.find(key, at + 1))
      if (line.find(tail, at) != std::string_view::npos) return true;
    text.remove_prefix(line.size());
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  int max = static_cast<unsigned char>(input[0]) - 1;
  std::size_t keyLength = static_cast<unsigned char>(input[1]) % 32;
  input.remove_prefix(2);
  std::string_view key = input.substr(0, keyLength);
  input.remove_prefix(key.size());

  static const std::string ini = ScratchDir() + "/parvex.ini";
  WriteWholeFile(ini, input);

  // Exactly the room the caller promises, so that one character more is caught.
  std::size_t room = static_cast<std::size_t>(max < 0 ? 0 : max) + 1;
  std::unique_ptr<char[]> value(new char[room]);
  if (!GetIniVar(ini, key, value.get(), max)) return 0;

  std::string_view found(value.get());
  Require(found.size() < room, "the value is longer than the limit");
  Require(ValueFromKeyLine(AsRead(input), key, found),
          "the value is not a piece of a line that holds the key");
  return 0;
}
