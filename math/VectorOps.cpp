/*
 * Builds orthonormal frames in place, either by straightening three given vectors or by deriving
 * two perpendiculars from one.
 */
#include "math/VectorOps.h"

#include <cmath>

void GramSchmidtOrthonormalize(CVector3& u, CVector3& v, CVector3& w) {
  NormalizeWithThreshold(u, kNormalizeThreshold);
  v -= u.dot(v) * u;
  NormalizeWithThreshold(v, kNormalizeThreshold);
  // u and v are perpendicular by now, so both projections can be measured on the unmodified w.
  const float wu = w.dot(u), wv = w.dot(v);
  w = w - wu * u - wv * v;
  NormalizeWithThreshold(w, kNormalizeThreshold);
}

void OrthonormalBasisFromVector(CVector3& u, CVector3& v, CVector3& w, bool wIsUnit) {
  if (!wIsUnit) NormalizeWithThreshold(w, kNormalizeThreshold);
  // A tie such as w = (0, 0, 1) comes here, giving u = (-1, 0, 0) and v = (0, -1, 0).
  if (std::fabs(w.x) >= std::fabs(w.y)) {
    const float length = std::sqrt(w.x * w.x + w.z * w.z);
    if (length == 0.0f) {  // only the zero vector gets here: no direction to build around
      u = CVector3::UNIT_X;
      v = CVector3::UNIT_Y;
      return;
    }
    u = CVector3(-w.z, 0.0f, w.x) / length;
  } else {
    u = CVector3(0.0f, w.z, -w.y) / std::sqrt(w.y * w.y + w.z * w.z);
  }
  v = w.cross(u);
}
