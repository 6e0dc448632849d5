#pragma once
// The drive of a vehicle: a gearbox (gear table, automatic shifting on RPM thresholds held for a
// reaction time) followed by an engine (RPM with a largest change per second and a three-point torque
// curve). All constants come from the vehicle template once, when the drive is made. The vehicle's step
// feeds it the wheel spin and the throttle. Main thread.
//
// Templates are data: a gear count outside 1..4 is clamped (logged), and equal curve RPMs, zero
// ratios or radii never make a NaN or an infinity (such a segment or gear answers 0).

#include <cstdint>

class CVehicleTemplate;
class CVehicleEngine;

class CVehicleGearBox {
 public:
  struct CGear {
    float ratio = 1.0f;
    float speedAtMaxRpm = 12345.0f;
    float speedAtMinRpm = -12345.0f;
    float barrierSpeed = -12345.0f;
  };
  static constexpr int32_t kGearRecords = 6;

  explicit CVehicleGearBox(const CVehicleTemplate& tmpl);
  // Automatic shifting for one physics step (nothing unless automatic): demand is minus the throttle,
  // speed the signed vehicle speed along its heading.
  void Update(const CVehicleEngine& engine, float demand, float speed);
  // From reverse to neutral; else, below the top gear, one up.
  void GearUp();
  // Not in reverse: from neutral to reverse, else one down.
  void GearDown();

  bool IsReverse() const { return gear_ == count_ + 1; }
  bool IsNeutral() const { return gear_ == 0; }
  int32_t GetGear() const { return gear_; }
  void SetGear(int32_t gear);
  int32_t GetGearCount() const { return count_; }
  float GetRatio() const { return gears_[gear_].ratio; }
  const CGear& GetGearRecord(int32_t gear) const { return gears_[gear]; }
  // "R" in reverse, "N" in neutral, else the gear's digit.
  char GetGearSymbol() const;
  bool automatic = true;

 private:
  CGear gears_[kGearRecords];
  int32_t gear_ = 0;
  int32_t count_ = 1;
  float downTimer_ = 0.0f;
  float upTimer_ = 0.0f;
  int32_t lowerThreshold_ = 0;
  int32_t upperThreshold_ = 0;
  float reactionTime_ = 0.0f;
  float firstGearLower_ = 0.0f;
  float reverseLower_ = 0.0f;
  float neutralUpper_ = 0.0f;
};

class CVehicleEngine {
 public:
  CVehicleEngine(const CVehicleTemplate& tmpl, const CVehicleGearBox* gearBox);
  // Moves the RPM toward the target (clamped to the curve's range) by at most trunc(inertia x
  // Time_Step), then the torque from the curve.
  void Update(int32_t targetRpm);
  int32_t GetRpm() const { return rpm_; }
  float GetTorque() const { return torque_; }
  int32_t GetLastChange() const { return lastChange_; }
  int32_t GetMinRpm() const { return points_[0].rpm; }
  int32_t GetMaxRpm() const { return points_[2].rpm; }
  // Takes a saved RPM and settles on it once (clamped, the torque recomputed).
  void Restore(int32_t rpm) {
    rpm_ = rpm;
    Update(rpm);
  }
  // The curve's torque at an RPM.
  float TorqueAt(int32_t rpm) const;

 private:
  struct CPoint {
    int32_t rpm;
    float torque;
  };
  CPoint points_[3];
  int32_t rpm_ = 0;
  float torque_ = 0.0f;
  const CVehicleGearBox* gearBox_ = nullptr;
  int32_t lastChange_ = 0;
  int32_t inertia_ = 0;
};

class CVehicleDrive {
 public:
  explicit CVehicleDrive(const CVehicleTemplate& tmpl);
  // The chunks "GBno" (gear), "GBau" (automatic flag) and "ERPM" (RPM) of the open savegame; after a
  // load the engine settles on the loaded RPM once.
  void Serialize(int32_t mode);

  CVehicleGearBox gearBox;
  CVehicleEngine engine;
};
