#pragma once
// Thread services: sleeping, naming, ids and priorities.
//
// Priorities keep the Win32 scale the engine speaks (-15 idle, -2 lowest ... 2 highest, 15 time critical)
// and map onto per-thread nice values. Raising a priority needs privileges; without them it fails
// quietly and the thread keeps its nice value.

#include <cstdint>

namespace platform {

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Sleeps the calling thread; 0 yields the rest of its time slice.
void Sleep(uint32_t milliseconds);

// The kernel id of the calling thread.
uint32_t CurrentThreadId();

// Names the calling thread for debuggers and ps (cut to the 15 characters the kernel keeps).
void SetCurrentThreadName(const char* name);

// The nice value that stands for a Win32 thread priority.
int NiceForPriority(int priority);

// Sets the priority of a thread of this process; false when the kernel refused it.
bool SetThreadPriority(uint32_t threadId, int priority);

// The nice value of a thread of this process.
int GetThreadNice(uint32_t threadId);

// True when a debugger is attached to this process.
bool IsDebuggerPresent();

}  // namespace platform
