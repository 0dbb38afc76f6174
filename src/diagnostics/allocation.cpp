#include "diagnostics/allocation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"

namespace {

thread_local bool failLocally = false;
void (*outOfMemoryEnd)() = nullptr;
// Given back when an allocation fails, so that the end of the run has room to say why.
char* reserve = nullptr;
constexpr std::size_t kReserveBytes = 256 << 10;

void OnFailedAllocation() {
  if (failLocally) throw std::bad_alloc();
  static bool ending = false;
  if (ending) std::_Exit(kExitWrite);  // the end itself ran out
  ending = true;
  delete[] reserve;
  reserve = nullptr;
  if (outOfMemoryEnd != nullptr) outOfMemoryEnd();
  ErrorReason("out of memory: %s", std::strerror(ENOMEM));
  std::exit(kExitWrite);
}

}  // namespace

void HandleFailedAllocations() {
  if (reserve == nullptr) reserve = new char[kReserveBytes];
  std::set_new_handler(OnFailedAllocation);
}

void SetOutOfMemoryEnd(void (*end)()) { outOfMemoryEnd = end; }

void FailAllocationsLocally() { failLocally = true; }
