// The vehicle object: construction, controllers, drive input, the physics-step hooks, configuration of
// the chassis, steering wheel and axles, the per-step dynamics and the drive's script operations; the
// helicopter's names and the car's fake shadow.

#include "character/vehicles/VehicleObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/GameControl.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "properties/PropertyRegistry.h"
#include "script/ScriptEvents.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = kPi / 180.0f;

float TimeStep() {
  return PhysicsTimeStep();
}

// a / b, or 0 where that is not a finite number (a zero time, radius or speed in the template).
float Ratio(float a, float b) {
  // The division is made first and the result tested, so 0 / 0 (NaN) and 5 / 0 (infinity) both
  // come back as 0, while 12 / 0.4 gives 30.
  const float r = a / b;
  return std::isfinite(r) ? r : 0.0f;
}

// Stops NaN and infinity at the entry points. Once stored in an accumulator or an input they would
// spread through each later calculation.
float Finite(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

// Maps a value clamped to [low, high] onto 0..1; 0 for an empty range.
float Volume(float value, float low, float high) {
  // Written as a negated comparison so that a NaN bound also counts as an empty range. With low 2
  // and high 10, a value of 4 gives 0.25 and anything above 10 gives 1.
  if (!(high > low)) return 0.0f;
  return (std::clamp(value, low, high) - low) / (high - low);
}

// The counter is a function-local static: it is built on the first call and shared by all
// vehicles.
CPerfCounter& SetupMotorsCounter() {
  static CPerfCounter counter;
  return counter;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

CVehicleObject::CVehicleObject() {
  // The driven-axle count starts at 1 because GetVehicleWheelsVelocity shares the drive out by it.
  // ConfigureVehiclePhysics replaces it once the axles are known.
  typeBits |= TYPE_VEHICLE;
  block_.Set<int32_t>(BLOCK_DRIVEN_AXLES, 1);
  ai_.SetOwner(this);
}

CVehicleObject::~CVehicleObject() {
  // The game control lets go of its player vehicle while the object is still one: by the time the base
  // object's destructor tells it, only a CBaseObject is left to call.
  if (gGameControl) gGameControl->InvalidateObject(this);
  // The controller is cleared before the freezing rule is applied, since the rule reads
  // controller_ and would otherwise keep off-screen freezing disabled.
  if (controller_ == CONTROLLER_PLAYER) {
    controller_ = CONTROLLER_NONE;
    ApplyFreezingRule();
  }
  drive_.reset();
}

CPropertyList* CVehicleObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CVehicleObject);
}

CPropertyList* CHelicopterObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CHelicopterObject);
}

CPropertyList* CCarObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCarObject);
}

// Null when there is no template or when it is of another kind, so callers test the result before
// reading any tuning value.
CVehicleTemplate* CVehicleObject::GetVehicleTemplate() const {
  return dynamic_cast<CVehicleTemplate*>(baseTemplate);
}

MdtBody* CVehicleObject::MainBody() const {
  if (!physicsInst) return nullptr;
  if (MdtBody* body = physicsInst->GetBody()) return body;
  CRagDoll* doll = ActiveDoll();
  return doll ? doll->GetRootBody() : nullptr;
}

// A doll that exists but is not built yet counts as none. Code that looks up elements or motors
// goes through here and needs no check of its own for that state.
CRagDoll* CVehicleObject::ActiveDoll() const {
  if (!physicsInst) return nullptr;
  CRagDoll* doll = physicsInst->GetRagDoll();
  return doll && doll->IsBuilt() ? doll : nullptr;
}

void CVehicleObject::WakeDoll() const {
  if (CRagDoll* doll = ActiveDoll()) doll->WakeUp();
}

// Called after each change of input_. The handbrake counts only through its change: held steadily
// with all else at 0 it does not wake the doll, so a parked vehicle can sleep.
void CVehicleObject::WakeDollForDrive() {
  const CDriveInput& was = lastWakeInput_;
  const bool changed = input_.steering != was.steering || input_.side != was.side ||
                       input_.throttle != was.throttle || input_.handbrake != was.handbrake;
  const bool driving =
      input_.steering != 0.0f || input_.side != 0.0f || input_.throttle != 0.0f || appliedSteering_ != 0.0f;
  // The reference above points at lastWakeInput_ itself, so the comparison has to be finished
  // before this assignment. Copied earlier, the input would be compared with itself and no change
  // would be seen.
  lastWakeInput_ = input_;
  if (changed || driving) WakeDoll();
}

