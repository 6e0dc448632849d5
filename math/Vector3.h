#pragma once
// CVector3: three single-precision floats x, y, z; a plain value (12 bytes), copied bitwise.
// Arrays of points are packed CVector3 values; a triangle is three consecutive ones (nine floats).

class CVector3 {
 public:
  // Leaves the components unset.
  CVector3() = default;
  constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  float x, y, z;
};

static_assert(sizeof(CVector3) == 12);
