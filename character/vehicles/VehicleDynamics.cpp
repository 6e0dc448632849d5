// The per-step dynamics of a vehicle: wheel spins, the dead timer, the engine coupling, drag, extra
// gravity, the steering ramp, braking, driving with traction control, and the tyre slip parameters.
// Every template number is used as it stands; quotients of zero times, radii or speeds count as 0, so
// nothing infinite reaches the kit.

#include <algorithm>
#include <cmath>

#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "platform/karma/Karma.h"
#include "script/ScriptEvents.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = kPi / 180.0f;

float Finite(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

float Ratio(float a, float b) {
  const float r = a / b;
  return std::isfinite(r) ? r : 0.0f;
}

// A spin motor's value is kept within its bounds.
void SetSpin(CRagDollMotor* motor, float value, float force) {
  // The bounds may be stored in either order, and std::clamp requires the lower one first.
  const float low = std::min(motor->Lower(), motor->Upper());
  const float high = std::max(motor->Lower(), motor->Upper());
  motor->block.Set(CRagDollMotor::MOTOR_VALUE, std::clamp(Finite(value), low, high));
  motor->block.Set(CRagDollMotor::MOTOR_FORCE, std::max(Finite(force), 0.0f));
}

}  // namespace

// The event runs script that may destroy the vehicle, so callers keep the id and test IsAlive
// before touching a member again. They also call this only on a change, because the event is
// raised on every call.
void CVehicleObject::SetBreakState(bool state) {
  block_.bytes[BLOCK_BREAK_STATE] = state ? 1 : 0;
  RaiseObjectEvent<SCRIPT_EVENT_BREAK_STATE_CHANGED_CALLBACK>(this, state);
}

// Ramps steering in over time. The held direction changes only after the timer has run back to
// zero, so reversing first unwinds the old direction. With a full time of 0.5, a step of 0.05 and
// a centring scale of 2, going from 1 to -1 takes about five steps before -1 is held. Returns the
// held direction; q is the ramp's progress and scale the reduction for speed.
float CVehicleObject::SteeringRamp(float speedFactor, float& q, float& scale) {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  const float step = PhysicsTimeStep();
  float timer = BlockFloat(BLOCK_STEERING_TIMER);
  float held = BlockFloat(BLOCK_STEERING_TARGET);
  if (input_.steering != held) {
    // Winding down runs at the centring scale times real time, while the build-up below adds the
    // plain step.
    timer = std::max(timer - Finite(tmpl->Sterring_auto_center_scale * step), 0.0f);
    if (timer <= 0.0f || held == 0.0f) {
      timer = 0.0f;
      held = input_.steering;
    }
  } else {
    timer += step;
  }
  timer = std::min(timer, std::max(tmpl->Full_sterring_time, 0.0f));
  // Analog input already carries its own amount, so it skips the ramp.
  q = analogInput_ ? 1.0f : std::min(Ratio(timer, tmpl->Full_sterring_time), 1.0f);
  // The scale is 1 at a standstill and reaches the template's value at top speed: with 0.4 and a
  // speed factor of 0.5 it is 0.7.
  scale = 1.0f - (1.0f - tmpl->Sterring_scale_at_max_speed) * (1.0f - speedFactor);
  block_.Set(BLOCK_STEERING_TIMER, timer);
  block_.Set(BLOCK_STEERING_TARGET, held);
  return held;
}

