#pragma once
// CGameControl (gGameControl): turns the player's input into actions in the world. Every frame it takes
// the input block the game's input step filled, hands it either to the player's vehicle (drive input)
// or to the player character (movement and action requests), then runs the camera step: the camera
// mode, the camera effects (back shock, quake), the fading of objects between camera and player, the
// view and the sound listener. It owns the camera settings records and their eased transitions, the
// targetter and the player-vehicle link, and saves all of it as the "GAME" group's chunks.
//
// There is one: the game makes it, sets gGameControl and deletes it. Deleted objects are forgotten
// through InvalidateObject. Main thread only.

#include <cstdint>

#include "character/CameraSettings.h"
#include "character/Targetter.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseCharacterObject;
class CBaseObject;
class CRagDollElement;
class CVehicleObject;
class GameCamera;
struct MdtBody;

// The camera modes.
enum ECameraMode : int32_t {
  CAMERA_MODE_PLAYER = 0,
  CAMERA_MODE_LOCKED = 1,
  CAMERA_MODE_OBJECT = 2,
  CAMERA_MODE_LINKED = 3,
  CAMERA_MODE_APPLIED_FIRST = 4,
  CAMERA_MODE_APPLIED_LAST = 7,
  CAMERA_MODE_PATH = 8,
  CAMERA_MODE_VEHICLE = 11,
  CAMERA_MODE_CUTSCENE = 12,
  CAMERA_MODE_SPRING = 13,
  CAMERA_MODE_SCREENSHOT = 14,
};

class CGameControl {
 public:
  // The spring camera's saved state: a reserved word and three positions.
  struct CSpringCameraData {
    CVector3 positions[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  };
  // The sizes of the three "gcon" images.
  static constexpr int32_t kFirstImageSize = 848;
  static constexpr int32_t kSecondImageSize = 869;
  static constexpr int32_t kThirdImageSize = 28;
  static constexpr float kNearestVehicleRadius = 1000.0f;

  // Pose vectors cleared, the targetter made, then Reset.
  CGameControl();
  // A focused object hears "OnLooseFocus"; the targetter's selection and line of sight are cleared.
  ~CGameControl();
  CGameControl(const CGameControl&) = delete;
  CGameControl& operator=(const CGameControl&) = delete;

  // Every field to its start value (a new game).
  void Reset();
  // The "GAME" group's chunks in the saver's direction (0 save, 1 load); 1 when done.
  int Serialize(int direction);

  // ---- input (the game's input step, each frame before Update)
  void SetJumpKeyDown(bool down) { JumpKeyDown = down ? 1 : 0; }
  void AddKeyLookInput(float pitch, float yaw);
  void AddMouseLookInput(float pitch, float yaw);
  void AddMoveInput(float x, float z);
  void AddMoveFlags(int32_t flags) { MoveFlags |= static_cast<uint32_t>(flags); }
  void SetActionRequest(int32_t code) { RequestedAction = code; }
  void SetDoubleTapKey(int32_t key) { DoubleTapKey = key; }
  // The look deltas, movement axes, flags and action zeroed; the jump key stays.
  void ClearInput();
  // The wheel's zoom delta of the frame; not used.
  void ApplyMouseWheel(float delta) { (void)delta; }
  bool IsFreeCamera() const { return CameraMode == CAMERA_MODE_PLAYER; }
  bool IsVehicleCamera() const { return CameraMode == CAMERA_MODE_VEHICLE; }
  bool IsScreenShotCamera() const { return CameraMode == CAMERA_MODE_SCREENSHOT; }
  // Stored in camera mode 0, cleared in any other.
  void SetMouseLookMode(bool on);
  bool IsMouseLookMode() const { return CameraMode == CAMERA_MODE_PLAYER && MouseLookMode != 0; }
  // With a player vehicle that has a gearbox: +1 up, -1 down; the gearbox becomes manual.
  void ChangeVehicleGear(int32_t direction);

