// Ends the test binary when a call blocks for ten seconds (an open or read of a FIFO),
// so that a fault shows as a failed test instead of a hung run.
#pragma once

#include <unistd.h>

struct BlockGuard {
  BlockGuard() { alarm(10); }
  ~BlockGuard() { alarm(0); }
  BlockGuard(const BlockGuard&) = delete;
  BlockGuard& operator=(const BlockGuard&) = delete;
};
