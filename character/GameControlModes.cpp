// The game control's camera modes: the per-frame switch, the free-fly camera, applied (eased)
// cameras, the path, object, linked, vehicle, spring and screenshot cameras, and the operations that
// choose them.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "character/MovementModesContact.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/CubicSpline3.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "render/camera/GameCamera.h"
#include "scene/CameraObject.h"
#include "scene/ObjectTypes.h"
#include "scene/PathObject.h"

namespace {

// Chooses the camera mode and places the game camera for it once a frame. The Use operations store
// a target pose or an object to follow and set the mode; UpdateCamera then runs that mode's step,
// the effects, the object fading, the view and the listener. For an eased change the Use call
// comes first and ApplyCamera second: it records the start pose and switches to the matching
// applied mode, and UpdateAppliedCamera blends to the target pose and hands back the original
// mode.
constexpr double kPi = std::numbers::pi;
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
// The cross-section of the player's occluder volume (game units), as the physics instance makes it.
constexpr float kOccluderVolumeSize = 25.0f;

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

float FrameSeconds() {
  return GameFrame().CurrentFrameElapsedTime;
}

CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

CVector3 UnitOrSame(const CVector3& v) {
  // A near-zero vector comes back unchanged to avoid dividing by zero, so callers can't count on
  // unit length for coinciding points.
  if (std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f) return v;
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return CVector3(v.x / length, v.y / length, v.z / length);
}

// The sine and cosine of an angle in degrees; exactly 0 gives (0, 1).
void SinCos(float degrees, float& s, float& c) {
  if (degrees == 0) {
    s = 0;
    c = 1;
    return;
  }
  s = std::sin(degrees * kRadians);
  c = std::cos(degrees * kRadians);
}

// The camera pose (position, angles, zoom) into the game camera, angles canonical.
void PlaceCamera(GameCamera& camera, const CVector3& position, const CVector3& angles, float zoom) {
  camera.camPosition = Vector(position.x, position.y, position.z, 1.0f);
  const CVector3 a = CanonicalizeCameraAngles(angles);
  camera.camRotation = Vector(a.x, a.y, a.z, 1.0f);
  camera.camZoom = zoom;
}

CBaseCharacterObject* PlayerWithMode() {
  CBaseCharacterObject* player = CGameControl::GetPlayer();
  return player && player->GetCurrentMovementMode() ? player : nullptr;
}

}  // namespace

// ---- rotations -------------------------------------------------------------------------------------

Matrix CameraRotationMatrix(const CVector3& angles, const CVector3& translation) {
  float sp, cp, sy, cy, sr, cr;
  SinCos(angles.x, sp, cp);
  SinCos(angles.y, sy, cy);
  SinCos(angles.z, sr, cr);
  Matrix m = Matrix::Identity();
  // Points are row vectors, so the rows are the camera's axes in the world. With roll 0 the third
  // row is the view direction (cp * sy, -sp, cp * cy): yaw 90 looks along +x, and pitch 30 looks
  // down with y -0.5.
  m.SetRow(0, Vector(cr * cy, sr * cy, -sy, 0));
  m.SetRow(1, Vector(cr * sp * sy - sr * cp, cr * cp + sr * sp * sy, sp * cy, 0));
  m.SetRow(2, Vector(cr * cp * sy + sr * sp, sr * cp * sy - cr * sp, cp * cy, 0));
  m.SetRow(3, Vector(translation.x, translation.y, translation.z, 1));
  return m;
}

CVector3 CameraAnglesFromMatrix(const Matrix& m) {
  // Normalising the rows strips any scale, which would otherwise distort the asin and the tests
  // against 1 below.
  const CVector3 x = UnitOrSame(CVector3(m.m[0][0], m.m[0][1], m.m[0][2]));
  const CVector3 y = UnitOrSame(CVector3(m.m[1][0], m.m[1][1], m.m[1][2]));
  CVector3 z = UnitOrSame(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]));
  if (m.Det() < 0) z = CVector3(-z.x, -z.y, -z.z);
  double p, yaw, r;
  // x.z is minus the sine of the yaw. Near 1 or -1 the yaw's cosine vanishes and pitch and roll
  // turn about the same axis, so the roll is set to 0 and the pitch takes the whole turn.
  if (x.z >= 0.999999f) {
    yaw = kPi * 1.5;
    r = 0;
    p = std::atan2(-y.x, -z.x);
  } else if (x.z <= -0.999999f) {
    yaw = kPi / 2;
    r = 0;
    p = std::atan2(y.x, z.x);
  } else {
    p = std::atan2(y.z, z.z);
    // asin yields a yaw between -90 and 90, so a camera facing backwards comes out flipped: (0,
    // 180, 0) returns as (180, 0, 180). CanonicalizeCameraAngles turns such a roll of 180 back to
    // 0, which is why callers pass the result through it.
    yaw = std::asin(-x.z);
    r = std::atan2(x.y, x.x);
  }
  auto degrees = [](double a) {
    float d = static_cast<float>(a * 180.0 / kPi);
    if (d < 0) d += 360.0f;
    return d;
  };
  return CVector3(degrees(p), degrees(yaw), degrees(r));
}

// ---- the frame -------------------------------------------------------------------------------------

