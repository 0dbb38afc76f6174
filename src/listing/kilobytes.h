// Byte totals shown in kilobytes.
#pragma once

#include <cstdint>

// Totals in template sections: 0 stays 0, otherwise every started kilobyte counts.
inline std::uint64_t KiloBytes(std::uint64_t bytes) { return bytes == 0 ? 0 : bytes / 1024 + 1; }

// File entries and the ranking count one more kilobyte than there are whole ones, so an
// empty file shows 1.
inline std::uint64_t KiloBytesAtLeastOne(std::uint64_t bytes) { return bytes / 1024 + 1; }
