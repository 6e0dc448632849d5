#pragma once
// CPolynomial: a polynomial with float coefficients, lowest power first (coefficient k multiplies x^k),
// with its arithmetic and real-root solvers. A plain value that owns its coefficients; any thread.
//
// Degree -1 is the empty polynomial (no coefficients). Tolerances: a value of magnitude 1e-6 or less is
// a root for bisection, the closed formulas and root merging; a remainder coefficient below 1e-6 is
// dropped after division; a value below 1e-4 counts as 0 in the Sturm count. Root arrays are supplied by
// the caller with room for `degree` entries.

#include <initializer_list>
#include <memory>

class CPolynomial {
 public:
  // A negative degree makes the empty polynomial; otherwise degree + 1 coefficients, all 0.
  explicit CPolynomial(int degree = -1);
  // The polynomial with these coefficients, lowest power first ({} is the empty one).
  static CPolynomial FromCoefficients(std::initializer_list<float> coefficients);
  CPolynomial(const CPolynomial& other);
  CPolynomial& operator=(const CPolynomial& other);
  CPolynomial(CPolynomial&& other) noexcept;
  CPolynomial& operator=(CPolynomial&& other) noexcept;
  ~CPolynomial() = default;

  // Replaces the coefficients by degree + 1 zeros (the old values are lost); negative empties it.
  void SetDegree(int degree);
  int GetDegree() const { return degree_; }
  // Coefficient k, 0 <= k <= degree.
  float& operator[](int k) { return coefficients_[k]; }
  float operator[](int k) const { return coefficients_[k]; }

  // Horner's scheme from the highest coefficient down; 0 for the empty polynomial.
  float Evaluate(float x) const;
  // The derivative; degree 0 or the empty polynomial gives the empty polynomial.
  CPolynomial Derivative() const;
  // x^n p(1/x): the same degree, the coefficients in reverse order.
  CPolynomial Reversed() const;
  // Lowers the degree while the highest coefficient's magnitude is at or below epsilon, then divides
  // every coefficient by the highest one; all coefficients that small leave the empty polynomial.
  void MakeMonic(float epsilon);

  // Sum and difference take the longer operand's degree; the product's degree is the sum of the
  // degrees (empty when either operand is empty).
  CPolynomial operator+(const CPolynomial& other) const;
  CPolynomial operator-(const CPolynomial& other) const;
  CPolynomial operator*(const CPolynomial& other) const;
  CPolynomial operator*(float s) const;
  CPolynomial operator-() const;

  // this = quotient x divisor + remainder. A dividend of lower degree than the divisor gives the
  // quotient 0 (degree 0) and a copy of itself as the remainder. The remainder's degree starts at the
  // divisor's degree - 1 and drops past coefficients below 1e-6 (a lone constant below 1e-6 becomes 0);
  // a divisor of degree 0 leaves the empty remainder. The divisor's highest coefficient must not be 0.
  void DivideWithRemainder(const CPolynomial& divisor, CPolynomial& quotient, CPolynomial& remainder) const;

  // A root in [a, b] by bisection to six decimal digits: an end point whose value is within 1e-6 is the
  // root; false when the values at the ends have the same sign. An interval given as b < a is taken as
  // (b, a).
  bool BisectRoot(float a, float b, float& root) const;
  // The distinct real roots in [a, b], ascending (bisection between the derivative's roots, found the
  // same way; roots within 1e-6 of the one before are merged).
  void RootsInInterval(float a, float b, int& count, float* roots) const;
  // The real roots within the root bound (RootsInInterval there, or on the reversed polynomial when
  // |c_n| < |c_0|, the roots then being reciprocals in reverse order).
  void AllRoots(int& count, float* roots) const;
  // The bound AllRoots searches within (of the polynomial or, when |c_n| < |c_0|, of the reversed one).
  float RootBound() const;
  // The number of distinct real roots in (a, b] by a Sturm sequence; a = -3.4028235e38 and
  // b = 3.4028235e38 stand for minus and plus infinity. A constant 0 gives -1 (every point is a root).
  int SturmRootCount(float a, float b) const;
  // Closed formulas for degrees 2, 3 and 4 (false for any other degree or a highest coefficient of 0).
  // The quadratic lists a double root twice; the cubic gives 1 or 3 roots (a double root twice).
  bool QuadraticRoots(int& count, float* roots) const;
  bool CubicRoots(int& count, float* roots) const;
  bool QuarticRoots(int& count, float* roots) const;
  // Whether every root has a negative (positive) real part (a Routh-Hurwitz style test on the monic
  // copy); false for a constant or the empty polynomial.
  bool HasOnlyNegativeRealParts() const;
  bool HasOnlyPositiveRealParts() const;

 private:
  int degree_ = -1;
  std::unique_ptr<float[]> coefficients_;
};

CPolynomial operator*(float s, const CPolynomial& p);

// The real root of a x^3 + b x = c, for a and b of the same sign (not both 0).
float DepressedCubicRoot(float a, float b, float c);
