// Cubic Bezier segments: the derivative against finite differences, the Boole's-rule length against
// exact and polyline lengths.

#include "math/BezierSegment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/VectorNear.h"

namespace {

const CVector3 kP0(0, 0, 0), kP1(10, 8, 0), kP2(20, -6, 3), kP3(30, 1, -2);

// B(t) in double, from the Bernstein form.
void BezierPoint(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3, double t,
                 double out[3]) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  const CVector3* p[4] = {&p0, &p1, &p2, &p3};
  out[0] = out[1] = out[2] = 0;
  for (int k = 0; k < 4; ++k) {
    out[0] += w[k] * p[k]->x;
    out[1] += w[k] * p[k]->y;
    out[2] += w[k] * p[k]->z;
  }
}

double PolylineLength(double t0, double t1, int steps) {
  double length = 0, previous[3], point[3];
  BezierPoint(kP0, kP1, kP2, kP3, t0, previous);
  for (int i = 1; i <= steps; ++i) {
    BezierPoint(kP0, kP1, kP2, kP3, t0 + (t1 - t0) * i / steps, point);
    length += std::sqrt((point[0] - previous[0]) * (point[0] - previous[0]) +
                        (point[1] - previous[1]) * (point[1] - previous[1]) +
                        (point[2] - previous[2]) * (point[2] - previous[2]));
    for (int c = 0; c < 3; ++c) previous[c] = point[c];
  }
  return length;
}

TEST(BezierSegmentDerivative, MatchesCentralDifferences) {
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    const double e = 1e-5;
    double a[3], b[3];
    BezierPoint(kP0, kP1, kP2, kP3, t - e, a);
    BezierPoint(kP0, kP1, kP2, kP3, t + e, b);
    const CVector3 expected(static_cast<float>((b[0] - a[0]) / (2 * e)),
                            static_cast<float>((b[1] - a[1]) / (2 * e)),
                            static_cast<float>((b[2] - a[2]) / (2 * e)));
    EXPECT_TRUE(
        test::Near(BezierSegmentDerivative(kP0, kP1, kP2, kP3, static_cast<float>(t)), expected, 1e-4))
        << t;
  }
  // The end derivatives are 3 (P1 - P0) and 3 (P3 - P2).
  EXPECT_EQ(BezierSegmentDerivative(kP0, kP1, kP2, kP3, 0), 3.0f * (kP1 - kP0));
  EXPECT_EQ(BezierSegmentDerivative(kP0, kP1, kP2, kP3, 1), 3.0f * (kP3 - kP2));
}

TEST(EvaluateBezierSegment, ExactWhereTheSpeedIsALowPolynomial) {
  // Evenly spaced control points on a line: constant speed |P3 - P0|.
  const CVector3 d(3, 4, 12);
  EXPECT_NEAR(EvaluateBezierSegment(CVector3::ZERO, d / 3, 2.0f * d / 3, d, 0.25f, 0.75f), 0.5 * 13, 1e-5);
  // Control points advancing along +x: the speed is the quadratic x'(t), which Boole's rule integrates
  // exactly; the length is x(t1) - x(t0).
  const CVector3 q0(0, 0, 0), q1(1, 0, 0), q2(5, 0, 0), q3(6, 0, 0);
  double a[3], b[3];
  BezierPoint(q0, q1, q2, q3, 0.1, a);
  BezierPoint(q0, q1, q2, q3, 0.8, b);
  EXPECT_NEAR(EvaluateBezierSegment(q0, q1, q2, q3, 0.1f, 0.8f), b[0] - a[0], 1e-5);
  EXPECT_EQ(EvaluateBezierSegment(q0, q1, q2, q3, 0.4f, 0.4f), 0);
}

TEST(EvaluateBezierSegment, CurvedSegmentAgainstAPolyline) {
  const double whole = PolylineLength(0, 1, 100000);
  EXPECT_NEAR(EvaluateBezierSegment(kP0, kP1, kP2, kP3, 0, 1), whole, 5e-3 * whole);
  // The three thirds a cutscene move measures add up to nearly the whole.
  const float thirds = EvaluateBezierSegment(kP0, kP1, kP2, kP3, 0, 1.0f / 3) +
                       EvaluateBezierSegment(kP0, kP1, kP2, kP3, 1.0f / 3, 2.0f / 3) +
                       EvaluateBezierSegment(kP0, kP1, kP2, kP3, 2.0f / 3, 1);
  EXPECT_NEAR(thirds, whole, 5e-4 * whole);
}

}  // namespace
