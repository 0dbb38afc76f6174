// The running totals of a listing. The first four are the counters an entry adds to, in
// the order Process takes them; the length is what Process returns and the area pass adds.
#pragma once

#include <cstdint>
#include <ostream>

struct Totals {
  std::uint32_t files = 0;    // files found
  std::uint32_t dfiles = 0;   // downloads
  std::uint64_t dlength = 0;  // downloads times file size
  std::uint32_t missing = 0;  // listed files not found
  std::uint64_t length = 0;   // bytes of the files found
  bool operator==(const Totals&) const = default;
};

inline void PrintTo(const Totals& t, std::ostream* os) {
  *os << "{files " << t.files << ", dfiles " << t.dfiles << ", dlength " << t.dlength
      << ", missing " << t.missing
      << ", length " << t.length << "}";
}
