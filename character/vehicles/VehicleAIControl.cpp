// The vehicle's AI control: the modes and their callbacks (kinematic, ground, air with the rotor force
// update), the speed per mode, the setters, steering from flag to flag and the helicopter's bomb.

#include "character/vehicles/VehicleAIControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "character/vehicles/VehicleObject.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "scene/PathObject.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kDegToRad = kPi / 180.0f;

// One NaN or infinite component rejects the whole vector.
bool Finite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// In a vehicle's render matrix rows 0 to 2 are its side, up and forward axes and row 3 its
// position in game units.
CVector3 Row(const Matrix& m, int row) {
  return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

CVector3 WorldPosition(const CBaseObject& object) {
  return Row(object.renderMatrix, 3);
}

// The yaw of a vector in the horizontal plane, degrees in [0, 360); 0 for a vertical one.
float Yaw(const CVector3& v) {
  // Yaw 0 points along +z and 90 along +x. For (-1, 0, 0) atan2 gives -90, which becomes 270.
  if (std::sqrt(v.x * v.x + v.z * v.z) <= 1e-6f) return 0.0f;
  float yaw = std::atan2(v.x, v.z) * kRadToDeg;
  if (yaw < 0.0f) yaw += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, which lies outside the half-open
  // range, so it becomes 0.
  return yaw >= 360.0f ? 0.0f : yaw;
}

// An angle wrapped into (-180, 180].
float Wrap(float degrees) {
  // Turns a difference of two yaws into the shorter way round: 350 - 10 = 340 becomes -20, and
  // -180 becomes 180.
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180.0f) degrees -= 360.0f;
  if (degrees <= -180.0f) degrees += 360.0f;
  return degrees;
}

// The setters call this before they write, so a rejected number leaves the earlier value in the
// block.
bool Accept(float value, const char* what) {
  if (std::isfinite(value)) return true;
  if (gConsole) gConsole->print(1, "Vehicle AI: %s is not a finite number; ignored", what);
  return false;
}

bool Accept(const CVector3& value, const char* what) {
  if (Finite(value)) return true;
  if (gConsole) gConsole->print(1, "Vehicle AI: %s is not a finite vector; ignored", what);
  return false;
}

void AddForceAt(MdtBody* body, const CVector3& force, const CVector3& at) {
  // One bad number given to the solver would spread through the body's state, so the force is
  // dropped, without a log line.
  if (!Finite(force) || !Finite(at)) return;
  MdtBodyAddForceAtPosition(body, force.x, force.y, force.z, at.x, at.y, at.z);
}

// Line segments (pairs of world points) of one colour into the effects pool.
void AddLines(const std::vector<CVector3>& points, const Vector& colour) {
  if (points.empty() || !gMeshEffects.BeginObject(VB_POSITION, static_cast<int>(points.size()))) return;
  *gMeshEffects.GetCurrentMatrix() = Matrix::Identity();
  gMeshEffects.GetCurrentItem()->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  if (gMeshEffects.BeginElement(PRIM_LINES)) {
    for (const CVector3& p : points) gMeshEffects.AddPosition(p);
    gMeshEffects.EndElement();
  }
  gMeshEffects.EndObject(true, false);
}

}  // namespace

void CVehicleObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CMeshObject::Render(passType, argument2, argument3);
  // The overlay is drawn in pass 11 only, with the debug switch on and the AI controller active;
  // the mesh itself has been drawn by then in any case.
  if (passType != 11 || !gGameDebugFeel || !gGameDebugFeel->Display_VehicleAI_destination ||
      controller_ != CONTROLLER_AI)
    return;
  const Matrix& m = renderMatrix;
  const CVector3 at = Row(m, 3);
  const CVector3 destination = ai_.GetDestination();
  AddLines({at, destination}, Vector(0, 1, 0, 1));
  // The vehicle's three axes from its position, each 30 game units long.
  AddLines({at, at + Row(m, 0) * 30.0f, at, at + Row(m, 1) * 30.0f, at, at + Row(m, 2) * 30.0f},
           Vector(1, 0, 0, 1));
  if (vehicleType_ != 1) return;
  const CVector3 rotor1 = m.MultFrom3To3(ai_.block.GetVector(CVehicleAIControl::BLOCK_ROTOR_POINT_1));
  const CVector3 rotor2 = m.MultFrom3To3(ai_.block.GetVector(CVehicleAIControl::BLOCK_ROTOR_POINT_2));
  // Mirrors how AirStep applies the forces: the first is in world space and drawn as stored, the
  // second is in vehicle space, so it is rotated first, and drawn ten times longer. The first pair
  // is a 30 unit pole on the destination.
  AddLines({destination, destination + CVector3(0, 30, 0), rotor1, rotor1 + ai_.GetRotorForce(0), rotor2,
            rotor2 + m.Mult3(ai_.GetRotorForce(1)) * 10.0f},
           Vector(1, 1, 0, 1));
}

