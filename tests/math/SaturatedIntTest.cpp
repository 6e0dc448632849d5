/*
 * Runs a table of doubles through SaturatedInt32 and compares each result exactly: fractions of
 * both signs, both ends of the range, infinities and NaN.
 */
#include "math/SaturatedInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SaturatedInt, TruncatesTowardZeroAndHoldsToTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // 2147483646.5 must give 2147483646, where rounding up would give INT32_MAX.
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {2.9, 2},           {-2.9, -2},        {2147483646.5, 2147483646}, {2147483647.0, INT32_MAX},
      {1e30, INT32_MAX},  {inf, INT32_MAX},  {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN},
      {-1e30, INT32_MIN}, {-inf, INT32_MIN}, {std::nan(""), 0},          {-0.5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatedInt32(c.value), c.expected) << c.value;
}

}  // namespace