  // ---- the frame
  // The control step: camera copy, drive or movement input, the camera step, the body's yaw.
  void Update();
  // The camera step: the mode's step, the effects, the occluder fading, the view and the listener.
  void UpdateCamera();
  void UpdatePlayerMovement();
  // The camera effects' step (back shock and quake values into the game camera).
  void UpdateCameraEffects();
  // Fades the objects on the blended list by their blend state; only when the physics world stepped
  // this frame or a cutscene plays.
  void UpdateObjectBlending();

  // ---- objects
  // Forgets a deleted object wherever it is held (see the source).
  void InvalidateObject(CBaseObject* object);

  // ---- vehicles
  // No vehicle held: takes the argument, or with none the nearest drivable vehicle within 1000 of the
  // player, and drives it. A vehicle held: leaves it (whatever the argument).
  void SetPlayerVehicle(CVehicleObject* vehicle);
  CVehicleObject* GetPlayerVehicle() const { return PlayerVehicle; }
  // The drivable vehicle nearest to the character within the radius (0 or less: 1000); of equal
  // distances the later one in the scene wins.
  static CVehicleObject* FindNearestVehicle(const CBaseObject* character, float radius);
  void LockVehicleControl(bool steering, bool throttle, bool handbrake);
  void SetVehicleView(int32_t view);
  // The drive input record to the player vehicle, with the locks applied.
  void PassDriveInput();

  // ---- camera settings
  void UseNewSettings(const CCameraSettings& settings, bool tppMode);
  // Eases CameraSettingsActual towards CameraSettings; returns the eased value.
  float StepSettingsTransition();
  void ApplySettingsNow();
  void ApplyCurrentSettings();
  void SetCameraFOV(float fov);
  void SetFov(float fov);
  float GetCameraFOV() const { return CameraSettingsActual.CurrentFOV; }
  void SetTPPMode(bool on) { TPPMode = on ? 1 : 0; }
  // The field of view of the frame: with MouseControlsFOV the wheel's input moves it within the bounds
  // (MaxFOV 0: none); the game cameras take it.
  void UpdateFieldOfView();
  bool IsPropertyTransitionActive() const { return PropertyTransitionActive != 0; }

  // ---- camera effects
  void StartBackShockEffect(CGameTime start, float duration, float strength, float peak);
  void StopBackShockEffect();
  void StartQuakeEffect(CGameTime start, float duration, float amplitudeA, float amplitudeB, float frequencyA,
                        float frequencyB);
  void StopQuakeEffect();

