// The player's vehicle camera: once per physics step while the player drives, the template's view
// points carried with the vehicle, raised when it has turned over, pulled in front of obstacles and
// smoothed by damped springs whose stiffness follows the speed; and a yaw offset that lags the chassis
// rotation. The game control reads the smoothed points every frame.

#include <algorithm>
#include <cmath>

#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "script/ScriptEvents.h"

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr int32_t kPullInFlags = 537;

bool Finite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

float Blend(float atSpeed, float atRest, float restFactor) {
  return (1.0f - restFactor) * atSpeed + restFactor * atRest;
}

}  // namespace

// The spring step: the point moves along the line to its goal by the spring's pull toward the rest
// length and the damping of the goal's own motion.
CVector3 VehicleCameraSpring(const CVector3& current, const CVector3& goal, const CVector3& previousGoal,
                             float dt, float k, float c, float rest) {
  const CVector3 d = current - goal;
  const float D = d.length();
  // With the point on its goal there is no direction to normalise; leaving early avoids the
  // division by a vanishing length.
  if (D <= 1e-6f) return current + d;
  const CVector3 u = d * (1.0f / D);
  // A negative h pulls toward the goal, a positive one pushes away from it, so a still goal is
  // approached to the rest length and not to zero. With dt 0.03, k 10, rest 1 and a distance of 3,
  // h is -20 and the point moves 0.6 closer. Once dt * k passes 1, a step overshoots the rest
  // length.
  const float h = u.dot((previousGoal - goal) * dt) * c + (rest - D) * k;
  const CVector3 next = current + u * (dt * h);
  // The result is the next step's current point, so a NaN let through here would stay in the
  // camera state for good.
  return Finite(next) ? next : goal;
}

// The same on numbers with the yaw's own constants.
float VehicleCameraYawSpring(float current, float goal, float previousGoal, float dt) {
  constexpr float k = 7.0f, c = 1.0f, rest = 0.5f;
  const float d = current - goal;
  if (std::fabs(d) <= 1e-6f) return current + d;
  const float u = d > 0.0f ? 1.0f : -1.0f;
  // With current 2, a still goal at 0 and dt 0.03, h is (0.5 - 2) * 7 = -10.5 and the result is
  // 1.685.
  const float h = u * (dt * (previousGoal - goal)) * c + (rest - std::fabs(d)) * k;
  const float next = current + dt * h * u;
  return std::isfinite(next) ? next : goal;
}