void CGameControl::UpdateCamera() {
  GameCamera* camera = GetGameCamera();
  CBaseCharacterObject* player = GetPlayer();
  // Without a player the third-person camera has nothing to follow, so mode 0 then means free
  // flight, as it does with the debug switch.
  const bool freeFly = (gGameDebugFeel && gGameDebugFeel->Force_freelook) || !player;
  if (camera) {
    // Look-at is switched off first, so a mode that doesn't ask for it can't inherit it from the
    // mode before.
    camera->SetLookAtMode(false);
    switch (CameraMode) {
      case CAMERA_MODE_PLAYER:
        if (freeFly) {
          UpdateFreeFlyCamera(*camera);
        } else {
          camera->SetLookAtMode(true);
          UpdateThirdPersonCamera();
        }
        break;
      case CAMERA_MODE_LINKED:
        UpdateLinkedCamera(*camera);
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        UpdateAppliedCamera(*camera);
        break;
      case CAMERA_MODE_PATH:
        UpdatePathCamera(*camera, TimedFraction());
        break;
      case CAMERA_MODE_VEHICLE:
        camera->SetLookAtMode(true);
        UpdateVehicleCamera(*camera);
        break;
      case CAMERA_MODE_SPRING:
        camera->SetLookAtMode(true);
        UpdateSpringCamera(*camera);
        break;
      case CAMERA_MODE_SCREENSHOT:
        UpdateScreenShotCamera(*camera);
        break;
      default:
        break;  // locked, object, cutscene: the camera keeps its pose
    }
  }
  // The field of view of the frame reaches the cameras in every player-camera frame.
  if (CameraMode == CAMERA_MODE_PLAYER) UpdateFieldOfView();
  // The effects and the fading also run without a camera, so a timed effect still expires. Both
  // come before the view matrix is built, which therefore sees this frame's values.
  UpdateCameraEffects();
  UpdateObjectBlending();
  if (camera) {
    camera->UpdateViewMatrix();
    camera->UpdateSoundListener();
  }
  // The occluder volume follows the player camera: it spans the line from the camera to the player, so
  // what stands between them is faded wherever the player goes.
  if (camera && CameraMode == CAMERA_MODE_PLAYER && !freeFly && player && player->physicsInst)
    player->physicsInst->AimCameraVolume(kOccluderVolumeSize, kOccluderVolumeSize, 0, 1);
}

float CGameControl::TimedFraction() const {
  // A duration of 0 or less (a path camera nobody timed, a negative applied time) is over at once.
  if (!(TimedDuration > 0)) return 1.0f;
  // The fraction is not capped at 1: the applied camera takes 1 or more as finished, and a looped
  // path wraps it round.
  const double t = Now().TimeDifference(TimedStart) / TimedDuration;
  return std::isfinite(t) ? static_cast<float>(t) : 1.0f;
}

void CGameControl::LookDeltas(float& pitch, float& yaw) const {
  float sx = 0.2f, sy = 0.2f, s = 100.0f;
  if (gGlobalFeel) {
    sx = gGlobalFeel->Mouse_sensitivity_X;
    sy = gGlobalFeel->Mouse_sensitivity_Y;
  }
  if (gGameFeel) s = gGameFeel->Mouse_sensitivity;
  // Mouse input is scaled by the settings, key input is added as it is. With the fallback values
  // the factor is 0.2 * 100 * 0.01 = 0.2, so a mouse input of 50 adds 10.
  pitch = sx * s * 0.01f * MouseLookPitch + KeyLookPitch;
  yaw = sy * s * 0.01f * MouseLookYaw + KeyLookYaw;
}

void CGameControl::UpdateFreeFlyCamera(GameCamera& camera) {
  float pitch, yaw;
  LookDeltas(pitch, yaw);
  camera.AddPitch(pitch);
  camera.AddYaw(yaw);
  // The move axes turned by the pitch, then by the yaw.
  float sp, cp, sy, cy;
  SinCos(camera.camRotation.x, sp, cp);
  SinCos(camera.camRotation.y, sy, cy);
  // At pitch 90 a forward input of 1 becomes y -1 and z 0, so the camera flies where it looks,
  // here straight down. Turning by the yaw last keeps sideways movement level.
  const float x = MoveX, y = cp * MoveY - sp * MoveZ, z = sp * MoveY + cp * MoveZ;
  const CVector3 move(cy * x + sy * z, y, cy * z - sy * x);
  // 80 units a second whatever the frame rate: a frame of 0.02 seconds moves 1.6 units.
  const float step = 80.0f * FrameSeconds();
  camera.camPosition.x += move.x * step;
  camera.camPosition.y += move.y * step;
  camera.camPosition.z += move.z * step;
}

// ---- applied cameras -------------------------------------------------------------------------------

