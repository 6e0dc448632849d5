// CBoundingBox: growth, parts of the box, the vector from a point and drawing.

#include "math/BoundingBox.h"

#include <xmmintrin.h>

#include <cmath>
#include <initializer_list>

#include "math/MathHooks.h"
#include "math/detail/Ops.h"

using namespace math_detail;

// Half the space diagonal, summed in double: sizes 2, 3 and 6 give sqrt(49) / 2 = 3.5.
double CBoundingBox::GetBoundingSphereRadius() const {
  const double dx = SizeX(), dy = SizeY(), dz = SizeZ();
  return std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5;
}

// Height (y) is left out, so this is the radius of the circle round the footprint: 6 by 8 gives 5.
double CBoundingBox::GetXZRadius() const {
  const double dx = SizeX(), dz = SizeZ();
  return std::sqrt(dx * dx + dz * dz) * 0.5;
}

namespace {

// How far [low, high] lies beyond [min, max] on one axis; 0 when they overlap or touch.
inline double Gap(float min, float max, float low, float high) {
  // Widening the first operand makes the subtraction run in double, so close float bounds lose
  // nothing.
  if (low > max) return static_cast<double>(low) - max;
  if (min > high) return static_cast<double>(min) - high;
  return 0.0;
}

inline double Largest(double a, double b, double c) {
  const double ab = a > b ? a : b;
  return ab > c ? ab : c;
}

}  // namespace

// Adds the gaps of the three axes, not the straight-line distance: gaps of 3, 0 and 4 give 7,
// where MaxDistance gives 4. Boxes that touch or overlap give 0.
double CBoundingBox::OrvansteadDistance(const CBoundingBox& o) const {
  return Gap(min.x, max.x, o.min.x, o.max.x) + Gap(min.y, max.y, o.min.y, o.max.y) +
         Gap(min.z, max.z, o.min.z, o.max.z);
}

// A point is passed to Gap as an interval of no length, so one inside the box or on its surface
// gives 0.
double CBoundingBox::OrvansteadDistance(const CVector3& p) const {
  return Gap(min.x, max.x, p.x, p.x) + Gap(min.y, max.y, p.y, p.y) + Gap(min.z, max.z, p.z, p.z);
}

// The widest single-axis gap, which is never more than the straight-line distance between the
// boxes.
double CBoundingBox::MaxDistance(const CBoundingBox& o) const {
  return Largest(Gap(min.x, max.x, o.min.x, o.max.x), Gap(min.y, max.y, o.min.y, o.max.y),
                 Gap(min.z, max.z, o.min.z, o.max.z));
}

double CBoundingBox::MaxDistance(const CVector3& p) const {
  return Largest(Gap(min.x, max.x, p.x, p.x), Gap(min.y, max.y, p.y, p.y), Gap(min.z, max.z, p.z, p.z));
}

// Scales about the origin, not the box's centre, so the box moves too: x from 2 to 4 times 3
// becomes 6 to 12. A negative factor would put min above max.
CBoundingBox& CBoundingBox::operator*=(float s) {
  for (Vector* corner : {&min, &max}) {
    corner->x *= s;
    corner->y *= s;
    corner->z *= s;
    corner->w *= s;
  }
  return *this;
}

// Both bounds are tested for each axis, without an else: when min starts above max, the first
// point has to set both. A NaN coordinate fails both tests and changes nothing; w is left alone.
void CBoundingBox::Expand(const CVector3& point) {
  if (point.x < min.x) min.x = point.x;
  if (point.x > max.x) max.x = point.x;
  if (point.y < min.y) min.y = point.y;
  if (point.y > max.y) max.y = point.y;
  if (point.z < min.z) min.z = point.z;
  if (point.z > max.z) max.z = point.z;
}

// There is no validity test here: a source with huge min and hugely negative max simply fails the
// comparisons.
void CBoundingBox::Expand(const CBoundingBox& other) {
  if (other.min.x < min.x) min.x = other.min.x;
  if (other.max.x > max.x) max.x = other.max.x;
  if (other.min.y < min.y) min.y = other.min.y;
  if (other.max.y > max.y) max.y = other.max.y;
  if (other.min.z < min.z) min.z = other.min.z;
  if (other.max.z > max.z) max.z = other.max.z;
}

// Both paths must return the same bits, so a change to one belongs in the other as well.
void CBoundingBox::Expand(const CBoundingBox& source, const Matrix& matrix) {
  if (UseSSEPath()) {
    ExpandSSE(source, matrix);
  } else {
    ExpandScalar(source, matrix);
  }
}