// Steering axles use the template's forward radius and the others the backward one. The 0 returned
// without a template turns into a spin of 0 through Ratio.
float CVehicleObject::WheelRadius(bool steering) const {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return 0.0f;
  return steering ? tmpl->Forward_wheel_radius : tmpl->Backward_wheel_radius;
}

// The mesh object's physics comes first because the configuration works on the physics instance
// and its doll, and gives up without them.
void CVehicleObject::CreatePhysics(int32_t flag) {
  CMeshObject::CreatePhysics(flag);
  ConfigureVehiclePhysics();
}

// ---- control ---------------------------------------------------------------------------------------

void CVehicleObject::ApplyFreezingRule() {
  if (physicsInst) physicsInst->SetOffscreenFreezing(controller_ == CONTROLLER_NONE);
}

// Non-finite values become 0 here. A NaN differs even from itself, so WakeDollForDrive would see a
// change on each call and the doll could not fall asleep.
void CVehicleObject::SetDriveInput(float steering, float side, float throttle, float handbrake) {
  input_ = {Finite(steering), Finite(side), Finite(throttle), Finite(handbrake)};
  WakeDollForDrive();
}

// Permissions are bits numbered from the controller kind: kind 2 (AI) tests 1 << 1, which is
// PERMIT_AI. The range test runs before the shift so that its count stays valid. CONTROLLER_NONE
// needs no permission, and a refused request leaves the current controller in place.
bool CVehicleObject::SetControler(int32_t kind) {
  if (kind != CONTROLLER_NONE && (kind < 0 || kind > 31 || (permitted_ & (1 << (kind - 1))) == 0))
    return false;
  controller_ = kind;
  ApplyFreezingRule();
  return true;
}

// Passing false leaves the vehicle without any controller, even if the AI was holding it. Passing
// true without the player permission changes nothing.
void CVehicleObject::SetPlayerControlled(bool controlled) {
  if (controlled && (permitted_ & PERMIT_PLAYER) == 0) return;
  controller_ = controlled ? CONTROLLER_PLAYER : CONTROLLER_NONE;
  ApplyFreezingRule();
}

// Only the permission changes. With replace the AI's permission is dropped, but a controller
// already in charge stays until it is changed through SetControler or SetPlayerControlled.
void CVehicleObject::GrantPlayerControl(bool replace) {
  permitted_ = replace ? PERMIT_PLAYER : (permitted_ | PERMIT_PLAYER);
}

void CVehicleObject::GrantAIControl(bool replace) {
  permitted_ = replace ? PERMIT_AI : (permitted_ | PERMIT_AI);
}

// Takes the steering as an angle and stores it as a fraction of the template's limit. With a limit
// of 40 degrees, 60 is clamped to 40 and stored as 1, and -10 is stored as -0.25. A limit of 0, as
// without a template, gives 0 through Ratio.
void CVehicleObject::SetMotors2(float steeringDegrees, float throttle, float handbrake) {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  const float limit = tmpl ? std::fabs(tmpl->Sterring_max) : 0.0f;
  input_.steering = Ratio(std::clamp(Finite(steeringDegrees), -limit, limit), limit);
  input_.side = 0.0f;
  input_.throttle = Finite(throttle);
  input_.handbrake = Finite(handbrake);
  WakeDollForDrive();
}

