/*
 * Does arithmetic on float polynomials stored lowest power first and finds or counts their real
 * roots. The general search recurses through the derivatives: the roots of one split the interval
 * for the next polynomial up, and each piece is bisected. For a search over the whole line the
 * interval comes from a coefficient bound, with the reversed polynomial taking over when the
 * constant term dominates. Degrees 2 to 4 also have closed formulas, the quartic starting from a
 * root of a cubic. Further tests count roots by a Sturm sequence or judge the signs of real parts
 * without computing a root.
 */
#include "math/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr float kRootZero = 1e-6f;       // a value this small is a root (bisection, closed formulas)
constexpr float kRemainderZero = 1e-6f;  // remainder coefficients below this are dropped
constexpr float kSturmZero = 1e-4f;      // Sturm values below this count as 0
constexpr int kBisectionDigits = 6;
constexpr int kMaxHalvings = 300;                               // more than any float interval can be halved
constexpr float kInfinity = std::numeric_limits<float>::max();  // 3.4028235e38

// Turns a natural logarithm into a base 2 one, for counting halvings.
const float kInvLn2 = static_cast<float>(1.0 / std::log(2.0));
const float kLn10 = static_cast<float>(std::log(10.0));
constexpr float kSqrt3 = 1.7320508f;

// The degree without highest coefficients that are exactly 0 (-1 when all are).
int TrueDegree(const CPolynomial& p) {
  int n = p.GetDegree();
  while (n >= 0 && p[n] == 0.0f) --n;
  return n;
}

// A copy of p whose highest coefficient is not exactly 0 (the empty polynomial when p is all zeros).
CPolynomial Trimmed(const CPolynomial& p) {
  const int n = TrueDegree(p);
  if (n == p.GetDegree()) return p;
  CPolynomial q(n);
  for (int k = 0; k <= n; ++k) q[k] = p[k];
  return q;
}

// Degree n polynomial divided by its highest coefficient unless that is exactly 1: the lower
// coefficients c_0 .. c_(n-1) of the monic polynomial.
std::vector<float> MonicLowerCoefficients(const CPolynomial& p, int n) {
  // p[n] must not be 0; both callers pass the true degree, at least 1.
  std::vector<float> c(n);
  const float lead = p[n];
  for (int k = 0; k < n; ++k) c[k] = lead == 1.0f ? p[k] : p[k] / lead;
  return c;
}

// The stability test on a monic polynomial's lower coefficients c_0 .. c_(n-1) (destroyed).
bool NegativeRealPartsTest(std::vector<float>& c) {
  // Each round replaces the polynomial by one of lower degree that passes exactly when the current
  // one does. For x^2 + 3x + 2, c = {2, 3} gives t = {12, 18}, then c = {0.667} with n = 1, and
  // the answer is true. For a cubic the second round demands c2 * c1 > c0, the Routh-Hurwitz
  // condition.
  int n = static_cast<int>(c.size());
  std::vector<float> t(n);
  for (;;) {
    // In a monic polynomial c[n - 1] is minus the sum of the roots, so it has to be positive if
    // all real parts are negative. A zero fails too: x^2 + 1 has roots on the imaginary axis.
    if (n < 1 || c[n - 1] <= 0.0f) return false;
    if (n == 1) return true;
    const float top = c[n - 1];
    t[0] = 2.0f * top * c[0];
    for (int k = 1; k <= n - 2; ++k) {
      float value = top * c[k];
      if ((n - k) % 2 == 0) value -= c[k - 1];
      t[k] = 2.0f * value;
    }
    t[n - 1] = 2.0f * top * top;
    int highest = n - 1;
    while (highest >= 0 && t[highest] == 0.0f) --highest;
    if (highest < 1) return false;  // only after an underflow: nothing left to decide on
    for (int k = 0; k < highest; ++k) c[k] = t[k] / t[highest];
    n = highest;
  }
}