CVehicleAIControl::CVehicleAIControl() {
  block.Set(BLOCK_ROTATION_SPEED, 360.0f);
  block.Set(BLOCK_MIN_FLAG_DISTANCE, 50.0f);
}

MdtBody* CVehicleAIControl::MainBody() const {
  // Null without an owner as well as without a body, so one null check in a caller covers both.
  return owner_ ? owner_->MainBody() : nullptr;
}

// ---- modes -----------------------------------------------------------------------------------------

void CVehicleAIControl::SetVehicleAIMode(int32_t mode) {
  if (mode == mode_) return;
  // Stored before the switch because GetSpeed, called for partial physics below, reads mode_ to
  // choose its source.
  mode_ = mode;
  switch (mode) {
    case VEHICLE_AI_NOP:
      callback_ = CALLBACK_NONE;
      break;
    case VEHICLE_AI_FULL_PHYSICS:
      callback_ = CALLBACK_EMPTY;
      break;
    case VEHICLE_AI_PARTIAL_PHYSICS: {
      const int32_t type = owner_ ? owner_->GetVehicleType() : -1;
      if (type == 0) callback_ = CALLBACK_GROUND;
      if (type == 1) callback_ = CALLBACK_AIR;
      // The current speed starts from what the main body is doing now, or from 0 while the
      // controller is not the AI.
      SetCurrentSpeed(GetSpeed());
      break;
    }
    case VEHICLE_AI_NO_PHYSICS:
      callback_ = CALLBACK_KINEMATIC;
      break;
    // An unknown mode is stored, yet the callback of the mode before it keeps running.
    default:
      break;
  }
}

void CVehicleAIControl::ProcessAIControl(float dt) {
  if (!owner_ || owner_->GetControllerKind() != CVehicleObject::CONTROLLER_AI) return;
  RunCallback(dt);
}

void CVehicleAIControl::RunCallback(float dt) {
  if (!std::isfinite(dt)) return;
  switch (callback_) {
    case CALLBACK_GROUND:
      GroundStep(dt);
      break;
    case CALLBACK_AIR:
      AirStep(dt);
      break;
    case CALLBACK_KINEMATIC:
      KinematicStep(dt);
      break;
    default:
      break;
  }
}

float CVehicleAIControl::GetSpeed() const {
  if (!owner_ || owner_->GetControllerKind() != CVehicleObject::CONTROLLER_AI) return 0.0f;
  switch (mode_) {
    case VEHICLE_AI_NOP:
    case VEHICLE_AI_FULL_PHYSICS:
      return owner_->GetSpeed();
    case VEHICLE_AI_PARTIAL_PHYSICS: {
      MdtBody* body = MainBody();
      if (!body) return 0.0f;
      float v[3];
      MdtBodyGetLinearVelocity(body, v);
      return CVector3(v[0], v[1], v[2]).length();
    }
    case VEHICLE_AI_NO_PHYSICS:
      return GetTargetSpeed();
    default:
      return 0.0f;
  }
}

// ---- callbacks -------------------------------------------------------------------------------------

void CVehicleAIControl::KinematicStep(float dt) {
  if (!owner_) return;
  const CVector3 position = WorldPosition(*owner_);
  const CVector3 d = GetDestination() - position;
  // The distance for this step in game units: a target speed of 5 with dt 0.02 gives 1 unit.
  const float step = dt * GetTargetSpeed() * 10.0f;
  const float length = d.length();
  CVector3 next = position;
  // Less than one step away, the vehicle is put exactly on the destination, so it can't overshoot
  // and swing back and forth.
  if (length < step) {
    next = GetDestination();
  } else if (std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f || std::fabs(d.z) > 1e-6f) {
    next = position + d * (step / length);
  }
  if (!Finite(next)) return;
  owner_->Teleport(next, CVector3(0.0f, Yaw(d), 0.0f));
}

