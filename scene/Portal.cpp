/*
 * Builds the portal rectangles between sectors and turns them into clip planes. A portal fixes its
 * axis kind, plane and box on construction. A clip volume tests a portal with IsPortalVisible,
 * tightens itself with NarrowThroughPortal, and hands its planes to GL with Apply until Restore
 * switches them off. IsPortalVisible also reads the context's user clip planes, so its answer
 * depends on what is applied at that moment.
 */
#include "scene/Portal.h"

#include "math/MathHooks.h"
#include "render/gl/GLState.h"
#include "scene/ObjectTransform.h"

namespace {

// The direction of v, or (1, 0, 0) when v has no length.
CVector3 UnitOrX(const CVector3& v) {
  const float length = v.length();
  if (!(length > 0.0f)) return CVector3(1.0f, 0.0f, 0.0f);
  return CVector3(v.x / length, v.y / length, v.z / length);
}

float Side(const Vector& plane, const CVector3& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The plane through the eye and the edge a-b, the inside on the side the edge's winding gives.
Vector PlaneThroughEye(const CVector3& eye, const CVector3& a, const CVector3& b) {
  const CVector3 n = UnitOrX((a - eye).cross(a - b));
  return Vector(n.x, n.y, n.z, -n.dot(eye));
}

}  // namespace

// --- CPortal ----------------------------------------------------------------------------------------

CPortal::CPortal(CSector* source, CSector* target, const CVector3& c0, const CVector3& c1,
                 const CVector3& c2, const CVector3& c3)
    : corners{c0, c1, c2, c3}, source(source), target(target) {
  // The comparison is exact: corners that differ by a rounding error in x or y end up as AXIS_Z.
  if (c0.x == c1.x && c0.x == c2.x && c0.x == c3.x) {
    axisKind = AXIS_X;
  } else if (c0.y == c1.y && c0.y == c2.y && c0.y == c3.y) {
    axisKind = AXIS_Y;
  } else {
    axisKind = AXIS_Z;
  }
  const CVector3 n = UnitOrX((c0 - c1).cross(c2 - c1));
  plane = Vector(n.x, n.y, n.z, -n.dot(c0));
  for (const CVector3& corner : corners) bounds.Expand(corner);
}

CPortal::~CPortal() {
  // The rest of the list goes one by one, so that a long list needs no deep recursion.
  CPortal* rest = next;
  next = nullptr;
  while (rest) {
    CPortal* after = rest->next;
    // Unlinked first, so the nested destructor finds no list of its own to walk.
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
}

CPortal* CPortal::MakeReverse() const {
  return new CPortal(target, source, corners[3], corners[2], corners[1], corners[0]);
}

void CPortal::EmitVertices() const {
  for (const CVector3& corner : corners) GLVertexVector(corner);
}

// --- CPortalClipVolume ------------------------------------------------------------------------------

CPortalClipVolume::CPortalClipVolume(const CSector*) : eye(RenderingEyePosition()) {}

CPortalClipVolume::CPortalClipVolume(const CVector3& eyePosition) : eye(eyePosition) {}

void CPortalClipVolume::Apply() const {
  for (int k = 0; k < 3; ++k) {
    if (!pairs[k].active) continue;
    for (int i = 0; i < 2; ++i) {
      const float* plane = &pairs[k].planes[i].x;
      GlSetClipPlane(2 * k + i, plane);
      GlEnableClipPlane(2 * k + i, plane);
    }
  }
}

// Only disables: planes that were set before Apply do not come back, so an outer volume has to be
// applied again.
void CPortalClipVolume::Restore() const {
  for (int k = 0; k < 3; ++k) {
    if (!pairs[k].active) continue;
    GlDisableClipPlane(2 * k);
    GlDisableClipPlane(2 * k + 1);
  }
}

void CPortalClipVolume::SetPlanePair(int k, const CVector3& e0a, const CVector3& e0b, const CVector3& e1a,
                                     const CVector3& e1b) {
  CPlanePair& pair = pairs[k];
  // Read before either plane is set, because the first branch already turns the pair active.
  // Testing pair.active again below would measure the second edge against a zeroed plane, get 0
  // and leave that plane unset.
  const bool wasActive = pair.active != 0;
  // With the eye at the origin, the edge (-1, -1, -5) to (1, -1, -5) gives a normal along (0, 10,
  // -2). A later edge starting at (-1, -0.5, -5) lies inside and replaces the plane; one starting
  // at (-1, -2, -5) lies outside and changes nothing.
  if (!wasActive || Side(pair.planes[0], e0a) > 0.0f) {
    pair.planes[0] = PlaneThroughEye(eye, e0a, e0b);
    pair.active = 1;
  }
  if (!wasActive || Side(pair.planes[1], e1a) > 0.0f) {
    pair.planes[1] = PlaneThroughEye(eye, e1a, e1b);
    pair.active = 1;
  }
}

void CPortalClipVolume::NarrowThroughPortal(const CPortal& portal) {
  const CVector3* c = portal.corners;
  switch (portal.axisKind) {
    case CPortal::AXIS_Z:
      // Opposite edges share a pair and run in opposite directions, so their planes face each
      // other. The pair not named in a case keeps what earlier portals gave it.
      SetPlanePair(0, c[0], c[1], c[2], c[3]);
      SetPlanePair(1, c[1], c[2], c[3], c[0]);
      break;
    case CPortal::AXIS_Y:
      SetPlanePair(0, c[0], c[1], c[2], c[3]);
      SetPlanePair(2, c[1], c[2], c[3], c[0]);
      break;
    default:
      SetPlanePair(1, c[1], c[2], c[3], c[0]);
      SetPlanePair(2, c[0], c[1], c[2], c[3]);
      break;
  }
}

bool CPortalClipVolume::IsPortalVisible(const CPortal& portal, const Matrix& view) const {
  const CVector3 normal(portal.plane.x, portal.plane.y, portal.plane.z);
  // An eye exactly in the portal's plane gives 0 and is rejected too.
  if ((portal.corners[1] - eye).dot(normal) <= 0.0f) return false;
  // The near plane (0) is left out: the eye may stand right at the portal.
  const Vector* frustum = GlGetClipPlanes();
  if (!portal.bounds.IsInsidePlanes(5, frustum + 1, view)) return false;
  for (int i = 0; i < 6; ++i) {
    const Vector* plane = GlGetClipPlane(i);
    if (plane && !portal.bounds.IsInsidePointsAndPlanes(1, plane, 0, nullptr)) return false;
  }
  return true;
}
