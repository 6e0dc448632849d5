// CCubicSpline3 and CSegmentedCurve3: the three constructions against a double-precision reference
// spline solved here, continuity, arc length against a fine polyline, the inverse arc length, the exact
// chord deviation, and the degenerate inputs.

#include "math/CubicSpline3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "math/Integration.h"
#include "tests/core/log/ConsoleFixture.h"
#include "tests/math/MathTestSupport.h"
#include "tests/math/VectorNear.h"

namespace {

// Builds splines from small knot tables and checks their values, derivatives, lengths and samples
// against calculations made independently here. Make turns a CData into a spline, while Wiggly and
// Smooth generate tables from a seed that depends on n. CReferenceSpline solves the same equations
// densely in double, and PolylineLength and the Segment functions give second opinions on lengths
// and on joints. Tests of bad input use the console fixture because they also read what was
// logged. One test changes the global Romberg order and must put it back to 5, which the length
// tolerances elsewhere count on.
constexpr float kNotFound = 3.4028235e38f;

// The curve passes points[i] at parameter times[i]. Both vectors need the same size, n + 1 for n
// segments, since Make takes the count from times and reads points at the same indices.
struct CData {
  std::vector<float> times;
  std::vector<CVector3> points;
};

// Copies the knots into fresh arrays because the spline takes ownership of what it is given. The
// CData stays intact, so a test can build several splines from it and still compare against it.
std::unique_ptr<CCubicSpline3> Make(int type, const CData& data) {
  const int n = static_cast<int>(data.times.size()) - 1;
  std::unique_ptr<float[]> times(new float[n + 1]);
  std::unique_ptr<CVector3[]> points(new CVector3[n + 1]);
  for (int i = 0; i <= n; ++i) {
    times[i] = data.times[i];
    points[i] = data.points[i];
  }
  return std::make_unique<CCubicSpline3>(type, n, std::move(times), std::move(points));
}

// Uneven knot times and a wiggly path; `closed` repeats the first point at the end.
CData Wiggly(int n, bool closed, float scale = 1, float duration = 0) {
  // The seed depends on n alone, so asking for the same n again gives the same path, and the open
  // and closed variants differ only in their last point.
  test::CRandom random(31 + n);
  CData d;
  float t = 0;
  for (int i = 0; i <= n; ++i) {
    d.times.push_back(t);
    // A step of at least 0.5 keeps the knot times strictly increasing; the reference solver
    // divides by these steps.
    t += random.Uniform(0.5f, 2.0f);
    d.points.emplace_back(scale * random.Uniform(-5, 5), scale * random.Uniform(-5, 5),
                          scale * random.Uniform(-5, 5));
  }
  // The default duration of 0 keeps the times as drawn; the first one is 0 either way.
  if (duration > 0)
    for (float& time : d.times) time = time / d.times.back() * duration;
  if (closed) d.points.back() = d.points.front();
  return d;
}

// A gentle path around a circle of the given radius (noisy radius and height, uneven times), as the
// paths of a scene are; `closed` goes all the way round and repeats the first point.
CData Smooth(int n, bool closed, float radius, float duration) {
  test::CRandom random(57 + n);
  CData d;
  // The open path covers three quarters of the circle, so its ends stay well apart and it cannot
  // be mistaken for a loop.
  const double turn = closed ? 2 * M_PI : 1.5 * M_PI;
  float t = 0;
  for (int i = 0; i <= n; ++i) {
    d.times.push_back(t);
    t += random.Uniform(0.7f, 1.3f);
    const double angle = turn * i / n;
    const float r = radius * random.Uniform(0.9f, 1.1f);
    d.points.emplace_back(static_cast<float>(r * std::cos(angle)), radius * random.Uniform(-0.05f, 0.05f),
                          static_cast<float>(r * std::sin(angle)));
  }
  // back() is itself overwritten, but only in the last iteration, so every time is divided by the
  // old end time. Times 0, 1, 4 with duration 8 become 0, 2, 8.
  for (float& time : d.times) time = time / d.times.back() * duration;
  // The last point has its own random radius and height, so it would miss the first one without
  // this copy. The copy is exact because tests recognise a loop by comparing front() and back()
  // with ==.
  if (closed) d.points.back() = d.points.front();
  return d;
}

// A spline solved in double precision: c from the type's equations (dense Gaussian elimination with
// partial pivoting), then b and d; evaluated per axis.
class CReferenceSpline {
 public:
  // type uses the spline's own numbering: 0 natural, 1 clamped, 2 closed. The axes share their
  // knot times but not their right sides, and elimination overwrites the matrix, so each axis is
  // solved from scratch.
  CReferenceSpline(int type, const CData& data) : t_(data.times.begin(), data.times.end()) {
    const int n = static_cast<int>(t_.size()) - 1;
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<double> a(n + 1);
      for (int i = 0; i <= n; ++i) a[i] = Axis(data.points[i], axis);
      a_[axis] = a;
      Solve(type, n, a, axis);
    }
  }

