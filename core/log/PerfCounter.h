#pragma once
// Two small measuring records on the raw performance counter (unaffected by the game's time scale or
// pause). Each is used by one thread; nothing is locked.

#include <cstdint>

// Accumulates the wall-clock time spent inside bracketed code; nested brackets count once.
class CPerfCounter {
 public:
  CPerfCounter();

  void Begin();
  void End();
  // The accumulated time in seconds since the last read (0 when disabled); clears the accumulator.
  double ReadSeconds();
  // The share of the wall time since the last read spent inside the brackets; clears the accumulator.
  double ReadShare();

  void Enable(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  int32_t GetDepth() const { return depth_; }

 private:
  int64_t lastRead_;
  int64_t start_ = 0;
  int64_t accumulated_ = 0;
  int32_t depth_ = 0;
  bool enabled_ = false;
};

// Brackets a scope with Begin and End.
class CPerfScope {
 public:
  explicit CPerfScope(CPerfCounter& counter) : counter_(counter) { counter_.Begin(); }
  ~CPerfScope() { counter_.End(); }
  CPerfScope(const CPerfScope&) = delete;
  CPerfScope& operator=(const CPerfScope&) = delete;

 private:
  CPerfCounter& counter_;
};

// A load meter: which share of each fixed period was spent between BeginBusy and EndBusy.
class CIntervalTimer {
 public:
  explicit CIntervalTimer(int64_t periodTicks);

  void BeginBusy();
  void EndBusy();
  // The busy share of the last finished period (0 when disabled).
  float GetFraction() const { return enabled_ ? fraction_ : 0.0f; }

  void Enable(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

 private:
  // Moves the period forward by whole periods until the next due time lies after now; returns how
  // many periods it moved.
  int64_t AdvancePast(int64_t now);

  int64_t period_;
  int64_t periodStart_;
  int64_t nextDue_;
  int64_t busy_ = 0;
  int64_t busySince_ = 0;
  float fraction_ = 0.0f;
  bool enabled_ = false;
};
