/*
 * Implements the products, inverse and decomposition of the 4 x 4 transform. Det, Adjoint and
 * InverseMatrix all rest on Minor, and DecomposeLocationMatrix takes the sign of Det to detect
 * mirroring. Results are built in locals and returned, so operands stay intact; Mult_SSE writes in
 * place and therefore depends on its order of loads and stores.
 */
#include "math/Matrix.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
// Compared with the sine of the y angle: within about 0.08 degrees of a quarter turn the general
// formulas give way to the pole cases.
constexpr double kPoleThreshold = 1.0 - 1e-6;
constexpr double kDegreesPerRadian = 57.29578f;  // the engine's float constant
constexpr double kSingularDeterminant = 1e-12;

float F(double value) {
  return static_cast<float>(value);
}

// The 3 x 3 determinant of the rows (a, b, c), (d, e, f), (g, h, l).
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double l) {
  return b * f * g + c * d * h + a * e * l - a * f * h - b * d * l - c * e * g;
}

// The 3 x 3 determinant of the matrix without `row` and `column`, the other rows and columns in order.
double Minor(const Matrix& mat, int row, int column) {
  // r and c list the three kept indices in ascending order: leaving out row 1 gives r = {0, 2, 3}.
  // The cofactor sign is left to the callers.
  int r[3], c[3];
  for (int i = 0, n = 0; i < 4; ++i) {
    if (i != row) r[n++] = i;
  }
  for (int j = 0, n = 0; j < 4; ++j) {
    if (j != column) c[n++] = j;
  }
  const auto& m = mat.m;
  return Det3(m[r[0]][c[0]], m[r[0]][c[1]], m[r[0]][c[2]], m[r[1]][c[0]], m[r[1]][c[1]], m[r[1]][c[2]],
              m[r[2]][c[0]], m[r[2]][c[1]], m[r[2]][c[2]]);
}

double RowLength(const float (&row)[4]) {
  return std::sqrt(static_cast<double>(row[0]) * row[0] + static_cast<double>(row[1]) * row[1] +
                   static_cast<double>(row[2]) * row[2]);
}

// Lets a zero-length row become zeros, where a plain division would feed infinities or NaN into
// the angle formulas.
double ReciprocalOrZero(double value) {
  return value == 0 ? 0 : 1 / value;
}

float Degrees(double radians) {
  float degrees = F(radians * kDegreesPerRadian);
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees + 0.0f;  // -0 (asin of -0) becomes 0
}

}  // namespace

Matrix::Matrix(const float* sixteen) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = sixteen[4 * i + j];
  }
}

Matrix Matrix::operator+(const Matrix& b) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = F(static_cast<double>(m[i][j]) + b.m[i][j]);
  }
  return r;
}

Matrix Matrix::operator-(const Matrix& b) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = F(static_cast<double>(m[i][j]) - b.m[i][j]);
  }
  return r;
}

Matrix Matrix::operator*(float s) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = F(static_cast<double>(m[i][j]) * s);
  }
  return r;
}

Vector Matrix::operator*(const Vector& v) const {
  Vector r;
  for (int j = 0; j < 4; ++j) {
    r[j] = F(static_cast<double>(v.x) * m[0][j] + static_cast<double>(v.y) * m[1][j] +
             static_cast<double>(v.z) * m[2][j] + static_cast<double>(v.w) * m[3][j]);
  }
  return r;
}

Matrix Matrix::operator*(const Matrix& b) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The operands are swapped against the usual row product. With this a translation by 1 in x
      // and b a scale by 2, x = 3 goes to 6 and then 7; exchanged, it would go to 4 and then 8.
      r.m[i][j] = F(static_cast<double>(b.m[i][0]) * m[0][j] + static_cast<double>(b.m[i][1]) * m[1][j] +
                    static_cast<double>(b.m[i][2]) * m[2][j] + static_cast<double>(b.m[i][3]) * m[3][j]);
    }
  }
  return r;
}

void Matrix::Mult(const Matrix& a, const Matrix& b) {
  // Formed apart and copied, so that this matrix may be one of the operands.
  *this = a * b;
}

