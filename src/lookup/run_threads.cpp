#include "lookup/run_threads.h"

#include <array>

#include "lookup/look_ahead.h"

namespace {

std::array<void (*)(), 4> stops{};

}  // namespace

void AddRunThreads(void (*stop)()) {
  for (auto& s : stops) {
    if (s == stop) return;
    if (s == nullptr) {
      s = stop;
      return;
    }
  }
}

void StopRunThreads() {
  StopLookAhead();
  for (auto* s : stops)
    if (s != nullptr) s();
}