void CGameControl::ApplyCamera(float time, int32_t kind) {
  GameCamera* camera = GetGameCamera();
  if (!camera) return;
  camera->interpolating = CameraMode != CAMERA_MODE_PLAYER ? 1 : 0;
  if (camera->interpolating) camera->SetLookAtMode(false);
  // When there is no player or movement mode the time stays -1. That still counts as timed below,
  // and TimedFraction reports a negative duration as finished, so the target pose is reached in
  // the next camera step.
  if (time == -1.0f) {
    CBaseCharacterObject* player = PlayerWithMode();
    CMovementMode* mode = player ? player->GetCurrentMovementMode() : nullptr;
    if (mode) time = mode->GetCameraKeyTime(mode->GetCameraAnimation());
  }
  if (time != 0) {
    switch (CameraMode) {
      case CAMERA_MODE_LINKED:
        CameraMode = 5;
        break;
      case CAMERA_MODE_OBJECT:
        CameraMode = 4;
        break;
      case CAMERA_MODE_PLAYER:
        CameraMode = 6;
        break;
      case CAMERA_MODE_LOCKED:
        CameraMode = 7;
        break;
      // An ease already running keeps its applied mode and starts again from where the camera is
      // now. The path mode stays too, and the time stored below becomes the length of one run
      // along the path.
      default:
        break;
    }
    TimedDuration = time;
    AppliedKind = kind;
    TimedStart = Now();
    // Taken from the camera rather than from the previous target, so a change in the middle of an
    // ease doesn't jump.
    StartPosition = camera->camPosition;
    StartRotation = camera->camRotation;
    StartZoom = camera->camZoom;
    return;
  }
  // A time of 0 skips the per-frame step, so the listener, view and projection are refreshed here,
  // ready for code that reads them before the next UpdateCamera.
  PlaceCamera(*camera, Xyz(TargetPosition), Xyz(TargetRotation), TargetZoom);
  camera->UpdateSoundListener();
  camera->UpdateViewMatrix();
  camera->ApplyProjection();
}

