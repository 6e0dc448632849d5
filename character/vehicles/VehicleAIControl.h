#pragma once
// CVehicleAIControl: the AI part of a vehicle, held by the vehicle by value. Four modes: 0 nothing,
// 1 full physics (the scripts feed the normal drive input), 2 partial physics (a ground vehicle gets
// its chassis velocities set toward the destination, an air vehicle two rotor forces), 3 no physics
// (the vehicle is teleported along a straight line). It also keeps the helicopter's rotor and bomb
// fields. The first 164 bytes are one block that the savegame stores whole, so its fields live at fixed
// offsets. Main thread; the callbacks run inside the physics step.
//
// Distances are game units, velocities of bodies physics units per second, angles degrees.

#include <cstdint>

#include "math/Vector3.h"
#include "physics/RagDoll.h"

class CBaseObject;
class CFlagObject;
class CVehicleObject;
struct MdtBody;
struct MdtConstraint;
struct MdtWorld;

class CVehicleAIControl {
 public:
  enum EMode : int32_t {
    VEHICLE_AI_NOP = 0,
    VEHICLE_AI_FULL_PHYSICS = 1,
    VEHICLE_AI_PARTIAL_PHYSICS = 2,
    VEHICLE_AI_NO_PHYSICS = 3,
  };
  // The steering callback chosen by the mode.
  enum ECallback : int32_t {
    CALLBACK_NONE = 0,
    CALLBACK_EMPTY = 1,
    CALLBACK_GROUND = 2,
    CALLBACK_AIR = 3,
    CALLBACK_KINEMATIC = 4,
  };
  // Byte offsets of the saved block.
  enum EBlock : int32_t {
    BLOCK_DESTINATION = 4,
    BLOCK_TARGET_SPEED = 16,
    BLOCK_SPEED = 20,
    BLOCK_ROTATION_SPEED = 24,
    BLOCK_MIN_FLAG_DISTANCE = 28,
    BLOCK_ENGINE_MAX_FORCE = 32,
    BLOCK_AIR_PARAMS_1 = 36,
    BLOCK_AIR_PARAMS_2 = 48,
    BLOCK_ROTORS_SET = 60,
    BLOCK_ROTOR_POINT_1 = 64,
    BLOCK_ROTOR_POINT_2 = 76,
    BLOCK_ROTOR_FORCE_1 = 88,
    BLOCK_ROTOR_FORCE_2 = 100,
    BLOCK_BOMB_JOINT_POINT = 112,
    BLOCK_BOMB_POINT = 124,
    BLOCK_LIFT_STEP = 136,
    BLOCK_HORIZONTAL_GAIN = 140,
    BLOCK_HORIZONTAL_TIME = 144,
    BLOCK_MAX_LIFT = 148,
    BLOCK_MAX_HORIZONTAL_FORCE = 152,
    BLOCK_SLOW_DOWN_DISTANCE = 156,
    BLOCK_MIN_HORIZONTAL_DIRECTION = 160,
  };
  static constexpr int32_t kBlockSize = 164;

  // Rotation speed 360, minimum distance to a flag 50, everything else 0.
  CVehicleAIControl();
  CVehicleAIControl(const CVehicleAIControl&) = delete;
  CVehicleAIControl& operator=(const CVehicleAIControl&) = delete;

  // A mode equal to the current one changes nothing; otherwise the callback is chosen by the mode and,
  // for mode 2, by the owner's vehicle type now (0 ground, 1 air, any other keeps the callback).
  void SetVehicleAIMode(int32_t mode);
  int32_t GetVehicleAIMode() const { return mode_; }
  ECallback GetCallback() const { return callback_; }
  // With the AI controller and a callback, runs it with dt.
  void ProcessAIControl(float dt);
  // Runs the callback whatever the controller (the vehicle's step checks it).
  void RunCallback(float dt);
  // 0 unless the owner is AI controlled; the vehicle's speed (modes 0, 1), the main body's speed
  // (mode 2), the target speed (mode 3).
  float GetSpeed() const;

  // ---- setters (non-finite numbers are logged and ignored)
  void SetAIControlDestination(const CVector3& destination);
  void SetAIControlSpeed(float speed);
  void SetAIControlRotSpeed(float speed);
  void SetAIEngineMaxForce(float force);
  void SetAirVehicleAIParams(const CVector3& first, const CVector3& second);
  void SetAIControlParams(const CVector3& destination, float speed, float rotationSpeed);
  void SetAIControlMinDistanceToFlag(float distance);
  void ConfigureHeliRotorsPos(const CVector3& first, const CVector3& second);
  void SetAIHeliRotorsForce(const CVector3& first, const CVector3& second);
  void SetupHeliRotorsParams(float liftStep, float horizontalGain, float horizontalTime, float maxLift,
                             float minHorizontalDirection);
  void SetHeliRotorsUpdateParams(float maxHorizontalForce, float slowDownDistance);

  // ---- flags
  // The flag to steer toward next (and maybe a blended destination).
  CFlagObject* UpdateAIControlDestination(CFlagObject* flag);
  bool IsAlignedToFlag(CFlagObject* flag) const;

  // ---- the helicopter's bomb
  // A new ball joint for the bomb. A bomb held by an earlier joint is released and that joint destroyed
  // first (otherwise it would stay welded with nothing left to free it).
  void SetupHeliBombHandler(const CVector3& jointPoint, const CVector3& bombPoint);
  // Nothing while a bomb is attached or without a joint.
  void AttachHeliBomb(CBaseObject* bomb);
  void ReleaseHeliBomb();
  // The bomb while it still exists.
  CBaseObject* GetAttachedBomb() const;
  MdtConstraint* GetBombJoint() const { return bombJoint_; }

  // ---- the rotor forces, once per step for an air vehicle
  void UpdateRotorForces();

  // ---- fields
  CVector3 GetDestination() const { return block.GetVector(BLOCK_DESTINATION); }
  float GetTargetSpeed() const { return block.Get<float>(BLOCK_TARGET_SPEED); }
  float GetCurrentSpeed() const { return block.Get<float>(BLOCK_SPEED); }
  void SetCurrentSpeed(float speed) { block.Set(BLOCK_SPEED, speed); }
  float GetRotationSpeed() const { return block.Get<float>(BLOCK_ROTATION_SPEED); }
  float GetMinFlagDistance() const { return block.Get<float>(BLOCK_MIN_FLAG_DISTANCE); }
  CVector3 GetRotorForce(int32_t which) const {
    return block.GetVector(which == 0 ? BLOCK_ROTOR_FORCE_1 : BLOCK_ROTOR_FORCE_2);
  }
  // A loaded mode is set as SetVehicleAIMode sets it.
  void SetOwner(CVehicleObject* vehicle) { owner_ = vehicle; }
  CVehicleObject* GetOwner() const { return owner_; }
  CVehicleObject*& OwnerRef() { return owner_; }

  CByteImage<kBlockSize> block;

 private:
  void KinematicStep(float dt);
  void GroundStep(float dt);
  void AirStep(float dt);
  MdtBody* MainBody() const;

  CBaseObject* bomb_ = nullptr;
  int32_t bombId_ = -1;
  MdtConstraint* bombJoint_ = nullptr;
  MdtWorld* bombWorld_ = nullptr;
  ECallback callback_ = CALLBACK_NONE;
  CVehicleObject* owner_ = nullptr;
  int32_t mode_ = VEHICLE_AI_NOP;
};
