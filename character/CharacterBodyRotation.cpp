// The player's upper-body rotation: while the player stands, the two spine joints, the head and the
// arms turn towards where the camera looks (or, with the aiming camera, towards the targetter's aim);
// while the player moves or performs a special move the twist fades out. Beyond the yaw limit the game
// control is asked to turn the whole body. The script hears the rotation style every frame.

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "script/ScriptEvents.h"

namespace {

constexpr float kDegrees = 57.29578f;
// The greatest twist of the standing body, and of the aim towards a target, in degrees.
constexpr float kYawLimit = 55.0f;
// The fade rates: a full fade in a third or a fifth of a second.
constexpr float kSlowFade = 3.0f;
constexpr float kFastFade = 5.0f;

float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// Into [-180, 180).
float WrapHalf(float a) {
  a = Wrap360(a);
  return a >= 180.0f ? a - 360.0f : a;
}

bool In(int32_t v, int32_t low, int32_t high) {
  return v >= low && v <= high;
}

bool OneOf(int32_t v, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// A vector whose components all lie within 1e-6 of zero is left as it is.
CVector3 Normalised(const CVector3& v) {
  if (std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f) return v;
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return CVector3(v.x / length, v.y / length, v.z / length);
}

float Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The angle between two unit vectors, in degrees.
float AngleBetween(const CVector3& a, const CVector3& b) {
  return std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)) * kDegrees;
}

CVector3 Translation(const CBaseObject& object) {
  return CVector3(object.renderMatrix.m[3][0], object.renderMatrix.m[3][1], object.renderMatrix.m[3][2]);
}

// A joint weight faded out by b. (An angle interpolation of the weight would turn a negative weight
// into nearly 360.)
float Fade(float weight, float b) {
  return weight * (1.0f - b);
}

}  // namespace

void CBaseCharacterObject::UseNewBodyRotation(const CBodyRotationTable& table) {
  BodyRotationTable = table;
  float* weights[] = {&BodyRotationTable.BODY1_X,    &BodyRotationTable.BODY2_X,
                      &BodyRotationTable.HEAD_X,     &BodyRotationTable.LEFTARM_X,
                      &BodyRotationTable.RIGHTARM_X, &BodyRotationTable.BODY1_Y,
                      &BodyRotationTable.BODY2_Y,    &BodyRotationTable.HEAD_Y,
                      &BodyRotationTable.LEFTARM_Y,  &BodyRotationTable.RIGHTARM_Y};
  for (float* weight : weights) {
    if (std::isfinite(*weight)) continue;
    if (gConsole) gConsole->print(1, "UseNewBodyRotation: a weight is not a finite number, 0 is used");
    *weight = 0.0f;
  }
}

