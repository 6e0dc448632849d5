// CBoundingBox intersection queries: segments, triangles and a box swept against a triangle.

#include <cmath>

#include "math/BoundingBox.h"
#include "math/Intersection.h"
#include "math/UnitCube.h"
#include "math/detail/Ops.h"

using namespace math_detail;

namespace {

// A fraction of the move, not a distance: for a move 50 units long it reaches back 0.5 units.
constexpr float kSweepSlack = -0.01f;  // contacts slightly behind the start still count

bool StrictlyInside(const CBoundingBox& box, const CVector3& p) {
  return box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
         p.z < box.max.z;
}

}  // namespace

bool CBoundingBox::IntersectSegment(const CVector3& origin, const CVector3& direction, Vector& plane,
                                    float& t, CVector3& point) const {
  // t doubles as the running best, so on a tie the lower face number wins, and a segment ending
  // exactly on a face (s = 1) misses. origin is read again after point may have been written, so
  // the two must not be the same object.
  t = 1.0f;
  for (int face = 0; face < 6; ++face) {
    CVector3 corner[3];
    GetFaceTriangle(face, corner);
    float s;
    CVector3 hit;
    if (IntersectRayParallelogram(corner[0], corner[1], corner[2], origin, direction, &s, &hit) &&
        s >= 0.0f && s < t) {
      t = s;
      point = hit;
      plane = GetFacePlane(face);
    }
  }
  return t < 1.0f;
}

bool CBoundingBox::CollidesWithLineSegment(const CVector3& a, const CVector3& b) const {
  if (StrictlyInside(*this, a) || StrictlyInside(*this, b)) return true;
  return (GetOutcode(a) & GetOutcode(b)) == 0;
}

int CBoundingBox::GetOutcode(const CVector3& p) const {
  int code = 0;
  if (p.x > max.x) code |= 0x01;
  if (p.x < min.x) code |= 0x02;
  if (p.y > max.y) code |= 0x04;
  if (p.y < min.y) code |= 0x08;
  if (p.z > max.z) code |= 0x10;
  if (p.z < min.z) code |= 0x20;
  return code;
}

// The diagonal test is needed last because a large triangle can cut the cube with no vertex inside
// it and no edge touching it.
bool CBoundingBox::IntersectsTriangle(const CVector3 triangle[3]) const {
  // Into the unit cube [-0.5, 0.5]^3.
  const CVector3 size(max.x - min.x, max.y - min.y, max.z - min.z);
  CVector3 v[3];
  int code[3];
  for (int k = 0; k < 3; ++k) {
    const CVector3& p = triangle[k];
    v[k] =
        CVector3((p.x - min.x) / size.x - 0.5f, (p.y - min.y) / size.y - 0.5f, (p.z - min.z) / size.z - 0.5f);
    code[k] = UnitCubeOutcode(v[k]);
    if (code[k] == 0) return true;  // a vertex inside
  }
  if (code[0] & code[1] & code[2]) return false;  // all beyond the same face
  // Triangle edges crossing a cube face inside the cube.
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& edge : kEdges) {
    const int a = edge[0], b = edge[1];
    if ((code[a] & code[b]) == 0 && UnitCubeSegmentTest(v[a], v[b], code[a] | code[b])) return true;
  }
  // Cube diagonals crossing the triangle.
  const CVector3 n = NormalizeUnlessTiny(Cross(Sub(v[0], v[1]), Sub(v[0], v[2])));
  const float d = -Dot(n, v[0]);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const float largest = std::fmax(ax, std::fmax(ay, az));
  // Dropping the axis where the normal is largest keeps the projected triangle from collapsing to
  // a line: a normal of (0.2, 0.9, 0.3) leaves x and z.
  int p = 0, q = 1;  // the two axes other than the dominant one (ties go to x, then y)
  if (ax == largest) {
    p = 1;
    q = 2;
  } else if (ay == largest) {
    q = 2;
  }
  static const CVector3 kStart[4] = {
      {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}};
  static const CVector3 kStep[4] = {
      {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}};
  for (int i = 0; i < 4; ++i) {
    // Solves for the plane along start - t * step: n = (0, 1, 0) and d = -0.25 give t = 0.25 on
    // the first diagonal. A diagonal lying in the plane gives 0/0, and the negated test below
    // skips that NaN too.
    const float t = (Dot(n, kStart[i]) + d) / Dot(n, kStep[i]);
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    const CVector3 h = Sub(kStart[i], Scale(kStep[i], t));
    float ap[3], aq[3];
    for (int k = 0; k < 3; ++k) {
      ap[k] = Component(h, p) - Component(v[k], p);
      aq[k] = Component(h, q) - Component(v[k], q);
    }
    const float c0 = ap[0] * aq[1] - aq[0] * ap[1];
    const float c1 = ap[1] * aq[2] - aq[1] * ap[2];
    const float c2 = ap[2] * aq[0] - aq[2] * ap[0];
    // Both windings; an exact 0 counts with the negative side.
    if ((c0 > 0.0f && c1 > 0.0f && c2 > 0.0f) || (!(c0 > 0.0f) && !(c1 > 0.0f) && !(c2 > 0.0f))) return true;
  }
  return false;
}

