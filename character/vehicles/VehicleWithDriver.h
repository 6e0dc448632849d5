#pragma once
// CVehicleWithDriverObject: the base of the vehicles a character rides (the scooter, the pontoon, the
// motorcycle): it carries a driver, welds the driver's bodies to its own with kit joints of the
// world, and poses the driver's skeleton with fixed procedural rotations while driving. The weld joints
// are the world's: the array only lists them, so a body destroyed later leaves its joint detached.
// Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "character/CharacterObject.h"
#include "character/vehicles/VehicleObject.h"
#include "mesh/animation/AnimSource.h"

struct MdtConstraint;

// The driver's pose: node rotations applied after the character's own animation.
class CDriverPoseAnimation : public CCharacterPoseHook {
 public:
  struct CEntry {
    int32_t node = -1;
    std::unique_ptr<CProcAnimRotation> rotation;
  };
  CDriverPoseAnimation() = default;
  ~CDriverPoseAnimation() override;
  CDriverPoseAnimation(const CDriverPoseAnimation&) = delete;
  CDriverPoseAnimation& operator=(const CDriverPoseAnimation&) = delete;
  // Unhooks from the previous character and drops every entry, then hooks into the new one (or none).
  void SetCharacter(CBaseCharacterObject* character);
  void Apply(CBaseCharacterObject& character) override;
  void Add(int32_t node, const CVector3& offset, const CVector3& angles);
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const CEntry& GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
  // The character while it still exists (a deleted character is forgotten, never touched).
  CBaseCharacterObject* GetCharacter() const;

 private:
  CBaseCharacterObject* character_ = nullptr;
  int32_t characterId_ = -1;
  std::vector<CEntry> entries_;
};

class CVehicleWithDriverObject : public CVehicleObject {
 public:
  CVehicleWithDriverObject() = default;
  // Frees the poses and the weld list and unhooks the driver's pose.
  ~CVehicleWithDriverObject() override;

  const char* GetClassName() const override { return "CVehicleWithDriverObject"; }
  CPropertyList* GetPropertyList() const override;
  // The vehicle's chunks, then the driver and the weld joints (VehicleSavegame.cpp).
  void SerializeSavegame(int32_t pass) override;
  // The mesh object's, then the driver's with fading.
  void RenderFaded(bool applyFade) override;
  bool AddShadowImageKey(bool applyFade, CShadowImageHash& hash) override;
  void GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out) override;
  // The own box with the driver's box with attachments, in the vehicle's frame.
  void GetBoundingBoxWithAttachments(CBoundingBox& out);
  CBaseObject* GetCarriedObject() const { return GetDriver(); }
  // The driver while it still exists.
  CBaseCharacterObject* GetDriver() const override;
  // The vehicle's, then the weld list is emptied.
  void InvalidateVehiclePhysics() override;
  // The driver becomes the argument and the pose hooks into it; with null the weld list is emptied
  // (its joints stay active in the world).
  virtual void SetDriver(CBaseCharacterObject* driver);

  // The new weld joint's index, or -1 (no driver, a body missing, no joint made).
  int32_t WeldDriverWithBSJoint(const char* driverBody, const char* vehicleBody, const CVector3& position);
  int32_t WeldDriverWithLinear1Joint(const char* driverBody, const char* vehicleBody,
                                     const CVector3& position);
  // A cone limit between the two bodies of the weld joint at the index; its index, or -1.
  int32_t AddConeLimitToBSJoint(int32_t index, float coneDegrees, float first, float second,
                                const CVector3& position, const CVector3& firstAxis,
                                const CVector3& secondAxis);
  // A negative index switches every weld joint; an index at or past the count answers false.
  bool EnableWeldJoint(bool enable, int32_t index);
  bool SetupDriverProceduralAnimation(const char* nodeName, const CVector3& angles);
  float GetWeldJointsMaxAppiledForce() const { return maxWeldForce_; }
  int32_t GetWeldJointCount() const { return static_cast<int32_t>(welds_.size()); }
  MdtConstraint* GetWeldJoint(int32_t index) const { return welds_[static_cast<size_t>(index)]; }
  const CDriverPoseAnimation& GetDriverPose() const { return pose_; }

 protected:
  // The vehicle's chunks, then "$bas", "oiCn", the "Join" groups and "blk2".
  void SerializeWithDriverChunks(int32_t mode);
  float maxWeldForce_ = 0.0f;

 private:
  int32_t Weld(int32_t kind, const char* driverBody, const char* vehicleBody, const CVector3& position);
  // The joint position: the vehicle's matrix times the position, in physics units.
  void PhysicsPosition(const CVector3& position, float out[3]) const;

  CBaseCharacterObject* driver_ = nullptr;
  mutable int32_t driverId_ = -1;  // kPendingId after a load
  CDriverPoseAnimation pose_;
  std::vector<MdtConstraint*> welds_;
};