void CVehicleAIControl::GroundStep(float dt) {
  MdtBody* body = MainBody();
  if (!body) {
    if (gConsole)
      gConsole->print(1, "Vehicle %s has enabled AI mode partial physics, but no physics or body",
                      owner_ ? owner_->Name : "");
    return;
  }
  // A body was found, so owner_ is not null from here on.
  const Matrix& m = owner_->renderMatrix;
  const CVector3 forward = Row(m, 2);
  const CVector3 up = Row(m, 1);
  // 1
  const float heading = Yaw(forward);
  float s = GetTargetSpeed();
  // 2
  const CVector3 d = GetDestination() - Row(m, 3);
  float e = 0.0f;
  float omega[3];
  MdtBodyGetAngularVelocity(body, omega);
  float w = omega[1];
  // Almost at the destination the direction to it means nothing, so there is no turning and e
  // stays 0. The speed is still applied along the heading in step 6.
  if (d.length() < 0.01f) {
    dt = 0.0f;
  } else {
    // The heading error in degrees; positive means the destination lies toward a larger yaw, which
    // is also a positive turn about y.
    e = Wrap(Yaw(d) - heading);
    // 3
    const float v = GetRotationSpeed() * kDegToRad;
    // A spin away from the destination is dropped at once instead of being slowed down over
    // several steps.
    if (w * e < 0.0f) w = 0.0f;
    // Beyond 10 degrees the turn rate builds up by v * dt per step until it reaches v. With a
    // rotation speed of 360, v is about 6.28 rad/s, so dt 0.02 adds about 0.126 each step.
    if (e > 10.0f) {
      w = std::min(w + v * dt, v);
    } else if (e < -10.0f) {
      w = std::max(w - v * dt, -v);
    } else {
      w = w + dt * e * v * 0.1f;
      // Within 10 degrees the largest rate shrinks with the error, so the turn fades out instead
      // of overshooting: 5 degrees allow half of v. At 10 degrees the bound is v itself, so it
      // joins the branches above without a jump.
      const float bound = std::fabs(v * std::fabs(e) * 0.1f);
      w = std::clamp(w, -bound, bound);
    }
    // 4
    const CGlobalFeel& globals = PhysicsGlobals();
    // Rounding can push up.y slightly past 1, where acos gives NaN, hence the clamp.
    const float tilt = std::fabs(std::acos(std::clamp(up.y, -1.0f, 1.0f)) * kRadToDeg);
    if (tilt > globals.Vehicle_max_yaxis_angle) {
      CVector3 torque = (CVector3(0.0f, 1.0f, 0.0f) - up).cross(forward);
      const float length = torque.length();
      if (length > 1e-6f) {
        // Dividing by the length leaves only the direction of the cross product. The strength is
        // the number of degrees above the limit times Vehicle_yaxis_force.
        torque = torque * ((tilt - globals.Vehicle_max_yaxis_angle) * globals.Vehicle_yaxis_force / length);
        if (Finite(torque)) MdtBodyAddTorque(body, torque.x, torque.y, torque.z);
      }
      // While tilted past the limit the vehicle drives at half its target speed, and that half is
      // also what SetCurrentSpeed stores.
      s *= 0.5f;
    }
    // 5
    if (std::isfinite(w)) MdtBodySetAngularVelocity(body, omega[0], w, omega[2]);
  }
  // 6
  SetCurrentSpeed(s);
  float direction = heading;
  // The cast cuts off the fraction, so an error below 1 degree moves the vehicle straight along
  // its heading. A larger one turns the travel direction ahead of the chassis by up to 30 degrees
  // per second of dt: 0.6 degrees for dt 0.02.
  if (static_cast<int32_t>(std::fabs(e)) >= 1) direction = heading + std::clamp(e, -30.0f * dt, 30.0f * dt);
  float velocity[3];
  MdtBodyGetLinearVelocity(body, velocity);
  const float vx = s * std::sin(direction * kDegToRad);
  const float vz = s * std::cos(direction * kDegToRad);
  // The vertical velocity is kept, so falling and bumps still come from the physics.
  if (std::isfinite(vx) && std::isfinite(vz)) MdtBodySetLinearVelocity(body, vx, velocity[1], vz);
  // Karma puts resting bodies to sleep, and a sleeping one would not move with the velocities just
  // set.
  MdtBodyEnable(body);
}

