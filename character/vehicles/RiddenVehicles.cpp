// The scooter (side force, weld-force measurement, suspension animation), the pontoon (boat drive,
// rudder and propeller) and the motorcycle (roll stabiliser).

#include "character/vehicles/RiddenVehicles.h"

#include <algorithm>
#include <cmath>

#include "character/vehicles/VehicleTemplate.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimSource.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"
#include "properties/PropertyRegistry.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kDegToRad = kPi / 180.0f;

float Finite(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

bool Finite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CVector3 Row(const Matrix& m, int row) {
  return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

float TimeStep() {
  return PhysicsTimeStep();
}

// The seconds since the previous call (0 at the first), from the clock's last frame time.
float FrameSeconds(CGameTime& last) {
  const CGameTime now = gGlobalTimer.GetLastFrameTime();
  const float frame =
      last.Ticks() > 0 && now.Ticks() > last.Ticks() ? static_cast<float>((now - last).Seconds()) : 0.0f;
  last = now;
  return frame;
}

void AddForce(MdtBody* body, const CVector3& force) {
  if (Finite(force)) MdtBodyAddForce(body, force.x, force.y, force.z);
}

void AddTorque(MdtBody* body, const CVector3& torque) {
  if (Finite(torque)) MdtBodyAddTorque(body, torque.x, torque.y, torque.z);
}

}  // namespace

// ---- scooter ---------------------------------------------------------------------------------------

CPropertyList* CScooterObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CScooterObject);
}

MdtBody* CScooterObject::GetSideForceBody() const {
  if (!sideBody_) return nullptr;
  CBaseCharacterObject* driver = GetDriver();
  // A body the driver no longer holds (its physics rebuilt or gone) is never touched.
  if (!driver || !driver->physicsInst || driver->physicsInst->GetBodyIndex(sideBody_) < 0) return nullptr;
  return sideBody_;
}

void CScooterObject::SetDriver(CBaseCharacterObject* driver) {
  CVehicleWithDriverObject::SetDriver(driver);
  if (!driver) sideBody_ = nullptr;
}

bool CScooterObject::SetupDriverSideForce(const char* elementName, float atRest, float atFullSpeed) {
  CBaseCharacterObject* driver = GetDriver();
  CRagDoll* doll = driver && driver->physicsInst ? driver->physicsInst->ActiveDoll() : nullptr;
  if (!doll || !elementName) return false;
  MdtBody* body = nullptr;
  if (std::string(elementName) == "bigroot") {
    body = doll->GetRootBody();
  } else if (CRagDollElement* element = doll->FindElement(elementName)) {
    body = element->body;
  }
  if (!body) return false;
  sideBody_ = body;
  sideForceRest_ = Finite(atRest);
  sideForceFull_ = Finite(atFullSpeed);
  return true;
}

void CScooterObject::OnSteeringApplied(float applied) {
  MdtBody* body = GetSideForceBody();
  if (!body || applied == 0.0f) return;
  const float S = BlockFloat(BLOCK_SPEED_FACTOR);
  const float e = (1.0f - S) * sideForceFull_ + S * sideForceRest_;
  AddForce(body, Row(renderMatrix, 0) * (-applied * e));
}

void CScooterObject::PhysicsSetupMotors() {
  // The forces of the last step, before this step's motors change them.
  float largest = 0.0f;
  for (int32_t i = 0; i < GetWeldJointCount(); ++i) {
    float force[3];
    if (MdtConstraintGetForce(GetWeldJoint(i), force))
      largest = std::max(largest, CVector3(force[0], force[1], force[2]).length());
  }
  maxWeldForce_ = largest;
  CVehicleObject::PhysicsSetupMotors();
}

