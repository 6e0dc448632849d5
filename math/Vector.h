#pragma once
// Vector: four single-precision floats x, y, z, w; a plain value (16 bytes), copied bitwise.
//
// A point carries w = 1; operations that take a Vector as a direction read x, y, z only. The same type
// holds a colour (red, green, blue, alpha in x, y, z, w) and a plane (a, b, c, d): a point p is on the
// plane's positive (inner) side when a*p.x + b*p.y + c*p.z + d >= 0.

#include "math/Vector3.h"

class Vector {
 public:
  // Leaves the components unset.
  Vector() = default;
  constexpr Vector(float x_, float y_, float z_ = 0.0f, float w_ = 1.0f) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr explicit Vector(const CVector3& v, float w_ = 1.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}

  float x, y, z, w;
};

static_assert(sizeof(Vector) == 16);