void CGameControl::UpdateAppliedCamera(GameCamera& camera) {
  const float t = TimedFraction();
  if (t >= 1) {
    // The mode is handed back before the test for the player camera below, which looks at the
    // restored value.
    switch (CameraMode) {
      case 5:
        CameraMode = CAMERA_MODE_LINKED;
        break;
      case 4:
        CameraMode = CAMERA_MODE_OBJECT;
        break;
      case 6:
        CameraMode = CAMERA_MODE_PLAYER;
        break;
      case 7:
        CameraMode = CAMERA_MODE_LOCKED;
        break;
      default:
        break;
    }
    camera.interpolating = 0;
    PlaceCamera(camera, Xyz(TargetPosition), Xyz(TargetRotation), TargetZoom);
    CameraSettingsActual.ChangeCameraTime = 0;
    if (CameraMode == CAMERA_MODE_PLAYER) {
      camera.SetLookAtMode(true);
      UpdateThirdPersonCamera();
      UpdateThirdPersonCamera();
    }
    return;
  }
  // The player may move during the ease, so the pose to reach is worked out again every frame.
  // UseFreeCameraPlayer leaves mode 0 behind; without setting 6 again the ease would stop after
  // one frame.
  if (CameraMode == 6) {
    UseFreeCameraPlayer();
    CameraMode = 6;
  }
  const float f = CameraEasing(AppliedKind, t);
  const CVector3 a = Xyz(StartPosition), b = Xyz(TargetPosition);
  const CVector3 position(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
  // Angles go the short way round: from 350 to 10 the halfway point is north, not 180. A plain
  // blend like the one for the position would swing the camera through the whole circle.
  const CVector3 angles(interpolateRotation(StartRotation.x, TargetRotation.x, f),
                        interpolateRotation(StartRotation.y, TargetRotation.y, f),
                        interpolateRotation(StartRotation.z, TargetRotation.z, f));
  // The zoom uses the same eased factor, so position, angles and zoom arrive together. For kind 2
  // at t 0.5 the factor is about 0.71, and a zoom from 0 to 100 stands at 71.
  PlaceCamera(camera, position, angles, StartZoom + (TargetZoom - StartZoom) * f);
}

bool CGameControl::IsInterpolating() const {
  return CameraMode >= CAMERA_MODE_APPLIED_FIRST && CameraMode <= CAMERA_MODE_APPLIED_LAST;
}

// ---- choosing a mode -------------------------------------------------------------------------------

void CGameControl::UseFreeCamera() {
  CameraMode = CAMERA_MODE_PLAYER;
}

void CGameControl::UseFreeCamera(const CVector3& position, const CVector3& rotation, float zoom) {
  TargetPosition = Vector(position.x, position.y, position.z, 1);
  TargetRotation = Vector(rotation.x, rotation.y, rotation.z, 1);
  TargetZoom = zoom;
  CameraMode = CAMERA_MODE_PLAYER;
}

void CGameControl::UseFreeCameraDelta(const CVector3& position, const CVector3& rotation, float zoom) {
  // The offsets are added to the camera's present pose, not to the stored target, so two calls
  // before an ApplyCamera don't add up. Without a camera the old target stays.
  if (GameCamera* camera = GetGameCamera()) {
    const Vector& p = camera->camPosition;
    const Vector& r = camera->camRotation;
    TargetPosition = Vector(p.x + position.x, p.y + position.y, p.z + position.z, 1);
    TargetRotation = Vector(r.x + rotation.x, r.y + rotation.y, r.z + rotation.z, 1);
    TargetZoom = camera->camZoom + zoom;
  }
  CameraMode = CAMERA_MODE_PLAYER;
}

void CGameControl::UseLockedCamera() {
  CameraMode = CAMERA_MODE_LOCKED;
  if (GameCamera* camera = GetGameCamera()) {
    // With the target equal to the present pose, a following ApplyCamera leaves the camera where
    // it is.
    TargetPosition = camera->camPosition;
    TargetRotation = camera->camRotation;
    TargetZoom = camera->camZoom;
  }
}

void CGameControl::UseLockedCamera(const CVector3& position, const CVector3& rotation, float zoom) {
  // This sets the target alone. The locked mode has no step of its own, so the camera stays put
  // until ApplyCamera takes it there.
  CameraMode = CAMERA_MODE_LOCKED;
  TargetPosition = Vector(position.x, position.y, position.z, 1);
  TargetRotation = Vector(rotation.x, rotation.y, rotation.z, 1);
  TargetZoom = zoom;
}

void CGameControl::UseFreeCameraPlayer() {
  GameCamera* camera = GetGameCamera();
  if (!camera) {
    CameraMode = CAMERA_MODE_PLAYER;
    return;
  }
  // A vehicle camera may have left a tilted up vector. Unlike the pose, these two are not put back
  // at the end.
  camera->upVector = Vector(0, 1, 0, 1);
  camera->lookOffset = Vector(0, 0, 0, 1);
  // The third-person camera can work only on the real game camera, so its pose is saved, the
  // camera is run for the player, the result is read into the target and the saved pose is
  // restored.
  const Vector position = camera->camPosition, rotation = camera->camRotation;
  const float zoom = camera->camZoom;
  camera->SetLookAtMode(true);
  CameraSettingsActual.ChangeCameraTime = 0;
  const bool reset = GetPlayer() != nullptr;
  // This also clears the frame's look input and the free camera offset, a side effect that
  // outlasts the restored pose.
  if (reset) ResetCameraToPlayer();
  UpdateThirdPersonCamera();
  if (reset) UpdateThirdPersonCamera();
  camera->SetLookAtMode(false);
  TargetPosition = camera->camPosition;
  TargetRotation = camera->camRotation;
  // An angle that UseLinkedCamera was asked to keep is used for one return to the player; the flag
  // is cleared below and later calls measure afresh.
  if (!ForwardAngleKept) ForwardAngle = ComputeForwardAngle();
  if (TargetRotation.x != 0) TargetRotation.x += ForwardAngle;
  ForwardAngleKept = 0;
  const CVector3 d = camera->eyeAnchor - Xyz(camera->camPosition);
  // The zoom is the distance from the camera position to the eye: an offset of (3, 0, 4) gives 5.
  TargetZoom = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  camera->camPosition = Vector(position.x, position.y, position.z, 1);
  camera->camRotation = Vector(rotation.x, rotation.y, rotation.z, 1);
  camera->camZoom = zoom;
  CameraMode = CAMERA_MODE_PLAYER;
}

void CGameControl::ResetCameraToPlayer() {
  CBaseCharacterObject* player = GetPlayer();
  GameCamera* camera = GetGameCamera();
  if (!player || !camera) return;
  // Cleared before the camera runs below, so leftover look input doesn't turn it away from its
  // place behind the player.
  KeyLookPitch = KeyLookYaw = MouseLookPitch = MouseLookYaw = 0;
  // The sum can pass a full turn: a player yaw of 270 gives 450, which the canonical form brings
  // back to 90 when the roll is 0.
  camera->camRotation.y = player->GetLocalRotation().y + 180.0f;
  const CVector3 a = CanonicalizeCameraAngles(Xyz(camera->camRotation));
  camera->camRotation = Vector(a.x, a.y, a.z, camera->camRotation.w);
  CameraResetPending = 1;
  FreeCameraOffset = CVector3(0, 0, 0);
  camera->SetLookAtMode(true);
  UpdateThirdPersonCamera();
}

float CGameControl::ComputeForwardAngle() {
  GameCamera* camera = GetGameCamera();
  if (!camera) return 0;
  const float pitch = camera->camRotation.x;
  // The camera borrows the third-person pitch while the look shift is computed; the real pitch
  // goes back before the return.
  camera->camRotation.x = TppPitch;
  const CVector3 shift = GetLookShift(camera->camRotation.y);
  const CVector3 position = Xyz(camera->camPosition);
  const CVector3 eye = camera->eyeAnchor;
  const CVector3 a = UnitOrSame(eye - (position + shift));
  const CVector3 b = UnitOrSame(eye - position);
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
  // With the eye 100 from the position and a shift of 100 square to that line, the angle is 45.
  // Without a shift both directions agree and it is 0.
  const float angle = std::acos(dot) * kDegrees;
  camera->camRotation.x = pitch;
  return std::isfinite(angle) ? angle : pitch;
}

void CGameControl::SetCurrentCameraRotation(float pitch, float yaw) {
  if (GameCamera* camera = GetGameCamera()) {
    camera->AddPitch(pitch);
    camera->AddYaw(yaw);
  }
}

void CGameControl::AddCameraLenghtDistance(float delta) {
  CameraLengthDistance += delta;
  // The screenshot camera puts its look point this far ahead, so a negative length would turn the
  // view backwards.
  if (CameraLengthDistance < 0) CameraLengthDistance = 0;
}

// ---- path camera -----------------------------------------------------------------------------------

void CGameControl::UsePathCamera(CBaseObject* path) {
  // No timing is set here. A following ApplyCamera gives the run its duration; without one the
  // last stored timing applies, and a duration of 0 counts as finished.
  Path = path;
  CameraMode = CAMERA_MODE_PATH;
}

void CGameControl::UpdatePathCamera(GameCamera& camera, float t) {
  auto* path = dynamic_cast<CPathObject*>(Path);
  if (!path) return;
  std::vector<CCameraObject*> points;
  for (CCameraObject* point = path->GetFirstCamera(); point; point = point->GetNextCamera()) {
    // On a ring of points the walk would otherwise never end.
    if (std::find(points.begin(), points.end(), point) != points.end()) break;  // a looped chain
    points.push_back(point);
  }
  if (points.empty()) return;
  auto global = [](const CBaseObject* object) {
    const Matrix& m = object->renderMatrix;
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  };
  if (path->Path_looped || t < 1) {
    // Wraps the time into 0..1: 2.25 on a looped path gives 0.25, and a start still ahead, -0.25,
    // gives 0.75.
    const float fraction = std::fmod(t, 1.0f) < 0 ? std::fmod(t, 1.0f) + 1.0f : std::fmod(t, 1.0f);
    CVector3 position, angles(0, 0, 0);
    float z = 0;
    const CCubicSpline3* positionCurve = path->GetPositionCurve();
    const CCubicSpline3* angleCurve = path->GetAngleCurve();
    if (path->Path_type == CPathObject::PATH_SPLINE && positionCurve && angleCurve) {
      // The angle curve carries pitch and yaw in its first two components and the zoom in the
      // third; the roll is always 0 on a path.
      position = positionCurve->PointAt(fraction);
      const CVector3 a = angleCurve->PointAt(fraction);
      angles = CVector3(a.x, a.y, 0);
      z = a.z;
    } else {
      float length = 0;
      for (size_t i = 1; i < points.size(); ++i) {
        const CVector3 d = global(points[i]) - global(points[i - 1]);
        length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      }
      // Measuring by length keeps the speed even however the points are spaced. With segments of
      // 10 and 30 and fraction 0.5, s is 20: the first segment is passed, and u is (20 - 10) / 30
      // in the second.
      const float s = length * fraction;
      size_t segment = 0;
      float before = 0, segmentLength = 0;
      for (size_t i = 1; i < points.size(); ++i) {
        const CVector3 d = global(points[i]) - global(points[i - 1]);
        segmentLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        segment = i - 1;
        if (before + segmentLength > s) break;
        before += segmentLength;
      }
      const CCameraObject* from = points[segment];
      // With a single point the index is held at 0, so both ends are that point and u is 0.
      const CCameraObject* to = points[std::min(segment + 1, points.size() - 1)];
      const float u = segmentLength > 0 ? std::clamp((s - before) / segmentLength, 0.0f, 1.0f) : 0.0f;
      const CVector3 a = global(from), b = global(to);
      position = CVector3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
      angles = CVector3(interpolateRotation(from->Rotation.x, to->Rotation.x, u),
                        interpolateRotation(from->Rotation.y, to->Rotation.y, u), 0);
      z = from->Camera_zoom + (to->Camera_zoom - from->Camera_zoom) * u;
    }
    const float halfFov = camera.camFOV * 0.5f;
    const float tangent = std::tan(halfFov);
    // Turns the point's framing size into a distance through the field of view; a tangent of 0
    // would divide by zero, so the size is then used as it is.
    PlaceCamera(camera, position, angles, tangent != 0 ? z / tangent : z);
    return;
  }
  // A path that is not looped rests on its last point when the time is up and keeps the camera's
  // present zoom.
  const CCameraObject* last = points.back();
  PlaceCamera(camera, global(last), last->GetLocalRotation(), camera.camZoom);
}

// ---- object, linked and associated cameras ---------------------------------------------------------

void CGameControl::UseObjectCamera(CBaseObject* cameraObject, float extraZoom) {
  auto* object = dynamic_cast<CCameraObject*>(cameraObject);
  if (!object) return;
  // Mode 2 has no step of its own either: the camera reaches the object when ApplyCamera runs.
  CameraMode = CAMERA_MODE_OBJECT;
  const CBaseObject* parent = object->belongsTo;
  CVector3 position, angles;
  // A camera attached to another object has a local pose relative to that parent, so its world
  // pose is read from the render matrix. Directly under a scene the local pose is used.
  if (parent && !(parent->typeBits & TYPE_SCENE)) {
    const Matrix& m = object->renderMatrix;
    position = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    angles = CameraAnglesFromMatrix(m);
  } else {
    position = object->GetLocalPosition();
    angles = object->GetLocalRotation();
  }
  angles = CanonicalizeCameraAngles(angles);
  const float fov = gGlobalFeel ? gGlobalFeel->TPP_FOV : 60.0f;
  TargetPosition = Vector(position.x, position.y, position.z, 1);
  TargetRotation = Vector(angles.x, angles.y, angles.z, 1);
  // The distance at which the stored size fills half the field of view: a size of 50 needs 50 at
  // 90 degrees and about 87 at 60.
  TargetZoom = object->Camera_zoom / std::tan(fov * kRadians / 2) + extraZoom;
  // The old value is saved before the next line overwrites it.
  CameraSettingsActual.OldFOV = CameraSettingsActual.CurrentFOV;
  CameraSettingsActual.CurrentFOV = fov;
  CameraSettings.NearClipPlane = gGlobalFeel ? gGlobalFeel->TPP_near_clip_plane : 10.0f;
}

Matrix CGameControl::LinkedBaseMatrix() const {
  // A rag-doll element with a body takes precedence over the object itself.
  if (LinkedDollElement && LinkedDollElement->body) {
    float t[16];
    MdtBodyGetTransform(LinkedDollElement->body, t);
    Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = t[i];
    // Physics positions are a tenth of game units, so a body at 12.5 lies at 125. Just the
    // translation is scaled; the rotation rows must stay unit length.
    m.m[3][0] *= 10.0f;
    m.m[3][1] *= 10.0f;
    m.m[3][2] *= 10.0f;
    return m;
  }
  return LinkedObject ? LinkedObject->renderMatrix : Matrix::Identity();
}

void CGameControl::UseLinkedCamera(CBaseObject* object, const CVector3& position, const CVector3& rotation,
                                   float zoom, bool keep) {
  GameCamera* camera = GetGameCamera();
  if (!object) return;
  // Coming from the player camera, its look-at view is first rewritten as a plain pose: the pitch
  // takes the forward angle and the position moves to the eye. A following ApplyCamera starts its
  // ease from that pose.
  if (camera && CameraMode == CAMERA_MODE_PLAYER) {
    const float angle = ComputeForwardAngle();
    ForwardAngle = std::isfinite(angle) ? angle : 0.0f;
    if (keep) ForwardAngleKept = 1;
    camera->camRotation.x += ForwardAngle;
    const CVector3 eye = camera->eyeAnchor;
    if (std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z))
      camera->camPosition = Vector(eye.x, eye.y, eye.z, 1);
  }
  CameraMode = CAMERA_MODE_LINKED;
  LinkedObject = object;
  // Clears any earlier rag-doll link, so SetLinkedCameraDollObject has to be called after this
  // method.
  LinkedDollElement = nullptr;
  LinkedPosition = position;
  LinkedRotation = rotation;
  LinkedZoom = zoom;
  // A character in its silent kill is framed from the kill's own camera matrix (behind the victim).
  Matrix base = LinkedBaseMatrix();
  if (object->IsCharacter()) {
    const auto* character = dynamic_cast<const CBaseCharacterObject*>(object);
    if (character && character->GetActualMovementMode() == MM_SILENTKILL)
      base = static_cast<const CMovementModeSilentKill*>(character->GetCurrentMovementMode())
                 ->GetKillCameraMatrix();
  }
  // The local pose is applied first, then the base. An offset of (0, 50, 0) on an unrotated object
  // at (100, 0, 0) puts the camera at (100, 50, 0).
  const Matrix m = MultiplyTransforms(CameraRotationMatrix(rotation, position), base);
  TargetPosition = Vector(m.m[3][0], m.m[3][1], m.m[3][2], 1);
  const CVector3 a = CanonicalizeCameraAngles(CameraAnglesFromMatrix(m));
  TargetRotation = Vector(a.x, a.y, a.z, 1);
  TargetZoom = zoom;
}

