/*
 * Keeps one 32-bit state per stream and steps it on each draw; the float, scaled and multiple
 * draws go through RandomInt, so they advance the stream as well.
 */
#include "math/Random.h"

namespace {

uint32_t gStreams[kRandomStreamCount] = {1, 1, 1, 1, 1};

uint32_t& Stream(int stream) {
  return gStreams[stream >= 0 && stream < kRandomStreamCount ? stream : 0];
}

constexpr float kScale = 1.0f / 32767.0f;

}  // namespace

void ResetRandomStreams() {
  for (uint32_t& state : gStreams) state = 1;
}

int RandomInt(int stream) {
  return StepRandomState(Stream(stream));
}

float RandomFloat(int stream) {
  return static_cast<float>(RandomInt(stream)) * kScale;
}

int RandomIntScaled(int stream, int max) {
  return static_cast<int>(static_cast<float>(RandomInt(stream)) * static_cast<float>(max) * kScale);
}

float RandomMultiple(float step, int count) {
  if (count < 1) return 0.0f * step;
  // The remainder runs from 0 to count - 1: with count 4, a draw of 41 gives 41 % 4 + 1 = 2 steps.
  return step * static_cast<float>(RandomInt(1) % count + 1);
}

void SetRandomSeed(int stream, uint32_t value) {
  Stream(stream) = value;
}

uint32_t GetRandomSeed(int stream) {
  return Stream(stream);
}
