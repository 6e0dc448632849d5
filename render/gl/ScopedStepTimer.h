#pragma once
// ScopedStepTimer: logs "<text>: done in <seconds> sec." when the scope of a step ends, timed on the
// global timer's clock. Main thread.

#include <cstdint>

class ScopedStepTimer {
 public:
  explicit ScopedStepTimer(const char* text);
  ~ScopedStepTimer();
  ScopedStepTimer(const ScopedStepTimer&) = delete;
  ScopedStepTimer& operator=(const ScopedStepTimer&) = delete;

 private:
  const char* text_;
  int64_t start_;
};
