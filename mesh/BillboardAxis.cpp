/*
 * Fills the reflection record from an object matrix and three settings.
 */
#include "mesh/BillboardAxis.h"

#include <cmath>

void CBillboardAxis::Init(const Matrix& objectMatrix, float sourceDistance, float offset, float aspect) {
  const float x = objectMatrix.m[2][0], y = objectMatrix.m[2][1], z = objectMatrix.m[2][2];
  constexpr float kTiny = 1e-6f;
  // A zero row would make the reciprocal length below infinite, so tiny axes are stored unscaled.
  if (std::fabs(x) <= kTiny && std::fabs(y) <= kTiny && std::fabs(z) <= kTiny) {
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
  } else {
    const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
    normal[0] = x * r;
    normal[1] = y * r;
    normal[2] = z * r;
  }
  depth = sourceDistance;
  halfWidth = offset;
  this->aspect = aspect;
  // Cleared so that a reused record keeps no earlier result.
  u = 0.0f;
  v = 0.0f;
}
