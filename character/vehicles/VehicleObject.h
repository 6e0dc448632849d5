#pragma once
// CVehicleObject: the scene object of every drivable vehicle, a mesh object whose physics instance
// holds a rag-doll (chassis and wheels on car-wheel joints) that the vehicle drives by writing its
// motors. It holds who controls it (nobody, the player or the AI), the drive input, the chassis, the
// steering wheel and up to three axles, the engine and gearbox (VehicleDrive.h) and the per-step state
// of the dynamics. CHelicopterObject differs only by its names; CCarObject adds a fake shadow; the
// vehicles with a driver are in VehicleWithDriver.h. Main thread; the two step hooks run inside the
// physics world's step.
//
// Speeds are physics units per second, wheel spins radians per second, template angles degrees.

#include <cstdint>
#include <functional>
#include <memory>

#include "character/vehicles/VehicleAIControl.h"
#include "character/vehicles/VehicleDrive.h"
#include "core/time/GameTime.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
#include "physics/RagDoll.h"

class CBaseCharacterObject;
class CVehicleObject;
class CVehicleTemplate;

// The camera's spring step (VehicleCamera.cpp): the point after dt seconds of a spring of constant k,
// damping c and rest length L toward its goal, which moved from the previous goal.
CVector3 VehicleCameraSpring(const CVector3& current, const CVector3& goal, const CVector3& previousGoal,
                             float dt, float k, float c, float rest);
// The same on one number with k 7, c 1 and L 0.5 (the camera's yaw).
float VehicleCameraYawSpring(float current, float goal, float previousGoal, float dt);

class CVehicleObject : public CMeshObject {
 public:
  enum EController : int32_t { CONTROLLER_NONE = 0, CONTROLLER_PLAYER = 1, CONTROLLER_AI = 2 };
  enum EPermit : int32_t { PERMIT_PLAYER = 1, PERMIT_AI = 2 };
  static constexpr int32_t kAxleCount = 3;
  static constexpr float kWheelForce = 50000.0f;
  static constexpr float kDeadTime = 5.0f;
  // A loaded object reference whose id is taken when it is first used (it is resolved after the load).
  static constexpr int32_t kPendingId = -2;
  // The block of 21 words that the savegame stores whole.
  enum EBlock : int32_t {
    BLOCK_X_WHEEL_VELOCITY_DIFF = 4,
    BLOCK_Z_WHEEL_VELOCITY_DIFF = 12,
    BLOCK_WHEEL_VELOCITY_DIFF = 16,
    BLOCK_ROTATION_DIFF = 20,
    BLOCK_CAMERA_VIEW = 24,
    BLOCK_TCS_MIN = 28,
    BLOCK_TCS_MAX = 32,
    BLOCK_SPEED_FACTOR = 36,
    BLOCK_BRAKE_TIME = 40,
    BLOCK_STEERING_TIMER = 44,
    BLOCK_STEERING_TARGET = 48,
    BLOCK_CAMERA_YAW = 52,
    BLOCK_MAX_SECONDARY_SLIP = 56,
    BLOCK_MAX_WHEEL_DIFF = 60,
    BLOCK_FORWARD_DIFF = 64,
    BLOCK_BACKWARD_DIFF = 68,
    BLOCK_DRIVEN_AXLES = 72,
    BLOCK_BREAK_STATE = 76,
    BLOCK_DEAD_TIMER = 80,
  };
  static constexpr int32_t kBlockSize = 84;

  struct CAxle {
    CRagDollElement* left = nullptr;
    CRagDollElement* right = nullptr;
    CRagDollMotor* leftSteering = nullptr;
    CRagDollMotor* rightSteering = nullptr;
    CRagDollMotor* leftSpin = nullptr;
    CRagDollMotor* rightSpin = nullptr;
    float spinDifference = 0.0f;
    float meanSpin = 0.0f;
    uint8_t configured = 0;
    uint8_t steering = 0;
    uint8_t contact = 0;
  };
  struct CDriveInput {
    float steering = 0.0f;
    float side = 0.0f;
    float throttle = 0.0f;  // negative drives forward
    float handbrake = 0.0f;
  };

  CVehicleObject();
  // A player's vehicle gives up the player (freezing allowed again); the drive goes with it.
  ~CVehicleObject() override;

  const char* GetClassName() const override { return "CVehicleObject"; }
  CPropertyList* GetPropertyList() const override;
  // The mesh object's physics, then ConfigureVehiclePhysics.
  void CreatePhysics(int32_t flag) override;
  int32_t GetObjectSize() const override { return 1792; }
  void PhysicsSetupMotors() override;
  void CallPhysicsUpdateCallback() override;
  int32_t GetShadowTextureSize() const override { return 256; }
  // With the AI in partial physics the wheels turn by the AI's speed.
  void OnBeforeAnimationUpdate() override;
  // The mesh object's rendering, then in pass 11 the AI's debug lines when "Game debug" asks for them.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // The mesh object's chunks, then the vehicle's (VehicleSavegame.cpp).
  void SerializeSavegame(int32_t pass) override;