// Sign changes of the Sturm sequence at x (x = -+3.4028235e38 stand for minus and plus infinity).
int SignChanges(const std::vector<CPolynomial>& sequence, float x) {
  int changes = 0;
  // Starting as if after a zero keeps the first value from being compared with a sign that does
  // not exist.
  bool previousZero = true;
  bool previousNegative = false;
  for (const CPolynomial& f : sequence) {
    const int n = f.GetDegree();
    float value;
    if (n < 0) {
      value = 0.0f;
    } else if (x == -kInfinity) {
      // Far out the highest term alone decides the sign, and an odd power flips it on the negative
      // side. For x^2 - 1 the sequence is x^2 - 1, 2x, 1: two changes at minus infinity, none at
      // plus infinity, hence two roots.
      value = (n % 2 == 1) ? -f[n] : f[n];
    } else if (x == kInfinity) {
      value = f[n];
    } else {
      value = f.Evaluate(x);
    }
    const bool zero = std::fabs(value) < kSturmZero;
    if (zero) {
      // The value after a zero is not compared, so +, 0, - counts one change, not two. A zero
      // polynomial ending the sequence, as a repeated root leaves, adds one at both ends of the
      // interval and cancels in the difference.
      ++changes;  // a change is counted after every value that is 0
    } else if (!previousZero && previousNegative != (value < 0.0f)) {
      ++changes;
    }
    previousZero = zero;
    previousNegative = value < 0.0f;
  }
  return changes;
}

}  // namespace

CPolynomial::CPolynomial(int degree) {
  SetDegree(degree);
}

// Lowest power first: {-2, 0, 1} is x^2 - 2. An empty list gives degree -1, the empty polynomial.
CPolynomial CPolynomial::FromCoefficients(std::initializer_list<float> coefficients) {
  CPolynomial p(static_cast<int>(coefficients.size()) - 1);
  int k = 0;
  for (float c : coefficients) p[k++] = c;
  return p;
}

CPolynomial::CPolynomial(const CPolynomial& other) {
  *this = other;
}

CPolynomial& CPolynomial::operator=(const CPolynomial& other) {
  // SetDegree discards the old array, so on self-assignment the coefficients would be zeroed
  // before they were copied.
  if (this == &other) return *this;
  SetDegree(other.degree_);
  for (int k = 0; k <= degree_; ++k) coefficients_[k] = other.coefficients_[k];
  return *this;
}

// The source is left with degree -1, so loops over its coefficients do not touch the array it gave
// up.
CPolynomial::CPolynomial(CPolynomial&& other) noexcept
    : degree_(std::exchange(other.degree_, -1)), coefficients_(std::move(other.coefficients_)) {}

CPolynomial& CPolynomial::operator=(CPolynomial&& other) noexcept {
  degree_ = std::exchange(other.degree_, -1);
  coefficients_ = std::move(other.coefficients_);
  return *this;
}

// Old coefficients are not kept, even when the degree stays the same. The new ones start at 0,
// which the product relies on when it accumulates into them.
void CPolynomial::SetDegree(int degree) {
  if (degree < 0) {
    degree_ = -1;
    coefficients_.reset();
    return;
  }
  degree_ = degree;
  coefficients_.reset(new float[degree + 1]());
}

// Horner's scheme from the highest power down: x^2 - 2 at 3 runs 1, 3, 7. The empty polynomial
// evaluates to 0.
float CPolynomial::Evaluate(float x) const {
  if (degree_ < 0) return 0.0f;
  float value = coefficients_[degree_];
  for (int k = degree_ - 1; k >= 0; --k) value = value * x + coefficients_[k];
  return value;
}

CPolynomial CPolynomial::Derivative() const {
  // A constant gives the empty polynomial, not a constant 0.
  if (degree_ <= 0) return CPolynomial();
  CPolynomial d(degree_ - 1);
  for (int k = 0; k < degree_; ++k) d[k] = static_cast<float>(k + 1) * coefficients_[k + 1];
  return d;
}

// This is x^n * p(1/x), whose roots are the reciprocals of the non-zero roots of p. A constant
// term of 0 becomes a highest coefficient of 0, since nothing is trimmed here.
CPolynomial CPolynomial::Reversed() const {
  CPolynomial r(degree_);
  for (int k = 0; k <= degree_; ++k) r[k] = coefficients_[degree_ - k];
  return r;
}

// Coefficients of at most epsilon are dropped from the top first, so the division never uses one
// of them as lead. If none is larger, the result is the empty polynomial. Dropping them lowers the
// degree without reallocating the array.
void CPolynomial::MakeMonic(float epsilon) {
  while (degree_ >= 0 && std::fabs(coefficients_[degree_]) <= epsilon) --degree_;
  if (degree_ < 0) {
    SetDegree(-1);
    return;
  }
  const float lead = coefficients_[degree_];
  for (int k = 0; k < degree_; ++k) coefficients_[k] /= lead;
  coefficients_[degree_] = 1.0f;
}