void CBaseCharacterObject::UpdatePlayerBodyRotation() {
  GameCamera* camera = CGameControl::GetGameCamera();
  CGameControl* control = gGameControl;
  if (!camera || !control) return;
  const float cameraPitchRaw = camera->camRotation.x, cameraYaw = camera->camRotation.y;
  if (!std::isfinite(cameraPitchRaw) || !std::isfinite(cameraYaw)) {
    if (gConsole)
      gConsole->print(1, "UpdatePlayerBodyRotation: the camera's rotation is not a finite number");
    ResetProcBodyRotation();
    return;
  }
  float dt = GameFrame().CurrentFrameElapsedTime;
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  if (!std::isfinite(BlendWeight)) BlendWeight = 0.0f;
  const auto raise = [this, dt](float rate) { BlendWeight = std::min(1.0f, BlendWeight + rate * dt); };

  // The camera's pitch folded into -180..180, the template's flip and the aiming camera.
  float pitch = cameraPitchRaw > 180.0f ? cameraPitchRaw - 360.0f : cameraPitchRaw;
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  const bool flip = tmpl && tmpl->Flip_Hand_YZ_Axis != 0;
  const bool aim = control->CameraSettingsActual.BlendObjectsCollidingWithCamera != 0;
  CBaseObject* target = control->Targetter.GetTargettedObject();
  const CVector3 position = Translation(*this);

  // With the aiming camera the pitch is the aim's, towards the aim point when there is a target.
  if (aim) {
    pitch = AimPitch;
    if (target) {
      const CVector3 d0 = control->Targetter.AimPoint - (position + CVector3(0.0f, 20.0f, 0.0f));
      const CVector3 d = Normalised(d0);
      const CVector3 h = Normalised(CVector3(d0.x, 0.0f, d0.z));
      float angle = AngleBetween(d, h);
      if (d.y < 0.0f) angle = -angle;
      AimPitch = pitch = angle;
    }
  }

  float F = 1.0f, G = 1.0f, E = 1.0f, s = 1.0f;
  bool turning = false;

  // The style and the fade, by what the whole body and the upper body play.
  const int32_t W = trackType[1], U = trackType[0];
  const int32_t kind = GetActualMovementMode();
  const char* style = "Idle";
  if (aim || kind == MM_TOPOINT) {
    raise(kFastFade);
    style = "Shoot";
    turning = true;
  } else if (In(W, 2, 17) || In(W, 76, 83) || In(W, 86, 89)) {
    raise(kSlowFade);
    style = "Move";
    if (flip && !OneOf(U, {54, 55, 62, 63})) {
      F = G = 0.7f;
      E = 0.4f;
    }
  } else if (OneOf(W, {166, 167, 216}) || In(W, 208, 213)) {
    raise(kFastFade);
    style = "None";
  } else if (OneOf(W, {168, 188}) || In(W, 170, 173) || In(W, 175, 177)) {
    raise(kSlowFade);
    style = "None";
  } else {
    BlendWeight = 0.0f;
    if (kind == MM_WALL_WALK) {
      if (OneOf(U, {113, 115, 116, 118, 128, 130, 131}) || In(U, 133, 137)) {
        style = "WallShoot";
      } else if (In(U, 140, 143)) {
        style = "WallShoot";
        F = G = 0.7f;
      } else {
        style = "WallMove";
        if (OneOf(W, {108, 127})) {
          s = -1.0f;
        } else if (OneOf(W, {102, 103, 104, 106, 121, 122, 123, 125})) {
          s = -1.0f;
          F = 0.7f;
        }
      }
    } else if (OneOf(U, {54, 55, 62, 63, 148}) || In(U, 155, 161)) {
      style = "Shoot";
    } else if (In(U, 56, 58)) {
      style = "Shoot";
      F = G = 0.0f;
    }
  }
  const int32_t selfId = id;
  RaiseCharacterEvent<SCRIPT_EVENT_REQUEST_BODY_ROTATION>(this, style);
  // The script may have deleted the character.
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;

  // The working weights.
  for (int i = 0; i < PROCANIM_COUNT; ++i) {
    const float arms = (i == PROCANIM_LEFTARM || i == PROCANIM_RIGHTARM) ? E : 1.0f;
    bodyRotationA[static_cast<size_t>(i)] = F * BodyRotationTable.X(i) * arms;
    bodyRotationB[static_cast<size_t>(i)] = G * BodyRotationTable.Y(i) * arms;
  }

  // How far the body is turned from the camera's view, in -180..180 (the body's yaw comes in -180..180,
  // the camera's in 0..360: both are brought into 0..360 first).
  float y = WrapHalf(Wrap360(GetLocalRotation().y) - Wrap360(cameraYaw) - 180.0f);

  // With the aiming camera the yaw is the aim's, towards the target when there is one.
  if (aim) {
    y = AimYaw;
    if (target) {
      const float c = (cameraYaw - 180.0f) / kDegrees;
      const CVector3 forward(std::sin(c), 0.0f, std::cos(c));
      const CVector3 right(std::cos(c), 0.0f, -std::sin(c));
      const CVector3 to = Translation(*target) - position;
      const CVector3 u = Normalised(CVector3(to.x, 0.0f, to.z));
      y = AngleBetween(u, forward);
      if (Dot(u, right) > 0.0f) y = -y;
      y = std::clamp(y, -kYawLimit, kYawLimit);
      AimYaw = y;
      BlendWeight = 0.0f;
    } else {
      raise(kSlowFade);
    }
  }

  // The yaw limit, which shrinks as the twist fades; beyond it the body is asked to turn.
  CMovementMode* mode = GetCurrentMovementMode();
  const bool leanBusy = mode && mode->GetKind() == MM_LEAN && mode->TransitionBusy;
  if (!leanBusy && !aim) {
    AimPitch = AimYaw = 0.0f;
    const float limit = interpolateRotation(kYawLimit, 0.0f, BlendWeight);
    if (y > limit + 1.0f || y < -(limit + 1.0f)) {
      control->CameraRotationStored = y > 0.0f ? -1 : 1;
      y = y > 0.0f ? limit : -limit;
      control->StoredCameraRotation =
          CVector3(camera->camRotation.x, camera->camRotation.y, camera->camRotation.z);
    } else {
      control->CameraRotationStored = 0;
    }
  }

  BlendWeight = std::clamp(BlendWeight, 0.0f, 1.0f);
  const float b = BlendWeight;

  // The joints.
  const auto& A = bodyRotationA;
  const auto& B = bodyRotationB;
  float armX[2], armT[2];
  if (aim || turning) {
    for (int i = PROCANIM_BODY1; i <= PROCANIM_HEAD; ++i) {
      const size_t k = static_cast<size_t>(i);
      SetProceduralRotation(i, interpolateRotation(-(s * A[k] * y), 0.0f, b),
                            interpolateRotation(pitch * B[k], 0.0f, b), 0.0f);
    }
    armX[0] = interpolateRotation(-(pitch * B[PROCANIM_LEFTARM]), 0.0f, b);
    armT[0] = interpolateRotation(-(s * A[PROCANIM_LEFTARM] * y), 0.0f, b);
    armX[1] = interpolateRotation(pitch * B[PROCANIM_RIGHTARM], 0.0f, b);
    armT[1] = interpolateRotation(s * A[PROCANIM_RIGHTARM] * y, 0.0f, b);
  } else {
    for (int i = PROCANIM_BODY1; i <= PROCANIM_HEAD; ++i) {
      const size_t k = static_cast<size_t>(i);
      SetProceduralRotation(i, -(Fade(A[k], b) * s * y), pitch * B[k], 0.0f);
    }
    armX[0] = -(pitch * B[PROCANIM_LEFTARM]);
    armT[0] = -(Fade(A[PROCANIM_LEFTARM], b) * s * y);
    armX[1] = pitch * B[PROCANIM_RIGHTARM];
    armT[1] = Fade(A[PROCANIM_RIGHTARM], b) * s * y;
  }
  for (int arm = 0; arm < 2; ++arm) {
    const int joint = PROCANIM_LEFTARM + arm;
    if (flip) {
      SetProceduralRotation(joint, armX[arm], 0.0f, armT[arm]);
    } else {
      SetProceduralRotation(joint, armX[arm], armT[arm], 0.0f);
    }
  }

  // The body's yaw for the game control, unless the mode is in a transition.
  if (mode && mode->TransitionBusy) return;
  control->SetBodyYaw(aim ? cameraYaw - 180.0f : cameraYaw - 180.0f + y);
}
