#pragma once
// The transform arithmetic of scene objects: row-vector 4 x 4 matrices (a point p maps to p x M; A x B
// applies A first, MultiplyTransforms in math/Matrix.h), the local matrix S x Rx x Ry x Rz x T from position,
// angles in degrees and scale, its inverse by the fixed product of elementary matrices, the determinant and
// the decomposition of a matrix back into position, scale and angles. Pure computations; any thread.

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

// Sines and cosines of the three angles (degrees); an angle of exactly 0 has sine 0 and cosine 1
// without evaluating the functions.
struct CRotationTerms {
  float sx, cx, sy, cy, sz, cz;
};
CRotationTerms RotationTerms(const Vector& angles);

// S(scale) x Rx x Ry x Rz x T(position), written out; row 3 is the position with its w.
Matrix BuildLocalMatrix(const Vector& position, const CRotationTerms& r, const Vector& scale);
// T(-position) x Rz(-z) x Ry(-y) x Rx(-x) x S(1 / scale), multiplied from the scale outwards. A scale
// component of 0 takes 0 for its reciprocal, so that no infinity reaches the matrix.
Matrix BuildInverseLocalMatrix(const Vector& position, const CRotationTerms& r, const Vector& scale);
// Cofactor expansion along column 3; a term whose element in column 3 is 0 is skipped.
float TransformDeterminantOfAny(const Matrix& m);
inline float TransformDeterminant(const Matrix& m) {
  if (m.m[0][3] != 0.0f || m.m[1][3] != 0.0f || m.m[2][3] != 0.0f) return TransformDeterminantOfAny(m);
  // Column 3 is (0, 0, 0, w), as in every placement matrix: only the term of row 3 is left, summed onto
  // 0 as the full expansion does.
  const float w = m.m[3][3];
  if (w == 0.0f) return 0.0f;
  const float(&a)[4] = m.m[0];
  const float(&b)[4] = m.m[1];
  const float(&c)[4] = m.m[2];
  return 0.0f + w * (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0]));
}
// A value of 0 gives 0, anything else its reciprocal.
inline float ReciprocalOrZero(float value) {
  return value == 0.0f ? 0.0f : 1.0f / value;
}

// The axis lengths of rows 0, 1 and 2, the third negated when the determinant is negative.
Vector TransformScale(const Matrix& m);
// Matrix::DecomposeLocationMatrix with scale.w = 1: `position` is row 3 (all four elements); `scale` the
// axis lengths with the sign rule; `angles` the three angles in degrees, each raised by 360 once when
// below 0 (w = 1). The rows are normalised by the axis lengths (a zero length normalises to 0). Near
// the poles (the normalised m02 at 1 - 0.000001 or beyond) the y angle is 270 or 90 and the z angle 0.
void DecomposeTransform(const Matrix& m, Vector& position, Vector& scale, Vector& angles);

// The box that Reset followed by Expand(local, matrix) gives, bit for bit: the world box of a local box.
// Each bound is the corner sum ((x + y) + z) + translation of the smaller (larger) of the two products
// on each axis, since rounding keeps the order of sums; where that is not certain to pick Expand's
// answer (a bound that is 0, infinite or NaN, where the sign of a zero or a NaN corner could differ),
// the eight corners are visited as Expand visits them.
void WorldBoxOf(const CBoundingBox& local, const Matrix& matrix, CBoundingBox& out);

// The eye position of a view matrix (world to eye, a rotation and a translation): the world point the
// matrix takes to the eye-space origin.
CVector3 EyePositionOfView(const Matrix& view);
// The eye of the camera that began the frame (CCamera::GetEyePosition); outside a frame, the eye of
// the view matrix the box visibility tests read (the origin while no rendering context is installed).
CVector3 RenderingEyePosition();

// Brings an angle in degrees into [0, 360).
float NormalizeAngle(float degrees);

bool IsFinite(float x, float y, float z);
bool IsFinite(const Matrix& m);
