// CBoundingBox visibility tests: planes against (transformed) boxes, the sphere-plane and line tests.

#include <cmath>

#include "math/BoundingBox.h"
#include "math/MathHooks.h"
#include "math/detail/Ops.h"

using namespace math_detail;

namespace {

// The box is outside the plane (given in the box's own space): its corner furthest along the normal
// is strictly below zero. A zero or NaN coefficient takes the max side.
bool IsOutside(const CBoundingBox& box, float a, float b, float c, float d) {
  const float x = a < 0.0f ? box.min.x : box.max.x;
  const float y = b < 0.0f ? box.min.y : box.max.y;
  const float z = c < 0.0f ? box.min.z : box.max.z;
  return a * x + b * y + c * z + d < 0.0f;
}

bool IsOutside(const CBoundingBox& box, const Vector& p) {
  return IsOutside(box, p.x, p.y, p.z, p.w);
}

// The plane p lives in a space S and `m` takes the box's space into S: bring the plane back into the
// box's space (each row of m dotted with the plane) and test there.
bool IsOutside(const CBoundingBox& box, const Vector& p, const Matrix& m) {
  const auto& r = m.m;
  const float a = r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3] * p.w;
  const float b = r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3] * p.w;
  const float c = r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3] * p.w;
  const float d = r[3][0] * p.x + r[3][1] * p.y + r[3][2] * p.z + r[3][3] * p.w;
  return IsOutside(box, a, b, c, d);
}

bool PassesFrustum(const CBoundingBox& box, const CCullingContext* context, const Matrix& toEye) {
  if (!context) return true;
  const Vector* planes = context->GetClipPlanes();
  for (int i = 0; i < 6; ++i) {
    if (IsOutside(box, planes[i], toEye)) return false;
  }
  return true;
}

// User clip planes are in world space; `toWorld` is null for a box already there.
bool PassesClipPlanes(const CBoundingBox& box, const CCullingContext* context, const Matrix* toWorld) {
  if (!context) return true;
  for (int i = 0; i < 6; ++i) {
    const Vector* plane = context->GetClipPlane(i);
    if (!plane) continue;
    if (toWorld ? IsOutside(box, *plane, *toWorld) : IsOutside(box, *plane)) return false;
  }
  return true;
}

}  // namespace

bool CBoundingBox::IsInFrustumTransformed(const Matrix& matrix) const {
  return PassesFrustum(*this, GetCullingContext(), matrix);
}

bool CBoundingBox::IsInFrustum() const {
  if (!IsValid()) return false;
  const CCullingContext* context = GetCullingContext();
  if (!context) return true;
  return PassesFrustum(*this, context, context->GetViewMatrix()) && PassesClipPlanes(*this, context, nullptr);
}

bool CBoundingBox::IsVisibleTransformed(const Matrix& matrix) const {
  if (!IsValid()) return false;
  const CCullingContext* context = GetCullingContext();
  if (!context) return true;
  return PassesFrustum(*this, context, Then(matrix, context->GetViewMatrix())) &&
         PassesClipPlanes(*this, context, &matrix);
}

bool CBoundingBox::IsInFrustumComposed(const Matrix& a, const Matrix& b) const {
  if (!IsValid()) return false;
  const CCullingContext* context = GetCullingContext();
  if (!context) return true;
  return PassesFrustum(*this, context, Then(b, a));
}

bool CBoundingBox::IsInsideClipPlanesTransformed(const Matrix& matrix) const {
  return PassesClipPlanes(*this, GetCullingContext(), &matrix);
}

bool CBoundingBox::IsInsidePlanesTransformed(int planeCount, const Vector* planes, const Matrix& matrix,
                                             int pointCount, const CVector3* points) const {
  for (int i = 0; i < planeCount; ++i) {
    if (IsOutside(*this, planes[i], matrix)) return false;
  }
  return true;
}

bool CBoundingBox::IsInsideConvexVolume(int planeCount, const Vector* planes, int pointCount,
                                        const CVector3* points) const {
  if (pointCount > 0) {
    int beyond[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < pointCount; ++i) {
      const CVector3& p = points[i];
      if (p.x < min.x) ++beyond[0];
      if (p.y < min.y) ++beyond[1];
      if (p.z < min.z) ++beyond[2];
      if (p.x > max.x) ++beyond[3];
      if (p.y > max.y) ++beyond[4];
      if (p.z > max.z) ++beyond[5];
    }
    for (int count : beyond) {
      if (count == pointCount) return false;
    }
  }
  for (int i = 0; i < planeCount; ++i) {
    if (IsOutside(*this, planes[i])) return false;
  }
  return true;
}

bool CBoundingBox::IsInFrontOfPlane(const Vector& plane) const {
  const CVector3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
  const float radius = 0.5f * Length(Sub(Xyz(max), Xyz(min)));
  const CVector3 normal(plane.x, plane.y, plane.z);
  const float distance = (Dot(normal, centre) + plane.w) / Length(normal);
  return !(distance < radius);
}

bool CBoundingBox::IsNearLine(const CVector3& point, const CVector3& direction) const {
  const CVector3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
  const float t = Dot(Sub(centre, point), direction) / Dot(direction, direction);
  const CVector3 nearest = Add(point, Scale(direction, t));
  return Length(Sub(centre, nearest)) < 0.5f * Length(Sub(Xyz(max), Xyz(min)));
}
