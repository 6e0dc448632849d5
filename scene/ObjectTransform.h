#pragma once
// The transform arithmetic of scene objects: row-vector 4 x 4 matrices (a point p maps to p x M; A x B
// applies A first, MultiplyTransforms in math/Matrix.h), the local matrix S x Rx x Ry x Rz x T from position,
// angles in degrees and scale, its inverse by the fixed product of elementary matrices, the determinant and
// the decomposition of a matrix back into position, scale and angles. Pure computations; any thread.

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
// Matrix::Det in single precision: cofactor expansion along column 3, a term whose element in column 3
// is 0 skipped.
float TransformDeterminant(const Matrix& m);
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
