#pragma once
// CCameraSettings: the record that parameterises the third-person camera. Scripts build one and hand it
// to the game control, which keeps three (where the camera heads, what is in force, where the running
// change started) and eases between them. A plain 240-byte record laid out as savegames store it (4-byte
// alignment, no pointers): the "camS" chunk is its first 237 bytes, and the game control's raw images
// hold whole copies. Main thread.

#include <cstddef>
#include <cstdint>

#include "math/Vector3.h"

class CGlobalFeel;

struct CCameraSettings {
  // Identifier of no settings chosen; the third-person camera then asks the scripts for settings.
  static constexpr int32_t kNoSettings = -99;
  // The bytes a savegame's "camS" keeps: up to and including DontUseSectorBox.
  static constexpr int32_t kSavedSize = 237;

  int32_t reserved = 0;
  int32_t ID = 0;
  int32_t InterpolationType = 0;  // 2 ease-out, 3 ease-in, 4 smooth, other linear
  uint8_t Collision = 0;
  uint8_t AllowYRotation = 0;
  uint8_t AllowXRotation = 0;
  uint8_t pad0 = 0;
  float IsometricCameraXRotation = 0;     // upper pitch limit
  float IsometricCameraMinXRotation = 0;  // lower pitch limit
  float IsometricCameraYRotation = 0;     // upper yaw limit
  float IsometricCameraMinYRotation = 0;  // lower yaw limit
  uint8_t IsometricCameraDefaultRotation = 0;
  uint8_t pad1[3] = {};
  float IsometricCameraDefaultXRotation = 0;
  float IsometricCameraDefaultYRotation = 0;
  float IsometricCameraDistance = 0;
  float IsometricCameraMinDistance = 0;
  float MouseWheelZoomSensitivity = 0;
  uint8_t ZoomControlsXRotation = 0;
  uint8_t XRotationControlsZoom = 0;
  uint8_t pad2[2] = {};
  float CurrentFOV = 0;
  float OldFOV = 0;
  float NearClipPlane = 0;
  float TPPHeight = 0;
  uint8_t DisableCharactersCollidingWithCamera = 0;
  uint8_t pad3[3] = {};
  float CameraCollisionsDistance = 0;
  float MaxBlendDistance = 0;
  float MinBlendDistance = 0;
  float CameraFwTranslation = 0;
  float CameraLeftTranslation = 0;
  float CameraZRotation = 0;
  float CameraCrouchYTranslation = 0;
  uint8_t EnableCameraCollisions = 0;
  uint8_t pad4[3] = {};
  float MinCollisionDistance = 0;
  uint8_t BlendObjectsCollidingWithCamera = 0;
  uint8_t pad5[3] = {};
  float BlendingTime = 0;
  float BlendingValue = 0;
  int32_t TargetingSystem = 0;
  uint8_t MouseControlsFOV = 0;
  uint8_t pad6[3] = {};
  float MinFOV = 0;
  float MaxFOV = 0;  // 0: no bounds
  CVector3 XRotationTranslation{0, 0, 0};
  float CameraSpeed = 0;
  float CameraSpringSpeedZoom = 0;
  float CameraSpringSpeedUnZoom = 0;
  float forwardDistance = 0;
  float backDistance = 0;
  float BackToDefaultSpeed = 0;
  float ToPlayerDistance = 0;
  float DownLimit = 0;
  float UpLimit = 0;
  float CameraDistance = 0;
  float CameraSpringDistance = 0;
  float LookAtPoint[4] = {0, 0, 0, 0};  // x, y, z, w
  float UpDown_Jump_Distance = 0;
  float UpDown_Jump_Time = 0;
  float ChangeCameraTime = 0;  // seconds; 0 at once
  float YRotationRange = 0;    // 0: no yaw range
  float DownToHeadMult = 0;
  uint8_t DontUseSectorBox = 0;
  uint8_t pad7[3] = {};

  // The defaults the game control's reset gives before its settings copy: the Globals values where the
  // record takes them (nothing of them without the group).
  void SetGlobalDefaults(const CGlobalFeel* globals);
  // The defaults the reset gives after its copy: spring speeds, distances, limits, jump values and the
  // identifier none.
  void SetLateDefaults();
};

static_assert(sizeof(CCameraSettings) == 240);
static_assert(offsetof(CCameraSettings, IsometricCameraDefaultXRotation) == 36);
static_assert(offsetof(CCameraSettings, CurrentFOV) == 60);
static_assert(offsetof(CCameraSettings, BlendObjectsCollidingWithCamera) == 116);
static_assert(offsetof(CCameraSettings, XRotationTranslation) == 144);
static_assert(offsetof(CCameraSettings, LookAtPoint) == 200);
static_assert(offsetof(CCameraSettings, DontUseSectorBox) == CCameraSettings::kSavedSize - 1);
