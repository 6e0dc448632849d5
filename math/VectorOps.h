#pragma once
// Vector helpers of the curve library: thresholded normalising, the unit cross product, orthonormal
// frames and the 3 x 3 determinant. Pure computations; any thread.

#include "math/Vector3.h"

// Angle conversions, as the engine holds them (single precision).
inline constexpr float kDegreesPerRadian = 57.29578f;
inline constexpr float kRadiansPerDegree = 0.017453292f;

// The length threshold the curve code normalises with.
inline constexpr float kNormalizeThreshold = 1e-6f;

// When the length of v is above the threshold, divides v by it and returns the length; otherwise leaves
// v unchanged and returns 0.
inline float NormalizeWithThreshold(CVector3& v, float threshold) {
  const float length = v.length();
  if (length > threshold) {
    v /= length;
    return length;
  }
  return 0.0f;
}

// a x b divided by its length when that length is above 1e-6, else a x b as it came out.
inline CVector3 UnitCross(const CVector3& a, const CVector3& b) {
  CVector3 c = a.cross(b);
  NormalizeWithThreshold(c, kNormalizeThreshold);
  return c;
}

// Gram-Schmidt in place: u normalised; v made perpendicular to u and normalised; w made perpendicular to
// the new u and v and normalised; each normalising with the threshold 1e-6 (a shorter vector stays).
void GramSchmidtOrthonormalize(CVector3& u, CVector3& v, CVector3& w);

// A right-handed frame (u, v, w) around w: w is normalised first unless `wIsUnit` says it already has
// unit length (and stays as it is when its length is 1e-6 or less). u is perpendicular to w in the
// plane of w's two larger components, v = w x u. A zero w gives u = (1, 0, 0) and v = (0, 1, 0).
void OrthonormalBasisFromVector(CVector3& u, CVector3& v, CVector3& w, bool wIsUnit);

// The determinant of the matrix with rows (a, b, c), (d, e, f), (g, h, i), computed as
// b f g + c d h + a e i - a f h - b d i - c e g.
constexpr float Determinant3(float a, float b, float c, float d, float e, float f, float g, float h,
                             float i) {
  return b * f * g + c * d * h + a * e * i - a * f * h - b * d * i - c * e * g;
}