// The order matters: the wheel pass reads the contact marks that SlipStep clears at the end, the
// coupling sets the RPM the gearbox judges, and the speed factor feeds gravity, steering and
// traction control. After each call that can run script, the vehicle and its doll are checked
// again before going on.
void CVehicleObject::UpdateVehiclePhysics(float dt) {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  if (!tmpl || !ActiveDoll()) return;
  dt = Finite(dt);
  const float fr = std::clamp(Finite(tmpl->Forward_ratio), 0.0f, 1.0f);
  const float v = controller_ == CONTROLLER_AI ? Finite(ai_.GetCurrentSpeed()) : GetSpeed();
  // At least 1, as it divides the share of the non-steering axles.
  const float driven = static_cast<float>(std::max(GetDrivenAxleCount(), 1));

  // 1: wheel pass
  float maxSlip = 0.0f;
  float maxDiff = 0.0f;
  int32_t touching = 0;
  int32_t configured = 0;
  float weighted = 0.0f;
  float frontMean = 0.0f;
  float rearMean = 0.0f;
  bool frontContact = false;
  bool rearContact = false;
  for (CAxle& axle : axles_) {
    if (!axle.configured) continue;
    ++configured;
    axle.contact = 0;
    const bool steering = axle.steering != 0;
    // The steering axle takes the forward ratio and the others split the rest: 0.4 with two driven
    // axles gives 0.4, 0.3 and 0.3.
    const float share = steering ? fr : (1.0f - fr) / driven;
    const float r = WheelRadius(steering);
    const float left = Finite(axle.leftSpin->CurrentPosition());
    const float right = Finite(axle.rightSpin->CurrentPosition());
    const std::pair<CRagDollElement*, float> wheels[2] = {{axle.left, left}, {axle.right, right}};
    for (const auto& [wheel, spin] : wheels) {
      if (!wheel->wheelTouching) continue;
      maxSlip = std::max(maxSlip, Finite(wheel->wheelMeasuredSlip));
      // Compares the speed of the tyre's surface with that of the vehicle; a wheel rolling freely
      // gives about 0.
      maxDiff = std::max(maxDiff, std::fabs(Finite(spin * r - v)));
      axle.contact = 1;
      ++touching;
    }
    // Kept on the axle for DriveStep, which turns it into the left and right difference of the
    // driven spins.
    axle.spinDifference = left - right;
    axle.meanSpin = (left + right) * 0.5f;
    weighted += share * (left + right) * 0.5f;
    if (steering) {
      frontMean = axle.meanSpin;
      frontContact = axle.contact != 0;
    } else {
      rearMean += axle.meanSpin / driven;
      rearContact = axle.contact != 0;
    }
  }
  block_.Set(BLOCK_MAX_SECONDARY_SLIP, maxSlip);
  block_.Set(BLOCK_MAX_WHEEL_DIFF, maxDiff);

  // 2: dead timer
  if (touching < 2 * configured) {
    float timer = BlockFloat(BLOCK_DEAD_TIMER) + dt;
    if (timer > kDeadTime) {
      timer = 0.0f;
      // Stored before the event, so the script sees the restarted timer and nothing has to be
      // written if the vehicle is gone afterwards.
      block_.Set(BLOCK_DEAD_TIMER, timer);
      const int32_t id = this->id;
      RaiseObjectEvent<SCRIPT_EVENT_DEAD_TIME_CALLBACK>(this, true);
      if (!CPhysicsInst::IsAlive(id, this) || !ActiveDoll()) return;
    }
    block_.Set(BLOCK_DEAD_TIMER, timer);
  } else {
    block_.Set(BLOCK_DEAD_TIMER, 0.0f);
  }

  // 3: engine coupling
  if (drive_) {
    const float k = drive_->gearBox.GetRatio();
    // In neutral the wheels do not turn the engine, and its RPM follows the throttle in DriveStep
    // alone.
    if (k != 0.0f) {
      // From wheel spin in radians per second to engine RPM: 40 with ratio 2 and differential 4
      // gives 3055 after truncation. The absolute value keeps the RPM from turning negative when
      // the wheels run backward.
      const double rpm = std::trunc(std::fabs(weighted) * k * tmpl->Differential_ratio * 60.0 / kTwoPi);
      // The clamp comes before the cast, because converting a double beyond the int range is
      // undefined.
      drive_->engine.Update(std::isfinite(rpm) ? static_cast<int32_t>(std::clamp(rpm, -2.0e9, 2.0e9)) : 0);
    }
    // Negative throttle drives forward here, hence the sign change: the gearbox expects positive
    // demand for forward.
    drive_->gearBox.Update(drive_->engine, -input_.throttle, v);
  }

  // 4: drag
  const float drag = Finite(v * v * tmpl->Vehicle_front_area * tmpl->Vehicle_CX * 0.645f);

  // 5: speed factor
  float speedFactor = 1.0f;
  // 1 at a standstill and 0 at top speed: 15 with a forward maximum of 60 gives 0.75. Beyond the
  // maximum it goes negative. The camera reads the stored value too.
  if (v > 0) speedFactor = 1.0f - Ratio(v, tmpl->Vehicle_forward_max);
  if (v < 0) speedFactor = 1.0f - Ratio(-v, tmpl->Vehicle_backward_max);
  block_.Set(BLOCK_SPEED_FACTOR, speedFactor);

  // 6: extra gravity
  const float gravity = Finite((1.0f - speedFactor) * tmpl->Extra_gravity_max_speed +
                               speedFactor * tmpl->Extra_gravity_0_speed);
  if (gravity > 0 && chassis_) MdtBodyAddForce(chassis_, 0.0f, -gravity, 0.0f);

  // 7: steering ramp
  float q = 0.0f;
  float scale = 1.0f;
  const float held = SteeringRamp(speedFactor, q, scale);

  // 8: steering output
  const CAxle& front = axles_[0];
  if (front.configured && front.steering) {
    const float bound = Finite(scale * tmpl->Sterring_max * kDegToRad);
    // Adds a yaw torque that is zero at a standstill and grows as the speed factor falls.
    if (tmpl->Extra_dir_force_max_speed != 0.0f && chassis_)
      MdtBodyAddTorque(chassis_, 0.0f,
                       Finite(-(q * (1.0f - speedFactor) * tmpl->Extra_dir_force_max_speed * held)), 0.0f);
    // With held 1, a ramp of 0.5 and a scale of 0.7, 0.35 is applied.
    appliedSteering_ = Finite(held * q * scale);
    for (CRagDollMotor* steer : {front.leftSteering, front.rightSteering}) {
      steer->block.Set(CRagDollMotor::MOTOR_LOWER, -bound);
      steer->block.Set(CRagDollMotor::MOTOR_UPPER, bound);
      steer->block.Set(CRagDollMotor::MOTOR_FACTOR, appliedSteering_);
      steer->block.Set(CRagDollMotor::MOTOR_VALUE, Finite(scale * tmpl->Sterring_multiplier * q * kTwoPi));
      steer->block.Set(CRagDollMotor::MOTOR_FORCE, kWheelForce);
    }
    // Saved because OnSteeringApplied may end with the vehicle destroyed; the steering wheel motor
    // is touched only after the check.
    const int32_t id = this->id;
    OnSteeringApplied(appliedSteering_);
    if (!CPhysicsInst::IsAlive(id, this) || !ActiveDoll()) return;
    if (steeringWheelMotor_)
      steeringWheelMotor_->block.Set(CRagDollMotor::MOTOR_TARGET,
                                     Finite(-(tmpl->Steering_wheel_max * appliedSteering_ * kDegToRad)));
  }

  // 9: brake decision
  const bool braking = input_.throttle * v >= tmpl->Min_velocity_to_dir_breaking;
  const bool handbrake = input_.handbrake > 0 && tmpl->Hand_break_available != 0;
  // The first three values go to steering axles and the last three to the others. BrakeStep may
  // mix in the handbrake's values before SlipStep hands them to the wheels.
  float slips[6] = {tmpl->Normal_fwd_primary, tmpl->Normal_fwd_secondary, tmpl->Normal_fwd_secondary_ds,
                    tmpl->Normal_bwd_primary, tmpl->Normal_bwd_secondary, tmpl->Normal_bwd_secondary_ds};
  float tcsMin = tmpl->TCS_min_rot_diff;
  float tcsMax = tmpl->TCS_max_rot_diff;
  const int32_t id = this->id;
  if (braking) {
    if (!GetBreakState()) {
      SetBreakState(true);
      if (!CPhysicsInst::IsAlive(id, this) || !ActiveDoll()) return;
    }
    BrakeStep(false, dt, slips, tcsMin, tcsMax);
    block_.Set(BLOCK_TCS_MIN, tcsMin);
    block_.Set(BLOCK_TCS_MAX, tcsMax);
  } else {
    // Must run before DriveStep, which then sets the steering axle's spin motors anew and leaves
    // the other axles as braked here. It also shifts the traction limits that DriveStep receives.
    if (handbrake) BrakeStep(true, dt, slips, tcsMin, tcsMax);
    block_.Set(BLOCK_TCS_MIN, tcsMin);
    block_.Set(BLOCK_TCS_MAX, tcsMax);
    DriveStep(dt, fr, v, speedFactor, drag, frontMean, rearMean, frontContact, rearContact, tcsMin, tcsMax);
    if (!CPhysicsInst::IsAlive(id, this) || !ActiveDoll()) return;
  }
  // 13
  SlipStep(slips);
  // 14: only when the drive asks for motion, so that a parked vehicle can rest.
  WakeDollForDrive();
}

