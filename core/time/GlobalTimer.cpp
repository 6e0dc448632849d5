/*
 * Derives the clock from a counter as base_ + (counter - counterAtBase_) x multiplier_, so setting
 * the time moves these anchors instead of storing a running value. Methods that take lock_ call
 * the Locked helpers, which must not lock again because the mutex is not recursive. GetGameTime
 * limits a running clock to one frame step past lastFrameTime_, and FrameStep then re-bases the
 * clock to that limit, which is how the excess of a long frame is dropped.
 */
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
  // Only operands of the same sign can overflow, so the sign of b names the end that was passed.
  return b > 0 ? kMaxTicks : kMinTicks;
}

int64_t Sub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Here the operands have opposite signs: subtracting a negative b runs past the top, a positive
  // b past the bottom.
  return b < 0 ? kMaxTicks : kMinTicks;
}

// A tick count from a double, cut to the range (NaN gives 0).
int64_t ToTicks(double value) {
  if (!(value == value)) return 0;
  // The bound lies a little under 2^63 (about 9.223e18), so what passes both tests fits the cast;
  // values between the bound and the true end move to the end.
  if (value >= 9.2e18) return kMaxTicks;
  if (value <= -9.2e18) return kMinTicks;
  return static_cast<int64_t>(value);
}

}  // namespace

// Made before the objects that read the clock while they are made (the game object's counters).
ENGINE_STATIC_TIME CGlobalTimer gGlobalTimer;

CGlobalTimer::CGlobalTimer() {
  counterAtBase_ = platform::QueryPerformanceCounter();
  gCounterFrequency = platform::QueryPerformanceFrequency();
  gCounterFrequencyD = static_cast<double>(gCounterFrequency);
  maxFrameStep_ = static_cast<int64_t>(gCounterFrequencyD * 0.1);
  lastFrameTime_ = 0;
  // base_ is still 0, so now is the small number of ticks since counterAtBase_ was read. Once
  // base_ equals it, SetTimeLocked works with d = 0 and puts counterAtBase_ at the current
  // counter, so the clock starts near zero.
  const int64_t now = ClockAt(ReadClockCounter());
  base_ = now;
  multiplier_ = 1.0f;
  SetTimeLocked(CGameTime(now), false);
  clamp_ = true;
}

CGlobalTimer& CGlobalTimer::operator=(const CGlobalTimer& other) {
  // Must come before the lock: scoped_lock on the same mutex twice is undefined. For two different
  // clocks it takes both mutexes without risk of deadlock, whatever the order of the operands.
  if (this == &other) return *this;
  std::scoped_lock lock(lock_, other.lock_);
  multiplier_ = other.multiplier_;
  mode_ = other.mode_;
  frozenTime_ = other.frozenTime_;
  base_ = other.base_;
  counterAtBase_ = other.counterAtBase_;
  maxFrameStep_ = other.maxFrameStep_;
  lastFrameTime_ = other.lastFrameTime_;
  clamp_ = other.clamp_;
  fixedStep_ = other.fixedStep_;
  fixedCounter_ = other.fixedCounter_;
  hold_ = other.hold_;
  heldCopy_ = other.heldCopy_;
  heldTimeCopy_ = other.heldTimeCopy_;
  return *this;
}

int64_t CGlobalTimer::ClockAt(int64_t counter) const {
  const int64_t elapsed = Sub(counter, counterAtBase_);
  // Rate 1 stays in integers because a double holds 53 bits and would lose the low bits of large
  // counts. At rate 0.5, base 1000 and 400 elapsed ticks give 1200.
  if (multiplier_ == 1.0f) return Add(base_, elapsed);
  return ToTicks(static_cast<double>(elapsed) * multiplier_ + static_cast<double>(base_));
}

int64_t CGlobalTimer::ReadClockCounter() const {
  if (fixedStep_ > 0) return fixedCounter_;
  return platform::QueryPerformanceCounter();
}

bool CGlobalTimer::HeldLocked(CGameTime& heldTime) const {
  // Other threads never call into hold_ here; they get the pair stored by CopyHoldLocked. heldTime
  // may be written even when the result is false, so callers must test the result first.
  if (std::this_thread::get_id() != owner_) {
    heldTime = CGameTime(heldTimeCopy_);
    return heldCopy_;
  }
  if (!hold_ || !hold_->HoldsTime()) return false;
  heldTime = hold_->HeldTime();
  return true;
}

void CGlobalTimer::CopyHoldLocked() {
  // A change made from another thread leaves the copy as it was, since hold_ may be asked on the
  // owner thread only.
  if (std::this_thread::get_id() != owner_) return;
  heldCopy_ = hold_ && hold_->HoldsTime();
  heldTimeCopy_ = heldCopy_ ? hold_->HeldTime().Ticks() : 0;
}

void CGlobalTimer::SetGameHold(const CGameClockHold* hold) {
  std::lock_guard lock(lock_);
  hold_ = hold;
  CopyHoldLocked();
}

void CGlobalTimer::SetLastFrameTime(CGameTime time) {
  std::lock_guard lock(lock_);
  // Moves only the point from which the frame limit is measured; the clock's own anchors stay.
  lastFrameTime_ = time.Ticks();
  CopyHoldLocked();
}