  // Coefficient c_i of an axis.
  double C(int i, int axis) const { return c_[axis][i]; }

  // A knot belongs to the segment that starts there, except the last knot, which stays in segment
  // n - 1. Times outside the range are clamped to the ends. With knots 0, 1, 3, t = 1 gives
  // segment 1 with s = 0, and t = 9 gives segment 1 with s = 2.
  double At(double t, int axis) const {
    const int n = static_cast<int>(t_.size()) - 1;
    int i = 0;
    while (i < n - 1 && t >= t_[i + 1]) ++i;
    const double s = std::clamp(t, t_[0], t_[n]) - t_[i];
    return a_[axis][i] + s * (b_[axis][i] + s * (c_[axis][i] + s * d_[axis][i]));
  }

 private:
  static double Axis(const CVector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
  double h(int i) const { return t_[i + 1] - t_[i]; }

  // The unknowns are the c_i, half the second derivative at each knot. An inner row i says that
  // segments i - 1 and i have the same first derivative at knot i, after b and d have been
  // expressed through c. Column `size` of m carries the right side, so row operations treat it
  // along with the matrix.
  void Solve(int type, int n, const std::vector<double>& a, int axis) {
    const int size = type == 2 ? n : n + 1;  // closed: c_n = c_0 is not an unknown
    std::vector<std::vector<double>> m(size, std::vector<double>(size + 1, 0.0));
    const auto slope = [&](int i) { return (a[i + 1] - a[i]) / h(i); };
    if (type == 2) {
      for (int i = 0; i < n; ++i) {
        const int prev = (i + n - 1) % n, next = (i + 1) % n;
        // These entries are added, not assigned, because short loops make the columns coincide.
        // With n = 2, prev equals next and that entry becomes h(0) + h(1). With n = 1 all three
        // fall on m[0][0], giving h + 4h + h = 6h against a right side of 0, so c_0 is 0.
        m[i][prev] += h(prev);
        m[i][i] += 2 * (h(prev) + h(i));
        m[i][next] += h(i);
        m[i][size] = 3 * (slope(i) - slope(prev));
      }
    } else {
      for (int i = 1; i < n; ++i) {
        m[i][i - 1] = h(i - 1);
        m[i][i] = 2 * (h(i - 1) + h(i));
        m[i][i + 1] = h(i);
        m[i][size] = 3 * (slope(i) - slope(i - 1));
      }
      if (type == 0) {
        // The right sides keep their initial 0, so these two rows read c_0 = 0 and c_n = 0: no
        // second derivative at the ends.
        m[0][0] = 1;
        m[n][n] = 1;
      } else {  // end derivatives a_1 - a_0 and a_n - a_(n-1)
        // Comes from setting b_0 = slope(0) - h(0) (c_1 + 2 c_0) / 3 equal to a_1 - a_0 and
        // multiplying by 3. If the first step is 1, slope(0) is a_1 - a_0 and the right side
        // vanishes.
        m[0][0] = 2 * h(0);
        m[0][1] = h(0);
        m[0][size] = 3 * (slope(0) - (a[1] - a[0]));
        m[n][n - 1] = h(n - 1);
        m[n][n] = 2 * h(n - 1);
        m[n][size] = 3 * ((a[n] - a[n - 1]) - slope(n - 1));
      }
    }
    // Each column is cleared in all other rows, above the pivot as well as below, so the matrix
    // ends up diagonal and each unknown is one division with no back substitution.
    for (int col = 0; col < size; ++col) {
      int pivot = col;
      for (int r = col + 1; r < size; ++r)
        if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
      std::swap(m[col], m[pivot]);
      for (int r = 0; r < size; ++r) {
        if (r == col) continue;
        // The factor is taken before the row changes, since the first step of the loop below turns
        // m[r][col] into zero.
        const double f = m[r][col] / m[col][col];
        for (int k = col; k <= size; ++k) m[r][k] -= f * m[col][k];
      }
    }
    std::vector<double> c(n + 1);
    for (int i = 0; i < size; ++i) c[i] = m[i][size] / m[i][i];
    // Segment n - 1 reads c[j + 1] at j = n - 1, so the value that was left out of the unknowns
    // has to be filled in before b and d are computed.
    if (type == 2) c[n] = c[0];
    std::vector<double> b(n), d(n);
    for (int j = 0; j < n; ++j) {
      // This b makes segment j reach a[j + 1] at its far end, and the d below makes its second
      // derivative arrive there at 2 c[j + 1].
      b[j] = slope(j) - h(j) * (c[j + 1] + 2 * c[j]) / 3;
      d[j] = (c[j + 1] - c[j]) / (3 * h(j));
    }
    b_[axis] = b;
    c_[axis] = c;
    d_[axis] = d;
  }

  std::vector<double> t_;
  std::vector<double> a_[3], b_[3], c_[3], d_[3];
};

// Chords cut corners, so apart from rounding the result approaches the arc length from below as
// steps grows. Each parameter is computed from i instead of by adding up increments, so rounding
// does not build up along the curve. steps must be positive.
double PolylineLength(const CCurve3& curve, float t0, float t1, int steps) {
  double length = 0;
  CVector3 previous = curve.PointAt(t0);
  for (int i = 1; i <= steps; ++i) {
    const CVector3 p = curve.PointAt(t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(steps));
    length += (p - previous).length();
    previous = p;
  }
  return length;
}

// Evaluates the segment's bare polynomial at offset s from its start, with no segment search and
// no clamping. That lets a joint be looked at from the left, whereas PointAt at a knot would use
// the segment on the right.
CVector3 SegmentPoint(const CCubicSpline3::CSegment& g, float s) {
  return g.a + s * (g.b + s * (g.c + s * g.d));
}
CVector3 SegmentFirst(const CCubicSpline3::CSegment& g, float s) {
  return g.b + s * (2.0f * g.c + 3.0f * s * g.d);
}
CVector3 SegmentSecond(const CCubicSpline3::CSegment& g, float s) {
  return 2.0f * g.c + 6.0f * s * g.d;
}

TEST(CubicSpline, TwoPointNaturalSplineIsTheStraightLine) {
  const CData data{{2, 6}, {CVector3(1, 2, 3), CVector3(5, -2, 11)}};
  const auto spline = Make(CCubicSpline3::SPLINE_NATURAL, data);
  ASSERT_EQ(spline->GetSegmentCount(), 1);
  for (float t : {2.0f, 3.0f, 4.5f, 6.0f}) {
    const float u = (t - 2) / 4;
    EXPECT_VEC3_NEAR(spline->PointAt(t), 1 + 4 * u, 2 - 4 * u, 3 + 8 * u, 1e-5);
    // The points differ by (4, -4, 8) over 4 units of time, hence (1, -1, 2) everywhere, with
    // length sqrt(6).
    EXPECT_VEC3_NEAR(spline->FirstDerivativeAt(t), 1, -1, 2, 1e-6);
    EXPECT_NEAR(spline->SpeedAt(t), std::sqrt(6.0), 1e-6);
    EXPECT_EQ(spline->CurvatureAt(t), 0);
  }
  EXPECT_NEAR(spline->TotalLength(), 4 * std::sqrt(6.0), 1e-5);
  EXPECT_EQ(spline->VariationBetween(2, 6, nullptr, nullptr), 0);
  std::vector<CVector3> points;
  // A straight segment has variation 0, which meets even this small tolerance, so only the two
  // ends are returned although 12 levels of splitting are allowed.
  EXPECT_EQ(spline->SampleByVariation(1e-6f, 12, points), 2);
}

// The clamped end derivatives are the bare point difference, not divided by the time step. Only
// with a step of 1 do they equal the mean slope; with a step of 2 they would be twice it, and the
// position would no longer be linear in t.
TEST(CubicSpline, TwoPointClampedSplineOnUnitTimesIsTheStraightLine) {
  const CData data{{0, 1}, {CVector3(0, 0, 0), CVector3(3, 0, -4)}};
  const auto spline = Make(CCubicSpline3::SPLINE_CLAMPED, data);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_VEC3_NEAR(spline->PointAt(t), 3 * t, 0, -4 * t, 1e-6);
    EXPECT_VEC3_NEAR(spline->FirstDerivativeAt(t), 3, 0, -4, 1e-5);
  }
  EXPECT_NEAR(spline->TotalLength(), 5, 1e-6);
}

