#pragma once
// Numeric integration of a scalar function: Romberg (order 5 unless changed) and five-point
// Gauss-Legendre. Both may be called from any thread, also from inside an integrand; the Romberg order
// is one setting for the whole program.

// The integrand: called with (x, user data).
using IntegrandFunction = float (*)(float x, void* userData);

// The largest Romberg order SetRombergOrder accepts (order N costs 2^(N-1) + 1 evaluations).
inline constexpr int kMaxRombergOrder = 24;

// Romberg's method on [a, b] at the current order N: the trapezoid halved N - 1 times with Richardson
// extrapolation; entry N - 1 of the last row. Order 5 evaluates f 17 times.
float RombergIntegrate(float a, float b, IntegrandFunction f, void* userData);
// The same for any callable float(float), inlined (the curve code integrates its speed this way).
template <class F>
float RombergIntegrate(float a, float b, const F& f);

// The five-point Gauss-Legendre rule on [a, b]: exact for polynomials up to degree 9.
float GaussLegendreIntegrate(float a, float b, IntegrandFunction f, void* userData);

// Sets the Romberg order (1 .. kMaxRombergOrder); another value is logged as an error and ignored.
void SetRombergOrder(int order);
int GetRombergOrder();

template <class F>
float RombergIntegrate(float a, float b, const F& f) {
  const int order = GetRombergOrder();
  float rows[2][kMaxRombergOrder];
  float* previous = rows[0];
  float* current = rows[1];
  float h = b - a;
  previous[0] = h * (f(a) + f(b)) * 0.5f;
  int panels = 1;
  for (int i = 2; i <= order; ++i) {
    // The trapezoid with twice the panels: add the midpoints of the current ones.
    float sum = 0.0f;
    for (int j = 0; j < panels; ++j) sum += f(a + (static_cast<float>(j) + 0.5f) * h);
    current[0] = (previous[0] + h * sum) * 0.5f;
    float power = 4.0f;
    for (int k = 1; k < i; ++k) {
      current[k] = (power * current[k - 1] - previous[k - 1]) / (power - 1.0f);
      power *= 4.0f;
    }
    float* swap = previous;
    previous = current;
    current = swap;
    h *= 0.5f;
    panels *= 2;
  }
  return previous[order - 1];
}