void CVehicleAIControl::AirStep(float dt) {
  (void)dt;
  MdtBody* body = MainBody();
  if (!body) {
    if (gConsole)
      gConsole->print(
          1, "Vehicle %s has enabled AI mode partial physics for air vehicle, but no physics or body",
          owner_ ? owner_->Name : "");
    return;
  }
  // 1
  if (block.Get<int32_t>(BLOCK_ROTORS_SET) != 0) UpdateRotorForces();
  // 2
  const Matrix& m = owner_->renderMatrix;
  const float k = physics_units::kToPhysics;
  // Force 1 is already in world space, while force 2 below is in vehicle space and turns with the
  // chassis. Both points are stored in vehicle space and game units, so they are transformed and
  // then scaled to physics units.
  AddForceAt(body, block.GetVector(BLOCK_ROTOR_FORCE_1),
             m.MultFrom3To3(block.GetVector(BLOCK_ROTOR_POINT_1)) * k);
  AddForceAt(body, m.Mult3(block.GetVector(BLOCK_ROTOR_FORCE_2)),
             m.MultFrom3To3(block.GetVector(BLOCK_ROTOR_POINT_2)) * k);
}

void CVehicleAIControl::UpdateRotorForces() {
  MdtBody* body = MainBody();
  if (!body) return;
  const Matrix& m = owner_->renderMatrix;
  // 1
  CVector3 dir = Row(m, 2);
  dir.y = 0.0f;
  const float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  // With the nose straight up or down there is no flat direction, and dir stays close to zero.
  if (flat > 1e-6f) dir = dir * (1.0f / flat);
  const CVector3 d = GetDestination() - Row(m, 3);
  const float distance = d.length();
  // At the destination the forces keep their last values, and AirStep goes on applying them.
  if (distance < 0.01f) return;
  float v[3];
  MdtBodyGetLinearVelocity(body, v);
  const CVector3 vel(v[0], v[1], v[2]);
  // 2
  float c;
  // The wanted vertical speed follows the height difference: 10 units too low gives a climb of 1,
  // capped at 2 from 20 units. Descending is gentler: 10 units too high gives -0.5, capped at -1.
  if (d.y > 0.0f) {
    c = d.y > 20.0f ? 2.0f : 0.1f * d.y;
  } else {
    c = d.y < -20.0f ? -1.0f : 0.05f * d.y;
  }
  // 3
  CVector3 force1 = block.GetVector(BLOCK_ROTOR_FORCE_1);
  const float step = block.Get<float>(BLOCK_LIFT_STEP);
  if (vel.y < c) {
    // Full lift step when more than 1 too slow, a proportional part below that: 0.4 too slow adds
    // 0.4 of the step.
    force1.y += c - vel.y > 1.0f ? step : step * (c - vel.y);
  } else {
    force1.y += c + vel.y < -1.0f ? -step : step * (c - vel.y);
  }
  // The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered
  // bounds. Lift doesn't go negative; descent is left to gravity.
  force1.y = std::clamp(force1.y, 0.0f, std::max(block.Get<float>(BLOCK_MAX_LIFT), 0.0f));
  // 4
  const float largest = block.Get<float>(BLOCK_MAX_HORIZONTAL_FORCE);
  const float slowDown = block.Get<float>(BLOCK_SLOW_DOWN_DISTANCE);
  float limit;
  if (d.y < -20.0f) {
    // Far above the destination the horizontal force is held back so that the vehicle mainly
    // descends. At 30 units above, the factor is 0.75, giving largest * 0.75 / 8 + 100; from 60
    // units above only the 100 remains.
    limit = largest * std::max(1.0f + 0.025f * (d.y + 20.0f), 0.0f) * 0.125f + 100.0f;
  } else if (distance < slowDown) {
    // Fades the limit on the approach: half the slow-down distance leaves half of largest plus
    // 100. A slow-down distance of 0 doesn't get here, so there is no division by zero.
    limit = largest * distance / slowDown + 100.0f;
  } else {
    limit = largest;
  }
  // A negative maximum would turn the bounds of the clamp in axis around.
  limit = std::fabs(limit);
  // 5
  const float gain = block.Get<float>(BLOCK_HORIZONTAL_GAIN);
  const float time = block.Get<float>(BLOCK_HORIZONTAL_TIME);
  const float least = block.Get<float>(BLOCK_MIN_HORIZONTAL_DIRECTION);
  const auto axis = [&](float delta, float direction, float velocity, float current) {
    const float k = std::max(least, direction);
    // The wanted speed is a fifth of the distance on this axis, held at 60 beyond 300 units. The
    // two meet there: 300 * 0.2 = 60.
    float wanted = k * delta * 0.2f;
    if (std::fabs(delta) > 300.0f) wanted = (delta > 0.0f ? 60.0f : -60.0f) * k;
    const float change = gain * (wanted - velocity) / time;
    // A force that still pushes away from the destination on this axis is thrown away, and only
    // the new change counts; otherwise it would first have to be worked off step by step.
    const bool opposite = (delta > 0.0f && current < 0.0f) || (delta < 0.0f && current > 0.0f);
    float result = opposite ? change : current + change;
    // A BLOCK_HORIZONTAL_TIME of 0 makes the change infinite or NaN; the axis then gets no force.
    if (!std::isfinite(result)) result = 0.0f;
    return std::clamp(result, -limit, limit);
  };
  force1.x = axis(d.x, dir.x, vel.x, force1.x);
  force1.z = axis(d.z, dir.z, vel.z, force1.z);
  block.SetVector(BLOCK_ROTOR_FORCE_1, force1);
  // 6
  const float yaw = std::clamp(4.0f * Wrap(Yaw(dir) - Yaw(d)), -75.0f, 75.0f);
  // A sideways force in vehicle space at the second rotor point. It is set afresh on each update,
  // unlike force 1, which accumulates.
  block.SetVector(BLOCK_ROTOR_FORCE_2, CVector3(yaw, 0.0f, 0.0f));
}