  // ---- camera modes (GameControlModes.cpp)
  // Camera mode 0: the player camera, or the free-fly camera without a player; with a pose, that pose
  // becomes the target pose (a following ApplyCamera brings the camera there).
  void UseFreeCamera();
  void UseFreeCamera(const CVector3& position, const CVector3& rotation, float zoom);
  // The target pose is the current pose plus the arguments; mode 0.
  void UseFreeCameraDelta(const CVector3& position, const CVector3& rotation, float zoom);
  // Mode 1: the camera holds its pose (the target pose the current one, or the arguments).
  void UseLockedCamera();
  void UseLockedCamera(const CVector3& position, const CVector3& rotation, float zoom);
  // The target pose becomes the pose the player camera would take now; the camera itself stays; mode 0.
  void UseFreeCameraPlayer();
  // Turns the camera to behind the player (its yaw + 180) and runs the third-person camera once.
  void ResetCameraToPlayer();
  // Time 0: the camera takes the target pose at once and the mode stays. Otherwise modes 0, 1, 2, 3
  // become 6, 7, 4, 5 and the pose eases there over the time (kind 2 ease-out, 3 ease-in, 4 smooth,
  // else linear), then the mode returns. Time -1: the player's movement mode's "!CAMERA" time.
  void ApplyCamera(float time, int32_t kind);
  bool IsInterpolating() const;
  // Mode 2: the target pose from a camera object (zoom its view distance + the extra zoom).
  void UseObjectCamera(CBaseObject* cameraObject, float extraZoom);
  // Mode 3: the camera follows the object at the local pose (rotation in degrees).
  void UseLinkedCamera(CBaseObject* object, const CVector3& position, const CVector3& rotation, float zoom,
                       bool keep);
  // The object's mesh template's camera of that name as a linked camera; false when there is none.
  bool UseAssociatedCamera(CBaseObject* object, const char* name, bool keep);
  // The linked camera follows the rag-doll element of that name instead of the object.
  void SetLinkedCameraDollObject(CBaseObject* object, const char* name);
  // Mode 8 along the path's camera points.
  void UsePathCamera(CBaseObject* path);
  // Mode 13: the camera circles the target on a spring (distance at least 5, height above it, turning
  // speed in degrees a second), walls keeping it at three quarters of their distance.
  void UseSpringCamera(CBaseObject* target, float distance, float height, float speed, CBaseObject* second);
  void SetSpringCameraTarget(CBaseObject* object);
  void AddSpringCameraBias(const CVector3& bias) { SpringBias = SpringBias + bias; }
  void AddCameraLenghtDistance(float delta);
  void UseScreenShotCamera() { CameraMode = CAMERA_MODE_SCREENSHOT; }
  // The vehicle camera's points from the player vehicle's View0 points.
  void ResetVehicleCamera();
  void UseCutsceneCamera() { CameraMode = CAMERA_MODE_CUTSCENE; }
  void SetCurrentCameraRotation(float pitch, float yaw);
  // The angle (degrees) between the eye's line to the camera position and to the position moved by the
  // look shift; the camera pitch when that is not finite.
  float ComputeForwardAngle();
  // The world point under the screen aim point (normalised device coordinates): what a line from the
  // near plane 1000 units into the view hits first, or its far end.
  CVector3 GetTargetterRotation(float screenX, float screenY) const;

  // ---- the third-person camera (GameControlThirdPerson.cpp)
  void UpdateThirdPersonCamera();
  // After a load: in the player camera the look-at view from the loaded pose and the eye of the loaded
  // view matrix, so the first frame shows what the saved one did.
  void RestoreViewAfterLoad();
  // Whether the camera may take the yaw (the character's mode decides).
  bool ApplyYawLimit(float pitch, float yaw, int32_t unused) const;
  float ClampYaw(float yaw) const;
  // Moves TppPitch by the look input and keeps it within the pitch limits.
  void ClampPitch(float pitchFactor, float yawFactor, float e);
  // The horizontal shift of the look target for TppPitch and the yaw.
  CVector3 GetLookShift(float yaw) const;
  // The last point on from..to the origin sees, by ten bisections.
  CVector3 FindVisiblePoint(const CVector3& from, const CVector3& to, const CVector3& origin,
                            int32_t depth) const;
  // The character's box centre in the world raised by 20 (its local position without an active body).
  CVector3 CharacterCameraPoint(const CBaseCharacterObject& character) const;

  // ---- services
  void StoreCameraRotation();
  bool IsSpecialCameraMode() const { return SpecialCameraMode != 0; }
  bool IsModeDrivenCamera() const { return ModeDrivenCamera != 0; }
  void SetSpecialCameraMode(bool special, bool modeDriven);
  void LockInput() { InputLocked = 1; }
  void UnlockInput() { InputLocked = 0; }
  void SetBodyYaw(float yaw) { BodyYaw = yaw; }
  // The player character's centre (its line-of-sight end), or zero without a player.
  CVector3 GetPlayerCenter() const;
  // The current game camera's eye point (zero without one).
  CVector3 GetCameraEyePoint() const;
  void SetMouseSensitivityMultiplier(float value) { MouseSensitivityMultiplier = value; }
  float GetMouseSensitivityMultiplier() const { return MouseSensitivityMultiplier; }
  // The game's first player character, or null.
  static CBaseCharacterObject* GetPlayer();
  // The current camera when it is a game camera, else null.
  static GameCamera* GetGameCamera();