void CVehicleObject::SetVehicleVelocity(float velocity) {
  velocity = Finite(velocity);
  // The bodies and motors are touched only once a chassis is known, but the AI's speed is set in
  // either case, so GetVehicleVelocity reports the new value for an AI vehicle without a doll.
  if (chassis_) {
    // The third row of the render matrix is taken as the heading, as in GetSpeed, so both agree on
    // the sign of a speed. It is not normalised here, so a scaled matrix would scale the velocity
    // too.
    const CVector3 direction(renderMatrix.m[2][0], renderMatrix.m[2][1], renderMatrix.m[2][2]);
    const CVector3 v = direction * velocity;
    MdtBodySetLinearVelocity(chassis_, v.x, v.y, v.z);
    for (const CAxle& axle : axles_) {
      if (!axle.configured) continue;
      // The spin at which the wheel rolls without slipping: a velocity of 12 on a radius of 0.4
      // gives 30 radians per second. A configured axle has both spin motors, so they are used
      // without a null test.
      const float spin = Ratio(velocity, WheelRadius(axle.steering != 0));
      for (CRagDollMotor* motor : {axle.leftSpin, axle.rightSpin}) {
        motor->block.Set(CRagDollMotor::MOTOR_VALUE, spin);
        // Replaces the kWheelForce limit that ConfigureAxis wrote, so that the motor's force does
        // not hold the wheel back from the new spin.
        motor->block.Set(CRagDollMotor::MOTOR_FORCE, std::numeric_limits<float>::max());
      }
      // The wheels are separate bodies. Left at their old velocity they would drag on the chassis
      // through the joints.
      for (CRagDollElement* wheel : {axle.left, axle.right})
        if (wheel->body) MdtBodySetLinearVelocity(wheel->body, v.x, v.y, v.z);
    }
  }
  ai_.SetCurrentSpeed(velocity);
}

bool CVehicleObject::SetupTemplateAxisProceduralAnimations(int32_t axle, const char* left,
                                                           const char* right) {
  CVehicleTemplate* tmpl = GetVehicleTemplate();
  return tmpl && tmpl->SetupAxisProceduralAnimation(axle, left, right);
}

// ---- physics-step hooks ----------------------------------------------------------------------------

void CVehicleObject::PhysicsSetupMotors() {
  if (ActiveDoll()) {
    // Unless the player drives or the AI is in mode 1, the input is reset at each step. Input set
    // from elsewhere on such a vehicle therefore lasts only until this hook runs. The wake test
    // follows the reset because letting go of an input also counts as a change.
    if (controller_ != CONTROLLER_PLAYER && ai_.GetVehicleAIMode() != 1) {
      input_ = CDriveInput();
      WakeDollForDrive();
    }
    UpdateVehiclePhysics(TimeStep());
  }
  // The timing covers only the script event, not the dynamics above. The event is raised after
  // them, and also when there is no active doll.
  CPerfScope timing(SetupMotorsCounter());
  RaiseObjectEvent<SCRIPT_EVENT_PHYSICS_SETUP_MOTORS>(this);
}

void CVehicleObject::CallPhysicsUpdateCallback() {
  RaiseObjectEvent<SCRIPT_EVENT_PHYSICS_UPDATE_CALLBACK>(this);
  CMeshObject::CallPhysicsUpdateCallback();
  if (controller_ == CONTROLLER_PLAYER) {
    // The id is copied before the camera step because the object may be gone afterwards, and its
    // own field could then no longer be read. The AI step below must not run on a destroyed
    // vehicle.
    const int32_t id = this->id;
    UpdatePlayerCamera();
    if (!CPhysicsInst::IsAlive(id, this)) return;
  }
  if (controller_ == CONTROLLER_AI) ai_.ProcessAIControl(TimeStep());
}

void CVehicleObject::OnBeforeAnimationUpdate() {
  if (controller_ != CONTROLLER_AI || ai_.GetVehicleAIMode() != 2) return;
  CVehicleTemplate* tmpl = GetVehicleTemplate();
  CMeshPose* pose = GetCurrentPose();
  if (!tmpl) return;
  // The frame's length: the clock's last frame time since the previous call.
  const CGameTime now = gGlobalTimer.GetLastFrameTime();
  // The first call has no earlier time and gives a frame of 0, as does a clock that has not
  // advanced, so the wheels do not jump.
  const float frame = animationTime_.Ticks() > 0 && now.Ticks() > animationTime_.Ticks()
                          ? static_cast<float>((now - animationTime_).Seconds())
                          : 0.0f;
  animationTime_ = now;
  // Distance divided by circumference, in degrees: speed 10, radius 0.5 and a frame of 0.02 s turn
  // the wheel by about 22.9 degrees. The increment is made finite before it is added, because with
  // a radius of 0 the running angle would otherwise be lost for good.
  frontAngle_ += Finite(ai_.GetCurrentSpeed() * 360.0f / (kTwoPi * tmpl->Forward_wheel_radius) * frame);
  rearAngle_ += Finite(ai_.GetCurrentSpeed() * 360.0f / (kTwoPi * tmpl->Backward_wheel_radius) * frame);
  // Wrapping keeps the angles small enough for float precision. fmod keeps the sign, so a
  // reversing vehicle has angles between -360 and 0.
  frontAngle_ = std::fmod(frontAngle_, 360.0f);
  rearAngle_ = std::fmod(rearAngle_, 360.0f);
  if (!pose) return;
  // The angles advance even without a pose, so the wheels carry on from the right place when one
  // appears. Axles 1 and 2 both turn by the rear angle.
  tmpl->ApplyAxisAnimation(*pose, 0, frontAngle_, frontAngle_);
  tmpl->ApplyAxisAnimation(*pose, 1, rearAngle_, rearAngle_);
  tmpl->ApplyAxisAnimation(*pose, 2, rearAngle_, rearAngle_);
}