// Highest terms may cancel without lowering the degree: x^2 + (-x^2) still has degree 2. Code that
// divides by the highest coefficient has to trim first.
CPolynomial CPolynomial::operator+(const CPolynomial& other) const {
  CPolynomial r(std::max(degree_, other.degree_));
  for (int k = 0; k <= r.degree_; ++k) {
    if (k <= degree_ && k <= other.degree_) {
      r[k] = coefficients_[k] + other.coefficients_[k];
    } else {
      r[k] = k <= degree_ ? coefficients_[k] : other.coefficients_[k];
    }
  }
  return r;
}

CPolynomial CPolynomial::operator-(const CPolynomial& other) const {
  CPolynomial r(std::max(degree_, other.degree_));
  for (int k = 0; k <= r.degree_; ++k) {
    if (k <= degree_ && k <= other.degree_) {
      r[k] = coefficients_[k] - other.coefficients_[k];
    } else {
      // Powers this polynomial lacks count as 0, so the other's coefficient enters negated.
      r[k] = k <= degree_ ? coefficients_[k] : -other.coefficients_[k];
    }
  }
  return r;
}

CPolynomial CPolynomial::operator*(const CPolynomial& other) const {
  if (degree_ < 0 || other.degree_ < 0) return CPolynomial();
  CPolynomial r(degree_ + other.degree_);
  for (int i = 0; i <= degree_; ++i)
    for (int j = 0; j <= other.degree_; ++j) r[i + j] += coefficients_[i] * other.coefficients_[j];
  return r;
}

CPolynomial CPolynomial::operator*(float s) const {
  CPolynomial r(degree_);
  for (int k = 0; k <= degree_; ++k) r[k] = coefficients_[k] * s;
  return r;
}

CPolynomial operator*(float s, const CPolynomial& p) {
  return p * s;
}

CPolynomial CPolynomial::operator-() const {
  CPolynomial r(degree_);
  for (int k = 0; k <= degree_; ++k) r[k] = -coefficients_[k];
  return r;
}

// Long division from the highest power down. Results are built in locals or copied before the
// outputs are assigned, so either output may be this polynomial or the divisor. With an empty
// divisor the quotient is empty; with one of higher degree it is the constant 0; in both cases the
// remainder is this polynomial.
void CPolynomial::DivideWithRemainder(const CPolynomial& divisor, CPolynomial& quotient,
                                      CPolynomial& remainder) const {
  const int n = degree_, m = divisor.degree_;
  if (m < 0) {  // no division by the empty polynomial
    CPolynomial copy(*this);
    quotient = CPolynomial();
    remainder = std::move(copy);
    return;
  }
  if (n < m) {
    CPolynomial copy(*this);
    quotient = CPolynomial(0);
    remainder = std::move(copy);
    return;
  }
  const int q = n - m;
  CPolynomial quot(q);
  CPolynomial r(*this);
  // The divisor's highest coefficient must not be 0. SturmRootCount meets this by trimming its
  // input and by continuing with remainders whose small top terms are dropped below.
  const float lead = divisor[m];
  for (int i = q; i >= 0; --i) {
    // For (x^2 - 1) / (x - 1), i = 1 gives quotient term 1 and turns r[1] into 1; i = 0 gives 1
    // again and turns r[0] into 0. Cancelled top terms of r are left as they are, since the
    // remainder is read from the lower m coefficients.
    quot[i] = r[m + i] / lead;
    for (int j = m + i - 1; j >= i; --j) r[j] -= divisor[j - i] * quot[i];
  }
  CPolynomial rem;
  if (m > 0) {
    int degree = m - 1;
    while (degree >= 1 && std::fabs(r[degree]) < kRemainderZero) --degree;
    if (degree == 0 && std::fabs(r[0]) < kRemainderZero) r[0] = 0.0f;
    rem.SetDegree(degree);
    for (int k = 0; k <= degree; ++k) rem[k] = r[k];
  }
  quotient = std::move(quot);
  remainder = std::move(rem);
}

