/*
 * Keeps a table of stop functions to call at the run's end, and starts threads with signals
 * blocked.
 */
#include "lookup/run_threads.h"

#include <signal.h>

#include <array>

#include "lookup/look_ahead.h"

namespace {

std::array<void (*)(), 4> stops{};

}  // namespace

void AddRunThreads(void (*stop)()) {
  for (auto& s : stops) {
    // Slots fill from the front, so a repeat is met before an empty slot.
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

bool StartQuietThread(pthread_t* thread, void* (*start)(void*), void* arg, std::size_t stackBytes) {
  sigset_t all, before;
  sigfillset(&all);
  // The new thread inherits this mask, so signals are blocked from its first instruction.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackBytes != 0) pthread_attr_setstacksize(&attr, stackBytes);
  bool started = pthread_create(thread, &attr, start, arg) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}