bool CGameControl::UseAssociatedCamera(CBaseObject* object, const char* name, bool keep) {
  auto* mesh = dynamic_cast<CMeshObject*>(object);
  const CMeshTemplate* tmpl = mesh ? mesh->GetMeshTemplate() : nullptr;
  const CMeshTemplate::AssociatedCamera* found = tmpl && name ? tmpl->FindAssociatedCamera(name) : nullptr;
  if (!found) return false;
  // The same size-to-distance step as for object cameras, but with the field of view now in use.
  const float zoom = found->framingSize / std::tan(kRadians * CameraSettingsActual.CurrentFOV * 0.5f);
  // The record's second vector holds the camera's angles in degrees.
  UseLinkedCamera(object, Xyz(found->position), Xyz(found->target), zoom, keep);
  return true;
}

void CGameControl::SetLinkedCameraDollObject(CBaseObject* object, const char* name) {
  CPhysicsInst* physics = object ? object->physicsInst : nullptr;
  CRagDoll* doll = physics ? physics->ActiveDoll() : nullptr;
  // Without an active doll or a name the link stays as it was. A null element sends
  // LinkedBaseMatrix back to the object.
  if (doll && name) LinkedDollElement = doll->FindElement(name);
}

void CGameControl::UpdateLinkedCamera(GameCamera& camera) {
  if (!LinkedObject) return;
  // Built again every frame from the stored local pose, so the camera moves and turns with
  // whatever it is linked to.
  const Matrix m =
      MultiplyTransforms(CameraRotationMatrix(LinkedRotation, LinkedPosition), LinkedBaseMatrix());
  PlaceCamera(camera, CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), CameraAnglesFromMatrix(m), LinkedZoom);
}

