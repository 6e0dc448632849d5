// Romberg and Gauss-Legendre integration against known integrals.

#include "math/Integration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/log/ConsoleFixture.h"

namespace {

// Checks the numerical integrators against integrals with known values and counts integrand calls
// to pin down the work done. Counted is the callback handed to the integrators; its void pointer
// leads back to a CCounted, which holds the function to evaluate and the running count. f must be
// set before integrating, and calls keeps growing until a test resets it. Tests that change the
// global Romberg order use the fixture, which puts it back to 5 afterwards.
struct CCounted {
  int calls = 0;
  float (*f)(float) = nullptr;
};

float Counted(float x, void* data) {
  CCounted* c = static_cast<CCounted*>(data);
  ++c->calls;
  return c->f(x);
}

// Restores order 5 whatever a test did.
class Romberg : public test::ConsoleFixture {
 protected:
  void TearDown() override {
    SetRombergOrder(5);
    ConsoleFixture::TearDown();
  }
};

TEST_F(Romberg, KnownIntegralsAtTheDefaultOrder) {
  ASSERT_EQ(GetRombergOrder(), 5);
  struct Case {
    const char* what;
    float (*f)(float);
    float a, b;
    double exact, tol;
  } cases[] = {
      {"x^2 on [0, 1]", [](float x) { return x * x; }, 0, 1, 1.0 / 3.0, 1e-7},
      {"x^5 on [-1, 2]", [](float x) { return x * x * x * x * x; }, -1, 2, (64.0 - 1.0) / 6.0, 1e-5},
      {"sin on [0, pi]", [](float x) { return std::sin(x); }, 0, static_cast<float>(M_PI), 2.0, 1e-6},
      {"exp on [0, 1]", [](float x) { return std::exp(x); }, 0, 1, M_E - 1.0, 1e-6},
      {"sqrt(1 + x^2) on [0, 2]", [](float x) { return std::sqrt(1 + x * x); }, 0, 2,
       std::sqrt(5.0) + 0.5 * std::asinh(2.0), 1e-5},
      {"reversed limits", [](float x) { return x * x; }, 1, 0, -1.0 / 3.0, 1e-7},
      {"empty range", [](float x) { return x; }, 3, 3, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    CCounted counted;
    counted.f = c.f;
    EXPECT_NEAR(RombergIntegrate(c.a, c.b, Counted, &counted), c.exact, c.tol) << c.what;
    // Order n evaluates 2^(n-1) + 1 points, so order 5 takes 17. The empty range takes just as
    // many, so there is no shortcut for equal limits.
    EXPECT_EQ(counted.calls, 17) << c.what;
  }
}

TEST_F(Romberg, OrderSetsTheWorkAndTheAccuracy) {
  CCounted counted;
  counted.f = [](float x) { return std::exp(x); };
  SetRombergOrder(1);  // the plain trapezoid
  EXPECT_NEAR(RombergIntegrate(0, 1, Counted, &counted), (1 + M_E) / 2, 1e-6);
  EXPECT_EQ(counted.calls, 2);
  // 1 / (1 + x^2) on [0, 4]: the error falls with the order.
  counted.f = [](float x) { return 1 / (1 + x * x); };
  const double exact = std::atan(4.0);
  SetRombergOrder(3);
  // The count still holds the two calls of the trapezoid above.
  counted.calls = 0;
  const float order3 = RombergIntegrate(0, 4, Counted, &counted);
  EXPECT_EQ(counted.calls, 5);
  SetRombergOrder(8);
  counted.calls = 0;
  const float order8 = RombergIntegrate(0, 4, Counted, &counted);
  EXPECT_EQ(counted.calls, 129);
  EXPECT_LT(std::fabs(order8 - exact), 1e-6);
  EXPECT_GT(std::fabs(order3 - exact), 100 * std::fabs(order8 - exact));
  // The inlined form gives the same bits.
  EXPECT_EQ(RombergIntegrate(0.0f, 4.0f, [](float x) { return 1 / (1 + x * x); }), order8);
}

TEST_F(Romberg, OrderOutsideTheRangeIsRefusedAndLogged) {
  CConsole& console = StartConsole();
  // Moves away from the default first, so that keeping the order can be told apart from falling
  // back to 5.
  SetRombergOrder(7);
  SetRombergOrder(0);
  SetRombergOrder(kMaxRombergOrder + 1);
  EXPECT_EQ(GetRombergOrder(), 7);
  console.Flush();
  // Only the two refused orders are logged; setting 7 is silent.
  ASSERT_EQ(console.GetLineCount(), 2);
  EXPECT_STREQ(console.GetLine(0), "SetRombergOrder: order 0 is outside 1..24; keeping 7");
  EXPECT_EQ(console.GetLineType(0), 1);
}

TEST_F(Romberg, IntegrandMayIntegrateAgain) {
  // The double integral of x y over the unit square is 1/4.
  const float inner = RombergIntegrate(
      0.0f, 1.0f, [](float x) { return RombergIntegrate(0.0f, 1.0f, [x](float y) { return x * y; }); });
  // The inner integral is x / 2, and integrating that over x gives 1/4. Any state shared between
  // the nested calls would spoil the outer sum.
  EXPECT_NEAR(inner, 0.25, 1e-7);
}

TEST(GaussLegendre, ExactUpToDegreeNine) {
  CCounted counted;
  counted.f = [](float x) { return 1 - 2 * x + 3 * std::pow(x, 4.0f) + std::pow(x, 9.0f); };
  // The integral on [-1, 2]: x - x^2 + 3/5 x^5 + x^10 / 10.
  const auto antiderivative = [](double x) {
    return x - x * x + 0.6 * std::pow(x, 5) + std::pow(x, 10) / 10;
  };
  // The exact value is 119.6 + 2.5 = 122.1, so the tolerance is only a few float steps wide.
  EXPECT_NEAR(GaussLegendreIntegrate(-1, 2, Counted, &counted), antiderivative(2) - antiderivative(-1), 2e-4);
  // Five points, and a Gauss rule with n points is exact up to degree 2n - 1, here 9.
  EXPECT_EQ(counted.calls, 5);
  // Degree 10 is beyond the rule.
  counted.f = [](float x) { return std::pow(x, 10.0f); };
  EXPECT_GT(std::fabs(GaussLegendreIntegrate(-1, 1, Counted, &counted) - 2.0 / 11.0), 1e-4);
  counted.f = [](float x) { return std::cos(x); };
  EXPECT_NEAR(GaussLegendreIntegrate(0, 1, Counted, &counted), std::sin(1.0), 1e-7);
}

}  // namespace
