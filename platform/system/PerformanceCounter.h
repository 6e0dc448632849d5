#pragma once
// The performance counter: a 64-bit tick count at a fixed frequency.
//
// The default source counts CLOCK_MONOTONIC at kMonotonicFrequency ticks per second. Tests install a
// CManualClock to run time by hand at any frequency (3,579,545 Hz, say). Any thread may read the counter.

#include <atomic>
#include <cstdint>

namespace platform {

constexpr int64_t kMonotonicFrequency = 10'000'000;

class CPerformanceClock {
 public:
  virtual ~CPerformanceClock() = default;
  virtual int64_t Frequency() const = 0;
  virtual int64_t Counter() = 0;
};

// The current reading and the frequency of the installed source.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// Installs a source; null restores the monotonic one. The caller keeps ownership and installs it before
// anything that caches the frequency (the global timer) is rebuilt.
void SetPerformanceClock(CPerformanceClock* clock);

// A clock that only moves when told to.
class CManualClock final : public CPerformanceClock {
 public:
  explicit CManualClock(int64_t frequency, int64_t start = 0) : frequency_(frequency), counter_(start) {}
  int64_t Frequency() const override { return frequency_; }
  int64_t Counter() override { return counter_.load(std::memory_order_relaxed); }
  void Set(int64_t ticks) { counter_.store(ticks, std::memory_order_relaxed); }
  void Advance(int64_t ticks) { counter_.fetch_add(ticks, std::memory_order_relaxed); }
  void AdvanceSeconds(double seconds) {
    Advance(static_cast<int64_t>(seconds * static_cast<double>(frequency_)));
  }

 private:
  int64_t frequency_;
  std::atomic<int64_t> counter_;
};

// Installs a manual clock for the lifetime of the guard.
class CScopedClock {
 public:
  explicit CScopedClock(CPerformanceClock* clock) { SetPerformanceClock(clock); }
  ~CScopedClock() { SetPerformanceClock(nullptr); }
  CScopedClock(const CScopedClock&) = delete;
  CScopedClock& operator=(const CScopedClock&) = delete;
};

}  // namespace platform
