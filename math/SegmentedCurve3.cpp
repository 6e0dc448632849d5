/*
 * Splits curve queries over segments and builds arc length, its inverse and chord deviation from
 * the per-segment functions of the derived class. FindSegment turns parameters into segment and
 * local time for the two interval queries, which then add a first piece, the whole segments
 * between and a last piece. The length queries go through ComputeLengths, which fills the caches
 * once; the knot times must stay unchanged afterwards, as nothing refreshes them.
 */
#include "math/SegmentedCurve3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/log/Console.h"

namespace {

constexpr float kNotFound = std::numeric_limits<float>::max();  // 3.4028235e38

}  // namespace

// The lengths cannot be integrated here: SegmentLength is pure virtual and the derived part is not
// built yet, so ComputeLengths waits for the first query.
CSegmentedCurve3::CSegmentedCurve3(int segmentCount, std::unique_ptr<float[]> knotTimes)
    : CCurve3(0.0f, 0.0f), segmentCount_(segmentCount), knotTimes_(std::move(knotTimes)) {
  if (segmentCount_ < 1 || !knotTimes_) {
    if (gConsole)
      gConsole->print(1, "Curve with %d segments: at least one is needed; it stays at its first point",
                      segmentCount);
    // Only a count of 0 came with a time (its one knot).
    const float t0 = segmentCount_ == 0 && knotTimes_ ? knotTimes_[0] : 0.0f;
    knotTimes_.reset(new float[2]{t0, t0 + 1.0f});
    segmentCount_ = 1;
  }
  for (int i = 0; i < segmentCount_; ++i) {
    // Written as a negated comparison so that a NaN time is reported too. Only the first bad pair
    // is logged.
    if (!(knotTimes_[i + 1] > knotTimes_[i])) {
      if (gConsole)
        gConsole->print(1, "Curve knot times do not increase: t[%d] = %g, t[%d] = %g", i,
                        static_cast<double>(knotTimes_[i]), i + 1, static_cast<double>(knotTimes_[i + 1]));
      break;
    }
  }
  SetParameterRange(knotTimes_[0], knotTimes_[segmentCount_]);
}

CSegmentedCurve3::~CSegmentedCurve3() = default;

void CSegmentedCurve3::FindSegment(float t, int& segment, float& s) const {
  const float* times = knotTimes_.get();
  const int n = segmentCount_;
  if (t <= times[0]) {
    segment = 0;
    s = 0.0f;
    return;
  }
  if (t >= times[n]) {
    segment = n - 1;
    s = times[n] - times[n - 1];
    return;
  }
  // The first inner knot above t ends the segment (a NaN finds none: the last segment).
  segment = static_cast<int>(std::upper_bound(times + 1, times + n, t) - (times + 1));
  // With knots 0, 1, 3 and t = 1, no inner knot is above t, so the segment is 1 and s is 0.
  s = t - times[segment];
}

void CSegmentedCurve3::ComputeLengths() const {
  if (segmentLengths_) return;
  const int n = segmentCount_;
  std::unique_ptr<float[]> lengths(new float[n]);
  std::unique_ptr<float[]> cumulative(new float[n]);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    lengths[i] = SegmentLength(i, 0.0f, SegmentDuration(i));
    sum += lengths[i];
    cumulative[i] = sum;
  }
  // segmentLengths_ doubles as the "done" mark tested at the top, so it is set last, when the
  // running sums are already in place.
  cumulativeLengths_ = std::move(cumulative);
  segmentLengths_ = std::move(lengths);
}

float CSegmentedCurve3::GetSegmentLength(int segment) const {
  ComputeLengths();
  return segmentLengths_[segment];
}

float CSegmentedCurve3::GetCumulativeLength(int segment) const {
  ComputeLengths();
  return cumulativeLengths_[segment];
}

