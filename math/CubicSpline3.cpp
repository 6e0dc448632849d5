#include "math/CubicSpline3.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/log/Console.h"
#include "math/Integration.h"

namespace {

float Component(const CVector3& v, int axis) {
  return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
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
  // The unknowns are c_0 .. c_(n-1), and c_n = c_0. With indices taken round the loop (h_(-1) = h_(n-1),
  // a_(-1) = a_(n-1)) and slope_i = (a_(i+1) - a_i) / h_i, row i is
  //   h_(i-1) c_(i-1) + 2 (h_(i-1) + h_i) c_i + h_i c_(i+1) = 3 (slope_i - slope_(i-1)),
  // row 0 being the seam. It is solved in double precision and in linear time: for three or more
  // segments the two corner terms become a rank-one correction (Sherman-Morrison) of a tridiagonal
  // system, which is factorised once and solved for the three axes and the correction's column. One
  // and two segments, whose corners fall on the diagonal or the next column, are solved directly. A
  // zero pivot or a result that is not finite means singular.
  const int n = segmentCount_;
  const float* t = knotTimes_.get();
  const CVector3* a = points_.get();
  // One block: h, the three right sides (solved in place), the correction's column, the inverse
  // pivots and the multipliers.
  std::vector<double> scratch(7 * static_cast<size_t>(n), 0.0);
  double* h = scratch.data();
  double* const x[3] = {h + n, h + 2 * n, h + 3 * n};
  double* z = h + 4 * n;
  double* inverse = h + 5 * n;
  double* factor = h + 6 * n;
  for (int i = 0; i < n; ++i) h[i] = static_cast<double>(t[i + 1]) - static_cast<double>(t[i]);
  for (int axis = 0; axis < 3; ++axis) {
    const auto at = [&](int i) { return static_cast<double>(Component(a[i], axis)); };
    double previous = (at(0) - at(n - 1)) / h[n - 1];
    for (int i = 0; i < n; ++i) {
      const double slope = (at(i + 1) - at(i)) / h[i];
      x[axis][i] = 3.0 * (slope - previous);
      previous = slope;
    }
  }

  if (n == 1) {
    // h c + 4 h c + h c = r.
    const double pivot = 6.0 * h[0];
    if (pivot == 0.0) return false;
    for (double* r : x) r[0] /= pivot;
  } else if (n == 2) {
    // Both neighbours of a row are the other unknown: [2s s; s 2s] with s = h_0 + h_1.
    const double sum = h[0] + h[1];
    const double determinant = 3.0 * sum * sum;
    if (determinant == 0.0) return false;
    for (double* r : x) {
      const double r0 = r[0], r1 = r[1];
      r[0] = (2.0 * sum * r0 - sum * r1) / determinant;
      r[1] = (2.0 * sum * r1 - sum * r0) / determinant;
    }
  } else {
    // Row i's sub-diagonal is h_(i-1), its super-diagonal h_i; both corners (row 0, column n - 1 and
    // row n - 1, column 0) are h_(n-1). With gamma = -diag_0, the matrix is B + u v^T: B without the
    // corners, with diag_0 - gamma and diag_(n-1) - corner^2 / gamma on its diagonal,
    // u = (gamma, 0, .., 0, corner) and v = (1, 0, .., 0, corner / gamma).
    const double corner = h[n - 1];
    const double gamma = -2.0 * (h[n - 1] + h[0]);
    if (gamma == 0.0) return false;
    // Elimination without pivoting (for increasing times the matrix is diagonally dominant).
    inverse[0] = 1.0 / (-2.0 * gamma);
    for (int i = 1; i < n; ++i) {
      double diagonal = 2.0 * (h[i - 1] + h[i]);
      if (i == n - 1) diagonal -= corner * corner / gamma;
      factor[i] = h[i - 1] * inverse[i - 1];
      const double pivot = diagonal - factor[i] * h[i - 1];
      if (pivot == 0.0) return false;
      inverse[i] = 1.0 / pivot;
    }
    const auto solve = [&](double* column) {
      for (int i = 1; i < n; ++i) column[i] -= factor[i] * column[i - 1];
      column[n - 1] *= inverse[n - 1];
      for (int i = n - 2; i >= 0; --i) column[i] = (column[i] - h[i] * column[i + 1]) * inverse[i];
    };
    z[0] = gamma;
    z[n - 1] = corner;
    solve(z);
    const double denominator = 1.0 + z[0] + corner / gamma * z[n - 1];
    if (denominator == 0.0) return false;
    for (double* y : x) {
      solve(y);
      const double scale = (y[0] + corner / gamma * y[n - 1]) / denominator;
      for (int i = 0; i < n; ++i) y[i] -= scale * z[i];
    }
  }

  for (int i = 0; i <= n; ++i) {
    const int k = i == n ? 0 : i;
    if (!std::isfinite(x[0][k]) || !std::isfinite(x[1][k]) || !std::isfinite(x[2][k])) return false;
    c[i] = CVector3(static_cast<float>(x[0][k]), static_cast<float>(x[1][k]), static_cast<float>(x[2][k]));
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