// Asks every wheel for zero spin with a force that builds up with the time braked. For the
// handbrake it also blends the caller's slip values and traction limits toward the handbrake's own
// by the same fraction f.
void CVehicleObject::BrakeStep(bool handbrake, float dt, float slips[6], float& tcsMin, float& tcsMax) {
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  // The time lives in the block and adds up over steps; DriveStep clears it once the handbrake is
  // released.
  const float time = BlockFloat(BLOCK_BRAKE_TIME) + dt;
  block_.Set(BLOCK_BRAKE_TIME, time);
  // 0.3 of a full time of 0.6 gives half the force. Analog input replaces this ramp with the
  // handbrake's value, or with 1 when that is zero.
  float f = Ratio(time, handbrake ? tmpl->Full_hand_break_time : tmpl->Full_break_time);
  if (analogInput_) f = input_.handbrake != 0.0f ? input_.handbrake : 1.0f;
  f = std::min(Finite(f), 1.0f);
  const float force = f * (handbrake ? tmpl->Hand_break_force : tmpl->Breaking_force);
  const float frontShare = std::clamp(
      Finite(handbrake ? tmpl->Hand_break_forward_ratio : tmpl->Breaking_forward_ratio), 0.0f, 1.0f);
  if (handbrake) {
    const float hand[6] = {tmpl->Hand_break_fwd_primary,      tmpl->Hand_break_fwd_secondary,
                           tmpl->Hand_break_fwd_secondary_ds, tmpl->Hand_break_bwd_primary,
                           tmpl->Hand_break_bwd_secondary,    tmpl->Hand_break_bwd_secondary_ds};
    for (int i = 0; i < 6; ++i) slips[i] = (1.0f - f) * slips[i] + f * hand[i];
    tcsMin = (1.0f - f) * tcsMin + f * tmpl->Hand_break_TCS_min_rot_diff;
    tcsMax = (1.0f - f) * tcsMax + f * tmpl->Hand_break_TCS_max_rot_diff;
  }
  const float driven = static_cast<float>(std::max(GetDrivenAxleCount(), 1));
  for (CAxle& axle : axles_) {
    if (!axle.configured) continue;
    // Each wheel gets its axle's full share: a force of 1000 with a front share of 0.6 and two
    // driven axles gives 600 per front wheel and 200 per other wheel.
    const float share = axle.steering ? frontShare : (1.0f - frontShare) / driven;
    SetSpin(axle.leftSpin, 0.0f, share * force);
    SetSpin(axle.rightSpin, 0.0f, share * force);
  }
}

