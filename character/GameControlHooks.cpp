// What the layers below read of the game control: the physics world its camera and cutscene state, the
// movement modes the camera's pending body turn and modes.

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "physics/PhysicsControlHooks.h"
#include "render/camera/GameCamera.h"
#include "scene/loader/SceneGameHooks.h"

namespace {

// Lets the physics world and the movement modes ask about camera and cutscene state through hook
// interfaces. The two adapters keep no state of their own: they look up the game control, the game
// camera or the scene's hooks at the time of the call, and answer false or zero when the one they
// need is absent. InstallGameControlHooks sets the global control and registers both adapters, or
// withdraws them for null.
class CPhysicsControl final : public CPhysicsControlHooks {
 public:
  bool IsCutsceneRunning() const override {
    const CSceneGameHooks* game = GetSceneGameHooks();
    return game && game->IsCutsceneActive();
  }
  // Nothing in the control suspends them.
  bool AreCameraCollisionsSuspended() const override { return false; }
  bool AreCameraCollisionsOn() const override {
    return gGameControl && gGameControl->CameraSettingsActual.EnableCameraCollisions != 0;
  }
  bool IsFreeCamera() const override { return gGameControl && gGameControl->IsFreeCamera(); }
  bool IsOccluderHidingOn() const override {
    return gGameControl && gGameControl->CameraSettingsActual.BlendObjectsCollidingWithCamera != 0;
  }
  bool GetPlayerPoints(CVector3& centre, CVector3& eye) const override {
    // On false both points are left unwritten, so the caller has to test the result first.
    if (!gGameControl || !CGameControl::GetPlayer()) return false;
    centre = gGameControl->GetPlayerCenter();
    eye = gGameControl->GetCameraEyePoint();
    return true;
  }
  bool GetCameraMatrix(Matrix& camera) const override {
    const GameCamera* game = CGameControl::GetGameCamera();
    if (!game) return false;
    // The view matrix takes world to camera; its inverse is the camera's placement in the world.
    camera = game->viewMatrix.InverseMatrix();
    return true;
  }
};

class CMovementCamera final : public CMovementCameraHooks {
 public:
  float GetCameraRotationStored() const override {
    return gGameControl ? static_cast<float>(gGameControl->CameraRotationStored) : 0.0f;
  }
  void StoreCameraRotation() override {
    if (gGameControl) gGameControl->StoreCameraRotation();
  }
  bool IsTPPMode() const override { return gGameControl && gGameControl->TPPMode != 0; }
  bool IsSpecialCameraMode() const override { return gGameControl && gGameControl->IsSpecialCameraMode(); }
  bool IsModeDrivenCamera() const override { return gGameControl && gGameControl->IsModeDrivenCamera(); }
};

CPhysicsControl gPhysicsControl;
CMovementCamera gMovementCamera;

}  // namespace

void InstallGameControlHooks(CGameControl* control) {
  gGameControl = control;
  if (control) {
    SetPhysicsControlHooks(&gPhysicsControl);
    SetMovementCameraHooks(&gMovementCamera);
    return;
  }
  // Hooks that someone else has registered since then are left in place.
  if (GetPhysicsControlHooks() == &gPhysicsControl) SetPhysicsControlHooks(nullptr);
  if (GetMovementCameraHooks() == &gMovementCamera) SetMovementCameraHooks(nullptr);
}