TEST(CubicSpline, EachTypeMatchesTheReferenceSpline) {
  for (int type : {0, 1, 2}) {
    for (int n : {1, 2, 3, 7}) {
      // Only type 2 gets data that ends where it starts. With n = 1 both of its knots are then the
      // same point, and the loop rests there.
      const CData data = Wiggly(n, type == 2);
      const auto spline = Make(type, data);
      const CReferenceSpline reference(type, data);
      const float t0 = data.times.front(), t1 = data.times.back();
      for (int k = 0; k <= 50; ++k) {
        const float t = t0 + (t1 - t0) * k / 50.0f;
        const CVector3 p = spline->PointAt(t);
        EXPECT_NEAR(p.x, reference.At(t, 0), 2e-4) << type << " n " << n << " t " << t;
        EXPECT_NEAR(p.y, reference.At(t, 1), 2e-4) << type << " n " << n << " t " << t;
        EXPECT_NEAR(p.z, reference.At(t, 2), 2e-4) << type << " n " << n << " t " << t;
      }
    }
  }
}

TEST(CubicSpline, ClosedCoefficientsAreTheExactSolutionRoundedToFloat) {
  // The closed system is solved in double precision: every c_i is the reference's (solved densely in
  // double) rounded to float, whatever the loop's length.
  for (int n : {1, 2, 3, 4, 7, 64, 200}) {
    // The two paths give coefficients of very different size: Smooth has a radius of 300 squeezed
    // into one unit of time, so at n = 200 its knot steps are near 0.005.
    for (const CData& data : {Wiggly(n, true), Smooth(n, true, 300, 1)}) {
      const auto spline = Make(CCubicSpline3::SPLINE_CLOSED, data);
      const CReferenceSpline reference(CCubicSpline3::SPLINE_CLOSED, data);
      for (int i = 0; i < n; ++i) {
        const CVector3 c = spline->GetSegment(i).c;
        const float got[3] = {c.x, c.y, c.z};
        for (int axis = 0; axis < 3; ++axis) {
          const double expected = reference.C(i, axis);
          // Rounding to the nearest float costs at most about 6e-8 of the value, so the relative
          // part leaves a factor of two. The tiny constant keeps the tolerance above zero where
          // the expected value is 0, as it is for n = 1.
          EXPECT_NEAR(got[axis], expected, 1.2e-7 * std::fabs(expected) + 1e-30)
              << "n " << n << " c_" << i << " axis " << axis;
        }
      }
    }
  }
}

