/*
 * Answers counter and frequency queries from an installed clock or, without one, from the system's
 * monotonic clock.
 */
#include "platform/system/PerformanceCounter.h"

#include <time.h>

namespace platform {
namespace {

class CMonotonicClock final : public CPerformanceClock {
 public:
  int64_t Frequency() const override { return kMonotonicFrequency; }
  int64_t Counter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // One tick is 100 ns, and the remainder is dropped: 2 s and 550 ns give 20,000,005.
    return static_cast<int64_t>(ts.tv_sec) * kMonotonicFrequency +
           static_cast<int64_t>(ts.tv_nsec) / (1'000'000'000 / kMonotonicFrequency);
  }
};

CMonotonicClock& Monotonic() {
  static CMonotonicClock clock;
  return clock;
}

std::atomic<CPerformanceClock*>& Installed() {
  static std::atomic<CPerformanceClock*> clock{nullptr};
  return clock;
}

CPerformanceClock& Current() {
  // Pairs with the release store in SetPerformanceClock, so a thread that sees a new clock also
  // sees it fully set up.
  CPerformanceClock* clock = Installed().load(std::memory_order_acquire);
  return clock ? *clock : Monotonic();
}

}  // namespace

int64_t QueryPerformanceCounter() {
  return Current().Counter();
}
int64_t QueryPerformanceFrequency() {
  return Current().Frequency();
}
void SetPerformanceClock(CPerformanceClock* clock) {
  Installed().store(clock, std::memory_order_release);
}

}  // namespace platform