  virtual CBaseCharacterObject* GetDriver() const { return nullptr; }
  // Forgets the chassis, the steering wheel and the three axles.
  virtual void InvalidateVehiclePhysics();
  // One physics step of the dynamics.
  virtual void UpdateVehiclePhysics(float dt);
  virtual void OnSteeringApplied(float applied) { (void)applied; }

  // ---- control
  void SetDriveInput(float steering, float side, float throttle, float handbrake);
  bool SetControler(int32_t kind);
  void SetPlayerControlled(bool controlled);
  void GrantPlayerControl(bool replace);
  void GrantAIControl(bool replace);
  void SetMotors2(float steeringDegrees, float throttle, float handbrake);
  void SetVehicleVelocity(float velocity);
  bool SetupTemplateAxisProceduralAnimations(int32_t axle, const char* left, const char* right);
  bool CanBeTeleportedTo() const { return true; }

  // ---- configuration (the script's "InitVehiclePhysics" calls them)
  bool ConfigureChassisBone(const char* elementName);
  bool ConfigureSteeringWheel(const char* jointName, const char* elementName);
  bool ConfigureAxis(int32_t axle, bool steering, const char* leftWheel, const char* leftJoint,
                     const char* rightWheel, const char* rightJoint);
  void ConfigureVehiclePhysics();

  // ---- queries
  bool AxisHasContact(int32_t axle) const;
  float GetVehicleVelocity() const;
  float GetVehicleWheelsVelocity() const;
  float GetMaxWheelSecondarySlipVolume() const;
  float GetMaxWheelVehicleDiffVolume() const;
  float GetMaxVelocity(float direction) const;
  // The signed speed of the chassis (or the root, or the main body) along the vehicle's heading.
  float GetSpeed() const;

  // ---- drive
  void CreateVehicleDrive(bool automatic);
  void SetAutomaticGearBox(bool automatic);
  bool HasAutomaticGearBox() const;
  void ChangeGear(int32_t direction);
  int32_t GetVehicleRPM() const;
  int32_t GetMinRPM() const;
  int32_t GetMaxRPM() const;
  // "?" without a drive, "R", "N" or the gear's digit.
  const char* GetGearSymbol() const;
  bool HasDrive() const { return drive_ != nullptr; }
  CVehicleDrive* GetDrive() const { return drive_.get(); }

