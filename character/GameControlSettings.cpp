// The camera settings of the game control: taking new settings, easing the settings in force towards
// them, and the field of view.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "render/camera/GameCamera.h"

namespace {

// Moves the camera settings in force towards a newly chosen record and keeps the field of view.
// UseNewSettings snapshots the values in force as the start, stores the new record as the goal and
// copies some fields at once. StepSettingsTransition then blends between start and goal from the
// frame time; the third-person update calls it while the transition is active, and a change
// without a duration is finished inside UseNewSettings itself. The field of view goes its own way,
// through UpdateFieldOfView to the camera inputs.
constexpr float kPi = std::numbers::pi_v<float>;

// fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to become
// 330.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  return a;
}

// The short way from a to b, in (-180, 180].
float ShortestDifference(float a, float b) {
  // From 350 to 10 the raw difference is -340, and the added turn makes it 20, the way across
  // zero.
  float d = std::fmod(b - a, 360.0f);
  if (d < -180.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float Lerp(float from, float to, float e) {
  return from + (to - from) * e;
}

// A camera pitch as a signed angle (above 180 counts as below the horizon).
float SignedPitch(float pitch) {
  // The limits are compared as signed numbers, so 350 has to become -10 first.
  return pitch > 180.0f ? pitch - 360.0f : pitch;
}

}  // namespace

// Both ends are wrapped before subtracting, so one correction is enough to find the short way.
// From 350 to 10 at t = 0.5 the difference -340 becomes 20 and the result is 360, wrapped to 0. t
// is not clamped: above 1 the angle runs on past b.
float interpolateRotation(float a, float b, float t) {
  auto into = [](float x) {
    x = std::fmod(x, 360.0f);
    return x < 0 ? x + 360.0f : x;
  };
  a = into(a);
  b = into(b);
  float d = b - a;
  if (d < -180.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return into(a + d * t);
}

// Rewrites a rotation that carries a half-turn roll as the same orientation without it, so that y
// can be read alone as the heading. For example (180, 30, 180) becomes (0, 150, 0).
CVector3 CanonicalizeCameraAngles(const CVector3& angles) {
  CVector3 r = angles;
  // Rounding to the nearest whole degree lets a roll such as 179.8 count as 180.
  if (std::floor(r.z + 0.5f) == 180.0f) {
    r.x = std::fmod(r.x + 180.0f, 360.0f);
    r.y = std::fmod(180.0f - r.y, 360.0f);
    while (r.y < 0) r.y += 360.0f;
    r.z = std::fmod(r.z + 180.0f, 360.0f);
  }
  r.x = Wrap360(r.x);
  r.y = Wrap360(r.y);
  r.z = Wrap360(r.z);
  return r;
}

void CGameControl::UseNewSettings(const CCameraSettings& settings, bool tppMode) {
  // Settings are told apart by ID alone: a record with the same ID is ignored even if its values
  // differ.
  if (CameraSettingsActual.ID == settings.ID) {
    if (gConsole)
      gConsole->print("UseNewSettings canceled. CameraSettingsActual.ID=%d, settings.ID=%d\n",
                      CameraSettingsActual.ID, settings.ID);
    return;
  }
  CBaseCharacterObject* player = GetPlayer();
  // In this mode just the settings with ID 5 are accepted. Nothing has been written yet, so a
  // refusal leaves a running transition as it was.
  if (player && player->GetActualMovementMode() == MM_SNEAK_TUNEL && settings.ID != 5) return;

  TppModeSwitching = 0;
  // The start is the blended state in force, not the previous goal, so a change in mid-transition
  // goes on without a jump. It must be taken before the fields below are overwritten; the step
  // also needs the old ID from it.
  CameraSettingsOld = CameraSettingsActual;
  CameraSettings = settings;
  // The fields that switch at once.
  CCameraSettings& actual = CameraSettingsActual;
  actual.ID = settings.ID;
  actual.InterpolationType = settings.InterpolationType;
  actual.ChangeCameraTime = settings.ChangeCameraTime;
  actual.BlendingTime = settings.BlendingTime;
  actual.BlendingValue = settings.BlendingValue;
  actual.IsometricCameraXRotation = settings.IsometricCameraXRotation;
  actual.IsometricCameraMinXRotation = settings.IsometricCameraMinXRotation;
  actual.EnableCameraCollisions = settings.EnableCameraCollisions;
  actual.MinFOV = settings.MinFOV;
  actual.BlendObjectsCollidingWithCamera = settings.BlendObjectsCollidingWithCamera;
  actual.MaxFOV = settings.MaxFOV;
  actual.MouseControlsFOV = settings.MouseControlsFOV;
  actual.DontUseSectorBox = settings.DontUseSectorBox;

  SettingsTransitionActive = 1;
  SettingsTransitionStart = GameFrame().CurrentFrameTime;
  // Bounds that cross: the lower one wins.
  if (actual.MaxFOV != 0)
    actual.CurrentFOV = std::max(actual.MinFOV, std::min(actual.CurrentFOV, actual.MaxFOV));
  // ClampPitch eases from this pitch while the switch into third person is pending.
  SettingsPitchCopy = TppPitch;
  actual.OldFOV = actual.CurrentFOV;
  // A switch into the third-person behaviour is pending; a switch out of it takes effect at once.
  if ((TPPMode != 0) != tppMode) {
    TPPMode = tppMode ? 1 : 0;
    TppModeSwitchPending = tppMode ? 1 : 0;
  }
  // A range of 0 means no yaw limit around the player, so no reference rotation is needed.
  if (CameraSettings.YRotationRange == 0) {
    ReferenceRotationStored = YawLimitActive = 0;
  } else {
    ReferenceRotationStored = 1;
    // The rotation is kept as it is now, so the allowed range does not turn along with the player
    // afterwards.
    ReferenceRotation = player ? player->GetLocalRotation() : CVector3(0, 0, 0);
    // Makes ApplyYawLimit accept the turns and leaves the limiting to ClampYaw.
    YawLimitActive = 1;
    YawLimitInput = 0;
  }
  // Written as a negation so that a NaN duration also finishes here instead of waiting for a later
  // step.
  if (!(actual.ChangeCameraTime > 0)) StepSettingsTransition();
}

// Returns the eased weight from 0 to 1, which the third-person update passes on to ClampPitch. The
// blend is computed from the two fixed ends and not from the last result, so it does not depend on
// the number of frames.
float CGameControl::StepSettingsTransition() {
  // Mouse pitch is dropped while settings change, so it does not work against the moving limits.
  MouseLookPitch = 0;
  CCameraSettings& actual = CameraSettingsActual;
  const CCameraSettings& from = CameraSettingsOld;
  CCameraSettings& to = CameraSettings;

  // A time of 0 or less (or none at all) completes the change at once.
  float t = 1;
  if (actual.ChangeCameraTime > 0)
    t = static_cast<float>(GameFrame().CurrentFrameTime.TimeDifference(SettingsTransitionStart)) /
        actual.ChangeCameraTime;
  // The negation also takes a NaN as finished. TPPMode, held at 0 during a delayed switch, is set
  // here.
  if (!(t < 1)) {
    t = 1;
    SettingsTransitionActive = 0;
    TppModeSwitchPending = 0;
    if (TppModeSwitching) TPPMode = 1;
  }
  if (t < 0) t = 0;
  float e = t;
  // At t = 0.5 type 2 gives about 0.71 (fast start), type 3 about 0.29 (slow start) and type 4
  // exactly the middle, with both ends slow. Other types stay linear.
  switch (actual.InterpolationType) {
    case 2:
      e = std::sin(t * kPi / 2);
      break;
    case 3:
      e = 1 - std::sin((1 - t) * kPi / 2);
      break;
    case 4:
      e = (std::sin((t - 0.5f) * kPi) + 1) / 2;
      break;
    default:
      break;
  }
  // Coming from settings with an ID above 3, third person is held back. TppModeSwitching remembers
  // this, because the next line clears TPPMode, which then stays 0 past the halfway point until
  // the finishing step. An instant change has already cleared the pending flag above and does not
  // get here.
  if (TppModeSwitchPending && TPPMode && from.ID > 3) TppModeSwitching = 1;
  if (TppModeSwitching && e < 0.5f) TPPMode = 0;

  // With camera collisions the look shifts stay within the player's body height.
  if (actual.EnableCameraCollisions) {
    if (const CBaseCharacterObject* player = GetPlayer()) {
      // The limit is written into the goal itself, so the blend ends on the limited distance.
      to.forwardDistance = std::min(to.forwardDistance, player->bodyHeight);
      to.backDistance = std::min(to.backDistance, player->bodyHeight);
    }
  }
  actual.CameraSpeed = Lerp(from.CameraSpeed, to.CameraSpeed, e);
  actual.CameraSpringSpeedZoom = Lerp(from.CameraSpringSpeedZoom, to.CameraSpringSpeedZoom, e);
  actual.CameraSpringSpeedUnZoom = Lerp(from.CameraSpringSpeedUnZoom, to.CameraSpringSpeedUnZoom, e);
  actual.forwardDistance = Lerp(from.forwardDistance, to.forwardDistance, e);
  actual.backDistance = Lerp(from.backDistance, to.backDistance, e);
  actual.BackToDefaultSpeed = Lerp(from.BackToDefaultSpeed, to.BackToDefaultSpeed, e);
  actual.ToPlayerDistance = Lerp(from.ToPlayerDistance, to.ToPlayerDistance, e);
  actual.DownLimit = Lerp(from.DownLimit, to.DownLimit, e);
  actual.UpLimit = Lerp(from.UpLimit, to.UpLimit, e);
  actual.CameraDistance = Lerp(from.CameraDistance, to.CameraDistance, e);
  actual.CameraSpringDistance = Lerp(from.CameraSpringDistance, to.CameraSpringDistance, e);
  for (int i = 0; i < 4; ++i) actual.LookAtPoint[i] = Lerp(from.LookAtPoint[i], to.LookAtPoint[i], e);
  actual.UpDown_Jump_Distance = Lerp(from.UpDown_Jump_Distance, to.UpDown_Jump_Distance, e);
  actual.UpDown_Jump_Time = Lerp(from.UpDown_Jump_Time, to.UpDown_Jump_Time, e);
  actual.DownToHeadMult = Lerp(from.DownToHeadMult, to.DownToHeadMult, e);
  actual.CameraZRotation = Lerp(from.CameraZRotation, to.CameraZRotation, e);
  actual.CurrentFOV = Lerp(from.CurrentFOV, to.CurrentFOV, e);
  actual.MaxBlendDistance = Lerp(from.MaxBlendDistance, to.MaxBlendDistance, e);
  actual.MinBlendDistance = Lerp(from.MinBlendDistance, to.MinBlendDistance, e);
  actual.BlendingTime = Lerp(from.BlendingTime, to.BlendingTime, e);
  actual.BlendingValue = Lerp(from.BlendingValue, to.BlendingValue, e);
  // The pitch limits the short way round (a limit keeps its signed range: -85 stays -85).
  actual.IsometricCameraXRotation =
      from.IsometricCameraXRotation +
      ShortestDifference(from.IsometricCameraXRotation, to.IsometricCameraXRotation) * e;
  actual.IsometricCameraMinXRotation =
      from.IsometricCameraMinXRotation +
      ShortestDifference(from.IsometricCameraMinXRotation, to.IsometricCameraMinXRotation) * e;
  // The short way can end a full turn away from the goal's number: from 350 to -85 it moves by -75
  // and arrives at 275. The exact assignment restores the signed form.
  if (e >= 1) {
    actual.IsometricCameraXRotation = to.IsometricCameraXRotation;
    actual.IsometricCameraMinXRotation = to.IsometricCameraMinXRotation;
  }
  LookAtPointCopy = CVector3(actual.LookAtPoint[0], actual.LookAtPoint[1], actual.LookAtPoint[2]);

  // The yaw limits: a range round the player's rotation, or the old limits eased to the new.
  const bool newHasRange = to.IsometricCameraYRotation != to.IsometricCameraMinYRotation;
  const bool actualHasRange = actual.IsometricCameraYRotation != actual.IsometricCameraMinYRotation;
  if (newHasRange && actualHasRange) {
    actual.YRotationRange = to.YRotationRange == 0 ? 360.0f : Lerp(from.YRotationRange, to.YRotationRange, e);
    // The pair 0 and 360 is what ClampYaw recognises as no limit.
    if (to.YRotationRange == 0) {
      actual.IsometricCameraMinYRotation = 0;
      actual.IsometricCameraYRotation = 360;
      return e;
    }
    const float half = to.YRotationRange / 2;
    CVector3 reference = ReferenceRotation;
    if (!ReferenceRotationStored) {
      const CBaseCharacterObject* player = GetPlayer();
      reference = player ? player->GetLocalRotation() : CVector3(0, 0, 0);
    }
    reference = CanonicalizeCameraAngles(reference);
    // Camera yaw is the direction from the target to the eye, so straight behind the player is its
    // heading plus 180.
    const float centre = reference.y + 180.0f;
    // The half-width starts at 90 and reaches its goal at about five sixths of the blend. With a
    // range of 60 and e = 0.5, k is 0.6 and w is 90 - 60 * 0.6 = 54; a heading of 0 then allows
    // 126 to 234. After wrapping the lower limit may be the larger number, which LimitOffsets
    // copes with.
    const float k = std::min(1.0f, 1.2f * e);
    const float w = 90.0f + (half - 90.0f) * k;
    actual.IsometricCameraMinYRotation = Wrap360(centre - w);
    actual.IsometricCameraYRotation = Wrap360(centre + w);
  } else {
    actual.IsometricCameraMinYRotation =
        Lerp(from.IsometricCameraMinYRotation, to.IsometricCameraMinYRotation, e);
    actual.IsometricCameraYRotation = Lerp(from.IsometricCameraYRotation, to.IsometricCameraYRotation, e);
  }
  return e;
}

void CGameControl::ApplySettingsNow() {
  // With a duration of 0 the step below takes t = 1, reaches the goal and ends the transition.
  CameraSettingsActual.ChangeCameraTime = 0;
  TppPitch = CameraSettingsActual.IsometricCameraDefaultXRotation;
  StepSettingsTransition();
}

// Widens the goal's pitch and distance limits until the camera's present pose fits inside them, so
// it is not pushed to a limit. Without a camera the pitch and zoom remembered earlier are used.
void CGameControl::ApplyCurrentSettings() {
  if (const GameCamera* camera = GetGameCamera()) {
    SavedZoom = camera->camZoom;
    TppPitch = camera->camRotation.x;
  }
  // Taken unsigned, a pitch of 350 would raise the upper limit to 350 instead of lowering the
  // lower one to -10.
  const float pitch = SignedPitch(TppPitch);
  CameraSettings.IsometricCameraMinXRotation = std::min(CameraSettings.IsometricCameraMinXRotation, pitch);
  CameraSettings.IsometricCameraXRotation = std::max(CameraSettings.IsometricCameraXRotation, pitch);
  CameraSettings.IsometricCameraMinDistance = std::min(CameraSettings.IsometricCameraMinDistance, SavedZoom);
  CameraSettings.IsometricCameraDistance = std::max(CameraSettings.IsometricCameraDistance, SavedZoom);
  FreeCameraOffset = CVector3(0, 0, 0);
}

void CGameControl::SetCameraFOV(float fov) {
  CameraSettingsActual.MouseControlsFOV = 1;
  CameraSettingsActual.CurrentFOV = CameraSettingsActual.MinFOV = CameraSettingsActual.MaxFOV = fov;
}

// Leaves CurrentFOV alone. For a nonzero fov the next UpdateFieldOfView pulls it to this value,
// which needs MouseControlsFOV, since the clamp sits in that branch.
void CGameControl::SetFov(float fov) {
  CameraSettingsActual.MouseControlsFOV = 1;
  CameraSettingsActual.MinFOV = CameraSettingsActual.MaxFOV = fov;
}

void CGameControl::UpdateFieldOfView() {
  CCameraSettings& actual = CameraSettingsActual;
  if (actual.MouseControlsFOV) {
    actual.CurrentFOV += FovInput * CameraSettings.MouseWheelZoomSensitivity;
    // A MaxFOV of 0 means unbounded.
    if (actual.MaxFOV != 0)
      actual.CurrentFOV = std::max(actual.MinFOV, std::min(actual.CurrentFOV, actual.MaxFOV));
    // The input is used up here; left standing, it would be added again in the next frame.
    FovInput = 0;
  }
  // A value of 0 or less counts as not set and leaves the camera input as it was.
  if (actual.CurrentFOV > 0) gGameCameraInputs.fieldOfView = actual.CurrentFOV;
  if (actual.NearClipPlane > 0) gGameCameraInputs.nearDistance = actual.NearClipPlane;
}
