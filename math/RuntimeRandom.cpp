#include "math/RuntimeRandom.h"

#include "math/Random.h"

namespace {

// The runtime's own start: seed 1.
uint32_t gRuntimeState = 1;

}  // namespace

void RuntimeSrand(uint32_t seed) {
  gRuntimeState = seed;
}

uint32_t RuntimeRandState() {
  return gRuntimeState;
}

int RuntimeRand() {
  return StepRandomState(gRuntimeState);
}
