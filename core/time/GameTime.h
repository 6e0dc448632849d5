#pragma once
// CGameTime: a point or span of time as a signed 64-bit count of performance-counter ticks.

#include <compare>
#include <cstdint>

// Counter frequency in ticks per second, set when the global timer is built.
extern int64_t gCounterFrequency;
extern double gCounterFrequencyD;

// A tick count that may lie outside the 64-bit range, truncated toward zero: beyond the range it is
// MAX_TIME or its negative, and NaN gives 0.
int64_t SaturatedTicks(long double ticks);
// Seconds times the counter frequency in extended precision, then SaturatedTicks.
int64_t SecondsToTicks(long double seconds);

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

  // Sums and differences wrap around in two's complement (MAX_TIME plus one tick is the most negative
  // time), never a signed overflow.
  constexpr CGameTime operator+(CGameTime o) const { return CGameTime(Wrap(Bits() + o.Bits())); }
  constexpr CGameTime operator-(CGameTime o) const { return CGameTime(Wrap(Bits() - o.Bits())); }
  CGameTime& operator+=(CGameTime o) { return *this = *this + o; }
  CGameTime& operator-=(CGameTime o) { return *this = *this - o; }
  constexpr auto operator<=>(const CGameTime&) const = default;

 private:
  constexpr uint64_t Bits() const { return static_cast<uint64_t>(ticks_); }
  static constexpr int64_t Wrap(uint64_t bits) { return static_cast<int64_t>(bits); }

  int64_t ticks_ = 0;
};

static_assert(sizeof(CGameTime) == 8);

// time + span held to the tick range (MAX_TIME or its negative) instead of wrapping: a time plus a span of
// any length lies on the span's side of it. For ends of things (a start plus a life, a delay).
CGameTime SaturatedSum(CGameTime time, CGameTime span);
// time + seconds, the seconds converted as SecondsToTicks, the sum as SaturatedSum.
CGameTime SecondsAfter(CGameTime time, long double seconds);
