// The game control's life, input, frame step, vehicles and services; the camera settings, effects and
// savegame are in the files beside it.

#include "character/GameControl.h"

#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/vehicles/VehicleObject.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsInst.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneIterator.h"

// The constructor does not set this pointer; the destructor clears it, and just when it points at
// the control being destroyed.
CGameControl* gGameControl = nullptr;

namespace {

constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

const char* NameOf(const CBaseObject* object) {
  return object && object->Name[0] ? object->Name : "?";
}

}  // namespace

CGameControl::CGameControl() {
  Reset();
}

CGameControl::~CGameControl() {
  Targetter.Reset();
  Targetter.Selected = nullptr;
  if (gGameControl == this) gGameControl = nullptr;
}

CBaseCharacterObject* CGameControl::GetPlayer() {
  if (!gObjectManager) return nullptr;
  return dynamic_cast<CBaseCharacterObject*>(gObjectManager->GetFirstPlayerCharacter());
}

// The type is asked before the static_cast, and null is returned when there is no camera or it is
// of another kind. The pointer is borrowed from gCurrentCamera: fetch it again each time instead
// of keeping it.
GameCamera* CGameControl::GetGameCamera() {
  if (!gCurrentCamera || !gCurrentCamera->IsGameCamera()) return nullptr;
  return static_cast<GameCamera*>(gCurrentCamera.get());
}

// Puts the control into the state of a new game; the constructor uses it too. The steps build on
// one another: the distances of step 2 feed the spring in step 3, and step 3 copies the settings
// before step 5 changes them.
void CGameControl::Reset() {
  // 1. Effects, mode, fades.
  BackShockActive = 0;
  BackShockStart = BackShockEnd = CGameTime();
  BackShockStrength = BackShockPeak = 0;
  QuakeActive = 0;
  QuakeStart = CGameTime();
  QuakeDuration = QuakeAmplitudeA = QuakeAmplitudeB = QuakeFrequencyA = QuakeFrequencyB = 0;
  CameraMode = CAMERA_MODE_PLAYER;
  MouseLookMode = 0;
  ForceObjectBlending = 0;
  PropertyTransitionActive = 0;
  CameraResetPending = 0;
  FreeCameraOffset = CVector3(0, 0, 0);
  // 2. The settings' defaults and the third-person state (with the Globals group).
  if (gGlobalFeel) {
    CameraSettings.SetGlobalDefaults(gGlobalFeel);
    ForwardSpringFactor = BackwardSpringFactor = 0;
    ForwardSpringRamp = DistanceRamp = BackwardSpringRamp = 0;
    DistanceRampStart = TppDistance = SmoothedDistance = 20;
    DistanceRatio = 1;
    ResetTime = CGameTime();
  }
  // 3.
  MouseSensitivityMultiplier = 1;
  TppSpringTarget = TppSpringDistance = SmoothedDistance;
  // Set after the global defaults so that collision is on whatever they say, and before the copy
  // so that both sets of settings agree.
  CameraSettings.Collision = 1;
  FovInput = 0;
  CameraSettingsActual = CameraSettings;
  // 4.
  InputLocked = 0;
  TPPMode = 1;
  TppModeSwitchPending = 0;
  SettingsTransitionActive = 0;
  SettingsTransitionStart = CGameTime();
  // 5. The later defaults; none chosen.
  CameraSettings.SetLateDefaults();
  // The copy in step 3 came earlier, so the late defaults are in CameraSettings and not in
  // CameraSettingsActual, which is just marked as having no chosen settings.
  CameraSettingsActual.ID = CCameraSettings::kNoSettings;
  // 6.
  SpecialCameraMode = ModeDrivenCamera = 0;
  UpDownJumpState = 0;
  PlayerVehicle = nullptr;
  // The vehicle camera's springs (shared by every vehicle) start anew: a game begins as the first one.
  CVehicleObject::PlayerCameraState() = CVehicleObject::CPlayerCameraState();
  VehicleView = 0;
  ReferenceRotation = CVector3(0, 0, 0);
  YawLimitActive = ReferenceRotationStored = 0;
  BodyYaw = 0;
  SpringTarget = SpringSecondObject = nullptr;
  SpringNode = CObjectRefPair{nullptr, -1};
  LookAtPointCopy = CVector3(0, 0, 0);
  ForwardAngleKept = 0;
  ForwardAngle = 0;
  VehicleSteeringLocked = VehicleThrottleLocked = VehicleHandbrakeValue = 0;
  // 7.
  SpringBias = CVector3(0, 0, 0);
  CameraLengthDistance = 50;
  ScreenShotFactor = 0.4f;
  LinkedObject = nullptr;
  LinkedDollElement = nullptr;
  DoubleTapKey = 0;
  StoredCameraRotation = CVector3(0, 0, 0);
  CameraRotationStored = 0;
  TppModeSwitching = 0;
  TppPitch = 0;
  // 8.
  Targetter.Reset();
  Targetter.Range = CTargetter::kDefaultRange;
  // 9.
  ClearInput();
}

