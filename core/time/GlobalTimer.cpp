#include "core/time/GlobalTimer.h"

#include <cstdint>
#include <limits>

#include "platform/system/PerformanceCounter.h"
#include "platform/system/StaticOrder.h"

namespace {

// The clock's sums saturate at the ends of the 64-bit range instead of wrapping: a time set near an
// end (a savegame's, a script's) keeps the clock there, never makes it jump to the other end.
constexpr int64_t kMaxTicks = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinTicks = std::numeric_limits<int64_t>::min();

int64_t Add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMaxTicks : kMinTicks;
}

int64_t Sub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? kMaxTicks : kMinTicks;
}

// A tick count from a double, cut to the range (NaN gives 0).
int64_t ToTicks(double value) {
  if (!(value == value)) return 0;
  if (value >= 9.2e18) return kMaxTicks;
  if (value <= -9.2e18) return kMinTicks;
  return static_cast<int64_t>(value);
}

}  // namespace

// Made before the objects that read the clock while they are made (the game object's counters).
ENGINE_STATIC_TIME CGlobalTimer gGlobalTimer;

CGlobalTimer::CGlobalTimer() {
  lastCounter_ = counterAtBase_ = platform::QueryPerformanceCounter();
  gCounterFrequency = platform::QueryPerformanceFrequency();
  gCounterFrequencyD = static_cast<double>(gCounterFrequency);
  maxFrameStep_ = static_cast<int64_t>(gCounterFrequencyD * 0.1);
  lastFrameTime_ = 0;
  const int64_t now = ClockAt(ReadCounter());
  base_ = now;
  multiplier_ = 1.0f;
  SetTime(CGameTime(now), false);
  clamp_ = true;
}

int64_t CGlobalTimer::ReadCounter() {
  lastCounter_ = platform::QueryPerformanceCounter();
  return lastCounter_;
}

int64_t CGlobalTimer::ClockAt(int64_t counter) const {
  const int64_t elapsed = Sub(counter, counterAtBase_);
  if (multiplier_ == 1.0f) return Add(base_, elapsed);
  return ToTicks(static_cast<double>(elapsed) * multiplier_ + static_cast<double>(base_));
}

int64_t CGlobalTimer::ReadClockCounter() {
  if (fixedStep_ > 0) return fixedCounter_;
  return ReadCounter();
}

void CGlobalTimer::SetFixedStep(CGameTime step) {
  const int64_t ticks = step.Ticks() > 0 ? step.Ticks() : 0;
  if (ticks == fixedStep_) return;
  // The clock keeps its value across the switch: the counter it runs on takes over where the other was.
  const int64_t from = ReadClockCounter();
  const int64_t to = ticks > 0 ? (fixedStep_ > 0 ? fixedCounter_ : from) : ReadCounter();
  counterAtBase_ = Add(counterAtBase_, Sub(to, from));
  fixedCounter_ = to;
  fixedStep_ = ticks;
}

void CGlobalTimer::AdvanceFixedStep() {
  if (fixedStep_ > 0) fixedCounter_ = Add(fixedCounter_, fixedStep_);
}

CGameTime CGlobalTimer::GetUniversalTime() {
  return CGameTime(ReadCounter());
}

CGameTime CGlobalTimer::GetTime() {
  return CGameTime(ClockAt(ReadClockCounter()));
}

double CGlobalTimer::GetTimeInSeconds() {
  return GetTime().Seconds();
}

CGameTime CGlobalTimer::GetGameTime() {
  const bool held = hold_ && hold_->HoldsTime();
  if (mode_ == MODE_RUNNING) {
    if (held) return hold_->HeldTime();
    const int64_t t = ClockAt(ReadClockCounter());
    const int64_t limit = Add(lastFrameTime_, maxFrameStep_);
    return CGameTime(t > limit && clamp_ ? limit : t);
  }
  if (mode_ == MODE_PAUSED) return held ? hold_->HeldTime() : CGameTime(frozenTime_);
  return CGameTime::ZERO;
}

void CGlobalTimer::SetTime(CGameTime time, bool relative) {
  if (mode_ == MODE_PAUSED) {
    if (!relative) frozenTime_ = time.Ticks();
    return;
  }
  if (mode_ != MODE_RUNNING) return;
  // d is the clock value wanted now, counted from the base.
  const int64_t d = relative ? time.Ticks() : Sub(time.Ticks(), base_);
  const int64_t counter = ReadClockCounter();
  if (multiplier_ == 1.0f) {
    counterAtBase_ = Sub(counter, d);
  } else {
    counterAtBase_ = Sub(
        counter, ToTicks(gCounterFrequencyD * (static_cast<double>(d) / gCounterFrequencyD / multiplier_)));
  }
  lastFrameTime_ = time.Ticks();
}

// Both re-base absolutely, so the clock continues from the given time rather than from base + time.
void CGlobalTimer::SetTimeMultiplier(CGameTime time, float multiplier) {
  base_ = time.Ticks();
  multiplier_ = multiplier;
  SetTime(time, false);
}

void CGlobalTimer::Reset(CGameTime time) {
  base_ = time.Ticks();
  multiplier_ = 1.0f;
  SetTime(time, false);
}

void CGlobalTimer::SetMode(int mode) {
  if (mode == mode_) return;
  if (mode == MODE_PAUSED) frozenTime_ = GetGameTime().Ticks();
  mode_ = mode;
}

CGameTime CGlobalTimer::FrameStep(CGameTime now) {
  const int64_t diff = Sub(now.Ticks(), lastFrameTime_);
  if (diff < 0) {
    lastFrameTime_ = now.Ticks();
    return CGameTime::ZERO;
  }
  const int64_t limit = Add(lastFrameTime_, maxFrameStep_);
  if (now.Ticks() >= limit) SetTime(CGameTime(limit), false);
  lastFrameTime_ = now.Ticks();
  return CGameTime(diff);
}