// ---- vehicle camera --------------------------------------------------------------------------------

void CGameControl::UpdateVehicleCamera(GameCamera& camera) {
  if (!PlayerVehicle) return;
  const CVector3 target = PlayerVehicle->GetPlayerCameraTarget();
  CVector3 eye = PlayerVehicle->GetPlayerCameraPosition();
  const CVector3 d = eye - target;
  // 2.25 is 1.5 squared: an eye within 1.5 units of the target skips the wall test.
  if (d.x * d.x + d.y * d.y + d.z * d.z > 2.25f) {
    const LOSData hit = CPhysicsWorld::LineOfSight(target, eye, 537, PlayerVehicle);
    // The line runs from the target outwards, so the eye stops on the target's side of the wall,
    // and the 2 units along the normal lift it off the surface.
    if (hit.Type != P_LOS_NONE) eye = hit.Point + hit.Normal * 2.0f;
  }
  CCameraPose pose;
  pose.fieldOfView = camera.camFOV;
  pose.eye = eye;
  pose.target = target;
  // A local copy for the conversion to write to, which leaves the camera's own field of view as it
  // is.
  float fov = camera.camFOV;
  CameraPoseFromLookAt(pose, camera.camPosition, camera.camRotation, camera.camZoom, fov);
  camera.camZoom = 0;  // the look-at view starts at the eye point itself
  camera.rotatedPosition = Vector(eye.x, eye.y, eye.z, 1);
  camera.eyeAnchor = eye;
  const float roll = PlayerVehicle->GetPlayerCameraRoll();
  // The roll leans the up vector instead of the angles: 30 degrees gives (-0.5, 0.87, 0).
  camera.upVector =
      roll == 0 ? Vector(0, 1, 0, 1) : Vector(-std::sin(roll * kRadians), std::cos(roll * kRadians), 0, 1);
  camera.UpdateSoundListener();
}