// ---- configuration ---------------------------------------------------------------------------------

bool CVehicleObject::ConfigureChassisBone(const char* elementName) {
  CRagDoll* doll = ActiveDoll();
  CRagDollElement* element = doll && elementName ? doll->FindElement(elementName) : nullptr;
  if (!element || !element->body) return false;
  chassis_ = element->body;
  return true;
}

// Each part found is stored even if the other is missing, so after a false result one of the two
// may be set. Users must test both pointers.
bool CVehicleObject::ConfigureSteeringWheel(const char* jointName, const char* elementName) {
  CRagDoll* doll = ActiveDoll();
  if (!doll || !jointName || !elementName) return false;
  steeringWheelMotor_ = doll->FindMotor(jointName, CRagDollMotor::KIND_LIMIT);
  CRagDollElement* element = doll->FindElement(elementName);
  steeringWheelBody_ = element ? element->body : nullptr;
  return steeringWheelMotor_ && steeringWheelBody_;
}

bool CVehicleObject::ConfigureAxis(int32_t axle, bool steering, const char* leftWheel, const char* leftJoint,
                                   const char* rightWheel, const char* rightJoint) {
  // 1
  if (axle < 0 || axle >= kAxleCount || axles_[axle].configured) return false;
  CRagDoll* doll = ActiveDoll();
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!doll || !tmpl) return false;
  // 2: what is found is kept even when a later lookup fails; an empty joint name would take any motor.
  CAxle& a = axles_[axle];
  const auto motor = [&](const char* joint, int32_t kind) {
    return joint && *joint ? doll->FindMotor(joint, kind) : nullptr;
  };
  a.left = leftWheel ? doll->FindElement(leftWheel) : nullptr;
  a.right = rightWheel ? doll->FindElement(rightWheel) : nullptr;
  a.leftSpin = motor(leftJoint, CRagDollMotor::KIND_WHEEL_SPIN);
  a.rightSpin = motor(rightJoint, CRagDollMotor::KIND_WHEEL_SPIN);
  if (steering) {
    a.leftSteering = motor(leftJoint, CRagDollMotor::KIND_WHEEL_STEERING);
    a.rightSteering = motor(rightJoint, CRagDollMotor::KIND_WHEEL_STEERING);
  }
  // This test gives configured its meaning: both wheels and both spin motors exist, and a steering
  // axle also has both steering motors. Other methods rely on it and use these pointers without
  // testing them.
  if (!a.left || !a.right || !a.leftSpin || !a.rightSpin ||
      (steering && (!a.leftSteering || !a.rightSteering)))
    return false;
  // 3
  a.left->overrideFlags = 5;
  a.right->overrideFlags = 5;
  // 4
  const float r = WheelRadius(steering);
  // The template's speeds are turned into spins by dividing by the radius. With a forward limit of
  // 20, a backward limit of 8 and a radius of 0.4 the spin may range from -20 to 50 radians per
  // second. The backward limit is stored as a positive number, hence the minus.
  for (CRagDollMotor* spin : {a.leftSpin, a.rightSpin}) {
    spin->block.Set(CRagDollMotor::MOTOR_LOWER, Ratio(-tmpl->Vehicle_backward_max, r));
    spin->block.Set(CRagDollMotor::MOTOR_UPPER, Ratio(tmpl->Vehicle_forward_max, r));
    spin->block.Set(CRagDollMotor::MOTOR_VALUE, 0.0f);
    spin->block.Set(CRagDollMotor::MOTOR_FORCE, kWheelForce);
  }
  // 5
  if (steering) {
    // The template holds degrees and the motor takes radians: 30 degrees give limits of about
    // -0.524 and 0.524.
    const float bound = Finite(tmpl->Sterring_max * kDegToRad);
    for (CRagDollMotor* steer : {a.leftSteering, a.rightSteering}) {
      steer->block.Set(CRagDollMotor::MOTOR_LOWER, -bound);
      steer->block.Set(CRagDollMotor::MOTOR_UPPER, bound);
    }
  }
  // 6
  a.steering = steering ? 1 : 0;
  // Set last, so that an axle counts as configured only when its motors have their limits as well.
  a.configured = 1;
  return true;
}