void CScooterObject::OnBeforeAnimationUpdate() {
  const CAxle& front = GetAxle(0);
  const CAxle& rear = GetAxle(1);
  if (!front.configured || !front.steering || !rear.configured) return;
  CVehicleTemplate* tmpl = GetVehicleTemplate();
  CMeshPose* pose = GetCurrentPose();
  if (!tmpl || !pose) return;
  // 1, 2: each wheel's travel from its rest height, in the vehicle's frame (game units).
  const auto travel = [&](const CRagDollElement* element, CVector3& at) {
    if (!element || !element->body) return 0.0f;
    float p[3];
    MdtBodyGetPosition(element->body, p);
    at = inverseRenderMatrix.MultFrom3To3(CVector3(p[0], p[1], p[2]) * physics_units::kToGame);
    return Finite(at.y - element->boneMatrix.m[3][1]);
  };
  CVector3 leftAt(0, 0, 0), rightAt(0, 0, 0), rearAt(0, 0, 0);
  const float left = travel(front.left, leftAt);
  const float right = travel(front.right, rightAt);
  const float rearTravel = travel(rear.right, rearAt);
  // 3
  const auto steering = [](const CRagDollElement* element) {
    MdtCarWheelParams params;
    if (!element || !element->wheelConstraint || !MdtCarWheelGetParams(element->wheelConstraint, &params))
      return 0.0f;
    return Finite(params.steeringAngle * kRadToDeg);
  };
  const float leftAngle = steering(front.left);
  const float rightAngle = steering(front.right);
  // 4
  const auto place = [&](int32_t axle, bool first, const CVector3& offset, int angleAxis, float angle) {
    CProcAnimRotation* record = tmpl->GetDriverAnimationRecord(axle, first);
    CVector3 rest, angles;
    if (!record || !tmpl->GetAxisRestPose(axle, first, rest, angles)) return;
    record->SetOffset(rest + offset);
    if (angleAxis == 0) record->SetAngleX(angle);
    if (angleAxis == 1) record->SetAngleY(angle);
  };
  place(0, true, CVector3(0, left, 0), 1, -leftAngle);
  place(0, false, CVector3(0, right, 0), 1, -rightAngle);
  tmpl->ApplyDriverAnimations(*pose, 0);
  place(1, true, CVector3(0, left, 0), -1, 0.0f);
  place(1, false, CVector3(0, right, 0), -1, 0.0f);
  tmpl->ApplyDriverAnimations(*pose, 1);
  CVector3 rest, angles;
  if (rear.right && tmpl->GetAxisRestPose(2, false, rest, angles)) {
    const CVector3 restWheel(rear.right->boneMatrix.m[3][0], rear.right->boneMatrix.m[3][1],
                             rear.right->boneMatrix.m[3][2]);
    CVector3 a = restWheel - rest;
    CVector3 b = rearAt - rest;
    if (a.length() > 1e-6f && b.length() > 1e-6f) {
      a = a * (1.0f / a.length());
      b = b * (1.0f / b.length());
      float angle = std::acos(std::clamp(a.dot(b), -1.0f, 1.0f)) * kRadToDeg;
      if (rearTravel < 0.0f) angle = -angle;
      place(2, false, CVector3(0, 0, 0), 0, Finite(angle));
    }
    tmpl->ApplyDriverAnimations(*pose, 2);
  }
}

// ---- pontoon ---------------------------------------------------------------------------------------

CPropertyList* CPontoonObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CPontoonObject);
}

void CPontoonObject::SetupPontoonDrive(const CVector3& thrustPoint, float thrustFactor, float torqueFactor,
                                       float propellerFactor, float idleFactor) {
  if (!Finite(thrustPoint) || !std::isfinite(thrustFactor) || !std::isfinite(torqueFactor) ||
      !std::isfinite(propellerFactor) || !std::isfinite(idleFactor)) {
    if (gConsole) gConsole->print(1, "Pontoon %s: drive values that are not finite; ignored", Name);
    return;
  }
  thrustPoint_ = thrustPoint;
  thrustFactor_ = thrustFactor;
  torqueFactor_ = torqueFactor;
  propellerFactor_ = propellerFactor;
  idleFactor_ = idleFactor;
  driveSet_ = 1;
}

void CPontoonObject::SetupStereJoint(int32_t weldIndex, const CVector3& atLeft, const CVector3& atRight) {
  if (!Finite(atLeft) || !Finite(atRight)) {
    if (gConsole) gConsole->print(1, "Pontoon %s: rudder positions that are not finite; ignored", Name);
    return;
  }
  steeringJoint_ = weldIndex;
  steeringAtLeft_ = atLeft;
  steeringAtRight_ = atRight;
}

