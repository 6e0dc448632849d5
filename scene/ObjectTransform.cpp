#include "scene/ObjectTransform.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

#include "math/MathHooks.h"
#include "math/VectorOps.h"
#include "render/camera/Camera.h"

namespace {

void SinCos(float degrees, float& s, float& c) {
  if (degrees == 0.0f) {
    s = 0.0f;
    c = 1.0f;
    return;
  }
  const float radians = degrees * kRadiansPerDegree;
  s = std::sin(radians);
  c = std::cos(radians);
}

// The 3 x 3 minor of column 3 without the row: rows other than skipRow, columns 0 to 2.
float Minor3(const Matrix& m, int skipRow) {
  int r[3], n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i != skipRow) r[n++] = i;
  }
  const float(&a)[4] = m.m[r[0]];
  const float(&b)[4] = m.m[r[1]];
  const float(&c)[4] = m.m[r[2]];
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

float AxisLength(const float (&row)[4]) {
  return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

}  // namespace

CRotationTerms RotationTerms(const Vector& angles) {
  CRotationTerms r;
  SinCos(angles.x, r.sx, r.cx);
  SinCos(angles.y, r.sy, r.cy);
  SinCos(angles.z, r.sz, r.cz);
  return r;
}

void WorldBoxOf(const CBoundingBox& local, const Matrix& matrix, CBoundingBox& out) {
  out.Reset();
  if (!local.IsValid()) return;
  const __m128 row0 = _mm_loadu_ps(matrix.m[0]);
  const __m128 row1 = _mm_loadu_ps(matrix.m[1]);
  const __m128 row2 = _mm_loadu_ps(matrix.m[2]);
  const __m128 row3 = _mm_loadu_ps(matrix.m[3]);
  const __m128 x0 = _mm_mul_ps(_mm_set1_ps(local.min.x), row0),
               x1 = _mm_mul_ps(_mm_set1_ps(local.max.x), row0);
  const __m128 y0 = _mm_mul_ps(_mm_set1_ps(local.min.y), row1),
               y1 = _mm_mul_ps(_mm_set1_ps(local.max.y), row1);
  const __m128 z0 = _mm_mul_ps(_mm_set1_ps(local.min.z), row2),
               z1 = _mm_mul_ps(_mm_set1_ps(local.max.z), row2);
  // A NaN product in the first operand is passed over here as Expand passes over its corners; one in
  // the second makes the bound NaN, which sends the box to the corner walk.
  const __m128 low =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_min_ps(x0, x1), _mm_min_ps(y0, y1)), _mm_min_ps(z0, z1)), row3);
  const __m128 high =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_max_ps(x0, x1), _mm_max_ps(y0, y1)), _mm_max_ps(z0, z1)), row3);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 zero = _mm_setzero_ps();
  const __m128 plain =
      _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(low, magnitude), infinity), _mm_cmpneq_ps(low, zero)),
                 _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(high, magnitude), infinity), _mm_cmpneq_ps(high, zero)));
  if ((_mm_movemask_ps(plain) & 7) != 7) {
    out.Expand(local, matrix);
    return;
  }
  // Against the empty box's bounds, in the operand order of Expand's MINPS and MAXPS.
  const __m128 lowest = _mm_min_ps(low, _mm_loadu_ps(&out.min.x));
  const __m128 highest = _mm_max_ps(high, _mm_loadu_ps(&out.max.x));
  alignas(16) float lows[4], highs[4];
  _mm_store_ps(lows, lowest);
  _mm_store_ps(highs, highest);
  out.min.x = lows[0];
  out.min.y = lows[1];
  out.min.z = lows[2];
  out.max.x = highs[0];
  out.max.y = highs[1];
  out.max.z = highs[2];
}

Matrix BuildLocalMatrix(const Vector& position, const CRotationTerms& r, const Vector& scale) {
  const float kx = scale.x, ky = scale.y, kz = scale.z;
  return Matrix(kx * (r.cy * r.cz), kx * (r.cy * r.sz), kx * -r.sy, 0.0f,                          //
                ky * (r.sx * r.sy * r.cz - r.cx * r.sz), ky * (r.sx * r.sy * r.sz + r.cx * r.cz),  //
                ky * (r.sx * r.cy), 0.0f,                                                          //
                kz * (r.cx * r.sy * r.cz + r.sx * r.sz), kz * (r.cx * r.sy * r.sz - r.sx * r.cz),  //
                kz * (r.cx * r.cy), 0.0f,                                                          //
                position.x, position.y, position.z, position.w);
}