// ---- setters ---------------------------------------------------------------------------------------

void CVehicleAIControl::SetAIControlDestination(const CVector3& destination) {
  if (Accept(destination, "the destination")) block.SetVector(BLOCK_DESTINATION, destination);
}

void CVehicleAIControl::SetAIControlSpeed(float speed) {
  if (Accept(speed, "the speed")) block.Set(BLOCK_TARGET_SPEED, speed);
}

void CVehicleAIControl::SetAIControlRotSpeed(float speed) {
  if (Accept(speed, "the rotation speed")) block.Set(BLOCK_ROTATION_SPEED, speed);
}

void CVehicleAIControl::SetAIEngineMaxForce(float force) {
  if (Accept(force, "the engine force")) block.Set(BLOCK_ENGINE_MAX_FORCE, force);
}

void CVehicleAIControl::SetAirVehicleAIParams(const CVector3& first, const CVector3& second) {
  // Both vectors are checked before either is written, so the pair can't end up half old and half
  // new.
  if (!Accept(first, "an air parameter") || !Accept(second, "an air parameter")) return;
  block.SetVector(BLOCK_AIR_PARAMS_1, first);
  block.SetVector(BLOCK_AIR_PARAMS_2, second);
}

// Each value is checked by its own setter, so a rejected destination doesn't stop the two speeds
// from being set.
void CVehicleAIControl::SetAIControlParams(const CVector3& destination, float speed, float rotationSpeed) {
  SetAIControlDestination(destination);
  SetAIControlSpeed(speed);
  SetAIControlRotSpeed(rotationSpeed);
}

void CVehicleAIControl::SetAIControlMinDistanceToFlag(float distance) {
  if (Accept(distance, "the distance to a flag")) block.Set(BLOCK_MIN_FLAG_DISTANCE, distance);
}

void CVehicleAIControl::ConfigureHeliRotorsPos(const CVector3& first, const CVector3& second) {
  if (!Accept(first, "a rotor point") || !Accept(second, "a rotor point")) return;
  block.SetVector(BLOCK_ROTOR_POINT_1, first);
  block.SetVector(BLOCK_ROTOR_POINT_2, second);
}

