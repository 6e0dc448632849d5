#pragma once
// The engine's five random streams, each the classic runtime's generator: state = state x 214013 +
// 2531011 (32-bit, wrapping), value = bits 16 to 30 of the new state (0..32767). After SetRandomSeed(i, 1)
// the first RandomInt(i) is 41. Main thread.

#include <cstdint>

constexpr int kRandomStreamCount = 5;

// One step of the classic generator on a state: the new state's bits 16 to 30.
inline int StepRandomState(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// Sets every stream's state to 1.
void ResetRandomStreams();
// The next value 0..32767 of a stream (streams outside 0..4 use stream 0).
int RandomInt(int stream);
// That value / 32767: 0.0 to 1.0.
float RandomFloat(int stream);
// That value x max / 32767, truncated toward zero.
int RandomIntScaled(int stream, int max);
// step x (n + 1) with n = RandomInt(1) mod count; 0 when count is below 1.
float RandomMultiple(float step, int count);
void SetRandomSeed(int stream, uint32_t value);
uint32_t GetRandomSeed(int stream);
