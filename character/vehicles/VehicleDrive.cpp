// The engine and the gearbox: set-up from the template, the engine's RPM and torque, automatic and
// requested shifting, and the drive's savegame chunks.

#include "character/vehicles/VehicleDrive.h"

#include <algorithm>
#include <cmath>

#include "character/vehicles/VehicleTemplate.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

float TimeStep() {
  return PhysicsTimeStep();
}

// The vehicle speed at an RPM in a gear; 0 where the ratio or the result is not a finite number.
float SpeedAt(float radius, int32_t rpm, float ratio, float differential) {
  // RPM * 2 pi / 60 is the engine's angular speed, and the two ratios bring it down to the wheel.
  // Radius 0.5, 3000 RPM, ratio 2 and differential 4 give about 19.6.
  const float speed = radius * static_cast<float>(rpm) * kTwoPi / (ratio * differential * 60.0f);
  return std::isfinite(speed) ? speed : 0.0f;
}

// The upper bound of 4 keeps reverse, stored at count + 1, inside the six gear records. The
// constructor needs this count before it fills the table.
int32_t ClampedGearCount(const CVehicleTemplate& tmpl) {
  const int32_t count = std::clamp(tmpl.Gears_number, 1, 4);
  if (count != tmpl.Gears_number && gConsole)
    gConsole->print(1, "Vehicle template %s: Gears_number %d is outside 1..4, %d used", tmpl.Name,
                    tmpl.Gears_number, count);
  return count;
}

}  // namespace

// ---- gearbox ---------------------------------------------------------------------------------------

CVehicleGearBox::CVehicleGearBox(const CVehicleTemplate& tmpl) : count_(ClampedGearCount(tmpl)) {
  // Neutral is slot 0, and its zero ratio is what the vehicle's step tests to leave engine and
  // wheels uncoupled.
  gears_[0].ratio = 0.0f;
  const float ratios[4] = {tmpl.Gear_1, tmpl.Gear_2, tmpl.Gear_3, tmpl.Gear_4};
  for (int32_t g = 1; g <= 4; ++g) gears_[g].ratio = ratios[g - 1];
  // Must follow the loop, which fills all four forward slots whatever the count: with three gears,
  // reverse replaces the fourth ratio in slot 4.
  gears_[count_ + 1].ratio = tmpl.Gear_reverse;
  const float fr = tmpl.Forward_ratio;
  const float radius = (1.0f - fr) * tmpl.Backward_wheel_radius + fr * tmpl.Forward_wheel_radius;
  const float d = tmpl.Differential_ratio;
  // Starts at 2, so first gear, neutral and reverse keep the default barrier speed of -12345 and
  // the barrier check in Update does not shift them down at ordinary speeds.
  for (int32_t g = 2; g <= count_; ++g) {
    const float k = gears_[g].ratio;
    gears_[g].speedAtMaxRpm = SpeedAt(radius, tmpl.Max_RPM, k, d);
    gears_[g].speedAtMinRpm = SpeedAt(radius, tmpl.Min_RPM, k, d);
    gears_[g].barrierSpeed = SpeedAt(radius, tmpl.AutomaticGear_rpm_barrier, k, d);
  }
  lowerThreshold_ = tmpl.AutomaticGear_min_RPM;
  upperThreshold_ = tmpl.AutomaticGear_max_RPM;
  reactionTime_ = tmpl.AutomaticGear_reaction_time;
  firstGearLower_ = static_cast<float>(tmpl.AutomaticGear_min_RPM_forward2N);
  reverseLower_ = static_cast<float>(tmpl.AutomaticGear_min_RPM_backward2N);
  neutralUpper_ = static_cast<float>(tmpl.AutomaticGear_min_RPM_from_N);
}

// The clamp keeps every later index into the gear table valid, including for a gear read from a
// savegame.
void CVehicleGearBox::SetGear(int32_t gear) {
  gear_ = std::clamp(gear, 0, count_ + 1);
}

// Reverse has the highest index, so it is tested before the comparison with the top gear. In top
// gear nothing happens.
void CVehicleGearBox::GearUp() {
  if (IsReverse()) {
    gear_ = 0;
  } else if (gear_ < count_) {
    ++gear_;
  }
}

void CVehicleGearBox::GearDown() {
  if (IsReverse()) return;
  gear_ = gear_ == 0 ? count_ + 1 : gear_ - 1;
}

char CVehicleGearBox::GetGearSymbol() const {
  if (IsReverse()) return 'R';
  if (IsNeutral()) return 'N';
  return static_cast<char>('0' + gear_);
}

