#pragma once
// Matrix: a 4 x 4 single-precision transform, 16 floats stored row after row (64 bytes), copied bitwise.
//
// Element (r, c) is m[r][c], float number 4r + c. Rows 0, 1 and 2 are the images of the local x, y and
// z axes (rotation and scale in columns 0 to 2, 0 in column 3); row 3 is the translation with 1 in
// column 3. Points are row vectors multiplied from the left: p' = p x M, that is
//   p'(c) = p.x*m[0][c] + p.y*m[1][c] + p.z*m[2][c] + w*m[3][c]   (w = 1 for a point).
// Applying A and then B is the row-vector product A x B (MultiplyTransforms(A, B)). The 16 floats go
// unchanged to OpenGL's matrix calls, whose column convention describes the same transformation.
//
// The script product is written the other way round: Mult(a, b), and a * b in scripts, is
//   (a b)[i][j] = sum over k of b[i][k] * a[k][j],
// the plain row product b x a: b acts first, then a (OpenGL's a.b). The engine's own code composes
// with MultiplyTransforms.
//
// Elements are formed in double precision and rounded to float where they are stored, except in
// MultiplyTransforms and Mult_SSE, which work in float. Pure computations; any thread.

#include "math/Vector.h"
#include "math/Vector3.h"

class Matrix {
 public:
  // Leaves the elements unset.
  Matrix() = default;
  // Sixteen floats in memory order: m[0][0], m[0][1], ... m[3][3].
  constexpr Matrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
  constexpr Matrix(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3)
      : m{{r0.x, r0.y, r0.z, r0.w},
          {r1.x, r1.y, r1.z, r1.w},
          {r2.x, r2.y, r2.z, r2.w},
          {r3.x, r3.y, r3.z, r3.w}} {}
  // Sixteen floats in memory order.
  explicit Matrix(const float* sixteen);

  static constexpr Matrix Identity() { return Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

  // Row i (callers keep i in 0..3).
  constexpr Vector Row(int i) const { return Vector(m[i][0], m[i][1], m[i][2], m[i][3]); }
  constexpr void SetRow(int i, const Vector& v) {
    m[i][0] = v.x;
    m[i][1] = v.y;
    m[i][2] = v.z;
    m[i][3] = v.w;
  }

  // Element by element over all sixteen.
  Matrix operator+(const Matrix& b) const;
  Matrix operator-(const Matrix& b) const;
  Matrix operator*(float s) const;
  // This matrix applied to v: x*row0 + y*row1 + z*row2 + w*row3.
  Vector operator*(const Vector& v) const;
  // The script product (this b): b acts first, then this matrix.
  Matrix operator*(const Matrix& b) const;

  // This := the script product (a b). This may be a or b.
  void Mult(const Matrix& a, const Matrix& b);
  // The same product in four single-precision lanes: each row i of the result is
  // (b[i][0] row0(a) + b[i][1] row1(a)) + (b[i][2] row2(a) + b[i][3] row3(a)). This may be a or b.
  void Mult_SSE(const Matrix& a, const Matrix& b);
  // x*row0 + y*row1 + z*row2 + row3 in the first three columns: v as a point.
  CVector3 MultFrom3To3(const CVector3& v) const;
  // x*row0 + y*row1 + z*row2 in the first three columns: v as a direction.
  CVector3 Mult3(const CVector3& v) const;
  // (row0 . v, row1 . v, row2 . v) over the first three columns: the transposed rotation.
  CVector3 TransMult3(const CVector3& v) const;

  // Over the first three columns of all four rows: the largest element or 0, the largest magnitude,
  // the smallest element or 0.
  double Max() const;
  double AbsMax() const;
  double Min() const;
  // Every diagonal element strictly within Vector::Epsilon of 1 and every other one of 0 (all sixteen).
  bool IsIdentity() const;
  // Rows 0 to 2 by the Vector rule: divided (all four elements) by the length of their first three,
  // a zero row's first three become (1, 0, 0).
  void Normalize();

  // Expanded along column 3: -m03 D0 + m13 D1 - m23 D2 + m33 D3, Di the 3 x 3 determinant of the first
  // three columns of the other rows; a term whose element in column 3 is 0 is skipped. For an affine
  // matrix this is the determinant of the upper-left 3 x 3.
  double Det() const;
  // The adjugate (transposed cofactors): this times it is Det() times the identity.
  Matrix Adjoint() const;
  // The adjugate divided by Det(); a |Det()| below 1e-12 counts as 1 (a singular matrix gives its
  // adjugate).
  Matrix InverseMatrix() const;
  // The inverse of translation x Z(R.z) x Y(R.y) x X(R.x) x scale in the script product: T := row 3;
  // S.x, S.y, S.z := the lengths of rows 0, 1, 2 (S.z negated when Det() < 0; S.w untouched);
  // R := the angles in degrees, each in [0, 360), R.y in [0, 90] or [270, 360), R.w := 1. A row of
  // zero length normalises to 0.
  void DecomposeLocationMatrix(Vector& translation, Vector& rotation, Vector& scale) const;
  // (u, v, 0, 0) with u m[0][0] + v m[1][0] = q.x and u m[0][1] + v m[1][1] = q.y; a singular system
  // gives non-finite values.
  Vector LinearEquation2(const Vector& q) const;

  float m[4][4];
};

static_assert(sizeof(Matrix) == 64);

// a x b: a acts first, then b.
inline Matrix MultiplyTransforms(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}
