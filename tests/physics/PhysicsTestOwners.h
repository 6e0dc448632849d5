#pragma once
// Owners of the physics hooks that stand in for the subsystems above the physics in its tests: a
// character (a mesh object with a capsule of its own) and the game control.
#include <optional>
#include <utility>

#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectTypes.h"

namespace test {

// A character as the physics sees it: sizes, the player flag and what it is told.
class CTestCharacter : public CMeshObject, public CCharacterBodyOwner {
 public:
  explicit CTestCharacter(bool player) : player_(player) { typeBits |= TYPE_BASE_CHARACTER; }
  float GetBodyHeight() const override { return bodyHeight; }
  float GetBodyWidth() const override { return bodyWidth; }
  void SetBodySize(float h, float w) override {
    bodyHeight = h;
    bodyWidth = w;
  }
  float GetNormalHeight() const override { return height; }
  float GetNormalWidth() const override { return width; }
  float GetAlternativeHeight() const override { return alternativeHeight; }
  float GetAlternativeWidth() const override { return alternativeWidth; }
  bool IsPlayerBody() const override { return player_; }
  bool IsPlayerCharacter() const override { return player_; }
  void SetGroundMaterial(int32_t material) override { groundMaterial = material; }
  int32_t GetMovementModeKind() const override { return movementModeKind; }
  void SetLadderContact(void* element) override { ladderContact = element; }
  void TouchWall(void* element) override { wallContact = element; }
  // The capsule of mode 7, as the character class makes it.
  void MakeBody() {
    CPhysicsDescription d = DescribePhysics(*GetMeshTemplate());
    d.character = this;
    d.isPlayer = player_;
    physicsInst = new CPhysicsInst(this, std::move(d));
    physicsInst->Create(CPhysicsInst::MODE_CHARACTER, false, true);
  }

  float height = 180, width = 60, alternativeHeight = 100, alternativeWidth = 50;
  float bodyHeight = 0, bodyWidth = 0;
  int32_t groundMaterial = -1;
  int32_t movementModeKind = -1;
  void* ladderContact = nullptr;
  void* wallContact = nullptr;

 private:
  bool player_;
};

// The game control as the physics asks it.
class CTestControl final : public CPhysicsControlHooks {
 public:
  bool IsCutsceneRunning() const override { return cutscene; }
  bool AreCameraCollisionsSuspended() const override { return suspended; }
  bool AreCameraCollisionsOn() const override { return false; }
  bool IsFreeCamera() const override { return freeCamera; }
  bool IsOccluderHidingOn() const override { return false; }
  bool GetPlayerPoints(CVector3& centre, CVector3& eye) const override {
    centre = target;
    eye = eyePoint.value_or(target);
    return true;
  }
  bool GetCameraMatrix(Matrix& m) const override {
    m = camera;
    return true;
  }
  bool cutscene = false;
  bool suspended = false;
  bool freeCamera = false;
  Matrix camera = Matrix::Identity();
  CVector3 target{0, 0, 0};
  std::optional<CVector3> eyePoint;  // the camera's eye; the target when not set
};

}  // namespace test