bool CBoundingBox::SweepAgainstTriangle(const CVector3 triangle[3], const Vector& trianglePlane,
                                        const CVector3& from, const CVector3& to, Vector& plane, float& t,
                                        CVector3& point) const {
  // from and to count only through their difference, so the box must already stand at the start of
  // the move. The three passes share best; on equal times the earlier pass keeps its plane.
  const CVector3 move = Sub(to, from);
  const CVector3 back = Neg(move);
  float best = 1.0f;
  CVector3 contact(0.0f, 0.0f, 0.0f);

  // Box corners moving into the triangle.
  for (int k = 0; k < 8; ++k) {
    float s;
    CVector3 hit;
    if (IntersectRayTriangle(triangle, GetCorner(k), move, &s, &hit) && s >= kSweepSlack && s < best) {
      best = s;
      contact = hit;
      plane = trianglePlane;
    }
  }

  // Triangle vertices moving (relatively) into the box faces.
  for (int face = 0; face < 6; ++face) {
    CVector3 corner[3];
    GetFaceTriangle(face, corner);
    for (int k = 0; k < 3; ++k) {
      float s;
      CVector3 hit;
      if (IntersectRayParallelogram(corner[0], corner[1], corner[2], triangle[k], back, &s, &hit) &&
          s >= kSweepSlack && s < best) {
        best = s;
        contact = hit;
        plane = GetFacePlane(face);
        // The face has moved by the time of contact, so the plane is put through the vertex
        // instead. A bottom face at y = 0 meeting a vertex at y = -4 gets w = 4.
        plane.w = -(plane.x * triangle[k].x + plane.y * triangle[k].y + plane.z * triangle[k].z);
      }
    }
  }

  // Triangle edges against the surfaces swept by the box edges.
  for (int k = 0; k < 3; ++k) {
    const CVector3& start = triangle[k];
    const CVector3 edge = Sub(triangle[(k + 1) % 3], start);
    for (int j = 0; j < 12; ++j) {
      CVector3 edgeStart, edgeDirection;
      GetEdge(j, edgeStart, edgeDirection);
      float e, u, s;
      CVector3 hit;
      // The parallelogram is spanned by the box edge and the move, so u runs along the box edge
      // and s is the contact time.
      if (!IntersectRayParallelogramUV(edgeStart, Add(edgeStart, edgeDirection), Add(edgeStart, move), start,
                                       edge, &e, &hit, &u, &s)) {
        continue;
      }
      // e stops short of 1 because that end is the start of the next triangle edge.
      if (!(e >= 0.0f && e < 1.0f) || !(s >= kSweepSlack && s < best)) continue;
      best = s;
      contact = hit;
      CVector3 normal = Cross(edgeDirection, edge);
      const float length = Length(normal);
      normal = length > 0.0f ? CVector3(normal.x / length, normal.y / length, normal.z / length)
                             : CVector3(1.0f, 0.0f, 0.0f);
      // The contact on the moved box edge.
      const CVector3 c = Add(Add(Scale(edgeStart, 1.0f - u - s), Scale(Add(edgeStart, edgeDirection), u)),
                             Scale(Add(edgeStart, move), s));
      plane = Vector(normal, -Dot(normal, c));
      // The cross product's sign depends on the edge directions, so the whole plane is negated
      // when it faces along the motion.
      if (Dot(back, normal) < 0.0f) plane = Vector(-plane.x, -plane.y, -plane.z, -plane.w);
    }
  }

  t = best;
  point = contact;
  // Accepted times are strictly below 1, so an exact comparison is enough to tell a miss.
  return best != 1.0f;
}
