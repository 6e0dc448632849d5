/*
 * Converts between seconds and signed 64-bit tick counts through the counter frequency, and turns
 * a count into hex text and back. The conversions from floating point here end in SaturatedTicks,
 * so a product outside the range lands on one of its ends instead of in an undefined cast. The
 * frequency globals start at 1, so one second equals one tick until the timer's constructor stores
 * the real values.
 */
#include "core/time/GameTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

int64_t gCounterFrequency = 1;
double gCounterFrequencyD = 1.0;

const CGameTime CGameTime::ZERO{0};
const CGameTime CGameTime::MAX_TIME{INT64_MAX};

int64_t SaturatedTicks(long double ticks) {
  // Where long double is no wider than double, INT64_MAX rounds up to 2^63; comparing with >=
  // keeps that value away from the cast.
  constexpr auto kMax = static_cast<long double>(INT64_MAX);
  if (std::isnan(ticks)) return 0;
  if (ticks >= kMax) return INT64_MAX;
  if (ticks <= -kMax) return -INT64_MAX;
  return static_cast<int64_t>(ticks);
}

int64_t SecondsToTicks(long double seconds) {
  return SaturatedTicks(seconds * static_cast<long double>(gCounterFrequencyD));
}

CGameTime SaturatedSum(CGameTime time, CGameTime span) {
  int64_t sum = 0;
  // A sum of exactly INT64_MIN does not overflow but lies one below the negative of MAX_TIME, so
  // std::max lifts it.
  if (!__builtin_add_overflow(time.Ticks(), span.Ticks(), &sum)) return CGameTime(std::max(sum, -INT64_MAX));
  // Addition overflows only when both operands have the same sign, so the span's sign tells which
  // end was passed.
  return CGameTime(span.Ticks() > 0 ? INT64_MAX : -INT64_MAX);
}

CGameTime SecondsAfter(CGameTime time, long double seconds) {
  return SaturatedSum(time, CGameTime(SecondsToTicks(seconds)));
}

void CGameTime::Set(float seconds) {
  ticks_ = SaturatedTicks(static_cast<double>(seconds) * gCounterFrequencyD);
}

double CGameTime::TimeDifference(const CGameTime& other) const {
  // The difference of two 64-bit counts needs 65 bits: taken exactly before the division.
  const __int128 difference = static_cast<__int128>(ticks_) - other.ticks_;
  return static_cast<double>(difference) / gCounterFrequencyD;
}

double CGameTime::Seconds() const {
  return static_cast<double>(ticks_) / gCounterFrequencyD;
}

CGameTime CGameTime::FromSeconds(double seconds) {
  return CGameTime(SaturatedTicks(seconds * gCounterFrequencyD));
}

const char* CGameTime::_GetValue() const {
  static char text[17];
  const uint64_t bits = static_cast<uint64_t>(ticks_);
  for (int i = 0; i < 8; ++i) {
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in text[16]. A count of 258 (0x102) gives "0201000000000000".
    std::snprintf(text + 2 * i, 3, "%02x", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
  }
  return text;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool CGameTime::_SetValue(const char* text) {
  if (!text) return false;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    // The terminator is not a hex digit, so a short text stops the loop before anything beyond its
    // end is read.
    const int high = HexDigit(text[2 * i]);
    if (high < 0) return false;
    const int low = HexDigit(text[2 * i + 1]);
    if (low < 0) return false;
    bits |= static_cast<uint64_t>(high * 16 + low) << (8 * i);
  }
  ticks_ = static_cast<int64_t>(bits);
  return true;
}
