#include "math/CubicSpline3.h"

#include <utility>
#include <vector>

#include "app/log/Console.h"
#include "math/Integration.h"
#include "math/LinearSolvers.h"

namespace {

float Component(const CVector3& v, int axis) {
  return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetComponent(CVector3& v, int axis, float value) {
  (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

}  // namespace

CCubicSpline3::CCubicSpline3(int type, int segmentCount, std::unique_ptr<float[]> knotTimes,
                             std::unique_ptr<CVector3[]> points)
    : CSegmentedCurve3(segmentCount, std::move(knotTimes)), type_(type), points_(std::move(points)) {
  const int n = segmentCount_;
  if (segmentCount < 1 || !points_) {
    // Without points (or with the one of a count of 0) the curve stays at that point (or the origin).
    const CVector3 p0 = segmentCount == 0 && points_ ? points_[0] : CVector3::ZERO;
    points_.reset(new CVector3[n + 1]);
    for (int i = 0; i <= n; ++i) points_[i] = p0;
  }
  if (type_ != SPLINE_NATURAL && type_ != SPLINE_CLAMPED && type_ != SPLINE_CLOSED) {
    if (gConsole) gConsole->print(1, "CCubicSpline3: unknown type %d, built as a natural spline", type_);
    type_ = SPLINE_NATURAL;
  }

  std::vector<CVector3> c(n + 1, CVector3::ZERO);
  if (type_ == SPLINE_CLOSED) {
    if (!BuildClosed(c.data())) {
      if (gConsole)
        gConsole->print(
            1, "CCubicSpline3: the closed system of %d segments is singular; segments are straight", n);
      for (CVector3& v : c) v = CVector3::ZERO;
    }
  } else {
    BuildTridiagonal(type_, c.data());
  }
  FinishSegments(c.data());
}

CCubicSpline3::~CCubicSpline3() = default;

void CCubicSpline3::BuildTridiagonal(int type, CVector3* c) {
  const int n = segmentCount_;
  const float* t = knotTimes_.get();
  const CVector3* a = points_.get();
  std::vector<CVector3> alpha(n + 1, CVector3::ZERO), z(n + 1, CVector3::ZERO);
  std::vector<float> l(n + 1, 0.0f), mu(n + 1, 0.0f);

  for (int i = 1; i < n; ++i) {
    const float h0 = SegmentDuration(i - 1), h1 = SegmentDuration(i);
    alpha[i] = 3.0f * (h0 * a[i + 1] - (t[i + 1] - t[i - 1]) * a[i] + h1 * a[i - 1]) / (h0 * h1);
  }
  if (type == SPLINE_CLAMPED) {
    const float h = SegmentDuration(0);
    alpha[0] = 3.0f * (1.0f / h - 1.0f) * (a[1] - a[0]);
    l[0] = 2.0f * h;
    mu[0] = 0.5f;
    z[0] = alpha[0] / l[0];
  } else {
    l[0] = 1.0f;
    mu[0] = 0.0f;
    z[0] = CVector3::ZERO;
  }
  for (int i = 1; i < n; ++i) {
    const float h0 = SegmentDuration(i - 1);
    l[i] = 2.0f * (t[i + 1] - t[i - 1]) - h0 * mu[i - 1];
    mu[i] = SegmentDuration(i) / l[i];
    z[i] = (alpha[i] - h0 * z[i - 1]) / l[i];
  }
  if (type == SPLINE_CLAMPED) {
    const float h = SegmentDuration(n - 1);
    alpha[n] = 3.0f * (1.0f - 1.0f / h) * (a[n] - a[n - 1]);
    l[n] = h * (2.0f - mu[n - 1]);
    z[n] = (alpha[n] - h * z[n - 1]) / l[n];
    c[n] = z[n];
  } else {
    z[n] = CVector3::ZERO;
    c[n] = CVector3::ZERO;
  }
  for (int j = n - 1; j >= 0; --j) c[j] = z[j] - mu[j] * c[j + 1];
}

bool CCubicSpline3::BuildClosed(CVector3* c) {
  const int n = segmentCount_;
  const CVector3* a = points_.get();
  const float h0 = SegmentDuration(0), hLast = SegmentDuration(n - 1);

  // The right sides of rows 1 .. n (row 0, c_0 = c_n, has 0).
  std::vector<CVector3> rhs(n + 1, CVector3::ZERO);
  for (int i = 1; i < n; ++i)
    rhs[i] = 3.0f * ((a[i + 1] - a[i]) / SegmentDuration(i) - (a[i] - a[i - 1]) / SegmentDuration(i - 1));
  rhs[n] = 3.0f * ((a[1] - a[0]) / h0 - (a[0] - a[n - 1]) / hLast);

  CSquareMatrix matrix(n + 1);
  std::vector<float> column(n + 1);
  for (int axis = 0; axis < 3; ++axis) {
    // The solver overwrites the matrix: build it for every axis. Coefficients are added, so that the
    // columns that coincide on short loops (n of 1 or 2) carry the sum of their terms.
    matrix.Clear();
    float** m = matrix.Rows();
    m[0][0] += 1.0f;
    m[0][n] += -1.0f;
    for (int i = 1; i < n; ++i) {
      const float hp = SegmentDuration(i - 1), hi = SegmentDuration(i);
      m[i][i - 1] += hp;
      m[i][i] += 2.0f * (hp + hi);
      m[i][i + 1] += hi;
    }
    m[n][0] += 2.0f * (hLast + h0);
    m[n][1] += h0;
    m[n][n - 1] += hLast;
    for (int i = 0; i <= n; ++i) column[i] = Component(rhs[i], axis);
    if (!SolveLinearN(n + 1, m, column.data())) return false;
    for (int i = 0; i <= n; ++i) SetComponent(c[i], axis, column[i]);
  }
  return true;
}

void CCubicSpline3::FinishSegments(const CVector3* c) {
  const int n = segmentCount_;
  const CVector3* a = points_.get();
  segments_.reset(new CSegment[n]);
  for (int j = 0; j < n; ++j) {
    const float h = SegmentDuration(j);
    CSegment& segment = segments_[j];
    segment.a = a[j];
    segment.b = (a[j + 1] - a[j]) / h - h * (c[j + 1] + 2.0f * c[j]) / 3.0f;
    segment.c = c[j];
    segment.d = (c[j + 1] - c[j]) / (3.0f * h);
  }
}

CVector3 CCubicSpline3::PointAt(float t) const {
  int i;
  float s;
  FindSegment(t, i, s);
  const CSegment& g = segments_[i];
  return g.a + s * (g.b + s * (g.c + s * g.d));
}

CVector3 CCubicSpline3::FirstDerivativeAt(float t) const {
  int i;
  float s;
  FindSegment(t, i, s);
  const CSegment& g = segments_[i];
  return g.b + s * (2.0f * g.c + 3.0f * s * g.d);
}

CVector3 CCubicSpline3::SecondDerivativeAt(float t) const {
  int i;
  float s;
  FindSegment(t, i, s);
  const CSegment& g = segments_[i];
  return 2.0f * g.c + 6.0f * s * g.d;
}

CVector3 CCubicSpline3::ThirdDerivativeAt(float t) const {
  int i;
  float s;
  FindSegment(t, i, s);
  return 6.0f * segments_[i].d;
}

float CCubicSpline3::SegmentSpeed(int segment, float s) const {
  const CSegment& g = segments_[segment];
  return (g.b + s * (2.0f * g.c + 3.0f * s * g.d)).length();
}

float CCubicSpline3::SegmentLength(int segment, float s0, float s1) const {
  const CSegment& g = segments_[segment];
  const CVector3 c2 = 2.0f * g.c, d3 = 3.0f * g.d;
  return RombergIntegrate(s0, s1, [&](float s) { return (g.b + s * (c2 + s * d3)).length(); });
}

float CCubicSpline3::SegmentVariation(int segment, float s0, float s1, const CVector3& origin,
                                      const CVector3& direction) const {
  const CSegment& g = segments_[segment];
  // Per axis the difference from the line is the cubic e0 + e1 s + e2 s^2 + e3 s^3; the squares of the
  // three are added (degree 6) and the sum integrated exactly through its antiderivative.
  float square[7] = {};
  for (int axis = 0; axis < 3; ++axis) {
    const float e[4] = {Component(g.a, axis) - Component(origin, axis),
                        Component(g.b, axis) - Component(direction, axis), Component(g.c, axis),
                        Component(g.d, axis)};
    float product[7] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) product[i + j] += e[i] * e[j];
    for (int k = 0; k < 7; ++k) square[k] += product[k];
  }
  float antiderivative[8];
  antiderivative[0] = 0.0f;
  for (int k = 0; k < 7; ++k) antiderivative[k + 1] = square[k] / static_cast<float>(k + 1);
  const auto evaluate = [&](float s) {
    float value = antiderivative[7];
    for (int k = 6; k >= 0; --k) value = value * s + antiderivative[k];
    return value;
  };
  return evaluate(s1) - evaluate(s0);
}
