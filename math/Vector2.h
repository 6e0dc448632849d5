#pragma once
// CVector2: two single-precision floats x, y; a plain value (8 bytes), copied bitwise.

class CVector2 {
 public:
  // Leaves both components unset.
  CVector2() = default;
  constexpr CVector2(float x_, float y_) : x(x_), y(y_) {}

  float x, y;
};

static_assert(sizeof(CVector2) == 8);