void Matrix::Mult_SSE(const Matrix& a, const Matrix& b) {
#if defined(__SSE__)
  const __m128 a0 = _mm_loadu_ps(a.m[0]), a1 = _mm_loadu_ps(a.m[1]);
  const __m128 a2 = _mm_loadu_ps(a.m[2]), a3 = _mm_loadu_ps(a.m[3]);
  for (int i = 0; i < 4; ++i) {
    // Row i of b is read before row i of this matrix is stored, and a was read first, so either
    // operand may be this matrix.
    const __m128 bi = _mm_loadu_ps(b.m[i]);
    // Each element of row i of b is spread over four lanes, so that it scales a whole row of a at
    // once.
    const __m128 b0 = _mm_shuffle_ps(bi, bi, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 b1 = _mm_shuffle_ps(bi, bi, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 b2 = _mm_shuffle_ps(bi, bi, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 b3 = _mm_shuffle_ps(bi, bi, _MM_SHUFFLE(3, 3, 3, 3));
    // The pairing of the sums affects float rounding; the plain branch below groups its terms the
    // same way.
    const __m128 row = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, a0), _mm_mul_ps(b1, a1)),
                                  _mm_add_ps(_mm_mul_ps(b2, a2), _mm_mul_ps(b3, a3)));
    _mm_storeu_ps(m[i], row);
  }
#else
  // All rows of a are needed for every result row, so a is copied whole in case it is this matrix;
  // of b only the current row is needed, and `bi` holds it.
  const Matrix first = a;
  for (int i = 0; i < 4; ++i) {
    const float bi[4] = {b.m[i][0], b.m[i][1], b.m[i][2], b.m[i][3]};
    for (int j = 0; j < 4; ++j) {
      m[i][j] =
          (bi[0] * first.m[0][j] + bi[1] * first.m[1][j]) + (bi[2] * first.m[2][j] + bi[3] * first.m[3][j]);
    }
  }
#endif
}

CVector3 Matrix::MultFrom3To3(const CVector3& v) const {
  CVector3 r;
  for (int j = 0; j < 3; ++j) {
    // Column 3 is not read and there is no division by w, so this suits affine matrices, not
    // projections.
    r[j] = F(static_cast<double>(v.x) * m[0][j] + static_cast<double>(v.y) * m[1][j] +
             static_cast<double>(v.z) * m[2][j] + m[3][j]);
  }
  return r;
}

CVector3 Matrix::Mult3(const CVector3& v) const {
  CVector3 r;
  for (int j = 0; j < 3; ++j) {
    r[j] = F(static_cast<double>(v.x) * m[0][j] + static_cast<double>(v.y) * m[1][j] +
             static_cast<double>(v.z) * m[2][j]);
  }
  return r;
}

CVector3 Matrix::TransMult3(const CVector3& v) const {
  CVector3 r;
  for (int i = 0; i < 3; ++i) {
    // Undoes Mult3 only for a pure rotation. A scale stays in, squared: with scale 2, (1, 0, 0)
    // becomes (2, 0, 0) through Mult3 and (4, 0, 0) after this.
    r[i] = F(static_cast<double>(m[i][0]) * v.x + static_cast<double>(m[i][1]) * v.y +
             static_cast<double>(m[i][2]) * v.z);
  }
  return r;
}

double Matrix::Max() const {
  float best = 0.0f;
  for (const auto& row : m) best = std::max({best, row[0], row[1], row[2]});
  return best;
}

double Matrix::AbsMax() const {
  float best = 0.0f;
  for (const auto& row : m) best = std::max({best, std::fabs(row[0]), std::fabs(row[1]), std::fabs(row[2])});
  return best;
}

double Matrix::Min() const {
  float best = 0.0f;
  for (const auto& row : m) best = std::min({best, row[0], row[1], row[2]});
  return best;
}

bool Matrix::IsIdentity() const {
  const double eps = Vector::Epsilon;
  const float low = F(1 - eps), high = F(1 + eps), off = F(eps);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float e = m[i][j];
      // Written as "inside the range" so that a NaN element fails the comparisons and the answer
      // is false.
      const bool near = i == j ? (low < e && e < high) : (-off < e && e < off);
      if (!near) return false;
    }
  }
  return true;
}

void Matrix::Normalize() {
  for (int i = 0; i < 3; ++i) {
    // Row returns a copy, so the result has to be stored back. Rows are treated one by one: the
    // axes get unit length but are not made perpendicular.
    Vector row = Row(i);
    SetRow(i, row.normalize());
  }
}