TEST(CubicSpline, InterpolatesAndIsSmoothAtTheKnots) {
  for (int type : {0, 1, 2}) {
    const int n = 6;
    const CData data = Wiggly(n, type == 2);
    const auto spline = Make(type, data);
    for (int i = 0; i <= n; ++i) {
      const CVector3 p = spline->PointAt(data.times[i]), q = data.points[i];
      EXPECT_TRUE(test::Near(p, q, 1e-5)) << type << " knot " << i;
    }
    // Inner knots, and for the closed loop the seam, as segment end against segment start.
    std::vector<std::pair<int, int>> joints;
    for (int i = 1; i < n; ++i) joints.emplace_back(i - 1, i);
    // At the seam the end of the last segment must meet the start of the first one, so the pair
    // wraps around.
    if (type == 2) joints.emplace_back(n - 1, 0);
    for (auto [left, right] : joints) {
      const auto& l = spline->GetSegment(left);
      const auto& r = spline->GetSegment(right);
      // The offset at which the left segment ends. It is taken from the left segment's own knots,
      // so it is also right for the seam, where the right index is 0.
      const float h = data.times[left + 1] - data.times[left];
      const CVector3 p = SegmentPoint(r, 0), d1 = SegmentFirst(r, 0), d2 = SegmentSecond(r, 0);
      EXPECT_TRUE(test::Near(SegmentPoint(l, h), p, 1e-4)) << type << " " << left;
      EXPECT_TRUE(test::Near(SegmentFirst(l, h), d1, 1e-3)) << type << " " << left;
      EXPECT_TRUE(test::Near(SegmentSecond(l, h), d2, 1e-3)) << type << " " << left;
    }
  }
}