// Finds one root between a and b, given in either order. An end that is already a root is returned
// at once, a first; otherwise the ends must differ in sign. An even number of crossings inside
// goes unseen, which is why RootsInInterval passes monotonic pieces.
bool CPolynomial::BisectRoot(float a, float b, float& root) const {
  if (b < a) std::swap(a, b);
  float pa = Evaluate(a);
  if (std::fabs(pa) <= kRootZero) {
    root = a;
    return true;
  }
  const float pb = Evaluate(b);
  if (std::fabs(pb) <= kRootZero) {
    root = b;
    return true;
  }
  if (pa * pb > 0.0f) return false;

  // The halvings needed to bring the width down to 1e-6, ceil(log2((b - a) * 10^6)): a width of 1
  // takes 20. The logarithm gets a positive width, because equal ends share a sign and have
  // already returned false.
  const float wanted = std::ceil((std::log(b - a) + kBisectionDigits * kLn10) * kInvLn2);
  const int halvings =
      wanted > 0.0f ? static_cast<int>(std::min(wanted, static_cast<float>(kMaxHalvings))) : 0;
  root = a;
  for (int i = 0; i < halvings; ++i) {
    const float m = (a + b) * 0.5f;
    const float pm = Evaluate(m);
    // A midpoint with the sign of p(a) replaces a, any other replaces b, so the sign change stays
    // between the two.
    if (pm * pa >= 0.0f) {
      a = m;
      pa = pm;
    } else {
      b = m;
    }
    root = m;
    if (std::fabs(pm) <= kRootZero) break;
  }
  return true;
}

// roots needs room for as many values as the degree. For a <= b they come out ascending, because
// the pieces are visited from left to right.
void CPolynomial::RootsInInterval(float a, float b, int& count, float* roots) const {
  count = 0;
  if (degree_ <= 0) return;
  float root;
  if (degree_ == 1) {
    if (BisectRoot(a, b, root)) roots[count++] = root;
    return;
  }
  // The derivative's roots split [a, b] into pieces on which this polynomial is monotonic.
  std::unique_ptr<float[]> scratch(new float[2 * degree_]);
  // The derivative yields at most degree - 1 values and each piece at most one root, so both
  // halves of the buffer are large enough.
  float* critical = scratch.get();
  float* found = critical + degree_;
  int criticalCount = 0, foundCount = 0;
  Derivative().RootsInInterval(a, b, criticalCount, critical);
  if (criticalCount == 0) {
    if (BisectRoot(a, b, root)) found[foundCount++] = root;
  } else {
    // For x^2 - 1 on [-2, 2] the derivative's root 0 gives the pieces [-2, 0] and [0, 2], and they
    // give -1 and 1.
    if (BisectRoot(a, critical[0], root)) found[foundCount++] = root;
    for (int k = 0; k + 1 < criticalCount; ++k)
      if (BisectRoot(critical[k], critical[k + 1], root)) found[foundCount++] = root;
    if (BisectRoot(critical[criticalCount - 1], b, root)) found[foundCount++] = root;
  }
  for (int k = 0; k < foundCount; ++k) {
    // A root on a piece boundary is found from both sides: x^2 gives 0 twice and reports it once.
    // A repeated root therefore does not show its multiplicity.
    if (k == 0 || std::fabs(found[k] - found[k - 1]) > kRootZero) roots[count++] = found[k];
  }
}

float CPolynomial::RootBound() const {
  const int n = TrueDegree(*this);
  if (n <= 0) return 0.0f;
  const float cn = std::fabs(coefficients_[n]), c0 = std::fabs(coefficients_[0]);
  float largest = 0.0f;
  for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(coefficients_[k]));
  // The first form bounds the size of the roots, the second that of their reciprocals, which
  // AllRoots searches in that case. For x - 100 it gives 2: the root 100 lies outside, its
  // reciprocal 0.01 inside.
  return cn >= c0 ? 1.0f + largest / cn : (c0 + largest) / c0;
}

void CPolynomial::AllRoots(int& count, float* roots) const {
  count = 0;
  const CPolynomial p = Trimmed(*this);
  const int n = p.degree_;
  if (n <= 0) return;
  const float bound = p.RootBound();
  // The same comparison as in RootBound, so the bound belongs to the polynomial being searched.
  if (std::fabs(p[n]) >= std::fabs(p[0])) {
    p.RootsInInterval(-bound, bound, count, roots);
    return;
  }
  std::unique_ptr<float[]> reversedRoots(new float[n]);
  int reversedCount = 0;
  p.Reversed().RootsInInterval(-bound, bound, reversedCount, reversedRoots.get());
  // Reciprocals reverse the order within one sign, so walking back turns 0.5 and 1 into 1 and 2;
  // with mixed signs the positive roots come first. Bisection accepts values near 0 as roots, so
  // an exact 0 can turn up and must not be inverted.
  for (int k = reversedCount - 1; k >= 0; --k)
    if (reversedRoots[k] != 0.0f) roots[count++] = 1.0f / reversedRoots[k];
}