// Once the rotors are set up, UpdateRotorForces takes force 1 as its starting point and replaces
// force 2, so values given here last only as long as it doesn't run.
void CVehicleAIControl::SetAIHeliRotorsForce(const CVector3& first, const CVector3& second) {
  if (!Accept(first, "a rotor force") || !Accept(second, "a rotor force")) return;
  block.SetVector(BLOCK_ROTOR_FORCE_1, first);
  block.SetVector(BLOCK_ROTOR_FORCE_2, second);
}

void CVehicleAIControl::SetupHeliRotorsParams(float liftStep, float horizontalGain, float horizontalTime,
                                              float maxLift, float minHorizontalDirection) {
  // One bad number rejects the whole set, before anything is written and before the rotors are
  // switched on.
  for (float value : {liftStep, horizontalGain, horizontalTime, maxLift, minHorizontalDirection})
    if (!Accept(value, "a rotor parameter")) return;
  block.Set(BLOCK_LIFT_STEP, liftStep);
  block.Set(BLOCK_HORIZONTAL_GAIN, horizontalGain);
  block.Set(BLOCK_HORIZONTAL_TIME, horizontalTime);
  block.Set(BLOCK_MAX_LIFT, maxLift);
  block.Set(BLOCK_MIN_HORIZONTAL_DIRECTION, minHorizontalDirection);
  // The switch AirStep tests; from the next air step on the forces are computed from these
  // parameters.
  block.Set<int32_t>(BLOCK_ROTORS_SET, 1);
}

void CVehicleAIControl::SetHeliRotorsUpdateParams(float maxHorizontalForce, float slowDownDistance) {
  // Doesn't switch the rotors on. While both values are still 0, the horizontal limit is 0 too,
  // unless the destination is more than 20 units below.
  if (!Accept(maxHorizontalForce, "a rotor parameter") || !Accept(slowDownDistance, "a rotor parameter"))
    return;
  block.Set(BLOCK_MAX_HORIZONTAL_FORCE, maxHorizontalForce);
  block.Set(BLOCK_SLOW_DOWN_DISTANCE, slowDownDistance);
}

// ---- flags -----------------------------------------------------------------------------------------

CFlagObject* CVehicleAIControl::UpdateAIControlDestination(CFlagObject* flag) {
  if (!flag || !owner_) return flag;
  CFlagObject* next = flag->FindNextFlag();
  // The last flag of a path stays the target.
  if (!next) return flag;
  const CVector3 position = WorldPosition(*owner_);
  const CVector3 flagAt = WorldPosition(*flag);
  const CVector3 nextAt = WorldPosition(*next);
  const float D = (flagAt - position).length();
  const float m = GetMinFlagDistance();
  // Ahead means within 90 degrees of the forward axis. Right on top of the flag the direction is
  // meaningless, so that counts as ahead.
  const bool ahead = D <= 0.01f || (flagAt - position).dot(Row(owner_->renderMatrix, 2)) >= 0.0f;
  // Moves on when the flag is near enough, already behind, or farther away than the next one, so
  // the vehicle doesn't turn back for a flag it has missed.
  if (D < m || !ahead || (nextAt - position).length() < D) return next;
  // From twice the minimum distance the destination is left alone; putting it on the flag is up to
  // the caller. With a minimum of 0 this returns before the division by m below.
  if (D >= 2.0f * m) return flag;
  // Cuts the corner between one and two minimum distances. The flag's share g goes from 1 at 2m
  // down to 0.75 at m: with m 50 and D 75 it is 25 / 200 + 0.75 = 0.875, and the next flag gets
  // 0.125.
  const float g = (D - m) / (4.0f * m) + 0.75f;
  const CVector3 blended = flagAt * g + nextAt * (1.0f - g);
  if (Finite(blended)) block.SetVector(BLOCK_DESTINATION, blended);
  return flag;
}

