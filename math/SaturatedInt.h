#pragma once
// A floating-point value as an int32, truncated toward zero and held to the int32 range: a value beyond
// it gives the nearer end, NaN gives 0. For numbers a script or a file gave (a size, a count, a pixel)
// before they become ints: the plain conversion of such a value is undefined.

#include <cstdint>

constexpr int32_t SaturatedInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