  // ---- the player camera: one shared chase-camera state (current, previous and smoothed target and
  // eye points, the roll); the game control's vehicle camera reads the smoothed points.
  struct CPlayerCameraState {
    CVector3 target[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    CVector3 position[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    float yaw[3] = {0, 0, 0};
    float roll = 0;
    float fallenTimer = 0;
    uint8_t fallenCalled = 0;
  };
  // Only for a player-controlled vehicle: every target point the target, every eye point the position,
  // the yaws 0.
  void ResetPlayerCamera(const CVector3& position, const CVector3& target);
  // One physics step of the camera while the player drives (VehicleCamera.cpp).
  void UpdatePlayerCamera();
  // The eye point pulled in front of whatever stands between the target and it (world, game units).
  CVector3 PullCameraInFront(const CVector3& target, const CVector3& position) const;
  float GetCameraYawOffset() const { return BlockFloat(BLOCK_CAMERA_YAW); }
  // The fallen timer and whether "DeadTimeCallback" ran for this fall (not saved).
  static float GetFallenTimer() { return sPlayerCamera.fallenTimer; }
  CVector3 GetPlayerCameraTarget() const { return sPlayerCamera.target[2]; }
  CVector3 GetPlayerCameraPosition() const { return sPlayerCamera.position[2]; }
  float GetPlayerCameraRoll() const { return sPlayerCamera.roll; }
  static CPlayerCameraState& PlayerCameraState() { return sPlayerCamera; }

  // ---- fields
  CVehicleTemplate* GetVehicleTemplate() const;
  int32_t GetControllerKind() const { return controller_; }
  int32_t GetPermittedControllers() const { return permitted_; }
  bool IsUnderPlayerControl() const { return controller_ == CONTROLLER_PLAYER; }
  const CDriveInput& GetDriveInput() const { return input_; }
  float GetVehicleSteering() const { return appliedSteering_; }
  void SetAnalogInput(bool analog) { analogInput_ = analog ? 1 : 0; }
  int32_t GetVehicleType() const { return vehicleType_; }
  void SetVehicleType(int32_t type) { vehicleType_ = type; }
  int32_t GetVehicleAIMode() const { return ai_.GetVehicleAIMode(); }
  CVehicleAIControl& GetAIControl() { return ai_; }
  const CVehicleAIControl& GetAIControl() const { return ai_; }
  const CAxle& GetAxle(int32_t axle) const { return axles_[axle]; }
  MdtBody* GetChassisBody() const { return chassis_; }
  MdtBody* GetSteeringWheelBody() const { return steeringWheelBody_; }
  CRagDollMotor* GetSteeringWheelMotor() const { return steeringWheelMotor_; }
  CByteImage<kBlockSize>& Block() { return block_; }
  const CByteImage<kBlockSize>& Block() const { return block_; }
  float BlockFloat(int32_t at) const { return block_.Get<float>(at); }
  int32_t GetDrivenAxleCount() const { return block_.Get<int32_t>(BLOCK_DRIVEN_AXLES); }
  bool GetBreakState() const { return block_.bytes[BLOCK_BREAK_STATE] != 0; }
  float GetFrontWheelAngle() const { return frontAngle_; }
  float GetRearWheelAngle() const { return rearAngle_; }

  // The main body of the physics instance: its own body, else a rag-doll's root; null without physics.
  MdtBody* MainBody() const;

 protected:
  // The serialised steps that every vehicle class shares; the classes add theirs after it.
  void SerializeVehicleChunks(int32_t mode);
  // The steering ramp of one physics step: the held target, the ramp fraction q and the speed scale W.
  float SteeringRamp(float speedFactor, float& q, float& scale);
  void SetAppliedSteering(float applied) { appliedSteering_ = applied; }
  CRagDoll* ActiveDoll() const;
  void WakeDoll() const;
  // Wakes the doll when the drive asks it to move: a steering, side or throttle input, wheels still
  // steered, or an input that changed since the last call (a released handbrake lets a car on a slope
  // roll). A parked vehicle whose input stays at rest is left to fall asleep.
  void WakeDollForDrive();
  float WheelRadius(bool steering) const;

 private:
  void BrakeStep(bool handbrake, float dt, float slips[6], float& tcsMin, float& tcsMax);
  void DriveStep(float dt, float fr, float v, float speedFactor, float drag, float frontMean, float rearMean,
                 bool frontContact, bool rearContact, float tcsMin, float tcsMax);
  void SlipStep(const float slips[6]);
  void SetBreakState(bool state);
  // Off-screen freezing is allowed only without a controller.
  void ApplyFreezingRule();

  static CPlayerCameraState sPlayerCamera;

  uint8_t analogInput_ = 0;
  int32_t permitted_ = 0;
  int32_t controller_ = CONTROLLER_NONE;
  float appliedSteering_ = 0.0f;
  CVehicleAIControl ai_;
  CDriveInput input_;
  CDriveInput lastWakeInput_;
  MdtBody* chassis_ = nullptr;
  MdtBody* steeringWheelBody_ = nullptr;
  CRagDollMotor* steeringWheelMotor_ = nullptr;
  CAxle axles_[kAxleCount];
  std::unique_ptr<CVehicleDrive> drive_;
  CByteImage<kBlockSize> block_;
  float frontAngle_ = 0.0f;
  float rearAngle_ = 0.0f;
  int32_t vehicleType_ = 0;
  CGameTime animationTime_;
};

class CHelicopterObject : public CVehicleObject {
 public:
  const char* GetClassName() const override { return "CHelicopterObject"; }
  CPropertyList* GetPropertyList() const override;
};

// A car: a vehicle with a fake shadow, a scene object kept at an offset from the car and faded in
// while the car's wheels have had no ground below them for a short while (a jump).
class CCarObject : public CVehicleObject {
 public:
  CCarObject() = default;
  const char* GetClassName() const override { return "CCarObject"; }
  CPropertyList* GetPropertyList() const override;
  // The vehicle's, then the fake-shadow update when a shadow object is set.
  void CallPhysicsUpdateCallback() override;
  void ConfigureFakeShadow(CBaseObject* shadow, const CVector3& baseOffset, const CVector3& liftOffset);
  // Records the current world step and the contact normal of a wheel contact (with a shadow object).
  void RecordWheelContact(const CVector3& normal);
  void UpdateFakeShadow();
  // The shadow object while it still exists.
  CBaseObject* GetShadowObject() const;
  bool GetShadowState() const { return shadowState_ != 0; }
  void SerializeSavegame(int32_t pass) override;

 private:
  CBaseObject* shadow_ = nullptr;
  // -2 after a load: the id is taken from the resolved reference at its first use.
  mutable int32_t shadowId_ = -1;
  CVector3 baseOffset_{0, 0, 0};
  CVector3 liftOffset_{0, 0, 0};
  int32_t lastContactStep_ = -1;
  CVector3 lastContactNormal_{0, 1, 0};
  uint8_t shadowState_ = 0;
};
