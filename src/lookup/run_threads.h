// Threads that work beside the area pass: the look-ahead, and the writer of the outputs
// that are formatted apart. Every end of the run (complete, failed, a read failure) stops
// them and waits for them before anything of the run is undone or torn down.
#pragma once

#include <pthread.h>

#include <cstddef>

// `stop` ends the threads of one kind and waits for them; it must be safe to call at any
// time and more than once. At most a few kinds are registered.
void AddRunThreads(void (*stop)());

// Stops the look-ahead and every kind registered.
void StopRunThreads();

// Starts a thread that takes no signal, so that every signal goes to the program's own
// thread, with `stackBytes` of stack (0: the system's default); false when it cannot be made.
bool StartQuietThread(pthread_t* thread, void* (*start)(void*), void* arg, std::size_t stackBytes = 0);