void CVehicleObject::ConfigureVehiclePhysics() {
  // 1
  if (!physicsInst) return;
  CRagDoll* doll = ActiveDoll();
  if (!doll) {
    if (gConsole) gConsole->print("Vehicle %s: don't use doll.", Name);
    return;
  }
  // 2
  const int32_t id = this->id;
  RaiseObjectEvent<SCRIPT_EVENT_INIT_VEHICLE_PHYSICS>(this);
  if (!CPhysicsInst::IsAlive(id, this) || ActiveDoll() != doll) return;
  // 3
  if (!chassis_) {
    chassis_ = doll->GetRootBody();
    if (!chassis_ && gConsole)
      gConsole->print(1, "Vehicle %s: couldn't find chassis [bigroot] in doll", Name);
  }
  // 4
  int32_t configured = 0;
  int32_t steering = 0;
  for (const CAxle& axle : axles_) {
    configured += axle.configured ? 1 : 0;
    steering += axle.configured && axle.steering ? 1 : 0;
  }
  // Both cases are only reported. The vehicle stays in use, and the driven-axle count is still
  // written below.
  if (configured == 0) {
    if (gConsole) gConsole->print(1, "Vehicle %s: axis ARE NOT CONFIGURED", Name);
  } else if (steering > 1) {
    if (gConsole) gConsole->print(1, "Vehicle %s: too many sterring axis: %d", Name, steering);
  }
  // 5
  block_.Set<int32_t>(BLOCK_DRIVEN_AXLES, configured - steering > 0 ? configured - steering : 1);
}

// The axles, bodies and motors are borrowed from the doll and not owned, so they are forgotten and
// not deleted. Resetting an axle also clears configured, which lets ConfigureAxis accept it again
// for a new doll.
void CVehicleObject::InvalidateVehiclePhysics() {
  for (CAxle& axle : axles_) axle = CAxle();
  chassis_ = nullptr;
  steeringWheelBody_ = nullptr;
  steeringWheelMotor_ = nullptr;
}

// ---- queries ---------------------------------------------------------------------------------------

bool CVehicleObject::AxisHasContact(int32_t axle) const {
  if (axle < 0 || axle >= kAxleCount) return false;
  return axles_[axle].configured && axles_[axle].contact;
}

float CVehicleObject::GetSpeed() const {
  MdtBody* body = nullptr;
  if (CRagDoll* doll = ActiveDoll()) {
    // With a doll the chosen chassis is preferred to the root. The instance's own body is used
    // only when there is no active doll.
    body = chassis_ ? chassis_ : doll->GetRootBody();
  } else if (physicsInst) {
    body = physicsInst->GetBody();
  }
  if (!body) return 0.0f;
  float v[3];
  MdtBodyGetLinearVelocity(body, v);
  const CVector3 velocity(v[0], v[1], v[2]);
  // A body practically at rest reports exactly 0. Otherwise the dot product keeps only the part of
  // the motion along the heading: sliding sideways gives about 0 and rolling backwards a negative
  // speed.
  if (velocity.length() <= 1e-6f) return 0.0f;
  const CVector3 direction(renderMatrix.m[2][0], renderMatrix.m[2][1], renderMatrix.m[2][2]);
  return Finite(velocity.dot(direction));
}

// Under the AI this is the speed the AI control holds, not one measured from the bodies.
float CVehicleObject::GetVehicleVelocity() const {
  return controller_ == CONTROLLER_AI ? ai_.GetCurrentSpeed() : GetSpeed();
}

