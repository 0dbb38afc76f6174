// A failed allocation. On a thread that works beside the area pass (the look-ahead, the
// writer of the page and the JSON document) it fails the work under way there only: the
// allocation throws std::bad_alloc, which that thread catches where the work began, and
// drops or reports that work. Anywhere else it ends the run as a failed write does, through
// the end that the run sets; before one is set, with the reason on standard error and the
// write-failure status.
#pragma once

// Installs the handling of failed allocations; once, as the program starts.
void HandleFailedAllocations();

// How the run ends when an allocation fails: `end` must not return.
void SetOutOfMemoryEnd(void (*end)());

// From now on the calling thread's failed allocations fail its own work only.
void FailAllocationsLocally();