// Counts distinct roots; one at a is included, one at b is not: for p = x, [0, 1] gives 1 and [-1,
// 0] gives 0. The result is -1 for the zero polynomial, where every x is a root, and 0 for other
// constants.
int CPolynomial::SturmRootCount(float a, float b) const {
  const CPolynomial p = Trimmed(*this);
  if (p.degree_ <= 0) return (p.degree_ < 0 || p[0] == 0.0f) ? -1 : 0;
  std::vector<CPolynomial> sequence;
  sequence.reserve(p.degree_ + 1);
  sequence.push_back(p);
  sequence.push_back(p.Derivative());
  while (sequence.back().degree_ > 0) {
    CPolynomial quotient, remainder;
    sequence[sequence.size() - 2].DivideWithRemainder(sequence.back(), quotient, remainder);
    // The negation matters: where one member is 0, its two neighbours then have opposite signs, so
    // passing that point leaves the number of changes alone. The loop ends because each remainder
    // has a lower degree than its divisor.
    sequence.push_back(-remainder);
  }
  const int result = SignChanges(sequence, a) - SignChanges(sequence, b);
  return result >= 0 ? result : 0;
}

bool CPolynomial::QuadraticRoots(int& count, float* roots) const {
  // False means this is not a quadratic, with the outputs untouched; having no real roots is true
  // with a count of 0. The cubic and quartic report a wrong degree the same way.
  if (degree_ != 2 || coefficients_[2] == 0.0f) return false;
  const float lead = coefficients_[2];
  const float b = lead == 1.0f ? coefficients_[1] : coefficients_[1] / lead;
  const float c = lead == 1.0f ? coefficients_[0] : coefficients_[0] / lead;
  float d = b * b - 4.0f * c;
  // A discriminant this close to 0 is taken as a double root, listed twice: x^2 - 2x + 1 gives 1
  // and 1.
  if (std::fabs(d) <= kRootZero) d = 0.0f;
  if (d < 0.0f) {
    count = 0;
    return true;
  }
  const float s = std::sqrt(d);
  roots[0] = (-b - s) * 0.5f;
  roots[1] = (-b + s) * 0.5f;
  count = 2;
  return true;
}

bool CPolynomial::CubicRoots(int& count, float* roots) const {
  if (degree_ != 3 || coefficients_[3] == 0.0f) return false;
  const float lead = coefficients_[3];
  const float c2 = lead == 1.0f ? coefficients_[2] : coefficients_[2] / lead;
  const float c1 = lead == 1.0f ? coefficients_[1] : coefficients_[1] / lead;
  const float c0 = lead == 1.0f ? coefficients_[0] : coefficients_[0] / lead;
  // Substituting x = t - c2 / 3 removes the square term and leaves t^3 + p t + q; w undoes the
  // shift. The sign of d then tells one real root from three.
  const float p = (3.0f * c1 - c2 * c2) / 3.0f;
  const float q = (2.0f * c2 * c2 * c2 - 9.0f * c1 * c2 + 27.0f * c0) / 27.0f;
  float d = p * p * p / 27.0f + q * q / 4.0f;
  if (std::fabs(d) <= kRootZero) d = 0.0f;
  const float w = c2 / 3.0f;
  if (d > 0.0f) {
    const float s = std::sqrt(d);
    roots[0] = std::cbrt(s - q * 0.5f) + std::cbrt(-q * 0.5f - s) - w;
    count = 1;
  } else if (d < 0.0f) {
    // A negative d forces p < 0, so the square root is real. The roots come largest, smallest,
    // middle: x^3 - x has m = 0.577 and theta = 30 degrees, giving 1, -1 and 0.
    const float m = std::sqrt(-p / 3.0f);
    const float theta = std::atan2(std::sqrt(-d), -q * 0.5f) / 3.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    roots[0] = 2.0f * m * c - w;
    roots[1] = -w - m * (c + kSqrt3 * s);
    roots[2] = -w - m * (c - kSqrt3 * s);
    count = 3;
  } else {
    // The repeated root is listed twice: x^3 - 3x + 2 has p = -3, q = 2 and a = -1, giving -2, 1
    // and 1.
    const float a = -std::cbrt(q * 0.5f);
    roots[0] = 2.0f * a - w;
    roots[1] = -a - w;
    roots[2] = -a - w;
    count = 3;
  }
  return true;
}