// Estimates the vehicle's speed from its wheels as a weighted sum over the axles. The steering
// axle weighs Forward_ratio and the others split the rest: with a ratio of 0.25 and two driven
// axles the weights are 0.25, 0.375 and 0.375, which add up to 1.
float CVehicleObject::GetVehicleWheelsVelocity() const {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return 0.0f;
  const float fr = std::clamp(Finite(tmpl->Forward_ratio), 0.0f, 1.0f);
  const float driven = static_cast<float>(std::max(GetDrivenAxleCount(), 1));
  float sum = 0.0f;
  for (const CAxle& axle : axles_) {
    if (!axle.configured) continue;
    const float share = axle.steering ? fr : (1.0f - fr) / driven;
    // Mean spin of the two wheels times the radius: readings of 20 and 22 on a radius of 0.5 give
    // 10.5, of which a share of 0.25 adds 2.625.
    sum += share * WheelRadius(axle.steering != 0) *
           (axle.leftSpin->CurrentPosition() + axle.rightSpin->CurrentPosition()) * 0.5f;
  }
  return Finite(sum);
}

float CVehicleObject::GetMaxWheelSecondarySlipVolume() const {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return 0.0f;
  return Volume(BlockFloat(BLOCK_MAX_SECONDARY_SLIP), tmpl->Min_audible_secondary_slip,
                tmpl->Max_audible_secondary_slip);
}

float CVehicleObject::GetMaxWheelVehicleDiffVolume() const {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return 0.0f;
  // The stored difference is signed, so its size is taken first. Wheels turning slower than the
  // vehicle moves are then as audible as wheels turning faster.
  return Volume(std::fabs(BlockFloat(BLOCK_MAX_WHEEL_DIFF)), tmpl->Min_audible_wheel_diff,
                tmpl->Max_audible_wheel_diff);
}

float CVehicleObject::GetMaxVelocity(float direction) const {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl) return 0.0f;
  // A direction of 0 means the present one, and a vehicle standing still counts as going forward.
  if (direction == 0.0f) direction = GetSpeed() >= 0.0f ? 1.0f : -1.0f;
  return direction >= 1.0f ? tmpl->Vehicle_forward_max : tmpl->Vehicle_backward_max;
}

// ---- drive -----------------------------------------------------------------------------------------

void CVehicleObject::CreateVehicleDrive(bool automatic) {
  if (!drive_) {
    const CVehicleTemplate* tmpl = GetVehicleTemplate();
    if (!tmpl) return;
    drive_ = std::make_unique<CVehicleDrive>(*tmpl);
  }
  drive_->gearBox.automatic = automatic;
}

// Without a drive the request is dropped and not remembered. CreateVehicleDrive takes the mode for
// that case.
void CVehicleObject::SetAutomaticGearBox(bool automatic) {
  if (drive_) drive_->gearBox.automatic = automatic;
}

bool CVehicleObject::HasAutomaticGearBox() const {
  return drive_ && drive_->gearBox.automatic;
}

void CVehicleObject::ChangeGear(int32_t direction) {
  if (!drive_) return;
  // Only the sign of the direction matters: 3 shifts up one gear just as 1 does, and 0 shifts
  // nothing.
  if (direction > 0) drive_->gearBox.GearUp();
  if (direction < 0) drive_->gearBox.GearDown();
}

int32_t CVehicleObject::GetVehicleRPM() const {
  return drive_ ? drive_->engine.GetRpm() : 0;
}

int32_t CVehicleObject::GetMinRPM() const {
  return drive_ ? drive_->engine.GetMinRpm() : 0;
}

int32_t CVehicleObject::GetMaxRPM() const {
  return drive_ ? drive_->engine.GetMaxRpm() : 0;
}

const char* CVehicleObject::GetGearSymbol() const {
  static const char* const kSymbols[] = {"N", "1", "2", "3", "4", "R"};
  if (!drive_) return "?";
  const char symbol = drive_->gearBox.GetGearSymbol();
  if (symbol == 'R') return kSymbols[5];
  if (symbol == 'N') return kSymbols[0];
  // A digit is its own index, as "N" fills slot 0: '3' - '0' picks "3". The table has to grow in
  // step with the gearbox, since a digit beyond 4 would no longer find its own symbol.
  return kSymbols[symbol - '0'];
}