  // ---- the input block
  uint8_t JumpKeyDown = 0;
  float KeyLookPitch = 0, KeyLookYaw = 0;
  float MouseLookPitch = 0, MouseLookYaw = 0;
  float MoveX = 0, MoveY = 0, MoveZ = 0;
  uint32_t MoveFlags = 0;
  int32_t RequestedAction = 0;

  // ---- camera copy and mode
  Vector CameraPositionCopy{0, 0, 0, 1};
  Vector CameraRotationCopy{0, 0, 0, 1};
  float CameraZoomCopy = 0;
  int32_t CameraMode = CAMERA_MODE_PLAYER;
  uint8_t MouseLookMode = 0;

  // ---- linked camera
  CBaseObject* LinkedObject = nullptr;
  CRagDollElement* LinkedDollElement = nullptr;
  CVector3 LinkedPosition{0, 0, 0};
  CVector3 LinkedRotation{0, 0, 0};
  float LinkedZoom = 0;

  // ---- camera effects
  uint8_t BackShockActive = 0;
  CGameTime BackShockStart, BackShockEnd;
  float BackShockStrength = 0, BackShockPeak = 0;
  uint8_t QuakeActive = 0;
  CGameTime QuakeStart;
  float QuakeDuration = 0;
  float QuakeAmplitudeA = 0, QuakeAmplitudeB = 0, QuakeFrequencyA = 0, QuakeFrequencyB = 0;

  // ---- camera poses
  float SavedZoom = 0;
  float TppPitch = 0;
  Vector TargetPosition{0, 0, 0, 1}, TargetRotation{0, 0, 0, 1};
  float TargetZoom = 0;
  Vector StartPosition{0, 0, 0, 1}, StartRotation{0, 0, 0, 1};
  float StartZoom = 0;

  // ---- third-person camera state
  float ForwardSpringFactor = 0, BackwardSpringFactor = 0;
  float ForwardSpringRamp = 0, DistanceRamp = 0, BackwardSpringRamp = 0;
  float DistanceRampStart = 0;
  float TppDistance = 0;
  float UnclippedDistance = 0;
  uint8_t DistanceUnclipped = 0;
  Vector PlayerHeadPoint{0, 0, 0, 1};
  float DistanceRatio = 0;
  float SmoothedDistance = 0;
  uint8_t CameraResetPending = 0;
  CVector3 FreeCameraOffset{0, 0, 0};

  // ---- property transition (nothing sets it)
  uint8_t PropertyTransitionActive = 0;
  CCameraSettings TransitionFrom, TransitionTo;
  CGameTime PropertyTransitionStart;
  float PropertyTransitionDuration = 0;

  // ---- applied and path cameras
  CGameTime TimedStart;
  float TimedDuration = 0;
  int32_t AppliedKind = 0;
  CBaseObject* Path = nullptr;

  // ---- rotation limits, body yaw and settings
  CVector3 ReferenceRotation{0, 0, 0};
  uint8_t YawLimitActive = 0;
  uint8_t ReferenceRotationStored = 0;
  float YawLimitInput = 0;
  float BodyYaw = 0;
  CVector3 StoredCameraRotation{0, 0, 0};
  CGameTime ResetTime;
  uint8_t ForceObjectBlending = 0;
  CCameraSettings CameraSettings, CameraSettingsActual, CameraSettingsOld;
  uint8_t SettingsTransitionActive = 0;
  uint8_t TppModeSwitchPending = 0;
  uint8_t TPPMode = 1;
  uint8_t InputLocked = 0;
  CVector3 LookAtPointCopy{0, 0, 0};
  CGameTime SettingsTransitionStart;
  CGameTime UpDownJumpStart;
  int32_t UpDownJumpState = 0;  // 0 idle, 1 rising, 2 falling
  float UpDownJumpAmount = 0;
  float SettingsPitchCopy = 0;
  float FovInput = 0;
  float MouseSensitivityMultiplier = 1;
  uint8_t ForwardAngleKept = 0;
  float ForwardAngle = 0;
  uint8_t SpecialCameraMode = 0;
  uint8_t ModeDrivenCamera = 0;
  int32_t CameraRotationStored = 0;  // the pending body turn: 0 none, -1 or +1
  int32_t DoubleTapKey = 0;
  float CameraLengthDistance = 50;
  uint8_t TppModeSwitching = 0;
  float TppSpringTarget = 0, TppSpringDistance = 0;
  float ScreenShotFactor = 0.4f;

