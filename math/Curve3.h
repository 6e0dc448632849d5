#pragma once
// CCurve3: a parametric curve in 3D space, a point for every parameter t in [minimum, maximum], with its
// first three derivatives, its arc length and the inverse of the arc length (the concrete curve's), and
// on top of them the curve's differential geometry and three ways of turning it into a polyline.
//
// All queries are const and, once the concrete curve's caches exist (see the concrete class), may run
// on several threads at once.

#include <vector>

#include "math/Vector3.h"

class CCurve3 {
 public:
  CCurve3(float minimum, float maximum) : minimum_(minimum), maximum_(maximum) {}
  virtual ~CCurve3() = default;
  CCurve3(const CCurve3&) = delete;
  CCurve3& operator=(const CCurve3&) = delete;

  float GetMinParameter() const { return minimum_; }
  float GetMaxParameter() const { return maximum_; }

  // --- What a concrete curve gives -----------------------------------------------------------------
  virtual CVector3 PointAt(float t) const = 0;
  virtual CVector3 FirstDerivativeAt(float t) const = 0;
  virtual CVector3 SecondDerivativeAt(float t) const = 0;
  virtual CVector3 ThirdDerivativeAt(float t) const = 0;
  // The arc length from t0 to t1.
  virtual float LengthBetween(float t0, float t1) const = 0;
  // The parameter at which the arc length measured from the minimum reaches `length`, within
  // `tolerance`, in at most `iterationLimit` refinements; 3.4028235e38 when it is not found.
  virtual float ParameterAtLength(float length, int iterationLimit, float tolerance) const = 0;
  // How far the curve strays from the straight chord between its points at t0 and t1 (larger is less
  // straight); p0 and p1 are those points when the caller has them, else null.
  virtual float VariationBetween(float t0, float t1, const CVector3* p0, const CVector3* p1) const = 0;

  // --- Differential geometry -----------------------------------------------------------------------
  // The length of the first derivative.
  float SpeedAt(float t) const { return FirstDerivativeAt(t).length(); }
  // LengthBetween(minimum, maximum).
  float TotalLength() const { return LengthBetween(minimum_, maximum_); }
  // The first derivative normalised (a vector of length 1e-6 or less stays as it is).
  CVector3 TangentAt(float t) const;
  // (d1 . d1) d2 - (d1 . d2) d1 normalised the same way: zero on a straight piece.
  CVector3 NormalAt(float t) const;
  // TangentAt x NormalAt.
  CVector3 BinormalAt(float t) const;
  // All four from one evaluation of the point and the first two derivatives.
  void FrameAt(float t, CVector3& position, CVector3& tangent, CVector3& normal, CVector3& binormal) const;
  // |d1 x d2| / |d1|^3; 0 where |d1|^2 is below 1e-6 (a cusp).
  float CurvatureAt(float t) const;
  // ((d1 x d2) . d3) / |d1 x d2|^2; 0 where |d1 x d2|^2 is below 1e-6.
  float TorsionAt(float t) const;

  // --- Polylines (each refills `points`, reusing its capacity) ---------------------------------------
  // `count` points at equal parameter steps from the minimum to the maximum. A count of 1 gives the
  // point at the minimum, 0 or less none.
  void SampleByParameter(int count, std::vector<CVector3>& points) const;
  // `count` points at equal arc-length steps: point i at ParameterAtLength(i L / (count - 1), 32, 1e-6),
  // L the total length. Counts below 2 as SampleByParameter.
  void SampleByLength(int count, std::vector<CVector3>& points) const;
  // Adaptive halving: a piece [t0, t1] is split at its middle while the level allows (at most
  // `maxLevel` halvings) and VariationBetween is above `tolerance`. The points come in increasing
  // parameter order from P(minimum) to P(maximum), at most 2^maxLevel + 1 of them. Returns the count.
  int SampleByVariation(float tolerance, int maxLevel, std::vector<CVector3>& points) const;

 protected:
  // For a concrete curve that settles its range after checking its input.
  void SetParameterRange(float minimum, float maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }

 private:
  void Subdivide(float t0, const CVector3& p0, float t1, const CVector3& p1, int level, float tolerance,
                 std::vector<CVector3>& points) const;

  float minimum_;
  float maximum_;
};
