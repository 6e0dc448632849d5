#pragma once
// CSegmentedCurve3: a CCurve3 made of n segments between n + 1 strictly increasing knot times
// t_0 < t_1 < ... < t_n; the curve's parameter range is [t_0, t_n]. A segment is addressed by its index
// i and a local parameter s in [0, h_i], h_i = t_(i+1) - t_i (the time since the segment's start).
//
// It adds up arc lengths and chord deviations over segments and inverts the arc length; the concrete
// class gives the per-segment speed, length and deviation. The whole-segment lengths are integrated once,
// on the first arc-length query (or by ComputeLengths), and kept: until then the length queries must not
// run on two threads at once; afterwards every query may.

#include <memory>

#include "math/Curve3.h"

class CSegmentedCurve3 : public CCurve3 {
 public:
  // Takes over the n + 1 knot times. Needs n >= 1 and strictly increasing times: n < 1 (or no times) is
  // logged and becomes one segment from the given time (or 0) to one later; times that do not increase
  // are logged and kept.
  CSegmentedCurve3(int segmentCount, std::unique_ptr<float[]> knotTimes);
  ~CSegmentedCurve3() override;

  int GetSegmentCount() const { return segmentCount_; }
  const float* GetKnotTimes() const { return knotTimes_.get(); }

  // The segment of t and the local parameter: t at or below t_0 gives (0, 0); t at or above t_n gives
  // (n - 1, h_(n-1)); otherwise the first i with t < t_(i+1), s = t - t_i (a parameter on an inner knot
  // belongs to the segment that starts there). A NaN t lands in the last segment with s NaN.
  void FindSegment(float t, int& segment, float& s) const;
  // Integrates every whole segment's length and the running sums (done once; later calls do nothing).
  void ComputeLengths() const;
  // Whole length of segment i and the length from the start to the end of segment i (computing them
  // first when needed).
  float GetSegmentLength(int segment) const;
  float GetCumulativeLength(int segment) const;

  // Arc length from t0 to t1: the two end pieces integrated, the whole segments between them from the
  // cache (an end piece that is a whole segment too). Negative when t1 < t0.
  float LengthBetween(float t0, float t1) const override;
  // Length 0 or less gives the minimum and the total length or more the maximum, without iterating.
  // Otherwise Newton steps from the proportional guess inside the segment that holds the length,
  // falling back to halving when a step would leave what is known to bracket the answer. Succeeds when
  // the length is met within the tolerance, or when the parameter can no longer move (float resolution);
  // 3.4028235e38 when the iteration limit is reached first.
  float ParameterAtLength(float length, int iterationLimit, float tolerance) const override;
  // The sum over the segments involved of SegmentVariation against the chord p0 + (t - t0) B,
  // B = (p1 - p0) / (t1 - t0). 0 when t0 = t1; the ends are swapped when t1 < t0.
  float VariationBetween(float t0, float t1, const CVector3* p0, const CVector3* p1) const override;

  // --- What a concrete segmented curve gives ------------------------------------------------------
  // The speed inside segment i at local s.
  virtual float SegmentSpeed(int segment, float s) const = 0;
  // The arc length inside segment i from s0 to s1.
  virtual float SegmentLength(int segment, float s0, float s1) const = 0;
  // The deviation over s0 .. s1 of segment i from the line origin + s direction (local s).
  virtual float SegmentVariation(int segment, float s0, float s1, const CVector3& origin,
                                 const CVector3& direction) const = 0;

 protected:
  // h_i.
  float SegmentDuration(int segment) const { return knotTimes_[segment + 1] - knotTimes_[segment]; }

  int segmentCount_;
  std::unique_ptr<float[]> knotTimes_;

 private:
  mutable std::unique_ptr<float[]> segmentLengths_;
  mutable std::unique_ptr<float[]> cumulativeLengths_;
};
