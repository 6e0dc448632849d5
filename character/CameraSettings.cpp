/*
 * Fills a camera record with starting values in two passes that write different fields, so neither
 * undoes the other. The first sets fixed values and then those taken from the globals; the second
 * sets further fixed values and clears the choice of settings. TargetingSystem, CameraSpeed and
 * ChangeCameraTime are set by neither and keep what the record held.
 */
#include "character/CameraSettings.h"

#include "core/settings/GlobalFeel.h"

void CCameraSettings::SetGlobalDefaults(const CGlobalFeel* globals) {
  InterpolationType = 4;
  Collision = AllowYRotation = AllowXRotation = 1;
  IsometricCameraXRotation = 70;
  IsometricCameraMinXRotation = -85;
  IsometricCameraYRotation = 360;
  IsometricCameraMinYRotation = 0;
  IsometricCameraDefaultRotation = 0;
  IsometricCameraDefaultXRotation = IsometricCameraDefaultYRotation = 0;
  CameraLeftTranslation = CameraZRotation = 0;
  MinCollisionDistance = 0;
  BlendObjectsCollidingWithCamera = 0;
  MouseControlsFOV = 0;
  MinFOV = 0;
  // Must stay above 0 for the bounds to count: 0 to 90 limits the field of view, while a maximum
  // of 0 means no bounds.
  MaxFOV = 90;
  XRotationTranslation = CVector3(0, 0, 0);
  // Without globals the fields below keep their earlier values; the fixed ones above are already
  // in place.
  if (!globals) return;
  IsometricCameraDistance = globals->Isometric_camera_distance;
  IsometricCameraMinDistance = globals->Isometric_camera_min_distance;
  MouseWheelZoomSensitivity = globals->Mouse_wheel_zoom_sensitivity;
  ZoomControlsXRotation = globals->Zoom_controls_x_rotation != 0;
  XRotationControlsZoom = globals->X_rotation_controls_zoom != 0;
  CurrentFOV = OldFOV = globals->TPP_FOV;
  NearClipPlane = globals->TPP_near_clip_plane;
  TPPHeight = globals->TPP_height;
  DisableCharactersCollidingWithCamera = globals->Disable_characters_colliding_with_camera != 0;
  CameraCollisionsDistance = globals->Camera_collisions_distance;
  MaxBlendDistance = globals->Max_blend_distance;
  // Half of the same global, so a maximum of 3 gives a minimum of 1.5.
  MinBlendDistance = globals->Max_blend_distance * 0.5f;
  CameraFwTranslation = globals->Camera_fw_translation;
  CameraCrouchYTranslation = globals->Camera_crouch_y_translation;
  EnableCameraCollisions = globals->Enable_camera_collisions != 0;
  BlendingTime = globals->Blending_time;
  BlendingValue = globals->Blending_value;
}

void CCameraSettings::SetLateDefaults() {
  ID = kNoSettings;
  CameraSpringSpeedZoom = CameraSpringSpeedUnZoom = 0.01f;
  forwardDistance = 2;
  backDistance = 1;
  BackToDefaultSpeed = 0.2f;
  ToPlayerDistance = 10;
  DownLimit = -8;
  UpLimit = 12;
  CameraDistance = 40;
  CameraSpringDistance = 5;
  LookAtPoint[0] = LookAtPoint[1] = LookAtPoint[2] = 0;
  LookAtPoint[3] = 1;
  UpDown_Jump_Distance = -4;
  UpDown_Jump_Time = 2;
  YRotationRange = 0;
  DownToHeadMult = 75;
  DontUseSectorBox = 0;
}