bool CPolynomial::QuarticRoots(int& count, float* roots) const {
  if (degree_ != 4 || coefficients_[4] == 0.0f) return false;
  const float lead = coefficients_[4];
  float c[4];
  for (int k = 0; k < 4; ++k) c[k] = lead == 1.0f ? coefficients_[k] : coefficients_[k] / lead;
  const float c3 = c[3], c2 = c[2], c1 = c[1], c0 = c[0];

  // The resolvent cubic y^3 - c2 y^2 + (c1 c3 - 4 c0) y + (4 c2 c0 - c3^2 c0 - c1^2); its first root.
  const CPolynomial resolvent =
      FromCoefficients({4.0f * c2 * c0 - c3 * c3 * c0 - c1 * c1, c1 * c3 - 4.0f * c0, -c2, 1.0f});
  float cubic[3];
  int cubicCount = 0;
  resolvent.CubicRoots(cubicCount, cubic);
  // A cubic has at least one real root, so the first entry is filled in whichever case applies.
  const float y = cubic[0];

  count = 0;
  const float shift = -c3 / 4.0f;
  // Ferrari's method: r splits the quartic into two quadratics with discriminants d1 and d2. For
  // x^4 - 5x^2 + 4, y = 4 gives r = 3 and d1 = d2 = 1, hence 2, 1, -1 and -2.
  const float r2 = c3 * c3 / 4.0f - c2 + y;
  if (std::fabs(r2) > kRootZero) {
    if (r2 < 0.0f) return true;
    const float r = std::sqrt(r2);
    const float e = 3.0f * c3 * c3 / 4.0f - r2 - 2.0f * c2;
    const float f = (4.0f * c2 * c3 - 8.0f * c1 - c3 * c3 * c3) / (4.0f * r);
    float d1 = e + f, d2 = e - f;
    if (std::fabs(d1) <= kRootZero) d1 = 0.0f;
    if (std::fabs(d2) <= kRootZero) d2 = 0.0f;
    if (d1 >= 0.0f) {
      const float s = std::sqrt(d1);
      roots[count++] = shift + (r + s) * 0.5f;
      roots[count++] = shift + (r - s) * 0.5f;
    }
    if (d2 >= 0.0f) {
      const float s = std::sqrt(d2);
      roots[count++] = shift + (s - r) * 0.5f;
      roots[count++] = shift - (r + s) * 0.5f;
    }
    return true;
  }
  // With r near 0 the division in f is impossible, so the split comes from the square root of y^2
  // - 4 c0 instead. A slightly negative t is taken as rounding and raised to 0.
  const float t = y * y - 4.0f * c0;
  if (t >= -kRootZero) {
    const float t2 = 2.0f * std::sqrt(std::max(t, 0.0f));
    const float e = 3.0f * c3 * c3 / 4.0f - 2.0f * c2;
    if (e + t2 >= kRootZero) {
      const float s = std::sqrt(e + t2);
      roots[count++] = shift + s * 0.5f;
      roots[count++] = shift - s * 0.5f;
    }
    if (e - t2 >= kRootZero) {
      const float s = std::sqrt(e - t2);
      roots[count++] = shift + s * 0.5f;
      roots[count++] = shift - s * 0.5f;
    }
  }
  return true;
}

bool CPolynomial::HasOnlyNegativeRealParts() const {
  const int n = TrueDegree(*this);
  if (n < 1) return false;
  std::vector<float> c = MonicLowerCoefficients(*this, n);
  return NegativeRealPartsTest(c);
}

// Tests p(-x), whose roots are those of p negated: x^2 - 3x + 2 becomes x^2 + 3x + 2, which
// passes.
bool CPolynomial::HasOnlyPositiveRealParts() const {
  const int n = TrueDegree(*this);
  if (n < 1) return false;
  std::vector<float> c = MonicLowerCoefficients(*this, n);
  // p(-x), kept monic: coefficient k times (-1)^(n - k).
  for (int k = n - 1; k >= 0; k -= 2) c[k] = -c[k];
  return NegativeRealPartsTest(c);
}

// Solves a x^3 + b x = c for its single real root, through the identity for sinh(3u); b / a must
// be positive. With a = 1, b = 3, c = 4: e = 2, g = 2, r = 1.618, and the root is 1.
float DepressedCubicRoot(float a, float b, float c) {
  const float e = std::sqrt(4.0f * b / (3.0f * a));
  const float g = 4.0f * c / (a * e * e * e);
  // The root is odd in g; working with |g| keeps sqrt(g^2 + 1) + g free of cancellation.
  const float r = std::cbrt(std::sqrt(g * g + 1.0f) + std::fabs(g));
  const float root = e * (r - 1.0f / r) * 0.5f;
  return g < 0.0f ? -root : root;
}
