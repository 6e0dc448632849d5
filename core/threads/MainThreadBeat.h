#pragma once
// The main thread's sign of life: it beats at every turn of the main loop, at the end of every call into
// scripts, at every step of a load and of the release, and as objects are destroyed. A watchdog that
// sees no beat for a long time knows that the main thread is stuck. Beating and reading: any thread.

#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> gMainThreadBeats{0};

// A plain load and store, not a locked increment (it runs after every call into scripts): two threads
// beating at once may lose a count, but the value still changes, and a change is all a watchdog reads.
inline void BeatMainThread() {
  gMainThreadBeats.store(gMainThreadBeats.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

inline uint64_t MainThreadBeats() {
  return gMainThreadBeats.load(std::memory_order_relaxed);
}