double Matrix::Det() const {
  double det = 0;
  for (int row = 0; row < 4; ++row) {
    // With column 3 equal to (0, 0, 0, 1) just the last row is left, so an affine matrix costs a
    // single minor.
    if (m[row][3] == 0.0f) continue;
    const double sign = (row % 2 == 0) ? -1 : 1;  // (-1)^(row + 3)
    det += sign * m[row][3] * Minor(*this, row, 3);
  }
  return det;
}

Matrix Matrix::Adjoint() const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double sign = (i + j) % 2 == 0 ? 1 : -1;
      // Row and column are exchanged in the call, which does the transposing: element (0, 3) is
      // minus the minor without row 3 and column 0.
      r.m[i][j] = F(sign * Minor(*this, j, i));
    }
  }
  return r;
}

Matrix Matrix::InverseMatrix() const {
  double det = Det();
  // No failure is reported. The limit depends on scale: a uniform scale of 0.00001 has determinant
  // 1e-15, so its inverse comes out as the adjugate, with 1e-10 on the diagonal instead of 100000.
  if (std::fabs(det) < kSingularDeterminant) det = 1;
  const double r = 1 / det;
  Matrix inverse;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double sign = (i + j) % 2 == 0 ? 1 : -1;
      // Repeats Adjoint's formula instead of calling it, so that the division happens in double
      // and each element is rounded once.
      inverse.m[i][j] = F(sign * Minor(*this, j, i) * r);
    }
  }
  return inverse;
}

void Matrix::DecomposeLocationMatrix(Vector& translation, Vector& rotation, Vector& scale) const {
  translation = Row(3);
  const double sx = RowLength(m[0]), sy = RowLength(m[1]);
  double sz = RowLength(m[2]);
  // Lengths lose the sign, so a mirror on any axis is charged to z. Mirroring x alone gives scale
  // (1, 1, -1) and rotation (180, 0, 180), which is the same transform. This must precede the
  // reciprocals, since iz carries the sign into the angles.
  if (Det() < 0) sz = -sz;
  scale.x = F(sx);
  scale.y = F(sy);
  scale.z = F(sz);
  const double ix = ReciprocalOrZero(sx), iy = ReciprocalOrZero(sy), iz = ReciprocalOrZero(sz);
  const auto& e = m;
  const double X = e[0][2] * ix;
  double rx, ry, rz;
  // At a pole the x and z turns share one axis and the elements used by the general case shrink
  // towards 0. The z angle is fixed at 0 and x takes the whole turn, read from column 0 of rows 1
  // and 2.
  if (X >= kPoleThreshold) {
    rx = std::atan2(-e[1][0] * iy, -e[2][0] * iz);
    ry = 1.5 * kPi;
    rz = 0;
  } else if (X <= -kPoleThreshold) {
    rx = std::atan2(e[1][0] * iy, e[2][0] * iz);
    ry = 0.5 * kPi;
    rz = 0;
  } else {
    rx = std::atan2(e[1][2] * iy, e[2][2] * iz);
    // X is minus the sine of the y angle: X = 0.5 gives -30, which Degrees turns into 330.
    ry = std::asin(-X);
    rz = std::atan2(e[0][1] * ix, e[0][0] * ix);
  }
  rotation = Vector(Degrees(rx), Degrees(ry), Degrees(rz), 1.0f);
}

Vector Matrix::LinearEquation2(const Vector& q) const {
  const double m00 = m[0][0], m01 = m[0][1], m10 = m[1][0], m11 = m[1][1];
  const double qx = q.x, qy = q.y;
  double u, v;
  // A coefficient this small is treated as 0, which leaves one equation with a single unknown and
  // avoids dividing by it.
  if (std::fabs(m00) < 1e-6) {
    v = qx / m10;
    u = (qy - m11 * v) / m01;
  } else if (std::fabs(m01) < 1e-6) {
    v = qy / m11;
    u = (qx - m10 * v) / m00;
  } else {
    const double r = 1 / m00, k = m01 * r;
    // Subtracts k times the first equation from the second to remove u. For 2u + v = 5 and u + 3v
    // = 10, k is 0.5, v = 7.5 / 2.5 = 3 and u = 0.5 * (5 - 3) = 1.
    v = (qy - qx * k) / (m11 - k * m10);
    u = r * (qx - m10 * v);
  }
  return Vector(F(u), F(v), 0.0f, 0.0f);
}