void CPontoonObject::PhysicsSetupMotors() {
  CVehicleDrive* drive = GetDrive();
  MdtBody* body = MainBody();
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!driveSet_ || !drive || !body || !tmpl) return;
  const float dt = TimeStep();
  const CDriveInput& input = GetDriveInput();
  // 1
  const float v = GetSpeed();
  float S = v >= 0.0f ? 1.0f - Finite(v / tmpl->Vehicle_forward_max)
                      : 1.0f + Finite(v / tmpl->Vehicle_backward_max);
  S = std::clamp(S, 0.0f, 1.0f);
  Block().Set(BLOCK_SPEED_FACTOR, S);
  // 2
  float q = 0.0f;
  float W = 1.0f;
  const float T = SteeringRamp(S, q, W);
  const float A = std::clamp(Finite(-(q * T * W)), -1.0f, 1.0f);
  SetAppliedSteering(A);
  const int32_t id = this->id;
  OnSteeringApplied(A);
  if (!CPhysicsInst::IsAlive(id, this)) return;
  // 3
  if (steeringJoint_ >= 0 && steeringJoint_ < GetWeldJointCount()) {
    const float k = (A + 1.0f) * 0.5f;
    const CVector3 point = steeringAtLeft_ * (1.0f - k) + steeringAtRight_ * k;
    const CVector3 at = renderMatrix.MultFrom3To3(point) * physics_units::kToPhysics;
    const float position[3] = {at.x, at.y, at.z};
    MdtConstraintBodySetPosition(GetWeldJoint(steeringJoint_), 0, position);
  }
  // 4
  const float R = -A * tmpl->Sterring_max;
  CVehicleGearBox& box = drive->gearBox;
  const float g = box.IsReverse() ? 1.0f : -1.0f;
  // 5
  const double rise =
      input.throttle != 0.0f
          ? std::trunc(static_cast<double>(input.throttle) * tmpl->Engine_rpm_acceleration * dt * g)
          : std::trunc(-static_cast<double>(tmpl->Engine_rpm_acceleration) * dt);
  const double target = static_cast<double>(drive->engine.GetRpm()) + (std::isfinite(rise) ? rise : 0.0);
  drive->engine.Update(static_cast<int32_t>(std::clamp(target, -2.0e9, 2.0e9)));
  box.Update(drive->engine, -input.throttle, v);
  // 6
  if (physicsInst && physicsInst->IsPhysicsActive()) {
    if (tmpl->Extra_dir_force_max_speed != 0.0f)
      AddTorque(body, CVector3(0.0f, -((1.0f - S) * tmpl->Extra_dir_force_max_speed * W * T), 0.0f));
    const CVector3 forward = Row(renderMatrix, 2);
    const float heading = std::sqrt(forward.x * forward.x + forward.z * forward.z) <= 1e-6f
                              ? 0.0f
                              : std::atan2(forward.x, forward.z) * kRadToDeg;
    const CVector3 P = renderMatrix.MultFrom3To3(thrustPoint_) * physics_units::kToPhysics;
    const float k = box.GetRatio();
    if (k != 0.0f && S > 0.0f) {
      const float I = drive->engine.GetTorque() * (1.0f - 0.75f * std::fabs(A) * S) * (-g) * k;
      const CVector3 local(0.0f, -0.1f * I, I);
      const float r = R * kDegToRad;
      const CVector3 turned(local.x * std::cos(r) + local.z * std::sin(r), local.y,
                            -local.x * std::sin(r) + local.z * std::cos(r));
      const CVector3 force = renderMatrix.Mult3(turned);
      if (Finite(force) && Finite(P))
        MdtBodyAddForceAtPosition(body, force.x, force.y, force.z, P.x, P.y, P.z);
    }
    const float d = (1.0f - S) * tmpl->Extra_gravity_max_speed + S * tmpl->Extra_gravity_0_speed;
    if (A != 0.0f && d != 0.0f) {
      const float a = (heading + R) * kDegToRad;
      const CVector3 force(d * std::sin(a), 0.0f, d * std::cos(a));
      if (Finite(force) && Finite(P))
        MdtBodyAddForceAtPosition(body, force.x, force.y, force.z, P.x, P.y, P.z);
    }
    if (k != 0.0f && A != 0.0f) {
      const CVector3 side = Row(renderMatrix, 0) * (A * thrustFactor_);
      if (side.length2() > 0.0f) AddForce(body, side);
      const CVector3 turn = forward * (A * torqueFactor_);
      if (turn.length2() > 0.0f) AddTorque(body, turn);
    }
  }
  // 7
  CVehicleObject::PhysicsSetupMotors();
}