float CSegmentedCurve3::LengthBetween(float t0, float t1) const {
  ComputeLengths();
  int i0, i1;
  float s0, s1;
  FindSegment(t0, i0, s0);
  FindSegment(t1, i1, s1);
  // The swapped call has its segments in ascending order, so it recurses only once. A reversed
  // pair inside one segment goes on to SegmentLength, which must itself give the negative length.
  if (i0 > i1) return -LengthBetween(t1, t0);
  // A whole segment comes from the cache (the same value integrating it again would give).
  const auto piece = [this](int i, float from, float to) {
    return from == 0.0f && to == SegmentDuration(i) ? segmentLengths_[i] : SegmentLength(i, from, to);
  };
  if (i0 == i1) return piece(i0, s0, s1);
  // The whole segments strictly between, from the running sums.
  const float between = i1 - 1 > i0 ? cumulativeLengths_[i1 - 1] - cumulativeLengths_[i0] : 0.0f;
  return piece(i0, s0, SegmentDuration(i0)) + between + piece(i1, 0.0f, s1);
}

float CSegmentedCurve3::ParameterAtLength(float length, int iterationLimit, float tolerance) const {
  ComputeLengths();
  const int n = segmentCount_;
  if (!(length > 0.0f)) return GetMinParameter();  // NaN too
  if (length >= cumulativeLengths_[n - 1]) return GetMaxParameter();

  // Searching for the first sum above the length passes over segments of zero length: with sums 2,
  // 2, 5 and length 2 the answer starts segment 2, with local 0.
  const int i =
      static_cast<int>(std::upper_bound(cumulativeLengths_.get(), cumulativeLengths_.get() + n, length) -
                       cumulativeLengths_.get());
  const float local = i == 0 ? length : length - cumulativeLengths_[i - 1];
  const float whole = segmentLengths_[i];
  const float h = SegmentDuration(i);
  const float start = knotTimes_[i];

  // SegmentLength(i, 0, s) grows with s: [low, high] brackets the answer.
  float low = 0.0f, high = h;
  float s = whole > 0.0f ? local * h / whole : 0.5f * h;
  for (int iteration = 0; iteration < iterationLimit; ++iteration) {
    const float g = SegmentLength(i, 0.0f, s) - local;
    if (std::fabs(g) <= tolerance) return start + s;
    if (g < 0.0f) {
      low = std::max(low, s);
    } else {
      high = std::min(high, s);
    }
    // The derivative of the arc length by s is the speed, which makes this the Newton step for g =
    // 0.
    float next = s - g / SegmentSpeed(i, s);
    if (!(next > low && next < high)) next = 0.5f * (low + high);  // also catches a zero speed
    if (next == s) return start + s;                               // the parameter cannot move any further
    s = next;
  }
  // An iteration limit of 0 ends here too, unless the length was settled by the end checks above.
  return kNotFound;
}

float CSegmentedCurve3::VariationBetween(float t0, float t1, const CVector3* p0, const CVector3* p1) const {
  if (t0 == t1) return 0.0f;
  if (t1 < t0) {
    std::swap(t0, t1);
    // The given points belong to their parameters, so they change places with them.
    std::swap(p0, p1);
  }
  const CVector3 q0 = p0 ? *p0 : PointAt(t0);
  const CVector3 q1 = p1 ? *p1 : PointAt(t1);
  const CVector3 direction = (q1 - q0) / (t1 - t0);
  // The chord's point at the segment's start knot, so that local s and t name the same chord
  // point. With t0 = 1.5 and the knot at 1, the origin is q0 - 0.5 direction, and s = 0.5 gives
  // q0.
  const auto origin = [&](int segment) { return q0 + (knotTimes_[segment] - t0) * direction; };

  int i0, i1;
  float s0, s1;
  FindSegment(t0, i0, s0);
  FindSegment(t1, i1, s1);
  if (i0 == i1) return SegmentVariation(i0, s0, s1, origin(i0), direction);
  float variation = SegmentVariation(i0, s0, SegmentDuration(i0), origin(i0), direction);
  for (int i = i0 + 1; i < i1; ++i)
    variation += SegmentVariation(i, 0.0f, SegmentDuration(i), origin(i), direction);
  return variation + SegmentVariation(i1, 0.0f, s1, origin(i1), direction);
}