// ---- input -----------------------------------------------------------------------------------------

void CGameControl::AddKeyLookInput(float pitch, float yaw) {
  KeyLookPitch += pitch;
  KeyLookYaw += yaw;
}

void CGameControl::AddMouseLookInput(float pitch, float yaw) {
  MouseLookPitch += pitch;
  MouseLookYaw += yaw;
}

void CGameControl::AddMoveInput(float x, float z) {
  MoveX += x;
  MoveZ += z;
}

// The Add calls sum up whatever arrives, so several events in a frame combine; input left
// uncleared would count again in the next frame.
void CGameControl::ClearInput() {
  KeyLookPitch = KeyLookYaw = 0;
  MouseLookPitch = MouseLookYaw = 0;
  MoveX = MoveY = MoveZ = 0;
  MoveFlags = 0;
  RequestedAction = 0;
}

void CGameControl::SetMouseLookMode(bool on) {
  MouseLookMode = (on && CameraMode == CAMERA_MODE_PLAYER) ? 1 : 0;
}

void CGameControl::ChangeVehicleGear(int32_t direction) {
  if (!PlayerVehicle || !PlayerVehicle->HasDrive()) return;
  // A shift by hand makes the gearbox manual: the automatic one would take the gear back within the
  // reaction time of its thresholds (from first gear to neutral at once while the car stands).
  PlayerVehicle->SetAutomaticGearBox(false);
  PlayerVehicle->ChangeGear(direction);
}

// ---- the frame -------------------------------------------------------------------------------------

void CGameControl::Update() {
  // Copied before UpdateCamera moves the camera, so UpdatePlayerMovement turns the input by the
  // view the camera had at the start of the step. Without a game camera the copies keep their last
  // values.
  if (GameCamera* camera = GetGameCamera()) {
    CameraPositionCopy = camera->camPosition;
    CameraRotationCopy = camera->camRotation;
    CameraZoomCopy = camera->camZoom;
  }
  if (PlayerVehicle) {
    PassDriveInput();
  } else {
    UpdatePlayerMovement();
  }
  UpdateCamera();

  CBaseCharacterObject* player = GetPlayer();
  if (!player || CameraMode != CAMERA_MODE_PLAYER) return;
  // The upper body turns towards the view; without free yaw the whole body faces the camera.
  player->UpdatePlayerBodyRotation();
  // Equal yaw limits leave the camera no free yaw. The rotation is read from the camera itself,
  // after UpdateCamera, since CameraRotationCopy still holds the earlier one.
  if (CameraSettingsActual.IsometricCameraYRotation == CameraSettingsActual.IsometricCameraMinYRotation) {
    if (GameCamera* camera = GetGameCamera()) BodyYaw = camera->camRotation.y;
    player->ResetBodyRotationToCamera();
  }
  // In the modes that return here the physics body keeps the rotation it has; in the others it is
  // turned to BodyYaw about the vertical axis alone.
  switch (player->GetActualMovementMode()) {
    case MM_NONE:
    case MM_CLIMB:
    case MM_WALL_WALK:
    case MM_BLOCK:
    case MM_TOPOINT:
    case MM_TUNEL_JUMP_IN:
    case MM_TUNEL_JUMP_OUT:
      return;
    default:
      break;
  }
  if (player->physicsInst) player->physicsInst->SetRotation(CVector3(0, BodyYaw, 0));
}

