#pragma once
// Double-precision points: DVector (x, y, z; 24 bytes) and DVector4 (x, y, z, w; 32 bytes), plain values.

class DVector {
 public:
  DVector() = default;
  constexpr DVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  double x, y, z;
};

class DVector4 {
 public:
  DVector4() = default;
  constexpr DVector4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

  double x, y, z, w;
};

static_assert(sizeof(DVector) == 24);
static_assert(sizeof(DVector4) == 32);
