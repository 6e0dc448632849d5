// The render queue's clocks, apart from the queue so that the effects read them without linking it.
#include "render/gl/RenderQueue.h"

namespace {
float gRenderClock = 0.0f;
float gEffectClock = 0.0f;
}  // namespace

float GetRenderClock() {
  return gRenderClock;
}
float GetEffectClock() {
  return gEffectClock;
}
void SetRenderClocks(float renderSeconds, float effectSeconds) {
  gRenderClock = renderSeconds;
  gEffectClock = effectSeconds;
}
