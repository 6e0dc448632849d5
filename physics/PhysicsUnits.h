#pragma once
// What the physics layer's sources share: the unit factors between the game and the kit, the frame time
// the world runs on, and the kit's matrices. Main thread.

#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "math/Matrix.h"

namespace physics_units {

inline constexpr float kToPhysics = 0.1f;  // game units into the kit
inline constexpr float kToGame = 10.0f;    // kit units back into the game

// The frame time kept by the global timer, and that time plus the seconds.
inline CGameTime Now() {
  return gGlobalTimer.GetLastFrameTime();
}
inline CGameTime SecondsFromNow(double seconds) {
  return CGameTime(Now().Ticks() + static_cast<int64_t>(seconds * gCounterFrequencyD));
}

// A matrix as the kit's 16 floats (the same row layout).
inline void ToKitMatrix(const Matrix& m, float out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m.m[r][c];
}

}  // namespace physics_units