void CGameControl::ResetVehicleCamera() {
  if (!PlayerVehicle || !PlayerVehicle->IsUnderPlayerControl()) return;
  const CVehicleTemplate* tmpl = PlayerVehicle->GetVehicleTemplate();
  if (!tmpl) return;
  const Matrix& m = PlayerVehicle->renderMatrix;
  // The template's points are in the vehicle's own space; the render matrix takes them into the
  // world where the vehicle stands now.
  const CVector3 position = m.MultFrom3To3(Xyz(tmpl->View0_position));
  const CVector3 target = m.MultFrom3To3(Xyz(tmpl->View0_target));
  PlayerVehicle->ResetPlayerCamera(position, target);
}

// ---- spring camera ---------------------------------------------------------------------------------

CVector3 SpringStep(const CVector3& x, const CVector3& target, const CVector3& previous, float dt, float k,
                    float damping, float rest) {
  const CVector3 v = x - target;
  const float u = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // With the point on its target there is no direction to push along, so it stays practically
  // where it is.
  if (!(u > 1e-6f)) return x + v;
  const CVector3 n = v * (1.0f / u);
  const CVector3 w = (previous - target) * dt;
  // A positive h pushes away from the target, a negative one pulls in. At distance 10 with rest 2,
  // k 4, dt 0.1 and previous equal to target, h is -32 and the point moves 3.2 closer. The spring
  // part closes dt * k of the surplus, here 40 percent, so a product above 1 would pass the rest
  // length.
  const float h = (n.x * w.x + n.y * w.y + n.z * w.z) * damping + (rest - u) * k;
  return x + n * (dt * h);
}

void CGameControl::UseSpringCamera(CBaseObject* target, float distance, float height, float speed,
                                   CBaseObject* second) {
  GameCamera* camera = GetGameCamera();
  if (!target) return;
  SpringTarget = target;
  SpringSecondObject = second;
  SpringMinDistance = std::max(distance, 5.0f);
  SpringParamA = height;
  SpringParamB = speed;
  SpringTime = 0;
  SpringDollBody = nullptr;
  if (CRagDoll* doll = target->physicsInst ? target->physicsInst->ActiveDoll() : nullptr) {
    // The doll's first element is looked up once, here; the step then follows this body instead of
    // the object's matrix.
    CRagDollElement* element = doll->GetElementCount() > 0 ? doll->GetElement(0) : nullptr;
    SpringDollBody = element ? element->body : nullptr;
  }
  CameraMode = CAMERA_MODE_SPRING;
  if (camera) {
    // Filling the three slots with the present view makes the springs glide from it to the new
    // one, with no jump in the first frame.
    for (CVector3& p : SpringCameraDataB.positions) p = Xyz(camera->camPosition);
    for (CVector3& p : SpringCameraDataA.positions) p = Xyz(camera->rotatedPosition);
  }
}

