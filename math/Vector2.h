#pragma once
// CVector2: two single-precision floats x, y; a plain value (8 bytes), copied bitwise.
//
// The operations read the float components, compute in double precision and round what they store to
// float. Tolerances are open intervals. Any thread.

class CVector2 {
 public:
  // Leaves both components unset.
  CVector2() = default;
  constexpr CVector2(float x_, float y_) : x(x_), y(y_) {}

  // (0, 0); a constant, never written.
  static const CVector2 ZERO;

  CVector2 operator+(const CVector2& v) const;
  CVector2 operator-(const CVector2& v) const;
  CVector2 operator-() const { return CVector2(-x, -y); }
  CVector2 operator*(float s) const;
  // Multiplies by r = 1 / s kept in double precision; s = 0 gives non-finite components.
  CVector2 operator/(float s) const;

  double length() const;
  double length2() const;
  // |A.x - x| < eps and |A.y - y| < eps (the default is 2^-23).
  bool equal(const CVector2& a, float eps = 0x1p-23f) const;

  // The side of the line through a and b, directed from a to b: left when (b - a) x (this - a) < 0,
  // right when > 0, on the line when exactly 0 (a NaN makes all three false).
  bool leftOfLine(const CVector2& a, const CVector2& b) const;
  bool rightOfLine(const CVector2& a, const CVector2& b) const;
  bool onLine(const CVector2& a, const CVector2& b) const;
  // Moves this point to its projection on the segment a-b (nothing when a and b coincide).
  void projectOnLine(const CVector2& a, const CVector2& b);
  // Inside the triangle a, b, c: a counter-clockwise triangle ((b - a) x (c - a) > 0) holds its edges
  // and corners; for a clockwise one the edge a-b, its ends included, is outside.
  bool insideTriangle(const CVector2& a, const CVector2& b, const CVector2& c) const;
  // Inside the convex polygon of the n corners that follow one another from `corners` (n < 1: false;
  // n = 1: true). The closing edge decides the expected winding.
  bool insideConvexPolygon(const CVector2* corners, int n) const;
  // min.x < x < max.x and min.y < y < max.y.
  bool insideBox(const CVector2& min, const CVector2& max) const;
  // r^2 > |this - centre|^2 (a negative radius acts as its magnitude).
  bool insideCircle(const CVector2& centre, float r) const;

  // The coefficients (s, t) with s a + t b = c; the divisions are not guarded (no unique solution gives
  // infinities or NaN).
  static CVector2 Solve(const CVector2& a, const CVector2& b, const CVector2& c);

  float x, y;
};

inline constexpr CVector2 CVector2::ZERO(0.0f, 0.0f);

static_assert(sizeof(CVector2) == 8);