Matrix BuildInverseLocalMatrix(const Vector& position, const CRotationTerms& r, const Vector& scale) {
  // The products are those of the elementary matrices; only their non-zero terms are written, in the
  // order a full product sums them, so the result is the full product's.
  const float ix = ReciprocalOrZero(scale.x), iy = ReciprocalOrZero(scale.y), iz = ReciprocalOrZero(scale.z);
  // Rx(-x) x S(1 / scale): rows (ix, 0, 0), (0, cx iy, -sx iz), (0, sx iy, cx iz).
  const float a11 = r.cx * iy, a12 = -r.sx * iz;
  const float a21 = r.sx * iy, a22 = r.cx * iz;
  // Ry(-y) x that: Ry(-y) has rows (cy, 0, sy), (0, 1, 0), (-sy, 0, cy).
  const float b00 = r.cy * ix, b01 = r.sy * a21, b02 = r.sy * a22;
  const float b10 = 0.0f, b11 = a11, b12 = a12;
  const float b20 = -r.sy * ix, b21 = r.cy * a21, b22 = r.cy * a22;
  // Rz(-z) x that: Rz(-z) has rows (cz, -sz, 0), (sz, cz, 0), (0, 0, 1).
  const float c00 = r.cz * b00 + -r.sz * b10, c01 = r.cz * b01 + -r.sz * b11, c02 = r.cz * b02 + -r.sz * b12;
  const float c10 = r.sz * b00 + r.cz * b10, c11 = r.sz * b01 + r.cz * b11, c12 = r.sz * b02 + r.cz * b12;
  const float c20 = b20, c21 = b21, c22 = b22;
  // T(-position) x that: the rows stay, the translation row is -position through them.
  const float px = -position.x, py = -position.y, pz = -position.z;
  return Matrix(c00, c01, c02, 0.0f,  //
                c10, c11, c12, 0.0f,  //
                c20, c21, c22, 0.0f,  //
                px * c00 + py * c10 + pz * c20, px * c01 + py * c11 + pz * c21,
                px * c02 + py * c12 + pz * c22, 1.0f);
}

float TransformDeterminantOfAny(const Matrix& m) {
  float det = 0.0f;
  for (int row = 0; row < 4; ++row) {
    if (m.m[row][3] == 0.0f) continue;
    const float sign = (row % 2 == 0) ? -1.0f : 1.0f;  // (-1)^(row + 3)
    det += sign * m.m[row][3] * Minor3(m, row);
  }
  return det;
}

Vector TransformScale(const Matrix& m) {
  const float kx = AxisLength(m.m[0]);
  const float ky = AxisLength(m.m[1]);
  float kz = AxisLength(m.m[2]);
  if (TransformDeterminant(m) < 0.0f) kz = -kz;
  return Vector(kx, ky, kz, 1.0f);
}

void DecomposeTransform(const Matrix& m, Vector& position, Vector& scale, Vector& angles) {
  m.DecomposeLocationMatrix(position, angles, scale);
  scale.w = 1.0f;
}

CVector3 EyePositionOfView(const Matrix& view) {
  // p x R + t = 0, so p = -t x transpose(R).
  const auto& m = view.m;
  const float tx = m[3][0], ty = m[3][1], tz = m[3][2];
  return CVector3(-(tx * m[0][0] + ty * m[0][1] + tz * m[0][2]),
                  -(tx * m[1][0] + ty * m[1][1] + tz * m[1][2]),
                  -(tx * m[2][0] + ty * m[2][1] + tz * m[2][2]));
}

CVector3 RenderingEyePosition() {
  if (const CCamera* camera = gRenderingCamera) {
    CVector3 eye;
    camera->GetEyePosition(eye);
    return eye;
  }
  const CCullingContext* context = GetCullingContext();
  return context ? EyePositionOfView(context->GetViewMatrix()) : CVector3(0.0f, 0.0f, 0.0f);
}

float NormalizeAngle(float degrees) {
  float angle = std::fmod(degrees, 360.0f);
  if (angle < 0.0f) angle += 360.0f;
  // A tiny negative remainder rounds up to 360 when raised.
  if (angle >= 360.0f) angle = 0.0f;
  return angle;
}

bool IsFinite(float x, float y, float z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool IsFinite(const Matrix& m) {
  for (const auto& row : m.m) {
    for (float v : row) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}
