/*
 * Works in two stages on a copy of the object's matrix: an optional offset moves its position,
 * then the chosen mode rebuilds its axes from the direction to the eye at that moved position. The
 * two offsets are alternatives, and only the reflection one can give a fade other than 1. The eye
 * and the view come from globals that a camera's BeginFrame sets, so the result depends on which
 * camera is rendering at the time of the call.
 */
#include "render/camera/BillboardMatrix.h"

#include <algorithm>
#include <cmath>

#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "render/gl/CullingContext.h"

using namespace camera_math;

namespace {

constexpr float kTiny = 1e-6f;

bool IsTiny(const CVector3& v) {
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

// Normalised unless all components are within 1e-6 of 0.
CVector3 NormalizeUnlessTiny(const CVector3& v) {
  return IsTiny(v) ? v : v / v.length();
}

// normalise(a x b), (1, 0, 0) when the cross product has length 0.
CVector3 UnitCrossOrX(const CVector3& a, const CVector3& b) {
  const CVector3 c = a.cross(b);
  const float length = c.length();
  return length > 0.0f ? c / length : CVector3(1, 0, 0);
}

void SetRow(Matrix& m, int r, const CVector3& v, float w) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
  m.m[r][3] = w;
}

void CopyRow(Matrix& to, const Matrix& from, int r) {
  for (int c = 0; c < 4; ++c) to.m[r][c] = from.m[r][c];
}

// The reflection offset: the object slid towards the eye's foot on the plane, by the apparent
// displacement of a point R behind it, kept inside the rectangle. Returns the fade.
float ReflectionOffset(Matrix& m, const CVector3& eye, CReflectionParams& p) {
  const CVector3 pos = Row(m, 3);
  const CVector3 normal(p.normal[0], p.normal[1], p.normal[2]);
  // t is the eye's height over the plane. With the eye on the plane or behind it nothing moves,
  // and p.u and p.v keep their values.
  const float t = (eye - pos).dot(normal);
  if (t < kTiny) return 1.0f;
  const CVector3 q = eye - normal * t;
  const float rho = (q - pos).length();
  if (rho <= kTiny) return 1.0f;
  const CVector3 d = (q - pos) / rho;
  // Similar triangles: the line from the eye to the point depth behind pos crosses the plane s
  // away from pos. With rho 3, t 2 and depth 1, s is 1.
  const float s = rho * p.depth / (t + p.depth);
  const float w = p.halfWidth;
  const float h = std::max(p.aspect, 0.01f) * w;
  const CVector3 x = NormalizeUnlessTiny(Row(m, 0)) * w;
  const CVector3 y = NormalizeUnlessTiny(Row(m, 1)) * h;
  const float u = std::clamp((d * s).dot(x) / w, -w, w);
  const float v = std::clamp((d * s).dot(y) / h, -h, h);
  p.u = u;
  p.v = v;
  const float fade = 1.0f - std::max(std::fabs(u) / w, std::fabs(v) / h);
  // The length comes from the clamped u and v, the direction stays d. Multiplying on the right
  // makes this a world-space move.
  const CVector3 moved = d * std::sqrt(u * u + v * v);
  m = Multiply(m, Translation(moved.x, moved.y, moved.z));
  return fade;
}

// The line-of-sight offset in the object's own frame: T(offset x d) x M.
void SightOffset(Matrix& m, const CVector3& eye, float offset) {
  const CVector3 v = Row(m, 3) - eye;
  // The rows keep their scales and the translation stands on the left, so the move is scaled too:
  // offset 1 along an axis of length 2 moves the object 2 world units.
  const CVector3 local(v.dot(Row(m, 0)), v.dot(Row(m, 1)), v.dot(Row(m, 2)));
  const CVector3 d = NormalizeUnlessTiny(local) * offset;
  m = Multiply(Translation(d.x, d.y, d.z), m);
}

}  // namespace

float Determinant3(const Matrix& m) {
  return Determinant3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                      m.m[2][2]);
}

float BuildBillboardMatrix(Matrix& out, const Matrix& in, int32_t mode, float offset,
                           CReflectionParams* params) {
  CVector3 eye(0, 0, 0);
  if (gRenderingCamera) gRenderingCamera->GetEyePosition(eye);
  Matrix m = in;
  float fade = 1.0f;
  if (offset != 0.0f) {
    // In the reflection branch the offset only switches the step on; its size is not used.
    if (mode == BILLBOARD_REFLECTION && params) {
      fade = ReflectionOffset(m, eye, *params);
    } else {
      SightOffset(m, eye, offset);
    }
  }

  const CVector3 e = eye - Row(m, 3);
  switch (mode) {
    case BILLBOARD_ROTATE_XYZ: {
      const Matrix& view = gRenderingViewMatrix ? *gRenderingViewMatrix : Matrix::Identity();
      // In the final product this inverse cancels m's axes and leaves the inverse of the view's
      // rotation, so the object's scale drops out. Row 3 has to be (0, 0, 0, 1) for out to take
      // m's position.
      Matrix inverse = InvertByCofactors(Multiply(m, view));
      SetRow(inverse, 3, CVector3(0, 0, 0), 1.0f);
      out = Multiply(inverse, m);
      break;
    }
    case BILLBOARD_ROTATE_Y:
      out = m;
      // X is put at right angles to the eye direction and Y. With unit axes at the origin and the
      // eye at (0, 0, 5), X is (-1, 0, 0) and Z is (0, 0, -1). Z's length becomes |X| x |Y|, not
      // its old scale.
      SetRow(out, 0, UnitCrossOrX(e, Row(m, 1)) * Row(m, 0).length(), 0.0f);
      CopyRow(out, m, 1);
      SetRow(out, 2, Row(out, 0).cross(Row(out, 1)), 0.0f);
      break;
    case BILLBOARD_ROTATE_X:
      out = m;
      CopyRow(out, m, 0);
      SetRow(out, 1, UnitCrossOrX(e, Row(m, 0)) * Row(m, 1).length(), 0.0f);
      SetRow(out, 2, Row(out, 0).cross(Row(out, 1)), 0.0f);
      break;
    case BILLBOARD_ROTATE_Z:
      out = m;
      CopyRow(out, m, 2);
      // Row 1 comes first here because row 0 is computed from it.
      SetRow(out, 1, UnitCrossOrX(e, Row(m, 2)) * Row(m, 1).length(), 0.0f);
      SetRow(out, 0, Row(out, 1).cross(Row(out, 2)), 0.0f);
      break;
    default:
      out = m;
      break;
  }
  return fade;
}
