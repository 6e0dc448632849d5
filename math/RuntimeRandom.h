#pragma once
// The C runtime's rand and srand as the data generators expect them (terrain elements seeded with their
// number, the AI map's and the rag-dolls' jitter): the classic generator of the random streams with a
// state of its own, so that seeding it never moves the streams and the host's rand is never touched.
// After RuntimeSrand(1) the first RuntimeRand() is 41. Main thread.

#include <cstdint>

// The largest value RuntimeRand gives.
constexpr int kRuntimeRandMax = 0x7FFF;

void RuntimeSrand(uint32_t seed);
// The generator's state (what RuntimeSrand sets), for a savegame.
uint32_t RuntimeRandState();
// The next value 0..32767.
int RuntimeRand();