// Raises the RPM by the throttle, turns it into a wheel spin and a force, and corrects each wheel
// for cornering and traction. The vehicle may be gone on return, as releasing the brake raises an
// event.
void CVehicleObject::DriveStep(float dt, float fr, float v, float speedFactor, float drag, float frontMean,
                               float rearMean, bool frontContact, bool rearContact, float tcsMin,
                               float tcsMax) {
  (void)v;
  const CVehicleTemplate* tmpl = GetVehicleTemplate();
  // 11: engine
  if (GetBreakState()) {
    const int32_t id = this->id;
    SetBreakState(false);
    if (!CPhysicsInst::IsAlive(id, this) || !ActiveDoll()) return;
  }
  // Kept while the handbrake is held, because its ramp uses the same timer during driving.
  if (input_.handbrake == 0.0f) block_.Set(BLOCK_BRAKE_TIME, 0.0f);
  float omega = 0.0f;
  float power = 0.0f;
  if (drive_) {
    CVehicleGearBox& box = drive_->gearBox;
    // Makes throttle in the gear's direction raise the RPM: an acceleration of 4000, a dt of 0.05
    // and throttle -1 add 200 in a forward gear and take 200 off in reverse.
    const float g = box.IsReverse() ? 1.0f : -1.0f;
    const double rise =
        std::trunc(static_cast<double>(tmpl->Engine_rpm_acceleration) * g * dt * input_.throttle);
    const double target = static_cast<double>(drive_->engine.GetRpm()) + (std::isfinite(rise) ? rise : 0.0);
    drive_->engine.Update(static_cast<int32_t>(std::clamp(target, -2.0e9, 2.0e9)));
    const float k = box.GetRatio();
    // In neutral, spin and power stay 0, and the division by the ratio is avoided.
    if (std::fabs(k) > 1e-6f) {
      // The reverse of the wheel-to-RPM conversion in step 3: 3000 RPM with ratio 2 and
      // differential 4 is about 39.3 radians per second.
      omega =
          Ratio(static_cast<float>(drive_->engine.GetRpm()) * kTwoPi, k * tmpl->Differential_ratio * 60.0f);
      if (box.IsReverse()) omega = -omega;
      // Drag comes off the driving force, but the floor of 0 keeps it from becoming a negative
      // motor force.
      power = std::max(
          Finite(std::fabs(input_.throttle) * k * drive_->engine.GetTorque() * tmpl->Differential_ratio -
                 drag),
          0.0f);
    }
  }
  // 12: wheels
  const float rotation =
      Ratio(tmpl->Forward_wheel_radius, tmpl->Backward_wheel_radius) * frontMean - rearMean;
  // The front spin is scaled by the radius ratio to be comparable with the rear: 40 with radii 0.3
  // and 0.4 counts as 30. A positive difference means the front turns faster.
  block_.Set(BLOCK_ROTATION_DIFF, Finite(rotation));
  float correction = 0.0f;
  // Needs contact at both ends, since a wheel in the air says nothing about grip. The correction
  // grows from nothing at the minimum to full at the maximum: a difference of 3 between limits 1
  // and 5 gives half, further reduced at low speed.
  if (std::fabs(rotation) > tcsMin && frontContact && rearContact)
    correction = Finite(std::min(Ratio(std::fabs(rotation) - tcsMin, tcsMax - tcsMin), 1.0f) *
                        (1.0f - speedFactor) * rotation);
  const float driven = static_cast<float>(std::max(GetDrivenAxleCount(), 1));
  for (CAxle& axle : axles_) {
    if (!axle.configured) continue;
    const bool steering = axle.steering != 0;
    // Leaves these wheels with the zero spin and force that BrakeStep set.
    if (!steering && input_.handbrake != 0.0f) continue;
    const float share = steering ? fr : (1.0f - fr) / driven;
    // Lets the outer wheel keep turning faster: spins of 42 and 38 with a factor of 1 give 2, so
    // an omega of 40 becomes 42 and 38.
    const float half = axle.spinDifference * tmpl->Differential_sterring * 0.5f;
    // Opposite signs bring the two ends together, slowing the faster one and speeding up the
    // slower one.
    const float c = steering ? -correction : correction;
    float left = omega + half + c;
    float right = omega - half + c;
    // Cornering and traction terms may stop a wheel but not turn it against the drive direction.
    if (left * omega < 0) left = 0.0f;
    if (right * omega < 0) right = 0.0f;
    SetSpin(axle.leftSpin, left, share * power);
    SetSpin(axle.rightSpin, right, share * power);
  }
}

void CVehicleObject::SlipStep(const float slips[6]) {
  for (CAxle& axle : axles_) {
    if (!axle.configured) continue;
    const float* values = axle.steering ? slips : slips + 3;
    for (CRagDollElement* wheel : {axle.left, axle.right}) {
      // A wheel at rest (its body asleep) meets the ground in no collision pass: it keeps its contact.
      if (!wheel->body || MdtBodyIsEnabled(wheel->body)) {
        // Cleared after this step has read it, so that the next wheel pass counts only contacts
        // made since.
        wheel->wheelTouching = 0;
        wheel->wheelMeasuredSlip = 0.0f;
      }
      for (int i = 0; i < 3; ++i) wheel->wheelSlip[i] = Finite(values[i]);
    }
  }
}
