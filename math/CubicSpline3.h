#pragma once
// CCubicSpline3: the piecewise-cubic curve through n + 1 points a_0 .. a_n at strictly increasing knot
// times, segment i being S_i(s) = a_i + b_i s + c_i s^2 + d_i s^3 for 0 <= s <= h_i. Built once, in one
// of three ways:
// - SPLINE_NATURAL (0): second derivative 0 at both ends;
// - SPLINE_CLAMPED (1): the end derivatives are a_1 - a_0 at the start and a_n - a_(n-1) at the end
//   (plain differences of the points, not divided by the time steps);
// - SPLINE_CLOSED (2): periodic, for a closed loop whose last point repeats the first: first and second
//   derivatives meet at the seam.
// Evaluation outside [t_0, t_n] clamps to the end points (never extrapolates). Arc lengths are Romberg
// integrals of the speed (at the integrator's current order); the chord deviation is the exact integral
// of the squared distance from the chord. Threads: as CSegmentedCurve3.

#include <memory>

#include "math/SegmentedCurve3.h"

class CCubicSpline3 : public CSegmentedCurve3 {
 public:
  enum : int { SPLINE_NATURAL = 0, SPLINE_CLAMPED = 1, SPLINE_CLOSED = 2 };

  // The four coefficients of one segment.
  struct CSegment {
    CVector3 a, b, c, d;
  };

  // Takes over the n + 1 knot times and the n + 1 points and builds the coefficients. Needs n >= 1 and
  // strictly increasing times; n < 1 is logged and gives a curve that stays at the first point, times
  // that do not increase are logged. Another type is logged and built as natural. A closed system that
  // cannot be solved is logged and gives straight segments between the points.
  CCubicSpline3(int type, int segmentCount, std::unique_ptr<float[]> knotTimes,
                std::unique_ptr<CVector3[]> points);
  ~CCubicSpline3() override;

  int GetType() const { return type_; }
  // The n + 1 points.
  const CVector3* GetPoints() const { return points_.get(); }
  // The coefficients of segment i (0 .. n - 1).
  const CSegment& GetSegment(int segment) const { return segments_[segment]; }

  CVector3 PointAt(float t) const override;
  CVector3 FirstDerivativeAt(float t) const override;
  CVector3 SecondDerivativeAt(float t) const override;
  CVector3 ThirdDerivativeAt(float t) const override;

  // |b_i + s (2 c_i + 3 s d_i)|.
  float SegmentSpeed(int segment, float s) const override;
  // The Romberg integral of SegmentSpeed over s0 .. s1.
  float SegmentLength(int segment, float s0, float s1) const override;
  // The exact integral over s0 .. s1 of |S_i(s) - (origin + s direction)|^2.
  float SegmentVariation(int segment, float s0, float s1, const CVector3& origin,
                         const CVector3& direction) const override;

 private:
  void BuildTridiagonal(int type, CVector3* c);
  bool BuildClosed(CVector3* c);
  void FinishSegments(const CVector3* c);

  int type_;
  std::unique_ptr<CVector3[]> points_;
  std::unique_ptr<CSegment[]> segments_;
};