TEST(CubicSpline, EndConditions) {
  const CData data = Wiggly(5, false);
  const float t0 = data.times.front(), tn = data.times.back();
  const auto natural = Make(CCubicSpline3::SPLINE_NATURAL, data);
  EXPECT_VEC3_NEAR(natural->SecondDerivativeAt(t0), 0, 0, 0, 1e-6);
  // Looser than at the start: there the value is just 2 c_0, while at the far end 2 c and 6 s d
  // have to cancel, which leaves rounding behind.
  EXPECT_VEC3_NEAR(natural->SecondDerivativeAt(tn), 0, 0, 0, 1e-4);
  const auto clamped = Make(CCubicSpline3::SPLINE_CLAMPED, data);
  // Plain differences between neighbouring points. The knot steps here are uneven, so dividing by
  // them by mistake would show up.
  const CVector3 start = data.points[1] - data.points[0], end = data.points[5] - data.points[4];
  EXPECT_VEC3_NEAR(clamped->FirstDerivativeAt(t0), start.x, start.y, start.z, 1e-4);
  EXPECT_VEC3_NEAR(clamped->FirstDerivativeAt(tn), end.x, end.y, end.z, 1e-4);
}

TEST(CubicSpline, ShortClosedLoopsAreSmoothAtTheSeam) {
  // Two and one segments: the seam's columns coincide with inner ones.
  for (int n : {1, 2}) {
    CData data;
    for (int i = 0; i <= n; ++i) data.times.push_back(0.3f * i);
    data.points = {CVector3(1, 0, 0), CVector3(-1, 2, 0.5f), CVector3(1, 0, 0)};
    // For n = 1 this drops the third point, and the next line then turns the second into a copy of
    // the first. For n = 2 neither line changes anything.
    data.points.resize(n + 1);
    data.points.back() = data.points.front();
    const auto spline = Make(CCubicSpline3::SPLINE_CLOSED, data);
    const float tn = data.times.back();
    const CVector3 d1 = spline->FirstDerivativeAt(0), d2 = spline->SecondDerivativeAt(0);
    EXPECT_TRUE(test::Near(spline->FirstDerivativeAt(tn), d1, 1e-4)) << n;
    EXPECT_TRUE(test::Near(spline->SecondDerivativeAt(tn), d2, 1e-3)) << n;
    const CReferenceSpline reference(2, data);
    // The loop ends at 0.3 for n = 1 and at 0.6 for n = 2, so the check below skips 0.45 for the
    // shorter one.
    for (float t : {0.05f, 0.2f, 0.45f})
      if (t <= tn) {
        EXPECT_NEAR(spline->PointAt(t).y, reference.At(t, 1), 1e-5) << n << " " << t;
      }
  }
}

TEST(CubicSpline, EvaluationClampsOutsideTheRange) {
  const CData data = Wiggly(4, false);
  const auto spline = Make(CCubicSpline3::SPLINE_NATURAL, data);
  const CVector3 first = data.points.front(), last = data.points.back();
  for (float t : {-100.0f, data.times.front()})
    EXPECT_VEC3_NEAR(spline->PointAt(t), first.x, first.y, first.z, 1e-6);
  for (float t : {data.times.back(), 1e6f})
    EXPECT_VEC3_NEAR(spline->PointAt(t), last.x, last.y, last.z, 1e-4);
  // Both calls are clamped to the same end of the last segment, so the results must be equal to
  // the bit.
  EXPECT_EQ(spline->FirstDerivativeAt(1e6f), spline->FirstDerivativeAt(data.times.back()));
}

TEST(SegmentedCurve, FindSegment) {
  const CData data{{0, 1, 3, 6},
                   {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(2, 0, 0), CVector3(3, 0, 0)}};
  const auto spline = Make(0, data);
  struct Case {
    float t;
    int segment;
    // The offset from the segment's start in parameter units, not a fraction of the segment: t =
    // 2.5 lies in the segment from 1 to 3 and gives 1.5. Inner knots open the next segment with s
    // = 0, while the last knot and anything beyond it give the full length of the last segment.
    float s;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {0.5f, 0, 0.5f}, {1, 1, 0}, {2.5f, 1, 1.5f},
               {3, 2, 0},  {5, 2, 2}, {6, 2, 3},       {9, 2, 3}};
  for (const Case& c : cases) {
    int segment = -1;
    float s = -1;
    spline->FindSegment(c.t, segment, s);
    EXPECT_EQ(segment, c.segment) << c.t;
    EXPECT_FLOAT_EQ(s, c.s) << c.t;
  }
  int segment = -1;
  float s = 0;
  // Comparisons with NaN are false, so which segment comes out is left open. The index still has
  // to be valid, because it selects an array element.
  spline->FindSegment(std::numeric_limits<float>::quiet_NaN(), segment, s);
  EXPECT_TRUE(segment >= 0 && segment < 3);
}

