/*
 * Wraps Linux calls for sleeping, naming and prioritising threads, and reads /proc to detect a
 * tracer; it keeps no state of its own between calls.
 */
#include "platform/system/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // nanosleep writes the time left back into ts, so a sleep interrupted by a signal resumes rather
  // than starting over.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

void SetCurrentThreadName(const char* name) {
  char cut[16];
  std::snprintf(cut, sizeof cut, "%s", name ? name : "");
  pthread_setname_np(pthread_self(), cut);
}

int NiceForPriority(int priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  if (priority < -2) priority = -2;
  if (priority > 2) priority = 2;
  // Each step is worth five nice levels: 2 gives -10 and -1 gives 5, while -7 is first clamped to
  // -2 and gives 10.
  return -5 * priority;
}

bool SetThreadPriority(uint32_t threadId, int priority) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceForPriority(priority)) == 0;
}

int GetThreadNice(uint32_t threadId) {
  // -1 is also a valid nice value; with errno cleared first, a caller can tell it from a failure.
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
}

bool IsDebuggerPresent() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return traced;
}

}  // namespace platform