void CGameControl::UpdateSpringCamera(GameCamera& camera) {
  if (!SpringTarget) return;
  const float dt = FrameSeconds();
  CVector3 target;
  if (SpringDollBody) {
    float p[3];
    MdtBodyGetPosition(SpringDollBody, p);
    target = CVector3(p[0] * 10.0f, p[1] * 10.0f, p[2] * 10.0f);
  } else {
    const Matrix& m = SpringTarget->renderMatrix;
    target = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  // b trails the target and a the eye. Slot 0 is the previous frame's goal, slot 1 this frame's,
  // and slot 2 the smoothed point that the camera shows, so slot 0 must be copied before slot 1 is
  // overwritten.
  CVector3* b = SpringCameraDataB.positions;
  CVector3* a = SpringCameraDataA.positions;
  b[0] = b[1];
  b[1] = target;
  // The direction comes from the smoothed eye, so the circling carries on from what is on screen.
  CVector3 d = UnitOrSame(a[2] - target);
  // Speed is in degrees a second: 90 over a frame of 0.02 seconds turns the eye by 1.8 degrees.
  const float turn = dt * SpringParamB * kRadians;
  const float c = std::cos(turn), s = std::sin(turn);
  d = CVector3(c * d.x + s * d.z, d.y, c * d.z - s * d.x);
  // The height is set outright, and the distance scales just the horizontal part of a unit
  // direction. With d (0.6, 0.8, 0) and distance 10 the eye stands 6 to the side.
  CVector3 eye(target.x + d.x * SpringMinDistance, target.y + SpringParamA,
               target.z + d.z * SpringMinDistance);
  const CVector3 e = eye - target;
  if (std::fabs(e.x) > 1e-6f || std::fabs(e.y) > 1e-6f || std::fabs(e.z) > 1e-6f) {
    const LOSData hit = CPhysicsWorld::LineOfSight(target, eye, 25, SpringTarget, SpringSecondObject);
    // A wall 8 units from the target puts the eye at 6, well in front of the surface.
    if (hit.Type != P_LOS_NONE) eye = target + (hit.Point - target) * 0.75f;
  }
  a[0] = a[1];
  a[1] = eye;
  // The target's spring is the stiffer one (7 against 4), so the view turns to a moving target
  // sooner than the eye catches up.
  b[2] = SpringStep(b[2], b[1], b[0], dt, 7, 1, 1);
  a[2] = SpringStep(a[2], a[1], a[0], dt, 4, 1, 2);
  CCameraPose pose;
  pose.fieldOfView = camera.camFOV;
  pose.eye = a[2];
  pose.target = b[2];
  float fov = camera.camFOV;
  CameraPoseFromLookAt(pose, camera.camPosition, camera.camRotation, camera.camZoom, fov);
  camera.camZoom = 0;  // the look-at view starts at the eye point itself
  camera.rotatedPosition = Vector(eye.x, eye.y, eye.z, 1);
  camera.eyeAnchor = a[2];
  camera.UpdateSoundListener();
}

void CGameControl::SetSpringCameraTarget(CBaseObject* object) {
  SpringTarget = object;
  // The bias is an offset from the old target and would misplace the screenshot camera at the new
  // one.
  SpringBias = CVector3(0, 0, 0);
}

// ---- screenshot camera -----------------------------------------------------------------------------

void CGameControl::UpdateScreenShotCamera(GameCamera& camera) {
  camera.SetLookAtMode(true);
  // This mode borrows the spring camera's target, and UseScreenShotCamera doesn't set one, so it
  // has to be chosen separately or the camera stays still.
  if (!SpringTarget) return;
  float pitch, yaw;
  LookDeltas(pitch, yaw);
  camera.AddPitch(pitch);
  camera.AddYaw(yaw);
  float sy, cy, sp, cp;
  SinCos(camera.camRotation.y, sy, cy);
  SinCos(camera.camRotation.x, sp, cp);
  // Movement is turned by the yaw alone, so MoveY goes straight up whatever the pitch. The bias
  // adds up from frame to frame: at yaw 90 and factor 0.4, a MoveZ of 1 shifts x by 0.4 a frame.
  SpringBias =
      SpringBias + CVector3(cy * MoveX + sy * MoveZ, MoveY, cy * MoveZ - sy * MoveX) * ScreenShotFactor;
  const CVector3 position = SpringTarget->GetLocalPosition() + SpringBias;
  camera.camPosition = Vector(position.x, position.y, position.z, 1);
  // The same view direction as the third row of CameraRotationMatrix with roll 0.
  const CVector3 forward(sy * cp, -sp, cy * cp);
  const CVector3 ahead = position + forward * CameraLengthDistance;
  camera.rotatedPosition = Vector(ahead.x, ahead.y, ahead.z, 1);
}

// ---- the aim point ---------------------------------------------------------------------------------

CVector3 CGameControl::GetTargetterRotation(float screenX, float screenY) const {
  const GameCamera* camera = GetGameCamera();
  if (!camera) return CVector3(0, 0, 0);
  // Two depths under the same screen point give the ray; its direction is then stretched to 1000
  // units, so the second depth sets no limit on the reach.
  const CVector3 nearPoint = camera->UnprojectScreenPoint(screenX, screenY, 0.0f);
  const CVector3 deeper = camera->UnprojectScreenPoint(screenX, screenY, 0.9f);
  const CVector3 direction = UnitOrSame(deeper - nearPoint);
  const CVector3 farPoint = nearPoint + direction * 1000.0f;
  CBaseCharacterObject* player = GetPlayer();
  const LOSData hit = CPhysicsWorld::LineOfSight(nearPoint, farPoint, 0, player);
  return hit.Type != P_LOS_NONE ? hit.Point : farPoint;
}