void CGameControl::UpdatePlayerMovement() {
  CBaseCharacterObject* player = GetPlayer();
  if (!player || (gGameDebugFeel && gGameDebugFeel->Force_freelook)) return;
  CVector3 move(MoveX, MoveY, MoveZ);
  int32_t flags = static_cast<int32_t>(MoveFlags);
  float yaw = 0, pitch = 0;
  const CVector3 own = player->GetLocalRotation();
  if (CameraMode == CAMERA_MODE_PLAYER) {
    if (MoveZ < 0) flags |= MOVE_FORWARD;
    if (MoveZ > 0) flags |= MOVE_BACKWARD;
    if (MoveX < 0) flags |= MOVE_STRAFE_LEFT;
    if (MoveX > 0) flags |= MOVE_STRAFE_RIGHT;
    // The input turns with the camera: forward is where the camera looks.
    const float a = CameraRotationCopy.y * kRadians;
    // With the camera at yaw 90, c is 0 and s is 1, so a forward push (MoveX 0, MoveZ -1) becomes
    // x -1, z 0. The flags were set from the unturned input and still say forward.
    const float c = std::cos(a), s = std::sin(a);
    move = CVector3(c * MoveX + s * MoveZ, MoveY, c * MoveZ - s * MoveX);
    // The yaw is how far the view is from the character's own, which is offset by half a turn:
    // camera 190 and character 0 give 10.
    yaw = CameraRotationCopy.y - (own.y + 180.0f);
  } else {
    yaw = own.y;
    pitch = own.x;
  }
  player->ControlPlayerMovement(move, yaw, pitch, flags);
  player->ControlPlayerAction(RequestedAction);
}

// ---- objects ---------------------------------------------------------------------------------------

void CGameControl::InvalidateObject(CBaseObject* object) {
  // Call it while the object still exists, since a vehicle is told here that the player lets go.
  // There is no early exit: one object can be the vehicle, the spring target and the linked object
  // at once, and each pointer to it must go.
  if (!object) return;
  Targetter.InvalidateObject(object);
  if (object == PlayerVehicle) {
    PlayerVehicle->SetPlayerControlled(false);
    PlayerVehicle = nullptr;
    UseFreeCameraPlayer();
  }
  if (object == SpringTarget) {
    SpringTarget = nullptr;
    SpringDollBody = nullptr;
    SpringNode = CObjectRefPair{nullptr, -1};
    UseFreeCameraPlayer();
  }
  if (object == SpringSecondObject) SpringSecondObject = nullptr;
  if (SpringNode.object == object) SpringNode = CObjectRefPair{nullptr, -1};
  // A linked or path camera would follow a freed object: the camera goes back to the player.
  if (object == LinkedObject) {
    LinkedObject = nullptr;
    LinkedDollElement = nullptr;
    if (CameraMode == CAMERA_MODE_LINKED) UseFreeCameraPlayer();
  }
  if (object == Path) {
    Path = nullptr;
    if (CameraMode == CAMERA_MODE_PATH) UseFreeCameraPlayer();
  }
}

// ---- vehicles --------------------------------------------------------------------------------------