void CGlobalTimer::SetFixedStep(CGameTime step) {
  std::lock_guard lock(lock_);
  const int64_t ticks = step.Ticks() > 0 ? step.Ticks() : 0;
  if (ticks == fixedStep_) return;
  // The clock keeps its value across the switch: the counter it runs on takes over where the other was.
  const int64_t from = ReadClockCounter();
  // Switching on starts the stepped counter at the real one, and a new step size keeps the stepped
  // counter, so both leave counterAtBase_ alone. Switching off returns to the real counter and
  // shifts the anchor by the gap: with counterAtBase_ 100, stepped counter 500 and real counter
  // 900, the anchor becomes 500 and 400 ticks stay elapsed.
  const int64_t to =
      ticks > 0 ? (fixedStep_ > 0 ? fixedCounter_ : from) : platform::QueryPerformanceCounter();
  counterAtBase_ = Add(counterAtBase_, Sub(to, from));
  fixedCounter_ = to;
  fixedStep_ = ticks;
}

void CGlobalTimer::AdvanceFixedStep() {
  std::lock_guard lock(lock_);
  if (fixedStep_ > 0) fixedCounter_ = Add(fixedCounter_, fixedStep_);
}

CGameTime CGlobalTimer::GetUniversalTime() {
  // Touches no member, so it needs no lock.
  return CGameTime(platform::QueryPerformanceCounter());
}

CGameTime CGlobalTimer::GetTime() {
  std::lock_guard lock(lock_);
  return CGameTime(ClockAt(ReadClockCounter()));
}

double CGlobalTimer::GetTimeInSeconds() {
  return GetTime().Seconds();
}

CGameTime CGlobalTimer::GetGameTime() {
  std::lock_guard lock(lock_);
  return GetGameTimeLocked();
}

CGameTime CGlobalTimer::GetGameTimeLocked() const {
  CGameTime heldTime;
  const bool held = HeldLocked(heldTime);
  if (mode_ == MODE_RUNNING) {
    if (held) return heldTime;
    const int64_t t = ClockAt(ReadClockCounter());
    const int64_t limit = Add(lastFrameTime_, maxFrameStep_);
    // With the last frame at 5000 and a step limit of 1000, a clock at 7500 reads 6000. A clock
    // behind the last frame is returned as it is.
    return CGameTime(t > limit && clamp_ ? limit : t);
  }
  if (mode_ == MODE_PAUSED) return held ? heldTime : CGameTime(frozenTime_);
  return CGameTime::ZERO;
}

void CGlobalTimer::SetTime(CGameTime time, bool relative) {
  std::lock_guard lock(lock_);
  SetTimeLocked(time, relative);
  CopyHoldLocked();
}

void CGlobalTimer::SetTimeLocked(CGameTime time, bool relative) {
  if (mode_ == MODE_PAUSED) {
    // While paused, an absolute time replaces the frozen value and a relative one is ignored; the
    // anchors of the clock do not move.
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
    // The inverse of ClockAt: at rate 2, a wanted distance of 1000 ticks needs the anchor 500
    // counter ticks back. With rate 0 and d = 0, as SetTimeMultiplier produces, the quotient is
    // NaN, which ToTicks turns into 0.
    counterAtBase_ = Sub(
        counter, ToTicks(gCounterFrequencyD * (static_cast<double>(d) / gCounterFrequencyD / multiplier_)));
  }
  lastFrameTime_ = time.Ticks();
}

// Both re-base absolutely, so the clock continues from the given time rather than from base + time.
void CGlobalTimer::SetTimeMultiplier(CGameTime time, float multiplier) {
  std::lock_guard lock(lock_);
  // Set before SetTimeLocked, so that a running clock sees d = 0 and the new rate applies only to
  // ticks counted from now on.
  base_ = time.Ticks();
  multiplier_ = multiplier;
  SetTimeLocked(time, false);
  CopyHoldLocked();
}

void CGlobalTimer::Reset(CGameTime time) {
  std::lock_guard lock(lock_);
  base_ = time.Ticks();
  multiplier_ = 1.0f;
  SetTimeLocked(time, false);
  CopyHoldLocked();
}

void CGlobalTimer::SetMode(int mode) {
  std::lock_guard lock(lock_);
  if (mode == mode_) return;
  // Must run before mode_ changes: the helper then still returns the running, limited time instead
  // of the old frozenTime_.
  if (mode == MODE_PAUSED) frozenTime_ = GetGameTimeLocked().Ticks();
  mode_ = mode;
}

CGameTime CGlobalTimer::FrameStep(CGameTime now) {
  std::lock_guard lock(lock_);
  // Once a frame the other threads get a fresh copy of the game's hold.
  CopyHoldLocked();
  const int64_t diff = Sub(now.Ticks(), lastFrameTime_);
  // A time behind the last frame counts as an empty step, and the next step is measured from the
  // new, earlier time.
  if (diff < 0) {
    lastFrameTime_ = now.Ticks();
    return CGameTime::ZERO;
  }
  const int64_t limit = Add(lastFrameTime_, maxFrameStep_);
  // A running clock that is not held gives at most limit through GetGameTime, so a long frame
  // arrives as equality and a plain > would miss it. Re-basing to limit discards the real time
  // beyond it.
  if (now.Ticks() >= limit) SetTimeLocked(CGameTime(limit), false);
  lastFrameTime_ = now.Ticks();
  return CGameTime(diff);
}

CGameTime CGlobalTimer::GetFixedStep() const {
  std::lock_guard lock(lock_);
  return CGameTime(fixedStep_);
}

float CGlobalTimer::GetTimeMultiplier() const {
  std::lock_guard lock(lock_);
  return multiplier_;
}

int CGlobalTimer::GetMode() const {
  std::lock_guard lock(lock_);
  return mode_;
}

CGameTime CGlobalTimer::GetLastFrameTime() const {
  std::lock_guard lock(lock_);
  return CGameTime(lastFrameTime_);
}

CGameTime CGlobalTimer::GetMaxFrameStep() const {
  std::lock_guard lock(lock_);
  return CGameTime(maxFrameStep_);
}