TEST(SegmentedCurve, ArcLengthAgainstAFinePolyline) {
  struct Case {
    const char* what;
    CData data;
    double tolerance;  // relative
  } cases[] = {
      {"gentle path", Smooth(8, false, 50, 8), 2e-6},
      {"gentle loop", Smooth(10, true, 50, 1), 2e-6},
      {"wild path", Wiggly(6, false), 5e-4},  // sharp turns: Romberg at order 5 converges slower
  };
  for (const Case& c : cases) {
    for (int type : {0, 1, 2}) {
      // Closed splines run only on looped data, and natural and clamped ones only on open data.
      if ((type == 2) != (c.data.points.front() == c.data.points.back())) continue;
      const auto spline = Make(type, c.data);
      const int n = spline->GetSegmentCount();
      const float t0 = c.data.times.front(), tn = c.data.times.back();
      const double polyline = PolylineLength(*spline, t0, tn, 200000);
      EXPECT_NEAR(spline->TotalLength(), polyline, c.tolerance * polyline) << c.what << " " << type;
      // A piece that starts and ends inside segments.
      const float a = t0 + 0.13f * (tn - t0), b = t0 + 0.71f * (tn - t0);
      const double piece = PolylineLength(*spline, a, b, 100000);
      EXPECT_NEAR(spline->LengthBetween(a, b), piece, c.tolerance * piece) << c.what << " " << type;
      // Whole segments come from the cache and add up.
      double sum = 0;
      for (int i = 0; i < n; ++i) sum += spline->GetSegmentLength(i);
      // The cumulative length at index i includes segment i itself, so n - 1 stands for the whole
      // curve.
      EXPECT_NEAR(spline->GetCumulativeLength(n - 1), sum, 1e-5 * sum) << c.what;
      EXPECT_EQ(spline->TotalLength(), spline->GetCumulativeLength(n - 1)) << c.what;
    }
  }
}

TEST(SegmentedCurve, LengthBetweenProperties) {
  const CData data = Wiggly(5, false);
  const auto spline = Make(0, data);
  const float a = 0.4f, b = 2.9f, c = 6.1f;
  EXPECT_EQ(spline->LengthBetween(b, b), 0);
  EXPECT_NEAR(spline->LengthBetween(a, b) + spline->LengthBetween(b, c), spline->LengthBetween(a, c), 1e-4);
  // Swapping the limits flips the sign, as with any integral.
  EXPECT_FLOAT_EQ(spline->LengthBetween(c, a), -spline->LengthBetween(a, c));
}

TEST(SegmentedCurve, ParameterAtLength) {
  const CData data = Wiggly(6, false);
  const auto spline = Make(0, data);
  const float total = spline->TotalLength();
  // Lengths of zero or less map to the start and lengths from the total upwards to the end,
  // without any search.
  EXPECT_EQ(spline->ParameterAtLength(0, 32, 1e-6f), data.times.front());
  EXPECT_EQ(spline->ParameterAtLength(-3, 32, 1e-6f), data.times.front());
  EXPECT_EQ(spline->ParameterAtLength(total, 0, 1e-6f), data.times.back());  // no iteration needed
  EXPECT_EQ(spline->ParameterAtLength(total * 2, 0, 1e-6f), data.times.back());
  for (int k = 1; k < 40; ++k) {
    const float length = total * k / 40.0f;
    const float t = spline->ParameterAtLength(length, 32, 1e-5f);
    // Stops the test on failure, so that the huge failure value is not used as a parameter on the
    // next line.
    ASSERT_NE(t, kNotFound) << k;
    EXPECT_NEAR(spline->LengthBetween(data.times.front(), t), length, 2e-5) << k;
  }
  // No iterations allowed and a length strictly inside: the failure value.
  EXPECT_EQ(spline->ParameterAtLength(total * 0.5f, 0, 1e-6f), kNotFound);
}

