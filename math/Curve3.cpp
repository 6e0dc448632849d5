/*
 * Builds the curve's geometry and polylines purely from the virtual queries of the concrete curve,
 * keeping no state of its own beyond the parameter range. The frame queries share NormalFrom and
 * one normalisation threshold, so FrameAt agrees with the separate tangent, normal and binormal
 * calls. The samplers refill the caller's vector; the adaptive one emits its points through the
 * recursion in Subdivide.
 */
#include "math/Curve3.h"

#include <cmath>

#include "math/VectorOps.h"

namespace {

// Compared with squared lengths: in CurvatureAt a speed below 1e-3 already counts as zero.
constexpr float kSmallSquare = 1e-6f;
constexpr int kSampleIterations = 32;
constexpr float kSampleTolerance = 1e-6f;

// The part of d2 perpendicular to d1, scaled by |d1|^2 so that no division is needed. With d1 =
// (2, 0, 0) and d2 = (3, 1, 0) this is 4 d2 - 6 d1 = (0, 4, 0), normalised to (0, 1, 0).
CVector3 NormalFrom(const CVector3& d1, const CVector3& d2) {
  CVector3 normal = d1.dot(d1) * d2 - d1.dot(d2) * d1;
  NormalizeWithThreshold(normal, kNormalizeThreshold);
  return normal;
}

}  // namespace

CVector3 CCurve3::TangentAt(float t) const {
  CVector3 tangent = FirstDerivativeAt(t);
  NormalizeWithThreshold(tangent, kNormalizeThreshold);
  return tangent;
}

CVector3 CCurve3::NormalAt(float t) const {
  return NormalFrom(FirstDerivativeAt(t), SecondDerivativeAt(t));
}

CVector3 CCurve3::BinormalAt(float t) const {
  const CVector3 d1 = FirstDerivativeAt(t);
  const CVector3 d2 = SecondDerivativeAt(t);
  CVector3 tangent = d1;
  NormalizeWithThreshold(tangent, kNormalizeThreshold);
  return tangent.cross(NormalFrom(d1, d2));
}

void CCurve3::FrameAt(float t, CVector3& position, CVector3& tangent, CVector3& normal,
                      CVector3& binormal) const {
  position = PointAt(t);
  const CVector3 d1 = FirstDerivativeAt(t);
  const CVector3 d2 = SecondDerivativeAt(t);
  tangent = d1;
  NormalizeWithThreshold(tangent, kNormalizeThreshold);
  normal = NormalFrom(d1, d2);
  binormal = tangent.cross(normal);
}

float CCurve3::CurvatureAt(float t) const {
  const CVector3 d1 = FirstDerivativeAt(t);
  const float s2 = d1.dot(d1);
  if (s2 < kSmallSquare) return 0.0f;
  const CVector3 d2 = SecondDerivativeAt(t);
  // The power 1.5 of the squared speed is its cube. On a circle of radius 2 with |d1| = |d2| = 2
  // this gives 4 / 8 = 0.5.
  return d1.cross(d2).length() / std::pow(s2, 1.5f);
}

float CCurve3::TorsionAt(float t) const {
  const CVector3 c = FirstDerivativeAt(t).cross(SecondDerivativeAt(t));
  const float c2 = c.dot(c);
  if (c2 < kSmallSquare) return 0.0f;
  return c.dot(ThirdDerivativeAt(t)) / c2;
}

void CCurve3::SampleByParameter(int count, std::vector<CVector3>& points) const {
  points.clear();
  if (count <= 0) return;
  points.resize(count);
  // A single point is handled apart because steps would be 0 and the division below 0 / 0.
  if (count == 1) {
    points[0] = PointAt(minimum_);
    return;
  }
  const float span = maximum_ - minimum_;
  const float steps = static_cast<float>(count - 1);
  for (int i = 0; i < count; ++i) points[i] = PointAt(minimum_ + static_cast<float>(i) * span / steps);
}

void CCurve3::SampleByLength(int count, std::vector<CVector3>& points) const {
  if (count < 2) {
    SampleByParameter(count, points);
    return;
  }
  points.clear();
  points.resize(count);
  const float total = TotalLength();
  const float steps = static_cast<float>(count - 1);
  for (int i = 0; i < count; ++i) {
    const float length = static_cast<float>(i) * total / steps;
    points[i] = PointAt(ParameterAtLength(length, kSampleIterations, kSampleTolerance));
  }
}

int CCurve3::SampleByVariation(float tolerance, int maxLevel, std::vector<CVector3>& points) const {
  points.clear();
  const CVector3 start = PointAt(minimum_);
  const CVector3 end = PointAt(maximum_);
  // Subdivide appends only the end of each piece, so the start has to be stored here first.
  points.push_back(start);
  Subdivide(minimum_, start, maximum_, end, maxLevel, tolerance, points);
  return static_cast<int>(points.size());
}

void CCurve3::Subdivide(float t0, const CVector3& p0, float t1, const CVector3& p1, int level,
                        float tolerance, std::vector<CVector3>& points) const {
  // The level is tested first, which spares the variation integral once the depth is used up.
  if (level > 0 && VariationBetween(t0, t1, &p0, &p1) > tolerance) {
    const float tm = (t0 + t1) * 0.5f;
    const CVector3 pm = PointAt(tm);
    // Left half before right half keeps the points in parameter order, and the shared middle is
    // stored once, as the end of the left half. The references passed on are to locals, never to
    // elements of points, so growth of the vector cannot invalidate them.
    Subdivide(t0, p0, tm, pm, level - 1, tolerance, points);
    Subdivide(tm, pm, t1, p1, level - 1, tolerance, points);
    return;
  }
  points.push_back(p1);
}
