/*
 * Fills rotation, look-at and identity matrices directly from their rows, the rotations taking
 * sine and cosine from one shared helper.
 */
#include "math/MatrixLoaders.h"

#include <cmath>

#include "math/detail/Ops.h"

using namespace math_detail;

namespace {

struct CSineCosine {
  float s, c;
};

CSineCosine SineCosine(float degrees) {
  const long double a = static_cast<long double>(degrees) * kLoaderRadiansPerDegree;
  return {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))};
}

}  // namespace

Matrix LoadXRotation(float degrees) {
  const auto [s, c] = SineCosine(degrees);
  return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Matrix LoadYRotation(float degrees) {
  const auto [s, c] = SineCosine(degrees);
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Matrix LoadZRotation(float degrees) {
  const auto [s, c] = SineCosine(degrees);
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix LoadLookAtMatrix(const CVector3& eye, const CVector3& target) {
  constexpr float kEpsilon = 1e-6f;
  const CVector3 forward = NormalizeUnlessTiny(Sub(target, eye));
  // The cross product of parallel vectors is zero, so a vertical forward needs another starting
  // vector or the side row would vanish.
  const CVector3 up = std::fabs(forward.y) >= 1.0f - kEpsilon ? CVector3(1, 0, 0) : CVector3(0, 1, 0);
  const CVector3 side = NormalizeUnlessTiny(Cross(forward, up));
  // Up is computed again because the starting vector is in general not perpendicular to forward;
  // looking along (0, 0, 1) it comes back as (0, 1, 0).
  const CVector3 upright = NormalizeUnlessTiny(Cross(side, forward));
  return Matrix(side.x, side.y, side.z, 0, upright.x, upright.y, upright.z, 0, forward.x, forward.y,
                forward.z, 0, eye.x, eye.y, eye.z, 1);
}

Matrix LoadIdentity() {
  return Matrix::Identity();
}
