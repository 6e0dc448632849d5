#pragma once
// CPortal: the shared rectangle of two sectors that touch face to face, seen from one of them. Each
// pair of touching sectors gets two one-way portals, one on each sector's portal list (Sector.h). The
// corners wind so that the plane's normal points from the source sector into the target.
//
// CPortalClipVolume: what the sector visibility walk can still see after looking through a chain of
// portals: up to three pairs of planes through the eye and the portal edges, applied as the GL user
// clip planes 0..5 (pair k as planes 2k and 2k + 1) while a sector is visited. Looking through a
// portal only ever replaces a plane by a tighter one.
//
// Planes are (nx, ny, nz, d) in world space; a point p is inside when n . p + d >= 0. Main thread; the
// clip volume drives the GL state of the current rendering context.

#include <cstdint>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CSector;

class CPortal {
 public:
  // The plane its corners lie in.
  enum EAxisKind : int32_t {
    AXIS_Z = 0,  // z = const
    AXIS_Y = 1,  // y = const
    AXIS_X = 2,  // x = const
  };

  // The axis kind from the corners (all x equal: AXIS_X, else all y equal: AXIS_Y, else AXIS_Z), the
  // plane through them (normal (c0 - c1) x (c2 - c1), or (1, 0, 0) when that is zero) and their box.
  CPortal(CSector* source, CSector* target, const CVector3& c0, const CVector3& c1, const CVector3& c2,
          const CVector3& c3);
  // Deletes the rest of the list after it.
  virtual ~CPortal();
  CPortal(const CPortal&) = delete;
  CPortal& operator=(const CPortal&) = delete;

  // A new portal from the target back to the source, corners in reverse order (its normal reversed).
  CPortal* MakeReverse() const;
  // The four corners in order as GL vertices, inside a GL_QUADS block the caller opened.
  void EmitVertices() const;

  int32_t axisKind = AXIS_Z;
  CVector3 corners[4];
  Vector plane{0.0f, 0.0f, 0.0f, 0.0f};
  CBoundingBox bounds;
  CSector* source = nullptr;  // not owned
  CSector* target = nullptr;  // not owned
  CPortal* next = nullptr;    // the next portal of the source's list (owned)
};

class CPortalClipVolume {
 public:
  struct CPlanePair {
    uint8_t active = 0;
    Vector planes[2] = {Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f, 0.0f)};
  };

  // Every pair inactive; the eye is the eye of the camera that renders (RenderingEyePosition). The
  // sector is the one the walk starts in.
  explicit CPortalClipVolume(const CSector* sector);
  // Every pair inactive, with the eye given.
  explicit CPortalClipVolume(const CVector3& eye);
  virtual ~CPortalClipVolume() = default;
  CPortalClipVolume(const CPortalClipVolume&) = default;
  CPortalClipVolume& operator=(const CPortalClipVolume&) = default;

  // Each active pair k sets and enables GL clip planes 2k and 2k + 1.
  void Apply() const;
  // Each active pair k disables GL clip planes 2k and 2k + 1.
  void Restore() const;
  // Narrows the volume to what is seen through the portal: the two pairs of the portal's edges that
  // run along the two axes of its plane.
  void NarrowThroughPortal(const CPortal& portal);
  // False when the portal faces the eye with its back, when its box lies wholly outside one of the
  // frustum planes 1..5 of the current rendering context (eye space, brought back through `view`,
  // world to eye), or wholly outside one of the context's set user clip planes.
  bool IsPortalVisible(const CPortal& portal, const Matrix& view) const;

  CPlanePair pairs[3];
  CVector3 eye;

 private:
  // Pair k from the edges e0a-e0b and e1a-e1b: each plane becomes the plane through the eye and its
  // edge when the pair was inactive or when the edge's first point lies strictly inside the current
  // plane (the new plane is the tighter one); otherwise the plane is kept.
  void SetPlanePair(int k, const CVector3& e0a, const CVector3& e0b, const CVector3& e1a,
                    const CVector3& e1b);
};