TEST(SegmentedCurve, ParameterAtLengthOnAWorldSizedPath) {
  // Hundreds of units over parameters 0 .. 1, as a path's curve: a length tolerance of 1e-6 is finer
  // than the parameter's float spacing can reach; the answer is then the best float parameter, not the
  // failure value.
  const CData data = Smooth(12, false, 300, 1);
  const auto spline = Make(CCubicSpline3::SPLINE_CLAMPED, data);
  const float total = spline->TotalLength();
  ASSERT_GT(total, 1000);
  for (int k = 1; k < 50; ++k) {
    const float length = total * k / 50.0f;
    const float t = spline->ParameterAtLength(length, 32, 1e-6f);
    ASSERT_NE(t, kNotFound) << k;
    // Within what one float step of the parameter covers (and the length's own float spacing).
    const float step = std::nextafter(t, 2.0f) - t;
    EXPECT_NEAR(spline->LengthBetween(0, t), length, 2 * step * spline->SpeedAt(t) + 4e-7 * total) << k;
  }
  // Equal arc-length steps on a gentle curve give nearly equal chords.
  std::vector<CVector3> points;
  spline->SampleByLength(30, points);
  ASSERT_EQ(points.size(), 30u);
  for (int i = 1; i < 30; ++i) {
    const double chord = (points[i] - points[i - 1]).length();
    // Thirty points bound 29 equal arcs. A chord cannot be longer than its arc, so the upper bound
    // only allows for rounding, while the lower one allows the bend to cost up to 5 percent.
    EXPECT_LE(chord, total / 29 * 1.00001) << i;
    EXPECT_GT(chord, total / 29 * 0.95) << i;
  }
}

TEST(SegmentedCurve, VariationIsTheExactSquaredDistanceIntegral) {
  const CData data = Wiggly(4, false);
  const auto spline = Make(1, data);
  // Knot steps are at least 0.5, so 0.3 lies inside segment 0 and the other end inside segment 3.
  // The integral thus has to join two partial segments and two whole ones.
  const float t0 = 0.3f, t1 = data.times[3] + 0.2f;  // spans segments 0 .. 3
  const CVector3 p0 = spline->PointAt(t0), p1 = spline->PointAt(t1);
  // Simpson's rule in double on |P(t) - chord(t)|^2.
  const int steps = 20000;
  double sum = 0;
  for (int i = 0; i <= steps; ++i) {
    const double t = t0 + (double(t1) - t0) * i / steps;
    const CVector3 p = spline->PointAt(static_cast<float>(t));
    const double u = (t - t0) / (double(t1) - t0);
    const double dx = p.x - (p0.x + u * (p1.x - p0.x)), dy = p.y - (p0.y + u * (p1.y - p0.y)),
                 dz = p.z - (p0.z + u * (p1.z - p0.z));
    // Simpson's weights run 1, 4, 2, 4, ..., 4, 1, which needs an even number of steps.
    const double w = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
    sum += w * (dx * dx + dy * dy + dz * dz);
  }
  const double expected = sum * (double(t1) - t0) / steps / 3;
  EXPECT_NEAR(spline->VariationBetween(t0, t1, nullptr, nullptr), expected, 1e-4 * expected);
  // Passing the end points in must give the same result as null, which leaves them to the curve.
  EXPECT_NEAR(spline->VariationBetween(t0, t1, &p0, &p1), expected, 1e-4 * expected);
  // Unlike the length, the variation has no sign, so the order of the limits does not matter.
  EXPECT_EQ(spline->VariationBetween(t1, t0, nullptr, nullptr),
            spline->VariationBetween(t0, t1, nullptr, nullptr));
  EXPECT_EQ(spline->VariationBetween(t0, t0, nullptr, nullptr), 0);
}

TEST(SegmentedCurve, AdaptiveSamplingRefinesWithTheTolerance) {
  const CData data = Wiggly(5, false);
  const auto spline = Make(0, data);
  std::vector<CVector3> coarse, fine;
  const int coarseCount = spline->SampleByVariation(1.0f, 10, coarse);
  const int fineCount = spline->SampleByVariation(1e-4f, 10, fine);
  EXPECT_GT(coarseCount, 2);
  EXPECT_GT(fineCount, coarseCount);
  // Ten levels of halving give at most 2^10 = 1024 pieces, hence 1025 points.
  EXPECT_LE(fineCount, 1025);
  EXPECT_EQ(fine.front(), spline->PointAt(data.times.front()));
  EXPECT_EQ(fine.back(), spline->PointAt(data.times.back()));
  // The polyline through the fine points is nearly as long as the curve.
  double length = 0;
  for (size_t i = 1; i < fine.size(); ++i) length += (fine[i] - fine[i - 1]).length();
  EXPECT_NEAR(length, spline->TotalLength(), 5e-3 * length);
}

