#pragma once
// Splitting a 4 x 4 transform into scale, rotation quaternion and translation (the pose record of the
// mesh-hierarchy and animation code). Pure computation; any thread.

#include "math/Matrix.h"
#include "math/Vector3.h"

// Ten floats in this order: scale x, y, z; rotation quaternion w, x, y, z (identity 1, 0, 0, 0);
// translation x, y, z. It stands for the matrix whose rows 0..2 are the rotation's rows times the
// scale's x, y and z, and whose row 3 is the translation: scale, then rotation, then translation.
struct CPoseTransform {
  CVector3 scale;
  float rotation[4];  // w, x, y, z
  CVector3 translation;
};

static_assert(sizeof(CPoseTransform) == 40);

// Decomposes `matrix` (rows 0..2 the scaled axes, row 3 the translation):
// - scale = the lengths of the x, y, z parts of rows 0, 1, 2, scale z negated when the determinant of
//   the whole matrix is negative (a mirror is kept in the z scale);
// - rotation = the quaternion of the normalised 3 x 3 part read as Euler angles (rotation about X
//   first, then Y, then Z; near Y = +-90 degrees Z is taken as 0), qZ qY qX; each half angle is taken
//   from the angle wrapped into [0, 360) degrees, which fixes the quaternion's overall sign;
// - translation = row 3.
// A row 0, 1 or 2 of zero length (zero scale) has no rotation to recover.
void MatrixToQuaternion(CPoseTransform& out, const Matrix& matrix);
