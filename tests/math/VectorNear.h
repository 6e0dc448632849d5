#pragma once
// A CVector3 comparison that takes a streamed message: EXPECT_TRUE(test::Near(v, expected, tol)) << ...

#include <gtest/gtest.h>

#include <cmath>

#include "math/Vector3.h"

namespace test {

inline ::testing::AssertionResult Near(const CVector3& v, const CVector3& expected, double tol) {
  if (std::fabs(v.x - expected.x) <= tol && std::fabs(v.y - expected.y) <= tol &&
      std::fabs(v.z - expected.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << v.x << ", " << v.y << ", " << v.z << ") is not within " << tol << " of (" << expected.x
         << ", " << expected.y << ", " << expected.z << ")";
}

}  // namespace test