float CPontoonObject::GetPropellerRate() const {
  const CVehicleDrive* drive = GetDrive();
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!drive || !tmpl || tmpl->Min_RPM == 0) return 0.0f;
  const float c = static_cast<float>(drive->engine.GetRpm() / tmpl->Min_RPM);
  float k = drive->gearBox.GetRatio();
  if (drive->gearBox.IsReverse()) k = -k;
  float f = propellerFactor_;
  if (drive->gearBox.IsNeutral() && GetDriver()) {
    k = 1.0f;
    f = idleFactor_;
  }
  return Finite(c * k * f * 360.0f);
}

void CPontoonObject::OnBeforeAnimationUpdate() {
  CVehicleTemplate* tmpl = GetVehicleTemplate();
  const float frame = FrameSeconds(animationTime_);
  if (!tmpl) return;
  if (CProcAnimRotation* rudder = tmpl->GetDriverAnimationRecord(0, true))
    rudder->SetAngleY(Finite(-GetVehicleSteering() * tmpl->Steering_wheel_max));
  if (GetDrive()) {
    propellerAngle_ = std::fmod(propellerAngle_ + frame * GetPropellerRate(), 360.0f);
    if (CProcAnimRotation* propeller = tmpl->GetDriverAnimationRecord(0, false))
      propeller->SetAngleX(propellerAngle_);
  }
  if (CMeshPose* pose = GetCurrentPose()) tmpl->ApplyDriverAnimations(*pose, 0);
}

// ---- motorcycle ------------------------------------------------------------------------------------

CPropertyList* CMotorcycleObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CMotorcycleObject);
}

void CMotorcycleObject::SetupMotorcycleChassis(float leanAtRest, float leanAtFullSpeed, float leanBand,
                                               float maxRollRate, float rollRateBand, float rollTorqueAtRest,
                                               float rollTorqueAtFullSpeed) {
  for (float value : {leanAtRest, leanAtFullSpeed, leanBand, maxRollRate, rollRateBand, rollTorqueAtRest,
                      rollTorqueAtFullSpeed}) {
    if (!std::isfinite(value)) {
      if (gConsole) gConsole->print(1, "Motorcycle %s: chassis values that are not finite; ignored", Name);
      return;
    }
  }
  chassis_ = {leanAtRest,       leanAtFullSpeed,      leanBand, maxRollRate, rollRateBand,
              rollTorqueAtRest, rollTorqueAtFullSpeed};
}

float CMotorcycleObject::StabiliserTorque(float currentLean, float rollRate) const {
  const CChassis& c = chassis_;
  const float S = BlockFloat(BLOCK_SPEED_FACTOR);
  // 2
  const float wanted = ((1.0f - S) * c.leanAtFullSpeed + S * c.leanAtRest) * GetVehicleSteering();
  const float h = wanted - currentLean;
  if (std::fabs(h) <= 1e-6f) return 0.0f;
  // 3
  float wantedRate = std::fabs(h) > c.leanBand ? (h > 0.0f ? c.maxRollRate : -c.maxRollRate)
                                               : Finite(c.maxRollRate * h / c.leanBand);
  const float a = wantedRate - rollRate;
  // 4
  const float T = (1.0f - S) * c.rollTorqueAtFullSpeed + S * c.rollTorqueAtRest;
  const float torque = std::fabs(a) > c.rollRateBand ? (a > 0.0f ? T : -T) : Finite(T * a / c.rollRateBand);
  return Finite(torque);
}

void CMotorcycleObject::PhysicsSetupMotors() {
  const int32_t id = this->id;
  CVehicleObject::PhysicsSetupMotors();
  if (!CPhysicsInst::IsAlive(id, this)) return;
  MdtBody* chassis = GetChassisBody();
  if (!chassis || !ActiveDoll()) return;
  float m[16];
  MdtBodyGetTransform(chassis, m);
  const CVector3 xAxis(m[0], m[1], m[2]);
  const CVector3 forward(m[8], m[9], m[10]);
  float omega[3];
  MdtBodyGetAngularVelocity(chassis, omega);
  const float rollRate = CVector3(omega[0], omega[1], omega[2]).dot(forward);
  const float torque = StabiliserTorque(xAxis.y, rollRate);
  if (torque != 0.0f) AddTorque(chassis, forward * torque);
}
