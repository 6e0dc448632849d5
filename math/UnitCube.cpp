/*
 * Classifies points against the face, edge and corner planes of a cube centred on the origin, and
 * tests segments against its faces. The outcode comparisons are strict, so a point exactly on a
 * plane sets no bit for it. The segment test finds the point on each requested face plane and
 * accepts it when UnitCubeLerpOutcode finds it outside none of the other five.
 */
#include "math/UnitCube.h"

#include "math/detail/Ops.h"

using math_detail::Component;

int UnitCubeOutcode(const CVector3& p) {
  int code = 0;
  if (p.x > 0.5f) code |= 0x01;
  if (p.x < -0.5f) code |= 0x02;
  if (p.y > 0.5f) code |= 0x04;
  if (p.y < -0.5f) code |= 0x08;
  if (p.z > 0.5f) code |= 0x10;
  if (p.z < -0.5f) code |= 0x20;
  return code;
}

int UnitCubeLerpOutcode(const CVector3& p, const CVector3& q, float alpha, int mask) {
  const float beta = 1.0f - alpha;
  const CVector3 point(beta * q.x + alpha * p.x, beta * q.y + alpha * p.y, beta * q.z + alpha * p.z);
  return UnitCubeOutcode(point) & mask;
}

bool UnitCubeSegmentTest(const CVector3& p, const CVector3& q, int outcodeUnion) {
  // Face bit b names the plane axis b / 2 at +0.5 (even b) or -0.5 (odd b); its own bit is masked away.
  for (int b = 0; b < 6; ++b) {
    const int bit = 1 << b;
    if (!(outcodeUnion & bit)) continue;
    const int axis = b / 2;
    const float plane = (b % 2 == 0) ? 0.5f : -0.5f;
    const float qa = Component(q, axis);
    // alpha is the weight of P: P at 1 and Q at 0 meet the plane 0.5 at alpha 0.5. It is not held
    // to 0..1, so P and Q must not both lie outside the same face.
    const float alpha = (plane - qa) / (Component(p, axis) - qa);
    // Rounding can put the point a little beyond its own plane, which must not count as a miss.
    if (UnitCubeLerpOutcode(p, q, alpha, 0x3f & ~bit) == 0) return true;
  }
  return false;
}

int UnitCubeEdgeOutcode(const CVector3& p) {
  int code = 0;
  if (p.x + p.y > 1.0f) code |= 0x001;
  if (p.x - p.y > 1.0f) code |= 0x002;
  if (-p.x + p.y > 1.0f) code |= 0x004;
  if (-p.x - p.y > 1.0f) code |= 0x008;
  if (p.x + p.z > 1.0f) code |= 0x010;
  if (p.x - p.z > 1.0f) code |= 0x020;
  if (-p.x + p.z > 1.0f) code |= 0x040;
  if (-p.x - p.z > 1.0f) code |= 0x080;
  if (p.y + p.z > 1.0f) code |= 0x100;
  if (p.y - p.z > 1.0f) code |= 0x200;
  if (-p.y + p.z > 1.0f) code |= 0x400;
  if (-p.y - p.z > 1.0f) code |= 0x800;
  return code;
}

int UnitCubeCornerOutcode(const CVector3& p) {
  int code = 0;
  if (p.x + p.y + p.z > 1.5f) code |= 0x01;
  if (p.x + p.y - p.z > 1.5f) code |= 0x02;
  if (p.x - p.y + p.z > 1.5f) code |= 0x04;
  if (p.x - p.y - p.z > 1.5f) code |= 0x08;
  if (-p.x + p.y + p.z > 1.5f) code |= 0x10;
  if (-p.x + p.y - p.z > 1.5f) code |= 0x20;
  if (-p.x - p.y + p.z > 1.5f) code |= 0x40;
  if (-p.x - p.y - p.z > 1.5f) code |= 0x80;
  return code;
}