void CBoundingBox::ExpandSSE(const CBoundingBox& source, const Matrix& matrix) {
  // An invalid source has no real corners to transform, so this box stays as it was.
  if (!source.IsValid()) return;
  // Points are row vectors: a corner becomes x * row0 + y * row1 + z * row2 + row3, with the
  // translation in row 3.
  const __m128 row0 = _mm_loadu_ps(matrix.m[0]);
  const __m128 row1 = _mm_loadu_ps(matrix.m[1]);
  const __m128 row2 = _mm_loadu_ps(matrix.m[2]);
  const __m128 row3 = _mm_loadu_ps(matrix.m[3]);
  // The two candidate products per axis; corner k picks one of each by its bits.
  const __m128 x[2] = {_mm_mul_ps(_mm_set1_ps(source.min.x), row0),
                       _mm_mul_ps(_mm_set1_ps(source.max.x), row0)};
  const __m128 y[2] = {_mm_mul_ps(_mm_set1_ps(source.min.y), row1),
                       _mm_mul_ps(_mm_set1_ps(source.max.y), row1)};
  const __m128 z[2] = {_mm_mul_ps(_mm_set1_ps(source.min.z), row2),
                       _mm_mul_ps(_mm_set1_ps(source.max.z), row2)};
  // Loads four floats from x on, so x, y, z and w must lie next to each other in memory.
  const __m128 oldLow = _mm_loadu_ps(&min.x);
  const __m128 oldHigh = _mm_loadu_ps(&max.x);
  __m128 low = oldLow;
  __m128 high = oldHigh;
  for (int k = 0; k < 8; ++k) {
    // Corner 5 is binary 101 and takes max x, min y and max z. The order of the additions decides
    // the rounding and has to match ExpandAxis.
    const __m128 corner =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(x[k & 1], y[(k >> 1) & 1]), z[(k >> 2) & 1]), row3);
    // MINPS/MAXPS answer their second operand when a lane compares false (equal or NaN), exactly as
    // the scalar "if (value < bound) bound = value" does.
    low = _mm_min_ps(corner, low);
    high = _mm_max_ps(corner, high);
  }
  // Only x, y and z take part: put the old w lanes back.
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  // Storing comes last, after the source has been read, so a box may be expanded by its own
  // transformed self.
  _mm_storeu_ps(&min.x, _mm_or_ps(_mm_and_ps(xyz, low), _mm_andnot_ps(xyz, oldLow)));
  _mm_storeu_ps(&max.x, _mm_or_ps(_mm_and_ps(xyz, high), _mm_andnot_ps(xyz, oldHigh)));
}

namespace {

// One axis of the scalar Expand: the eight corner values, summed and visited in the SSE path's order
// (corner 0 to 7, ((x + y) + z) + translation), so that both paths give the same bits.
inline void ExpandAxis(const float x[2], const float y[2], const float z[2], float translation, float& low,
                       float& high) {
  for (int k = 0; k < 8; ++k) {
    const float value = x[k & 1] + y[(k >> 1) & 1] + z[(k >> 2) & 1] + translation;
    // The old bound stays on a tie or a NaN value; swapping the operands or using <= would break
    // the match with the SSE path.
    low = value < low ? value : low;
    high = value > high ? value : high;
  }
}

}  // namespace

void CBoundingBox::ExpandScalar(const CBoundingBox& source, const Matrix& matrix) {
  if (!source.IsValid()) return;
  const auto& m = matrix.m;
  const CBoundingBox& s = source;
  // Digits in the names are the output axis, that is the matrix column: x0, y0 and z0 hold what
  // each source axis adds to the new x, for its min and max.
  const float x0[2] = {s.min.x * m[0][0], s.max.x * m[0][0]}, y0[2] = {s.min.y * m[1][0], s.max.y * m[1][0]},
              z0[2] = {s.min.z * m[2][0], s.max.z * m[2][0]};
  const float x1[2] = {s.min.x * m[0][1], s.max.x * m[0][1]}, y1[2] = {s.min.y * m[1][1], s.max.y * m[1][1]},
              z1[2] = {s.min.z * m[2][1], s.max.z * m[2][1]};
  const float x2[2] = {s.min.x * m[0][2], s.max.x * m[0][2]}, y2[2] = {s.min.y * m[1][2], s.max.y * m[1][2]},
              z2[2] = {s.min.z * m[2][2], s.max.z * m[2][2]};
  float lowX = min.x, highX = max.x, lowY = min.y, highY = max.y, lowZ = min.z, highZ = max.z;
  ExpandAxis(x0, y0, z0, m[3][0], lowX, highX);
  ExpandAxis(x1, y1, z1, m[3][1], lowY, highY);
  ExpandAxis(x2, y2, z2, m[3][2], lowZ, highZ);
  min.x = lowX;
  max.x = highX;
  min.y = lowY;
  max.y = highY;
  min.z = lowZ;
  max.z = highZ;
}