// Shifts only after a threshold has been held without a break for the reaction time. The barrier
// check runs last and may undo an up-shift made in the same call; the gear then equals the
// starting one, the timers keep their values, and the shift is tried again on the next step.
void CVehicleGearBox::Update(const CVehicleEngine& engine, float demand, float speed) {
  if (!automatic) return;
  const int32_t first = gear_;
  const float rpm = static_cast<float>(engine.GetRpm());
  float lo = static_cast<float>(lowerThreshold_);
  float hi = static_cast<float>(upperThreshold_);
  float reaction = reactionTime_;
  // 1
  if (first == 1 && demand <= 0) {
    lo = firstGearLower_;
  } else if (IsReverse() && demand >= 0) {
    lo = reverseLower_;
  } else if (first == 0 && demand != 0) {
    // Any demand in neutral lowers the wait to a quarter: a reaction time of 0.8 becomes 0.2, so
    // pulling away feels prompt.
    hi = neutralUpper_;
    reaction *= 0.25f;
  }
  // 2
  if (IsReverse()) demand = -demand;
  // 3
  const float step = TimeStep();
  // The demand has been turned round for reverse by now, so positive means pushing in the gear's
  // own direction. One step that misses the condition sets its timer back to zero.
  downTimer_ = demand <= 0 && lo >= rpm ? downTimer_ + step : 0.0f;
  upTimer_ = demand >= 0 && rpm >= hi ? upTimer_ + step : 0.0f;
  // 4
  if (downTimer_ > reaction) {
    // Tested before gear_ > 0, which is also true for reverse; a plain decrement would land in the
    // top forward gear.
    if (IsReverse()) {
      gear_ = 0;
    } else if (gear_ > 0) {
      --gear_;
    } else if (demand < 0) {
      gear_ = count_ + 1;
    }
  }
  // 5
  if (upTimer_ > reaction && !IsReverse() && gear_ < count_) ++gear_;
  // 6
  if (!IsReverse() && speed <= gears_[gear_].barrierSpeed) GearDown();
  // 7
  if (gear_ != first) downTimer_ = upTimer_ = 0.0f;
}

// ---- engine ----------------------------------------------------------------------------------------

CVehicleEngine::CVehicleEngine(const CVehicleTemplate& tmpl, const CVehicleGearBox* gearBox)
    : points_{{tmpl.Min_RPM, tmpl.Min_RPM_torque},
              {tmpl.RPM_with_max_torque, tmpl.Max_torque},
              {tmpl.Max_RPM, tmpl.Max_RPM_torque}},
      rpm_(tmpl.Min_RPM),
      gearBox_(gearBox),
      inertia_(tmpl.Engine_rpm_inertia) {
  // Makes the torque match the starting RPM before the first Update.
  torque_ = TorqueAt(rpm_);
}

// Interpolates on the segment below or above the middle point. With points 1000/100, 3000/300 and
// 5000/200, 2000 RPM gives 200 and 4000 gives 250. An RPM outside the curve extrapolates; Update
// clamps first, so the engine's own RPM does not reach that case.
float CVehicleEngine::TorqueAt(int32_t rpm) const {
  const CPoint& start = rpm <= points_[1].rpm ? points_[0] : points_[1];
  const CPoint& end = rpm <= points_[1].rpm ? points_[1] : points_[2];
  const double span = static_cast<double>(end.rpm) - static_cast<double>(start.rpm);
  // Equal RPMs give no segment: its start torque holds.
  const double t = span != 0.0 ? (static_cast<double>(rpm) - start.rpm) / span : 0.0;
  const double torque = (1.0 - t) * start.torque + t * end.torque;
  return std::isfinite(torque) ? static_cast<float>(torque) : 0.0f;
}

// The vehicle's step may call this twice, once for the wheel coupling and once for the throttle.
// The limit holds for each call, and the last change covers the latest call alone.
void CVehicleEngine::Update(int32_t targetRpm) {
  // The product in single precision, as the template's numbers are (5000 x 0.03 is 150).
  const float product = static_cast<float>(inertia_) * TimeStep();
  // Whole RPM only: a product below 1 truncates to 0 and the RPM then stays where it is.
  const double stepLimit = std::isfinite(product) ? std::trunc(static_cast<double>(product)) : 0.0;
  const int32_t maxStep = static_cast<int32_t>(std::clamp(stepLimit, 0.0, 2.0e9));
  // Ordered here because std::clamp needs low <= high, which a template with its RPMs swapped
  // would break.
  const int32_t low = std::min(points_[0].rpm, points_[2].rpm);
  const int32_t high = std::max(points_[0].rpm, points_[2].rpm);
  const int32_t target = std::clamp(targetRpm, low, high);
  // Taken in 64 bits, since the difference of two 32-bit values can overflow, for instance after a
  // restored RPM.
  const int64_t delta = static_cast<int64_t>(target) - rpm_;
  const int32_t before = rpm_;
  if (delta > maxStep) {
    rpm_ += maxStep;
  } else if (delta < -static_cast<int64_t>(maxStep)) {
    rpm_ -= maxStep;
  } else {
    rpm_ = target;
  }
  lastChange_ = rpm_ - before;
  torque_ = TorqueAt(rpm_);
}

// ---- drive -----------------------------------------------------------------------------------------

CVehicleDrive::CVehicleDrive(const CVehicleTemplate& tmpl) : gearBox(tmpl), engine(tmpl, &gearBox) {}

// One path serves both directions: the locals start with the current values, and reading mode
// hands them back to the parts. The chunk saver's own state decides the direction, not the mode
// argument.
void CVehicleDrive::Serialize(int32_t mode) {
  (void)mode;
  int32_t gear = gearBox.GetGear();
  uint8_t automatic = gearBox.automatic ? 1 : 0;
  int32_t rpm = engine.GetRpm();
  gChunkSaver.SaveItem("GBno", gear);
  gChunkSaver.SaveItem("GBau", automatic);
  gChunkSaver.SaveItem("ERPM", rpm);
  if (gChunkSaver.IsReading()) {
    gearBox.SetGear(gear);
    gearBox.automatic = automatic != 0;
    // Goes through Update, so a loaded RPM outside this template's curve is clamped and the torque
    // fits it.
    engine.Restore(rpm);
  }
}