// ---- car -------------------------------------------------------------------------------------------

CBaseObject* CCarObject::GetShadowObject() const {
  // A loaded reference has no id yet, so it is read at the first use and cached, which is why
  // shadowId_ is mutable. From then on the id and the pointer are checked together, and a
  // destroyed shadow yields null.
  if (shadowId_ == kPendingId) shadowId_ = shadow_ ? shadow_->id : -1;
  return shadow_ && CPhysicsInst::IsAlive(shadowId_, shadow_) ? shadow_ : nullptr;
}

void CCarObject::CallPhysicsUpdateCallback() {
  CVehicleObject::CallPhysicsUpdateCallback();
  if (GetShadowObject()) UpdateFakeShadow();
}

// The shadow is borrowed, and its id is noted while it is known to exist so that GetShadowObject
// can later tell whether it still does. A null shadow turns the feature off.
void CCarObject::ConfigureFakeShadow(CBaseObject* shadow, const CVector3& baseOffset,
                                     const CVector3& liftOffset) {
  shadow_ = shadow;
  shadowId_ = shadow ? shadow->id : -1;
  baseOffset_ = baseOffset;
  liftOffset_ = liftOffset;
}

// Stores the step number and not a time. UpdateFakeShadow turns the number of steps since then
// into seconds.
void CCarObject::RecordWheelContact(const CVector3& normal) {
  if (!GetShadowObject()) return;
  lastContactStep_ = CPhysicsWorld::GetStepCount();
  lastContactNormal_ = normal;
}

void CCarObject::UpdateFakeShadow() {
  CBaseObject* shadow = GetShadowObject();
  if (!shadow) return;
  // 1
  const int32_t processing = physicsInst ? physicsInst->GetContactProcessingFlags() : 0;
  const int32_t post = physicsInst ? physicsInst->GetContactPostprocessingFlags() : 0;
  // These contact flags decide only whether the fade may change. The shadow's position is updated
  // below either way.
  const bool candidate = (processing & 0xC0) != 0 && (post & 2) != 0;
  // 2
  CVector3 p = renderMatrix.IsIdentity() ? baseOffset_ : renderMatrix.MultFrom3To3(baseOffset_);
  // The two offsets are not interchangeable: the base offset passes through both transforms, while
  // the lift is added between them and passes only through the inverse one.
  p = p + liftOffset_;
  p = inverseRenderMatrix.MultFrom3To3(p);
  shadow->SetPosition(p);
  // 3
  if (!candidate) return;
  // 4
  const CGlobalFeel& globals = PhysicsGlobals();
  const float sinceContact =
      static_cast<float>(CPhysicsWorld::GetStepCount() - lastContactStep_) * PhysicsTimeStep();
  // State 1 means a recent wheel contact whose normal has a y below the limit, and it fades the
  // shadow out. With a step of 0.02 s, 10 steps since the contact make 0.2 s, which is compared
  // with the allowed time. A longer gap or a higher normal gives state 0 and fades it in.
  const uint8_t state = sinceContact <= globals.Car_fake_shadow_nocontact_max_time &&
                                lastContactNormal_.y < globals.Car_fake_shadow_contact_normal_limit
                            ? 1
                            : 0;
  // 5
  if (state == shadowState_) return;
  shadowState_ = state;
  shadow->BlendObject(globals.Car_fake_shadow_blend_time, state ? 0.0f : 1.0f, 0);
}

// One camera state is shared by all vehicles, which is why ResetPlayerCamera ignores a vehicle the
// player does not control: it would move the camera of the one being driven.
CVehicleObject::CPlayerCameraState CVehicleObject::sPlayerCamera;

void CVehicleObject::ResetPlayerCamera(const CVector3& position, const CVector3& target) {
  if (!IsUnderPlayerControl()) return;
  // All three points of each kind get the same value, so the spring has no earlier movement to
  // catch up with and the camera starts at rest.
  for (int i = 0; i < 3; ++i) {
    sPlayerCamera.target[i] = target;
    sPlayerCamera.position[i] = position;
    sPlayerCamera.yaw[i] = 0;
  }
}