// Normals point inwards, so normal · p + w is positive inside: with max.x = 5, face 1 gives 2 at x
// = 3 and -2 at x = 7. Even faces are the min sides, odd ones the max sides. An unknown face gives
// the zero plane.
Vector CBoundingBox::GetFacePlane(int face) const {
  switch (face) {
    case 0:
      return Vector(1.0f, 0.0f, 0.0f, -min.x);
    case 1:
      return Vector(-1.0f, 0.0f, 0.0f, max.x);
    case 2:
      return Vector(0.0f, 1.0f, 0.0f, -min.y);
    case 3:
      return Vector(0.0f, -1.0f, 0.0f, max.y);
    case 4:
      return Vector(0.0f, 0.0f, 1.0f, -min.z);
    case 5:
      return Vector(0.0f, 0.0f, -1.0f, max.z);
    default:
      return Vector(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

// Triangles i and i + 6 together cover one face: 0 and 6 use corners 0, 2, 4 and 6, sharing the
// edge between 2 and 4.
void CBoundingBox::GetFaceTriangle(int index, CVector3 out[3]) const {
  // Corner numbers of P0, P1, P2 for each face triangle.
  static constexpr unsigned char kCorners[12][3] = {
      {0, 2, 4}, {7, 5, 3}, {0, 1, 4}, {7, 6, 3}, {0, 1, 2}, {7, 6, 5},
      {4, 2, 6}, {5, 1, 3}, {1, 5, 4}, {6, 2, 3}, {1, 3, 2}, {6, 4, 5},
  };
  // A negative index turns into a huge unsigned value, so one test rejects both ends and leaves
  // out untouched.
  const unsigned i = static_cast<unsigned>(index);
  if (i >= 12) return;
  for (int p = 0; p < 3; ++p) out[p] = GetCorner(kCorners[i][p]);
}

// Edges 0 to 3 run along z from corners 0 to 3; 4 to 11 are the two rings of four round the z
// ends. The direction is the full edge, not a unit vector, and a bad index leaves both outputs
// unset.
void CBoundingBox::GetEdge(int index, CVector3& start, CVector3& direction) const {
  if (index < 0 || index > 11) return;
  if (index < 4) {
    start = GetCorner(index);
    direction = CVector3(0.0f, 0.0f, max.z - min.z);
    return;
  }
  static constexpr int kEndOffset[4] = {2, 0, 3, 1};
  const int j = index - 4;
  const CVector3 from = GetCorner(j);
  // The offsets walk each ring as 0, 2, 3, 1 and back to 0. Edge 9 has j = 5, so it runs from
  // corner 5 to corner 5 - 1 + 0 = 4.
  const CVector3 to = GetCorner(j - j % 4 + kEndOffset[j % 4]);
  start = from;
  direction = Sub(to, from);
}

CBoundingBox CBoundingBox::GetOctant(int index) const {
  CBoundingBox octant;
  // An index out of range returns the box as its default constructor leaves it.
  if (index < 0 || index > 7) return octant;
  const float cx = (min.x + max.x) * 0.5f;
  const float cy = (min.y + max.y) * 0.5f;
  const float cz = (min.z + max.z) * 0.5f;
  // Bit 0 selects x, bit 1 z and bit 2 y (not the corner order).
  octant.min = Vector((index & 1) ? cx : min.x, (index & 4) ? cy : min.y, (index & 2) ? cz : min.z, 1.0f);
  // Index 5 sets bits 0 and 2, hence the upper half in x and y and the lower half in z.
  // Neighbouring octants share the centre planes.
  octant.max = Vector((index & 1) ? max.x : cx, (index & 4) ? max.y : cy, (index & 2) ? max.z : cz, 1.0f);
  return octant;
}

// Returns the offset from the nearest point of the transformed box to the given point, zero when
// the point is inside. The matrix rows must be perpendicular, since each axis is corrected on its
// own.
CVector3 CBoundingBox::VectorFromPoint(const CVector3& point, const Matrix& matrix) const {
  const auto& m = matrix.m;
  const Vector centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f,
                      (min.w + max.w) * 0.5f);
  const CVector3 placed = Xyz(TransformVector(centre, matrix));
  const float size[3] = {max.x - min.x, max.y - min.y, max.z - min.z};
  CVector3 axis[3];
  float extent[3];
  for (int a = 0; a < 3; ++a) {
    const CVector3 row(m[a][0], m[a][1], m[a][2]);
    axis[a] = NormalizeUnlessTiny(row);
    // Row a is the image of the box's axis a, so its length scales that half extent.
    extent[a] = size[a] * 0.5f * Length(row);
  }
  CVector3 d = Sub(point, placed);
  float s[3];
  // All projections are taken from the centre offset before the loop below starts to change d.
  for (int a = 0; a < 3; ++a) s[a] = Dot(d, axis[a]);
  for (int a = 0; a < 3; ++a) {
    // Beyond a face only the half extent is taken off, leaving the excess; between the faces the
    // whole component goes. With half extents of 1, no rotation and an offset of (3, 0.5, 0), the
    // result is (2, 0, 0).
    if (s[a] <= -extent[a]) {
      d = Add(d, Scale(axis[a], extent[a]));
    } else if (s[a] >= extent[a]) {
      d = Sub(d, Scale(axis[a], extent[a]));
    } else {
      d = Sub(d, Scale(axis[a], s[a]));
    }
  }
  return d;
}

void CBoundingBox::Render(const Vector& colour) const {
  if (!IsValid()) return;
  const WireBoxHook hook = GetWireBoxHook();
  // The identity matrix goes along because the corners are passed as they stand; with no hook set,
  // nothing is drawn.
  if (hook) hook(*this, colour, Matrix::Identity(), 1.0f);
}
