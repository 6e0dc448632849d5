#pragma once
// The three vehicles a character rides: the scooter (pushes its driver's body sideways while steering,
// measures the force on the driver's weld joints, animates its suspension), the pontoon (a boat driven
// by a thrust force and a rudder, no wheels) and the motorcycle (a roll stabiliser leans its chassis
// into turns). Otherwise they are vehicles with a driver. Main thread; the motor set-ups run inside the
// physics step.

#include <cstdint>

#include "character/vehicles/VehicleWithDriver.h"

class CScooterObject : public CVehicleWithDriverObject {
 public:
  CScooterObject() = default;
  const char* GetClassName() const override { return "CScooterObject"; }
  CPropertyList* GetPropertyList() const override;
  void SerializeSavegame(int32_t pass) override;
  // The largest force on the weld joints in the last step, then the vehicle's motor set-up.
  void PhysicsSetupMotors() override;
  // The suspension: wheel travel and steering onto the template's axle records.
  void OnBeforeAnimationUpdate() override;
  // Pushes the side-force body against the steering.
  void OnSteeringApplied(float applied) override;
  // The with-driver one; without a driver the side-force body is forgotten.
  void SetDriver(CBaseCharacterObject* driver) override;

  // The driver's root ("bigroot") or element body gets the side force; false without a driver, a
  // rag-doll on it, or the body.
  bool SetupDriverSideForce(const char* elementName, float atRest, float atFullSpeed);
  // The side-force body while its driver still holds it.
  MdtBody* GetSideForceBody() const;
  float GetSideForceAtRest() const { return sideForceRest_; }
  float GetSideForceAtFullSpeed() const { return sideForceFull_; }

 private:
  MdtBody* sideBody_ = nullptr;
  int32_t spare_ = 0;
  float sideForceRest_ = 0.0f;
  float sideForceFull_ = 0.0f;
};

class CPontoonObject : public CVehicleWithDriverObject {
 public:
  CPontoonObject() = default;
  const char* GetClassName() const override { return "CPontoonObject"; }
  CPropertyList* GetPropertyList() const override;
  void SerializeSavegame(int32_t pass) override;
  // The boat drive, only once a drive is set up (nothing at all otherwise, not even the script call).
  void PhysicsSetupMotors() override;
  // The rudder and the propeller.
  void OnBeforeAnimationUpdate() override;
  void OnSteeringApplied(float applied) override { (void)applied; }

  void SetupPontoonDrive(const CVector3& thrustPoint, float thrustFactor, float torqueFactor,
                         float propellerFactor, float idleFactor);
  // The weld joint at the index is the rudder's: its attachment moves between the two positions.
  void SetupStereJoint(int32_t weldIndex, const CVector3& atLeft, const CVector3& atRight);
  // The propeller's turning rate now, degrees per second.
  float GetPropellerRate() const;
  float GetPropellerAngle() const { return propellerAngle_; }
  bool IsDriveSet() const { return driveSet_ != 0; }

  // The saved block ("SOb2"), 63 bytes.
  static constexpr int32_t kBlockSize = 63;
  void WriteBlock(uint8_t out[kBlockSize]) const;
  void ReadBlock(const uint8_t in[kBlockSize]);

 private:
  uint8_t spare0_ = 0;
  uint8_t driveSet_ = 0;
  uint8_t spare1_ = 0;
  CVector3 thrustPoint_{0, 0, 0};
  float thrustFactor_ = 0.0f;
  float torqueFactor_ = 0.0f;
  float propellerFactor_ = 1.0f;
  float idleFactor_ = 0.5f;
  float propellerAngle_ = 0.0f;
  int32_t steeringJoint_ = -1;
  CVector3 steeringAtLeft_{0, 0, 0};
  CVector3 steeringAtRight_{0, 0, 0};
  CGameTime animationTime_;
};

class CMotorcycleObject : public CVehicleWithDriverObject {
 public:
  struct CChassis {
    float leanAtRest = 0.3f;
    float leanAtFullSpeed = 0.3f;
    float leanBand = 0.1f;
    float maxRollRate = 1.0f;
    float rollRateBand = 0.2f;
    float rollTorqueAtRest = 100.0f;
    float rollTorqueAtFullSpeed = 100.0f;
  };
  CMotorcycleObject() = default;
  const char* GetClassName() const override { return "CMotorcycleObject"; }
  CPropertyList* GetPropertyList() const override;
  // The vehicle's, then the roll stabiliser.
  void PhysicsSetupMotors() override;
  // No wheel animation.
  void OnBeforeAnimationUpdate() override {}
  void OnSteeringApplied(float applied) override { (void)applied; }

  void SetupMotorcycleChassis(float leanAtRest, float leanAtFullSpeed, float leanBand, float maxRollRate,
                              float rollRateBand, float rollTorqueAtRest, float rollTorqueAtFullSpeed);
  const CChassis& GetChassis() const { return chassis_; }
  // The torque about the chassis' forward axis for its lean, roll rate and the applied steering.
  float StabiliserTorque(float currentLean, float rollRate) const;

 private:
  CChassis chassis_;
};
