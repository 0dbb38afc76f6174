// How a text file is read: in reads of one size, the same for the reader of the area pass and
// for the look-ahead, so that what the look-ahead holds is read for read what the area pass
// would have read.
#pragma once

#include <algorithm>
#include <cstddef>

inline constexpr std::size_t kSmallestTextRead = 8192;
inline constexpr std::size_t kLargestTextRead = 1 << 20;

// How much one read of a text file of `size` bytes asks for: the whole file and one byte
// more (so that the next read finds the end), within bounds.
inline std::size_t TextReadSize(long long size) {
  std::size_t whole = size < 0 ? 0 : static_cast<std::size_t>(size) + 1;
  return std::clamp(whole, kSmallestTextRead, kLargestTextRead);
}
