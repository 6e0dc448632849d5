#pragma once
// What the physics layer's sources share: the unit factors between the game and the kit, the frame time
// the world runs on, the kit's matrices and its bodies' vectors. Main thread.

#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "math/Matrix.h"
#include "math/Vector3.h"
#include "platform/karma/Karma.h"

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

// One of the kit's three-float body getters as a vector.
inline CVector3 Read3(void (*get)(const MdtBody*, float*), const MdtBody* body) {
  float v[3];
  get(body, v);
  return CVector3(v[0], v[1], v[2]);
}

// The velocity of the body's material at the world point (physics units): v + w x (p - centre of mass).
inline CVector3 PointVelocity(const MdtBody* body, const CVector3& p) {
  float m[16];
  MdtBodyGetTransform(body, m);
  const CVector3 local = Read3(MdtBodyGetCenterOfMassRelativePosition, body);
  const CVector3 centre(m[12] + local.x * m[0] + local.y * m[4] + local.z * m[8],
                        m[13] + local.x * m[1] + local.y * m[5] + local.z * m[9],
                        m[14] + local.x * m[2] + local.y * m[6] + local.z * m[10]);
  return Read3(MdtBodyGetLinearVelocity, body) + Read3(MdtBodyGetAngularVelocity, body).cross(p - centre);
}

}  // namespace physics_units