TEST(SegmentedCurve, LengthsFollowTheRombergOrder) {
  const CData data = Wiggly(3, false);
  const auto fine = Make(0, data);
  // The order is global, so `rough` is built and measured before it is set back, while `fine` is
  // built and measured at order 5.
  SetRombergOrder(2);
  const auto rough = Make(0, data);
  const float roughLength = rough->TotalLength();
  SetRombergOrder(5);
  const double polyline = PolylineLength(*fine, data.times.front(), data.times.back(), 100000);
  EXPECT_GT(std::fabs(roughLength - polyline), 10 * std::fabs(fine->TotalLength() - polyline));
  // The cache keeps what was integrated first.
  EXPECT_EQ(rough->TotalLength(), roughLength);
}

using CubicSplineInput = test::ConsoleFixture;

TEST_F(CubicSplineInput, NoSegmentsGiveAPointCurve) {
  CConsole& console = StartConsole();
  std::unique_ptr<float[]> times(new float[1]{4});
  std::unique_ptr<CVector3[]> points(new CVector3[1]{CVector3(1, 2, 3)});
  CCubicSpline3 spline(CCubicSpline3::SPLINE_CLAMPED, 0, std::move(times), std::move(points));
  // The missing segment is replaced by one of unit length that starts at the given time, hence the
  // range from 4 to 5.
  EXPECT_EQ(spline.GetSegmentCount(), 1);
  EXPECT_EQ(spline.GetMinParameter(), 4);
  EXPECT_EQ(spline.GetMaxParameter(), 5);
  for (float t : {0.0f, 4.5f, 9.0f}) EXPECT_EQ(spline.PointAt(t), CVector3(1, 2, 3));
  EXPECT_EQ(spline.TotalLength(), 0);
  // The total length is 0, so a length of 1 lies beyond it and gives the end parameter.
  EXPECT_EQ(spline.ParameterAtLength(1, 32, 1e-6f), 5);
  console.Flush();
  ASSERT_GE(console.GetLineCount(), 1);
  EXPECT_STREQ(console.GetLine(0),
               "Curve with 0 segments: at least one is needed; it stays at its first point");
  EXPECT_EQ(console.GetLineType(0), 1);

  // A negative count with null arrays must not read either of them; with no first point to stay
  // at, the curve rests at the origin.
  CCubicSpline3 empty(CCubicSpline3::SPLINE_NATURAL, -3, nullptr, nullptr);
  EXPECT_EQ(empty.PointAt(0.5f), CVector3::ZERO);
}

TEST_F(CubicSplineInput, UnknownTypeIsBuiltNatural) {
  CConsole& console = StartConsole();
  const CData data = Wiggly(4, false);
  const auto odd = Make(7, data);
  const auto natural = Make(0, data);
  // GetType reports the type that was built, not the one asked for.
  EXPECT_EQ(odd->GetType(), CCubicSpline3::SPLINE_NATURAL);
  for (float t : {0.5f, 2.0f, 4.0f}) EXPECT_EQ(odd->PointAt(t), natural->PointAt(t));
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 1);
  EXPECT_STREQ(console.GetLine(0), "CCubicSpline3: unknown type 7, built as a natural spline");
}

TEST_F(CubicSplineInput, SingularClosedSystemGivesStraightSegments) {
  CConsole& console = StartConsole();
  // Times that turn back make rows 0 and 1 of the closed system equal.
  const CData data{{0, 1, 0}, {CVector3(0, 0, 0), CVector3(2, 4, 6), CVector3(0, 0, 0)}};
  const auto spline = Make(CCubicSpline3::SPLINE_CLOSED, data);
  const CCubicSpline3::CSegment& first = spline->GetSegment(0);
  EXPECT_EQ(first.a, CVector3(0, 0, 0));
  // With c and d at zero, b is the mean slope: (2, 4, 6) over a step of 1.
  EXPECT_EQ(first.b, CVector3(2, 4, 6));
  EXPECT_EQ(first.c, CVector3::ZERO);
  EXPECT_EQ(first.d, CVector3::ZERO);
  console.Flush();
  // The knot times are reported first, then the failed solve, so the cause stands above its
  // effect.
  ASSERT_EQ(console.GetLineCount(), 2);
  EXPECT_STREQ(console.GetLine(0), "Curve knot times do not increase: t[1] = 1, t[2] = 0");
  EXPECT_STREQ(console.GetLine(1),
               "CCubicSpline3: the closed system of 2 segments is singular; segments are straight");
}

}  // namespace
