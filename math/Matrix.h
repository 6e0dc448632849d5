#pragma once
// Matrix: a 4 x 4 single-precision transform, 16 floats stored row after row (64 bytes), copied bitwise.
//
// Element (r, c) is m[r][c], float number 4r + c. Rows 0, 1 and 2 are the images of the local x, y and
// z axes (rotation and scale in columns 0 to 2, 0 in column 3); row 3 is the translation with 1 in
// column 3. Points are row vectors multiplied from the left: p' = p x M, that is
//   p'(c) = p.x*m[0][c] + p.y*m[1][c] + p.z*m[2][c] + w*m[3][c]   (w = 1 for a point).
// Applying A and then B is the row-vector product A x B. The 16 floats go unchanged to OpenGL's matrix
// calls, whose column convention describes the same transformation.

class Matrix {
 public:
  // Leaves the elements unset.
  Matrix() = default;
  // Sixteen floats in memory order: m[0][0], m[0][1], ... m[3][3].
  constexpr Matrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

  static constexpr Matrix Identity() { return Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

  float m[4][4];
};

static_assert(sizeof(Matrix) == 64);
