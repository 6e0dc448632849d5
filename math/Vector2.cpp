/*
 * Does 2D vector arithmetic, length measures and point-in-shape tests by widening the float
 * components to double and narrowing to float when a component is stored. The geometric answers
 * come from signs of cross products: one helper feeds the triangle and polygon tests, the other
 * the three line-side tests. Box and circle tests compare coordinates and squared distances
 * directly. Only projectOnLine changes the object it is called on; everything else returns a new
 * value or a verdict, so no order of calls is needed.
 */
#include "math/Vector2.h"

#include <cmath>

namespace {

// (U - P) x (V - P) in the form the inside tests use; `roundU` rounds P - U to float first.
double Side(const CVector2& p, const CVector2& u, const CVector2& v, bool roundU, bool roundV) {
  // The differences run from the corner to the point; both signs flip together, so the cross
  // product is unchanged. With P (0, 0), U (1, 0), V (0, 1) the result is 1: positive means P, U,
  // V run counter-clockwise.
  double ux = static_cast<double>(p.x) - u.x, uy = static_cast<double>(p.y) - u.y;
  double vx = static_cast<double>(p.x) - v.x, vy = static_cast<double>(p.y) - v.y;
  if (roundU) {
    ux = static_cast<float>(ux);
    uy = static_cast<float>(uy);
  }
  if (roundV) {
    vx = static_cast<float>(vx);
    vy = static_cast<float>(vy);
  }
  return ux * vy - uy * vx;
}

// The two products the line-side tests compare: (P.y - A.y)(P.x - B.x) and (P.y - B.y)(P.x - A.x).
void LineProducts(const CVector2& p, const CVector2& a, const CVector2& b, double& left, double& right) {
  // left - right is the negated cross product (b - a) x (p - a). For a (0, 0), b (1, 0), p (0, 1)
  // the products are -1 and 0, so rightOfLine holds.
  left = (static_cast<double>(p.y) - a.y) * (static_cast<double>(p.x) - b.x);
  right = (static_cast<double>(p.y) - b.y) * (static_cast<double>(p.x) - a.x);
}

}  // namespace

CVector2 CVector2::operator+(const CVector2& v) const {
  return CVector2(static_cast<float>(static_cast<double>(x) + v.x),
                  static_cast<float>(static_cast<double>(y) + v.y));
}

CVector2 CVector2::operator-(const CVector2& v) const {
  return CVector2(static_cast<float>(static_cast<double>(x) - v.x),
                  static_cast<float>(static_cast<double>(y) - v.y));
}

CVector2 CVector2::operator*(float s) const {
  return CVector2(static_cast<float>(static_cast<double>(x) * s),
                  static_cast<float>(static_cast<double>(y) * s));
}

CVector2 CVector2::operator/(float s) const {
  const double r = 1.0 / s;
  return CVector2(static_cast<float>(x * r), static_cast<float>(y * r));
}

double CVector2::length() const {
  return std::sqrt(length2());
}

double CVector2::length2() const {
  return static_cast<double>(x) * x + static_cast<double>(y) * y;
}

bool CVector2::equal(const CVector2& a, float eps) const {
  return std::fabs(static_cast<double>(a.x) - x) < eps && std::fabs(static_cast<double>(a.y) - y) < eps;
}

bool CVector2::leftOfLine(const CVector2& a, const CVector2& b) const {
  double left, right;
  LineProducts(*this, a, b, left, right);
  return left > right;
}

bool CVector2::rightOfLine(const CVector2& a, const CVector2& b) const {
  double left, right;
  LineProducts(*this, a, b, left, right);
  return left < right;
}

bool CVector2::onLine(const CVector2& a, const CVector2& b) const {
  double left, right;
  LineProducts(*this, a, b, left, right);
  return left == right;
}

void CVector2::projectOnLine(const CVector2& a, const CVector2& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length2 = dx * dx + dy * dy;
  // Guards the division below. The limit applies to the squared length, so segments shorter than
  // about 0.000345 also leave the point alone; the negated comparison catches a NaN length too.
  if (!(std::fabs(length2) > 0x1p-23)) return;
  // The fraction of the way from a to b: for a (0, 0), b (4, 0) and the point (1, 3) it is 4 / 16
  // = 0.25, which gives (1, 0).
  const float t = static_cast<float>(((static_cast<double>(x) - a.x) * static_cast<float>(dx) +
                                      (static_cast<double>(y) - a.y) * static_cast<float>(dy)) /
                                     length2);
  if (t <= 0) {
    *this = a;
  } else if (t >= 1 || std::isnan(t)) {
    *this = b;
  } else {
    x = static_cast<float>(a.x + t * dx);
    y = static_cast<float>(a.y + t * (static_cast<double>(b.y) - a.y));
  }
}

bool CVector2::insideTriangle(const CVector2& a, const CVector2& b, const CVector2& c) const {
  // P - A and P - C are rounded to float before they are multiplied, P - B is not.
  const double ab = Side(*this, a, b, true, false);
  const double bc = Side(*this, b, c, false, true);
  const double ca = Side(*this, c, a, true, true);
  // A zero for edge a-b falls through to the non-negative case, which is why a clockwise triangle
  // loses that edge while its other two edges still count.
  if (ab < 0) return bc <= 0 && ca <= 0;
  return bc >= 0 && ca >= 0;
}

bool CVector2::insideConvexPolygon(const CVector2* corners, int n) const {
  if (n < 1 || !corners) return false;
  // The loop stops before the closing edge because its sign is already used here. A zero counts as
  // non-negative, so a point on the closing edge of a negatively wound polygon is normally
  // rejected.
  const bool negative = Side(*this, corners[n - 1], corners[0], false, false) < 0;
  for (int i = 0; i + 1 < n; ++i) {
    const double s = Side(*this, corners[i], corners[i + 1], false, false);
    if (negative ? s > 0 : s < 0) return false;
  }
  return true;
}

bool CVector2::insideBox(const CVector2& min, const CVector2& max) const {
  return min.x < x && x < max.x && min.y < y && y < max.y;
}

bool CVector2::insideCircle(const CVector2& centre, float r) const {
  const double dx = static_cast<double>(x) - centre.x, dy = static_cast<double>(y) - centre.y;
  return static_cast<double>(r) * r > dx * dx + dy * dy;
}

CVector2 CVector2::Solve(const CVector2& a, const CVector2& b, const CVector2& c) {
  constexpr float kThreshold = 0.000001f;
  double s, t;
  // With a.x near 0 the first equation holds t alone, and dividing by a.x would blow up; its small
  // term is dropped. The next branch does the same for a.y.
  if (std::fabs(a.x) < kThreshold) {
    t = static_cast<double>(c.x) / b.x;
    s = (c.y - t * b.y) / a.y;
  } else if (std::fabs(a.y) < kThreshold) {
    t = static_cast<double>(c.y) / b.y;
    s = (c.x - t * b.x) / a.x;
  } else {
    const double r = 1.0 / a.x;
    // Subtracting k times the first equation from the second removes s. For a (2, 1), b (1, 3), c
    // (4, 7): k = 0.5, t = 5 / 2.5 = 2, s = (4 - 2) * 0.5 = 1.
    const double k = a.y * r;
    t = (c.y - k * c.x) / (b.y - k * b.x);
    s = (c.x - t * b.x) * r;
  }
  return CVector2(static_cast<float>(s), static_cast<float>(t));
}