CVehicleObject* CGameControl::FindNearestVehicle(const CBaseObject* character, float radius) {
  if (!character) return nullptr;
  // Zero or a negative radius stands for the default; SetPlayerVehicle passes -1 for this.
  if (radius <= 0) radius = kNearestVehicleRadius;
  const Matrix& from = character->renderMatrix;
  CVehicleObject* nearest = nullptr;
  float best = radius;
  CSceneIterator objects(2);
  while (CBaseObject* object = objects.Next()) {
    if (!(object->typeBits & TYPE_VEHICLE)) continue;
    auto* vehicle = dynamic_cast<CVehicleObject*>(object);
    if (!vehicle || !(vehicle->GetPermittedControllers() & CVehicleObject::PERMIT_PLAYER)) continue;
    const Matrix& at = vehicle->renderMatrix;
    const float dx = at.m[3][0] - from.m[3][0], dy = at.m[3][1] - from.m[3][1],
                dz = at.m[3][2] - from.m[3][2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The best distance starts as the radius and so serves as the limit too. A vehicle exactly at
    // the limit counts, and among equals the later one wins: radius 10 with distances 7, 12 and 7
    // gives the third.
    if (distance <= best) {
      best = distance;
      nearest = vehicle;
    }
  }
  return nearest;
}

// Works as a switch. While driving, a call gets the player out, so changing vehicles takes two
// calls; on foot it takes the given vehicle or, for null, the nearest one within the default
// radius.
void CGameControl::SetPlayerVehicle(CVehicleObject* vehicle) {
  CBaseCharacterObject* player = GetPlayer();
  if (PlayerVehicle) {
    // Driving ends, whatever the argument.
    PlayerVehicle->SetPlayerControlled(false);
    if (player && gConsole)
      gConsole->print(0, "Character %s lost control over vehicle %s,\n", NameOf(player),
                      NameOf(PlayerVehicle));
    if (GameCamera* camera = GetGameCamera()) {
      camera->upVector = Vector(0, 1, 0, 1);
      camera->lookOffset = Vector(0, 0, 0, 1);
    }
    UseFreeCameraPlayer();
    PlayerVehicle = nullptr;
    return;
  }
  CVehicleObject* taken = vehicle;
  if (!taken && player) taken = FindNearestVehicle(player, -1);
  if (!taken) {
    if (gConsole) gConsole->print(1, "Can't find vehicle, to take control over it");
    return;
  }
  PlayerVehicle = taken;
  if (player && gConsole)
    gConsole->print(0, "Character %s take control over vehicle %s.\n", NameOf(player), NameOf(taken));
  taken->SetPlayerControlled(true);
  // SetVehicleView can be called on foot, so the remembered view is handed to the vehicle now.
  taken->Block().Set(CVehicleObject::BLOCK_CAMERA_VIEW, VehicleView);
  // The third-person camera's fading of the player is undone.
  if (player && CameraMode == CAMERA_MODE_PLAYER) player->BlendObject(0, 0, 3);
  // Changed after the blend test above, which needs the mode from before boarding.
  CameraMode = CAMERA_MODE_VEHICLE;
  // Locks from an earlier ride must not hold in this one; the input is then passed at once instead
  // of at the next Update.
  VehicleSteeringLocked = VehicleThrottleLocked = VehicleHandbrakeValue = 0;
  PassDriveInput();
}

void CGameControl::LockVehicleControl(bool steering, bool throttle, bool handbrake) {
  VehicleSteeringLocked = steering ? 1 : 0;
  VehicleThrottleLocked = throttle ? 1 : 0;
  VehicleHandbrakeValue = handbrake ? 1 : 0;
  if (PlayerVehicle) PassDriveInput();
}

void CGameControl::SetVehicleView(int32_t view) {
  VehicleView = view;
  if (PlayerVehicle) PlayerVehicle->Block().Set(CVehicleObject::BLOCK_CAMERA_VIEW, view);
}

void CGameControl::PassDriveInput() {
  if (!PlayerVehicle) return;
  float input[4] = {MoveX, MoveY, MoveZ, JumpKeyDown ? 1.0f : 0.0f};
  if (VehicleSteeringLocked) input[0] = 0;
  // A locked throttle takes over the handbrake too: with the throttle locked and the handbrake
  // value 1, MoveX 0.5 and MoveZ -1 pass 0.5 for steering, 0 for throttle and 1 for the handbrake,
  // whether or not the jump key is down.
  if (VehicleThrottleLocked) {
    input[2] = 0;
    input[3] = static_cast<float>(VehicleHandbrakeValue);
  }
  PlayerVehicle->SetDriveInput(input[0], input[1], input[2], input[3]);
}

// ---- services --------------------------------------------------------------------------------------

void CGameControl::StoreCameraRotation() {
  CameraRotationStored = 0;
  if (GameCamera* camera = GetGameCamera())
    StoredCameraRotation = CVector3(camera->camRotation.x, camera->camRotation.y, camera->camRotation.z);
}

void CGameControl::SetSpecialCameraMode(bool special, bool modeDriven) {
  SpecialCameraMode = special ? 1 : 0;
  ModeDrivenCamera = modeDriven ? 1 : 0;
}

CVector3 CGameControl::GetPlayerCenter() const {
  const CBaseCharacterObject* player = GetPlayer();
  // Without a player the origin is returned, which cannot be told from a real position there; test
  // GetPlayer where it matters.
  return player ? player->GetLOSEnd() : CVector3(0, 0, 0);
}

CVector3 CGameControl::GetCameraEyePoint() const {
  CVector3 eye(0, 0, 0);
  if (const GameCamera* camera = GetGameCamera()) camera->GetEyePosition(eye);
  return eye;
}
