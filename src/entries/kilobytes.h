// Byte figures shown in kilobytes, as the board has always shown them.
#pragma once

#include <cstdint>

// The totals handed to template sections: 0 stays 0, otherwise the bytes divided by 1024,
// plus 1 (1 to 1023 bytes give 1, 1024 to 2047 give 2).
inline std::uint64_t KiloBytes(std::uint64_t bytes) { return bytes == 0 ? 0 : bytes / 1024 + 1; }

// File entries and the ranking have no rule for 0: an empty file shows 1.
inline std::uint64_t KiloBytesAtLeastOne(std::uint64_t bytes) { return bytes / 1024 + 1; }