// Casts five rays from the target toward the wanted position, fanned from -10 to 10 degrees about
// the vertical axis, and keeps the shortest weighted result. The side rays make the camera start
// closing in before an obstacle reaches the middle line.
CVector3 CVehicleObject::PullCameraInFront(const CVector3& target, const CVector3& position) const {
  const CVector3 d = position - target;
  const float whole = d.length2();
  float best = whole;
  CVector3 normal(0.0f, 0.0f, 0.0f);
  for (int32_t i = -2; i <= 2; ++i) {
    const float w = static_cast<float>(3 - std::abs(i)) / 3.0f;
    const float angle = static_cast<float>(i) * 5.0f * kDegToRad;
    const float s = std::sin(angle), c = std::cos(angle);
    const CVector3 turned(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
    const CVector3 candidate = target + turned;
    const LOSData hit =
        CPhysicsWorld::LineOfSight(target, candidate, kPullInFlags, const_cast<CVehicleObject*>(this));
    if (hit.Type == P_LOS_NONE) continue;
    // The weight is 1 for the middle ray and falls to 1/3 at the edges, so a side hit counts only
    // in part: an edge ray of length 6 hit at 3 gives a blended distance of 5.
    const CVector3 blended = hit.Point * w + candidate * (1.0f - w);
    const float distance = (blended - target).length2();
    if (distance < best) {
      best = distance;
      normal = hit.Normal;
    }
  }
  // Written as a negation so that a NaN length also returns the position untouched. It also covers
  // a zero length, which would otherwise divide by zero below.
  if (!(best < whole)) return position;
  // With the camera 8 away and the nearest result at 4, the factor is 0.75 * 4 / 8, which puts the
  // camera 3 from the target before the 2 units along the hit normal.
  const CVector3 pulled = target + d * (0.75f * std::sqrt(best) / std::sqrt(whole)) + normal * 2.0f;
  return Finite(pulled) ? pulled : position;
}

// In both position and target, slot 0 holds the previous goal, slot 1 the current goal and slot 2
// the smoothed point. Each call shifts the goals by one, so the springs' damping relies on one
// call per physics step.
void CVehicleObject::UpdatePlayerCamera() {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return;
  const CGlobalFeel& globals = PhysicsGlobals();
  const float step = PhysicsTimeStep();
  CPlayerCameraState& state = sPlayerCamera;
  // 1
  CVector3 P = Xyz(tmpl->View0_position);
  CVector3 T = Xyz(tmpl->View0_target);
  // 2: turned over
  if (renderMatrix.m[1][1] < 0.5f) {
    const float most = globals.Vehicle_fallen_max_up_height;
    const float h = std::min(state.fallenTimer + 1.0f, most);
    const float y0 = renderMatrix.m[3][1];
    CVector3 world = renderMatrix.MultFrom3To3(P);
    if (most != 0.0f) {
      const float least = y0 + h * (y0 + P.y) / most;
      if (std::isfinite(least) && world.y < least) world.y = least;
    }
    // Back to vehicle space, because step 3 carries P to the world again; the lift would otherwise
    // be transformed twice.
    P = inverseRenderMatrix.MultFrom3To3(world);
    state.fallenTimer += step;
    if (state.fallenTimer > globals.Vehicle_fallen_max_time && !state.fallenCalled) {
      // Set before the event, so it is raised once per overturn even if the script leads back
      // here. The id is copied first because the script may destroy the vehicle, after which no
      // member may be read.
      state.fallenCalled = 1;
      const int32_t id = this->id;
      RaiseObjectEvent<SCRIPT_EVENT_DEAD_TIME_CALLBACK>(this, false);  // no arguments
      if (!CPhysicsInst::IsAlive(id, this)) return;
    }
  } else {
    state.fallenTimer = 0.0f;
    state.fallenCalled = 0;
  }
  // 3
  if (!renderMatrix.IsIdentity()) {
    P = renderMatrix.MultFrom3To3(P);
    T = renderMatrix.MultFrom3To3(T);
  }
  // 4
  P = PullCameraInFront(T, P);
  // 5
  state.target[0] = state.target[1];
  // The old goal has to be in slot 0 before this line overwrites it, since the spring takes the
  // goal's motion from the pair.
  state.target[1] = T;
  state.position[0] = state.position[1];
  state.position[1] = P;
  // 6
  const float B = BlockFloat(BLOCK_SPEED_FACTOR);
  const float k = Blend(tmpl->CameraSpeed_Pos_Spring_Const, tmpl->Camera_Pos_Spring_Const, B);
  const float c = Blend(tmpl->CameraSpeed_Pos_Damping_Const, tmpl->Camera_Pos_Damping_Const, B);
  const float L = Blend(tmpl->CameraSpeed_Pos_Spring_Length, tmpl->Camera_Pos_Spring_Length, B);
  state.target[2] = VehicleCameraSpring(state.target[2], state.target[1], state.target[0], step,
                                        tmpl->Camera_Tgt_Spring_Const, tmpl->Camera_Tgt_Damping_Const,
                                        tmpl->Camera_Tgt_Spring_Length);
  state.position[2] =
      VehicleCameraSpring(state.position[2], state.position[1], state.position[0], step, k, c, L);
  // 7
  MdtBody* body = chassis_ ? chassis_ : MainBody();
  if (tmpl->Max_camera_yaw > 1e-6f && physicsInst && body) {
    float omega[3];
    MdtBodyGetAngularVelocity(body, omega);
    float w = omega[1] / tmpl->Max_chassis_angular_velocity;
    // The NaN test comes before the clamp, which would pass a NaN on. An infinite quotient from a
    // zero maximum becomes 1 or -1.
    w = std::isnan(w) ? 0.0f : std::clamp(w, -1.0f, 1.0f);
    state.yaw[0] = state.yaw[1];
    // The offset vanishes at a standstill, where B is 1. With w 0.5, B 0.25 and a maximum of 20,
    // the goal is 7.5.
    state.yaw[1] = w * (1.0f - B) * tmpl->Max_camera_yaw;
    state.yaw[2] = VehicleCameraYawSpring(state.yaw[2], state.yaw[1], state.yaw[0], step);
    block_.Set(BLOCK_CAMERA_YAW, state.yaw[2]);
  } else {
    block_.Set(BLOCK_CAMERA_YAW, 0.0f);
  }
}
