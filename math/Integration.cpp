/*
 * Keeps the Romberg order shared by all threads and adapts plain function pointers to the
 * integrators.
 */
#include "math/Integration.h"

#include <atomic>

#include "core/log/Console.h"

namespace {

// Relaxed access is enough, since no other data is published through this value.
std::atomic<int> gRombergOrder{5};

// Nodes and weights of the five-point Gauss-Legendre rule on (-1, 1).
constexpr float kGaussNodes[5] = {-0.9061798459f, -0.5384693101f, 0.0f, 0.5384693101f, 0.9061798459f};
// The weights add up to 2, the length of (-1, 1), which is why the sum is scaled by half the
// interval.
constexpr float kGaussWeights[5] = {0.2369268851f, 0.4786286705f, 0.5688888889f, 0.4786286705f,
                                    0.2369268851f};

}  // namespace

float RombergIntegrate(float a, float b, IntegrandFunction f, void* userData) {
  return RombergIntegrate(a, b, [f, userData](float x) { return f(x, userData); });
}

float GaussLegendreIntegrate(float a, float b, IntegrandFunction f, void* userData) {
  // Maps the nodes onto [a, b]: for [2, 6], r = 2 and m = 4, and a constant 1 integrates to 2 * 2
  // = 4.
  const float r = (b - a) * 0.5f;
  const float m = (b + a) * 0.5f;
  float sum = 0.0f;
  for (int i = 0; i < 5; ++i) sum += kGaussWeights[i] * f(r * kGaussNodes[i] + m, userData);
  return r * sum;
}

void SetRombergOrder(int order) {
  if (order < 1 || order > kMaxRombergOrder) {
    if (gConsole)
      gConsole->print(1, "SetRombergOrder: order %d is outside 1..%d; keeping %d", order, kMaxRombergOrder,
                      gRombergOrder.load(std::memory_order_relaxed));
    return;
  }
  gRombergOrder.store(order, std::memory_order_relaxed);
}

int GetRombergOrder() {
  return gRombergOrder.load(std::memory_order_relaxed);
}