bool CVehicleAIControl::IsAlignedToFlag(CFlagObject* flag) const {
  if (!flag || !owner_) return true;
  CVector3 direction;
  if (CFlagObject* next = flag->FindNextFlag()) {
    // The path's direction at the flag: toward the next flag, or at the last one from the flag
    // before. A lone flag has no direction and counts as aligned.
    direction = WorldPosition(*next) - WorldPosition(*flag);
  } else if (CFlagObject* previous = flag->FindPrevFlag()) {
    direction = WorldPosition(*flag) - WorldPosition(*previous);
  } else {
    return true;
  }
  return direction.dot(Row(owner_->renderMatrix, 2)) >= 0.0f;
}

// ---- bomb ------------------------------------------------------------------------------------------

CBaseObject* CVehicleAIControl::GetAttachedBomb() const {
  // The bomb is not owned and may be destroyed elsewhere, so the pointer is used only after the id
  // confirms it.
  return bomb_ && CPhysicsInst::IsAlive(bombId_, bomb_) ? bomb_ : nullptr;
}

void CVehicleAIControl::SetupHeliBombHandler(const CVector3& jointPoint, const CVector3& bombPoint) {
  if (!Accept(jointPoint, "the bomb joint point") || !Accept(bombPoint, "the bomb point")) return;
  if (!gPhysicsDetail || !gPhysicsDetail->GetWorld()) return;
  if (bombJoint_) {
    // Must come before the destroy, as releasing disables the joint.
    ReleaseHeliBomb();
    // A joint of a world that has gone since went with it.
    if (bombWorld_ == gPhysicsDetail->GetWorld()) MdtConstraintDestroy(bombJoint_);
    bombJoint_ = nullptr;
  }
  // Remembered so that later calls can tell whether the joint's world is still the current one.
  bombWorld_ = gPhysicsDetail->GetWorld();
  bombJoint_ = MdtConstraintCreate(bombWorld_, KA_JOINT_BALL_AND_SOCKET);
  // The joint has no bodies yet and stays off until AttachHeliBomb gives it some.
  if (bombJoint_) MdtConstraintDisable(bombJoint_);
  block.SetVector(BLOCK_BOMB_JOINT_POINT, jointPoint);
  block.SetVector(BLOCK_BOMB_POINT, bombPoint);
}

void CVehicleAIControl::AttachHeliBomb(CBaseObject* bomb) {
  if (GetAttachedBomb() || !bomb || !owner_ || !bombJoint_) return;
  if (!gPhysicsDetail || bombWorld_ != gPhysicsDetail->GetWorld()) return;
  bomb_ = bomb;
  bombId_ = bomb->id;
  const Matrix& m = owner_->renderMatrix;
  // The bomb is moved to its place under the vehicle before the joint is set up, so that the joint
  // doesn't start out stretched.
  bomb->Teleport3(m.MultFrom3To3(block.GetVector(BLOCK_BOMB_POINT)), CVector3(0.0f, 0.0f, 0.0f), 1);
  MdtBody* vehicleBody = MainBody();
  MdtBody* bombBody = nullptr;
  if (bomb->physicsInst) {
    bombBody = bomb->physicsInst->GetBody();
    // A bomb with an active rag-doll instead of a single body hangs by the doll's root.
    if (!bombBody)
      if (CRagDoll* doll = bomb->physicsInst->ActiveDoll()) bombBody = doll->GetRootBody();
  }
  // The bodies come before the position, because Karma turns the world point into attachment
  // points on the bodies it joins.
  MdtConstraintSetBodies(bombJoint_, vehicleBody, bombBody);
  const CVector3 at = m.MultFrom3To3(block.GetVector(BLOCK_BOMB_JOINT_POINT)) * physics_units::kToPhysics;
  const float position[3] = {at.x, at.y, at.z};
  MdtConstraintSetPosition(bombJoint_, position);
  MdtConstraintEnable(bombJoint_);
}

void CVehicleAIControl::ReleaseHeliBomb() {
  // Tests the raw pointer, not GetAttachedBomb, so the joint is switched off even when the bomb
  // has been destroyed in the meantime.
  if (!bomb_) return;
  bomb_ = nullptr;
  bombId_ = -1;
  // The joint is only disabled and kept for the next bomb. One from a world that has been replaced
  // is not touched, as it went with that world.
  if (bombJoint_ && gPhysicsDetail && bombWorld_ == gPhysicsDetail->GetWorld())
    MdtConstraintDisable(bombJoint_);
}
