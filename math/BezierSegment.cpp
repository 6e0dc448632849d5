/*
 * Arc length is built on the derivative: its length at five evenly spaced parameters is weighted
 * and summed, without subdivision or error estimate.
 */
#include "math/BezierSegment.h"

namespace {

// The five weights add up to 180/45 = 4, which cancels the quarter in h: a constant speed v yields
// exactly v (t1 - t0), up to rounding.
constexpr float kOuterWeight = 14.0f / 45.0f;
constexpr float kQuarterWeight = 64.0f / 45.0f;
constexpr float kMiddleWeight = 24.0f / 45.0f;

}  // namespace

CVector3 BezierSegmentDerivative(const CVector3& p0, const CVector3& p1, const CVector3& p2,
                                 const CVector3& p3, float t) {
  const float u = 1.0f - t;
  return (-3.0f * u * u) * p0 + (3.0f * u * u - 6.0f * t * u) * p1 + (6.0f * t * u - 3.0f * t * t) * p2 +
         (3.0f * t * t) * p3;
}

float EvaluateBezierSegment(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3,
                            float t0, float t1) {
  const float h = (t1 - t0) * 0.25f;
  const auto speed = [&](float t) { return BezierSegmentDerivative(p0, p1, p2, p3, t).length(); };
  return h *
         (kOuterWeight * speed(t0) + kQuarterWeight * speed(t0 + h) + kMiddleWeight * speed(t0 + 2.0f * h) +
          kQuarterWeight * speed(t0 + 3.0f * h) + kOuterWeight * speed(t1));
}
