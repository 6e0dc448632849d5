#include "platform/system/Event.h"

#include <chrono>

namespace platform {

void CEvent::Set() {
  // Notified under the lock: a waiter may destroy the event as soon as it sees the signal.
  std::lock_guard lock(mutex_);
  signalled_ = true;
  cond_.notify_one();
}

bool CEvent::Wait(int32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs < 0) {
    cond_.wait(lock, [this] { return signalled_; });
  } else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
    return false;
  }
  signalled_ = false;
  return true;
}

}  // namespace platform