  // ---- vehicle and spring camera
  CVehicleObject* PlayerVehicle = nullptr;
  CBaseObject* SpringTarget = nullptr;
  CBaseObject* SpringSecondObject = nullptr;
  CObjectRefPair SpringNode{nullptr, -1};  // the spring target's mesh node (owner, index); -1 none
  CVector3 SpringBias{0, 0, 0};
  int32_t VehicleView = 0;
  uint8_t VehicleSteeringLocked = 0;
  uint8_t VehicleThrottleLocked = 0;
  uint8_t VehicleHandbrakeValue = 0;
  float SpringMinDistance = 5;
  float SpringParamA = 0, SpringParamB = 0, SpringTime = 0;
  CSpringCameraData SpringCameraDataA, SpringCameraDataB;

  CTargetter Targetter;
  // Not saved: the spring target's rag-doll body and the third-person camera's last base distance.
  MdtBody* SpringDollBody = nullptr;
  float BaseDistance = 0;

  // The raw images of the three "gcon" chunks (fields at their stored offsets, reserved bytes zero).
  void FirstImage(uint8_t* bytes, bool writing);
  void SecondImage(uint8_t* bytes, bool writing);
  void ThirdImage(uint8_t* bytes, bool writing);

 private:
  float TimedFraction() const;
  void LookDeltas(float& pitch, float& yaw) const;
  void UpdateFreeFlyCamera(GameCamera& camera);
  void UpdateAppliedCamera(GameCamera& camera);
  void UpdatePathCamera(GameCamera& camera, float t);
  void UpdateLinkedCamera(GameCamera& camera);
  void UpdateVehicleCamera(GameCamera& camera);
  void UpdateSpringCamera(GameCamera& camera);
  void UpdateScreenShotCamera(GameCamera& camera);
  Matrix LinkedBaseMatrix() const;
};

// The shortest-arc interpolation of two angles (degrees): both in [0, 360], the difference taken the
// short way round, the result in [0, 360].
float interpolateRotation(float a, float b, float t);
// The easing of camera changes at t in 0..1: kind 2 ease-out sin(t pi/2), 3 ease-in, 4 smooth, else linear.
float CameraEasing(int32_t kind, float t);
// The camera angles' canonical form (pitch, yaw, roll in degrees): a roll of 180 is turned into the same
// orientation with roll 0, then every angle is brought into [0, 360).
CVector3 CanonicalizeCameraAngles(const CVector3& angles);

// The camera rotation convention: the rows of the rotation for (pitch, yaw, roll) in degrees, with the
// translation as the fourth row; and back (the z axis negated for a mirroring matrix), angles in [0, 360).
Matrix CameraRotationMatrix(const CVector3& angles, const CVector3& translation);
CVector3 CameraAnglesFromMatrix(const Matrix& m);
// One spring step of a point towards its target (k the stiffness, rest the rest length).
CVector3 SpringStep(const CVector3& x, const CVector3& target, const CVector3& previous, float dt, float k,
                    float damping, float rest);

// The one game control while the game exists, else null.
extern CGameControl* gGameControl;

// Fills the lower layers' hooks through which they read the game control (the physics' camera and
// cutscene state, the movement modes' camera state), or empties them (null).
void InstallGameControlHooks(CGameControl* control);
