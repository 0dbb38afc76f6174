/*
 * Keeps up to eight paths in fixed static storage, so removal needs no allocation or lock, only a
 * flag test and unlink.
 */
#include "host/temp_files.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace {

constexpr int kSlots = 8;
constexpr std::size_t kPathSize = 4096;

struct Slot {
  volatile std::sig_atomic_t used = 0;
  std::array<char, kPathSize> path{};
};
std::array<Slot, kSlots> slots;

}  // namespace

int RegisterTempFile(std::string_view path) {
  // The longest accepted path is 4095 bytes, leaving room for the NUL.
  if (path.size() >= kPathSize) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used) continue;
    std::memcpy(slots[i].path.data(), path.data(), path.size());
    slots[i].path[path.size()] = '\0';
    slots[i].used = 1;  // set last: a handler never sees a half-written name
    return i;
  }
  return -1;
}

void ForgetTempFile(int slot) {
  // Clearing the flag alone frees the slot; -1 has no effect.
  if (slot >= 0 && slot < kSlots) slots[slot].used = 0;
}

void RemoveTempFiles() {
  for (Slot& s : slots)
    if (s.used) unlink(s.path.data());
}
