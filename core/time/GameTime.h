#pragma once
// CGameTime: a point or span of time as a signed 64-bit count of performance-counter ticks.

#include <compare>
#include <cstdint>

// Counter frequency in ticks per second, set when the global timer is built.
extern int64_t gCounterFrequency;
extern double gCounterFrequencyD;

class CGameTime {
 public:
  constexpr CGameTime() = default;
  constexpr explicit CGameTime(int64_t ticks) : ticks_(ticks) {}

  static const CGameTime ZERO;
  static const CGameTime MAX_TIME;

  constexpr int64_t Ticks() const { return ticks_; }
  void Set(const CGameTime& other) { ticks_ = other.ticks_; }
  // ticks := seconds x frequency, truncated toward zero.
  void Set(float seconds);
  // (this - other) in seconds.
  double TimeDifference(const CGameTime& other) const;
  double Seconds() const;
  static CGameTime FromSeconds(double seconds);

  // The value as 16 lowercase hex digits, one byte after the other, least significant first. The text
  // lives in one shared buffer that the next call overwrites.
  const char* _GetValue() const;
  // The inverse of _GetValue. Text that is not 16 hex digits leaves the value unchanged; false then.
  bool _SetValue(const char* text);

  constexpr CGameTime operator+(CGameTime o) const { return CGameTime(ticks_ + o.ticks_); }
  constexpr CGameTime operator-(CGameTime o) const { return CGameTime(ticks_ - o.ticks_); }
  CGameTime& operator+=(CGameTime o) {
    ticks_ += o.ticks_;
    return *this;
  }
  CGameTime& operator-=(CGameTime o) {
    ticks_ -= o.ticks_;
    return *this;
  }
  constexpr auto operator<=>(const CGameTime&) const = default;

 private:
  int64_t ticks_ = 0;
};

static_assert(sizeof(CGameTime) == 8);
