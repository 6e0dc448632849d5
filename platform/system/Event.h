#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait) and the event resets itself.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr int32_t kInfinite = -1;

class CEvent {
 public:
  CEvent() = default;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Signals the event. Any thread.
  void Set();
  // Waits until the event is signalled or the time-out (ms, kInfinite for none) passes; true when signalled.
  bool Wait(int32_t timeoutMs = kInfinite);

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool signalled_ = false;
};

}  // namespace platform
