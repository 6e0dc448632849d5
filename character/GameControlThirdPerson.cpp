// The third-person camera: behind and above the player, turned by the look input within the settings'
// limits, at a distance that follows the pitch, the movement and the settings, pulled in where walls
// stand between player and camera and eased back out, then spring-smoothed.

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "render/camera/GameCamera.h"

namespace {

// Turns the look input into a yaw and a pitch each time it runs, places a look target at the
// player and sets the eye on an arm behind it. UpdateThirdPersonCamera drives the rest: it steps
// the settings transition, limits yaw and pitch, then works out the distance from pitch, walls and
// springs. The order matters, because target, arm and distance are built from the limited angles.
// The ramps, the smoothed distance and the spring values live on between frames, and the camera's
// own rotation is the base of the next turn. RestoreViewAfterLoad sets the eye and the spring from
// a loaded view matrix, so that the update can carry on from there.
constexpr double kPi = std::numbers::pi;
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

// A sine ease from 0 to 1: 0.25 gives about 0.15 and 0.5 gives 0.5. Above 1 the curve turns back
// down, so callers cap the value first.
float Smoothstep(float v) {
  return static_cast<float>((std::sin((v - 0.5) * kPi) + 1) / 2);
}

// The square root through the fast inverse square root (one Newton step), as the distance reduction
// has always been computed; 0 and below give 0.
float FastSqrt(float x) {
  if (!(x > 0)) return 0;
  const float half = 0.5f * x;
  // Shifting the bits halves the exponent and gives a first estimate of 1/sqrt(x); the Newton step
  // refines it, and x * y is then the root. The result is off by up to about 0.2 percent, so the
  // root of 1 is not exactly 1.
  float y = std::bit_cast<float>(0x5F3759DF - (std::bit_cast<uint32_t>(x) >> 1));
  y = y * (1.5f - half * y * y);
  return x * y;
}

// The unit arm from the look target to the eye: (0, 0, 1) turned by the pitch about x, then by the
// yaw about y.
CVector3 ArmDirection(float pitch, float yaw) {
  const float p = pitch * kRadians, y = yaw * kRadians;
  // The minus sign puts the eye above the target for negative pitches: 330, or -30, gives a height
  // of 0.5.
  return CVector3(std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
}

// Into (-180, 180].
float Signed180(float angle) {
  float a = std::fmod(angle, 360.0f);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

float Wrap360(float angle) {
  float a = std::fmod(angle, 360.0f);
  if (a < 0) a += 360;
  return a;
}

float Length(const CVector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The signed offsets of an angle from the two limits: f from the lower, g from the upper, each in
// (-180, 180]; inside the range f < 0 < g.
void LimitOffsets(float lower, float upper, float angle, float& f, float& g) {
  // The added turn lets signed limits in, so -85 becomes 275. With limits 300 and 60 and an angle
  // of 350, f is 310 - 360 = -50 and g is 70, so the angle counts as inside although the range
  // crosses zero.
  const float lo = std::fmod(lower + 360.0f, 360.0f), hi = std::fmod(upper + 360.0f, 360.0f);
  f = std::fmod(lo + 360.0f - angle, 360.0f);
  g = std::fmod(hi + 360.0f - angle, 360.0f);
  if (f > 180) f -= 360;
  if (g > 180) g -= 360;
  if (f < -180) f += 360;
  if (g < -180) g += 360;
}

}  // namespace

// Slides the look target level along the view as the camera tilts. With a pitch of 330 and a
// forwardDistance of 40 the shift is -0.5 * 40 = -20, away from the eye. At level pitch it is 0,
// so changing between the two distances makes no jump.
CVector3 CGameControl::GetLookShift(float yaw) const {
  const float k = std::sin(TppPitch * kRadians);
  const float d = k < 0 ? CameraSettingsActual.forwardDistance : CameraSettingsActual.backDistance;
  const float y = yaw * kRadians;
  return CVector3(std::sin(y), 0, std::cos(y)) * (k * d);
}

// Answers whether the new yaw may be taken; on false the caller keeps the camera's present yaw.
bool CGameControl::ApplyYawLimit(float pitch, float yaw, int32_t) const {
  (void)pitch;
  if (YawLimitActive) return true;
  const CBaseCharacterObject* player = GetPlayer();
  const int32_t mode = player ? player->GetActualMovementMode() : MM_NONE;
  // A missing player was mapped to MM_NONE above, so from here on the player is not null.
  if (mode == MM_NONE || mode == MM_TOPOINT || mode == MM_BLOCK) return true;
  if (mode == MM_CARRY) {
    // The camera turns away from the carried body only while it lies within 30 degrees of the facing.
    const CBaseObject* carried = player->GetPickedCharacter();
    if (!carried) return true;
    const CVector3 from = player->GetLocalPosition(), to = carried->GetLocalPosition();
    const float dx = to.x - from.x, dz = to.z - from.z;
    // A body straight above or below has no bearing to compare with.
    if (std::fabs(dx) <= 1e-6f && std::fabs(dz) <= 1e-6f) return true;
    // The bearing of the body relative to the player's heading: with bearing 10 and heading 350 it
    // is 20.
    const float side = Signed180(std::atan2(dx, dz) / kRadians - player->GetLocalRotation().y);
    if (std::fabs(side) < 30.0f) return true;
    // The way the frame turns the camera: the sign of its whole yaw input, the mouse's and the camera
    // keys' (the new yaw against the camera's), so that the keys turn it within the rule as the mouse does.
    const GameCamera* camera = GetGameCamera();
    const float turn = camera ? Signed180(yaw - camera->camRotation.y) : MouseLookYaw;
    const float look = turn > 0 ? 1.0f : turn < 0 ? -1.0f : 0.0f;
    // From 30 degrees on, the turn must have the sign of the side: for 50 a positive turn passes,
    // while a negative one or none keeps the old yaw.
    return look == (side > 0 ? 1.0f : -1.0f);
  }
  // The camera stays within 90 degrees of straight behind the character.
  const CVector3 own = CanonicalizeCameraAngles(player->GetLocalRotation());
  // Straight behind gives 180. With the player's heading at 0, a yaw of 260 gives 100 and passes,
  // while 280 gives 80 and is refused.
  const float r = Wrap360(own.y - (yaw - 180.0f) - 180.0f);
  return r > 90 && r < 270;
}

float CGameControl::ClampYaw(float yaw) const {
  const float lower = CameraSettingsActual.IsometricCameraMinYRotation;
  const float upper = CameraSettingsActual.IsometricCameraYRotation;
  // Both numbers wrap to 0, so without this test the full circle would be treated as a range of no
  // width.
  if (lower == 0 && upper == 360) return yaw;
  float f, g;
  LimitOffsets(lower, upper, yaw, f, g);
  const float lo = std::fmod(lower + 360.0f, 360.0f), hi = std::fmod(upper + 360.0f, 360.0f);
  if (f < 0 && g > 0) return yaw;
  // Outside on both counts, the nearer limit wins, and the upper one on a tie. For limits 126 and
  // 234, a yaw of 320 has f = 166 and g = -86 and goes to 234.
  if (f > 0 && g < 0) return std::fabs(g) <= std::fabs(f) ? hi : lo;
  if (g < 0) return hi;
  if (f > 0) return lo;
  return yaw;
}

void CGameControl::ClampPitch(float pitchFactor, float yawFactor, float e) {
  (void)yawFactor;
  // The input is added to TppPitch first and limited afterwards.
  TppPitch += pitchFactor * MouseLookPitch + KeyLookPitch;
  if (TppModeSwitchPending && SettingsTransitionActive) {
    // While the switch is pending the pitch ignores the input and eases to the goal's default. The
    // added 360 brings a negative default next to a pitch stored as 0 to 360: from 350 to a
    // default of -30 the goal is 330, and e = 0.5 gives about 335.9.
    TppPitch =
        SettingsPitchCopy + std::sin(e * static_cast<float>(kPi) / 2) *
                                (CameraSettings.IsometricCameraDefaultXRotation + 360 - SettingsPitchCopy);
    return;
  }
  const float lower = CameraSettingsActual.IsometricCameraMinXRotation;
  const float upper = CameraSettingsActual.IsometricCameraXRotation;
  float f, g;
  LimitOffsets(lower, upper, TppPitch, f, g);
  if (f < 0 && g > 0) return;
  if (g < 0) {
    // The limit is stored in its 0 to 360 form, -85 as 275.
    TppPitch = std::fmod(upper + 360.0f, 360.0f);
  } else if (f > 0) {
    TppPitch = std::fmod(lower + 360.0f, 360.0f);
  }
}

// Halves the stretch between from and to, up to ten times from depth 0, testing each middle point
// for sight from origin. b is the near end of the blocked part and is returned, so the result lies
// at most about a thousandth of the stretch past the last visible point. If no middle point is
// blocked, the result is to itself.
CVector3 CGameControl::FindVisiblePoint(const CVector3& from, const CVector3& to, const CVector3& origin,
                                        int32_t depth) const {
  CVector3 a = from, b = to;
  for (; depth < 10; ++depth) {
    const CVector3 mid = a + (b - a) * 0.5f;
    const LOSData hit = CPhysicsWorld::LineOfSight(origin, mid, 25, GetPlayer());
    if (hit.Type != P_LOS_NONE) {
      b = mid;
    } else {
      a = mid;
    }
  }
  return b;
}

CVector3 CGameControl::CharacterCameraPoint(const CBaseCharacterObject& character) const {
  const CPhysicsInst* physics = character.physicsInst;
  const MdtBody* body = physics ? physics->GetBody() : nullptr;
  // Without an enabled body the point is taken from the character's position instead of its
  // bounding box.
  if (!body || !MdtBodyIsEnabled(body)) return character.GetLocalPosition() + CVector3(0, 20, 0);
  CBoundingBox box;
  character.GetMyBoundingBox(box);
  const CVector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f);
  return character.renderMatrix.MultFrom3To3(centre) + CVector3(0, 20, 0);
}

void CGameControl::UpdateThirdPersonCamera() {
  // 1.
  CBaseCharacterObject* player = GetPlayer();
  GameCamera* camera = GetGameCamera();
  if (!player || !camera || !player->physicsInst || !player->GetCurrentMovementMode()) return;
  CCameraSettings& s = CameraSettingsActual;
  const float dt = GameFrame().CurrentFrameElapsedTime;
  const int32_t mode = player->GetActualMovementMode();

  // 2. Head proximity.
  float h =
      std::clamp(55.0f - Length(camera->eyeAnchor - CVector3(camera->camPosition.x, camera->camPosition.y,
                                                             camera->camPosition.z)),
                 0.0f, 55.0f) /
      s.DownToHeadMult;
  // h is 0 when the last eye was 55 or more from the last target; at a distance of 15 with a
  // multiplier of 2 it is 40 / 2 = 20. A multiplier of 0 gives no finite number, hence the reset.
  if (!std::isfinite(h)) h = 0;

  // 3. No settings chosen yet: entering the mode again makes the scripts choose them.
  if (s.ID == CCameraSettings::kNoSettings) {
    CMovementMode* current = player->GetCurrentMovementMode();
    current->ChangeMode(current->GetKind(), true);
    // The mode change may leave the player without a mode, so it is asked for again.
    if (!player->GetCurrentMovementMode()) return;
  }
  const float e = SettingsTransitionActive ? StepSettingsTransition() : 0.0f;

  // 4. Look factors.
  float sx = 0.2f, sy = 0.2f, sensitivity = 100.0f;
  int32_t gameType = 1;
  if (gGlobalFeel) {
    sx = gGlobalFeel->Mouse_sensitivity_X;
    sy = gGlobalFeel->Mouse_sensitivity_Y;
    gameType = gGlobalFeel->GameType;
  }
  if (gGameFeel) sensitivity = gGameFeel->Mouse_sensitivity;
  // DistanceRatio comes from the previous run: the shorter the distance was against its base, the
  // slower the mouse tilts the camera.
  float pitchFactor = sx * sensitivity * std::fabs(DistanceRatio) * 0.01f * MouseSensitivityMultiplier;
  float yawFactor = MouseSensitivityMultiplier * sy * sensitivity * 0.01f;
  if (mode == MM_SNEAK || mode == MM_CARRY || mode == MM_WALL_WALK) {
    MouseLookYaw = std::clamp(MouseLookYaw, -100.0f, 100.0f);
  } else if (mode == MM_SILENTKILL) {
    MouseLookYaw = 0;
  }
  // This stops the mouse alone; the key input is added without these factors.
  if (InputLocked) pitchFactor = yawFactor = 0;

  // 5. The turn of this frame.
  float yawDelta = yawFactor * MouseLookYaw + KeyLookYaw;
  if (mode == MM_CLIMB || mode == MM_TUNEL_JUMP_IN || mode == MM_TUNEL_JUMP_OUT) yawDelta = 0;
  const float pitchDelta = pitchFactor * MouseLookPitch + KeyLookPitch;
  // The new angles build on the old ones, so a NaN left here would stay for good.
  if (!std::isfinite(camera->camRotation.x)) camera->camRotation.x = 0;
  if (!std::isfinite(camera->camRotation.y)) camera->camRotation.y = 0;
  const float newYaw = std::fmod(yawDelta + camera->camRotation.y + 360.0f, 360.0f);
  const float newPitch = std::fmod(pitchDelta + camera->camRotation.x + 360.0f, 360.0f);

  // 6. Limits.
  float yaw = ApplyYawLimit(newPitch, newYaw, 0) ? newYaw : camera->camRotation.y;
  // Applied to a kept yaw too, since the limits may have moved while the camera stood still.
  yaw = ClampYaw(yaw);
  ClampPitch(pitchFactor, yawFactor, e);
  if (!std::isfinite(TppPitch)) TppPitch = camera->camRotation.x;

  // 7. The look target.
  const CVector3 head = CharacterCameraPoint(*player);
  PlayerHeadPoint = Vector(head.x, head.y, head.z, 1);
  const float c = std::cos(yaw * kRadians), sn = std::sin(yaw * kRadians);
  const CVector3 look(s.LookAtPoint[0], s.LookAtPoint[1], s.LookAtPoint[2]);
  // Turns the settings' offset by the yaw, so it stays fixed relative to the view: at yaw 90 an
  // offset of (1, 0, 0) becomes (0, 0, -1).
  CVector3 target = head + CVector3(c * look.x + sn * look.z, look.y, c * look.z - sn * look.x);

  // 8. The up-down jump offset.
  const CPhysicsInst* physics = player->physicsInst;
  const CGameTime now = GameFrame().CurrentFrameTime;
  // State 1 raises the target after leaving the ground and state 2 lowers it again. The height is
  // kept from the start of the jump, so a settings change in the air does not alter it.
  if (!physics->IsGrounded() && UpDownJumpState == 0) {
    UpDownJumpState = 1;
    UpDownJumpStart = now;
    UpDownJumpAmount = s.UpDown_Jump_Distance;
  }
  if (UpDownJumpState == 1 || UpDownJumpState == 2) {
    // UpDown_Jump_Time multiplies the elapsed time, so a larger value makes the movement faster.
    float t = static_cast<float>(now.TimeDifference(UpDownJumpStart)) * s.UpDown_Jump_Time;
    if (!std::isfinite(t)) t = 1;
    if (UpDownJumpState == 1) {
      if (t > 1) {
        t = 1;
        // The full offset is held until the player no longer moves upwards.
        if (physics->GetPhysicsVelocity().y <= 0) {
          UpDownJumpState = 2;
          UpDownJumpStart = now;
        }
      }
      target.y += Smoothstep(t) * UpDownJumpAmount;
    } else {
      if (t > 1) {
        t = 1;
        // Going back to state 0 in the air would start a new rise in the next frame.
        if (physics->IsGrounded()) UpDownJumpState = 0;
      }
      target.y += (1 - Smoothstep(t)) * UpDownJumpAmount;
    }
  }

  // 9. The spring ramps of walking forward and backward.
  const bool basic = mode == MM_WALK || mode == MM_RUN || mode == MM_SNEAK;
  const bool springs = basic && s.ID <= 3;
  if (MoveZ == -1.0f && springs) {
    // The speed is added once per frame without dt, so 0.05 takes about 20 frames to fill the
    // ramp.
    ForwardSpringRamp = std::min(1.0f, ForwardSpringRamp + s.CameraSpringSpeedUnZoom);
  } else {
    ForwardSpringRamp = std::max(0.0f, ForwardSpringRamp - s.CameraSpringSpeedZoom);
  }
  if (MoveZ == 1.0f && springs) {
    BackwardSpringRamp = std::min(1.0f, BackwardSpringRamp + s.CameraSpringSpeedUnZoom);
  } else {
    BackwardSpringRamp = std::max(0.0f, BackwardSpringRamp - s.CameraSpringSpeedZoom);
  }
  ForwardSpringFactor = Smoothstep(ForwardSpringRamp);
  BackwardSpringFactor = Smoothstep(BackwardSpringRamp);

  // 10. - 12.
  const CVector3 shift = GetLookShift(yaw);
  target = target + shift;
  if (gameType == 1 && !s.MouseControlsFOV) target.y -= h;
  // Has to come before the pose is written below, because it stores the rotation from before this
  // frame's turn.
  if (!TPPMode && std::fabs(StoredCameraRotation.y - camera->camRotation.y) > 10) {
    CameraRotationStored = 1;
    StoredCameraRotation = CVector3(camera->camRotation.x, camera->camRotation.y, camera->camRotation.z);
  }

  // 13. The pose.
  camera->camPosition = Vector(target.x, target.y, target.z, 1);
  camera->camRotation = Vector(TppPitch, yaw, 0, 0);
  camera->camZoom = 0;
  UpdateFieldOfView();

  // 14. The base distance.
  const float d0 =
      std::max(1.0f, s.CameraDistance + camera->backShock + s.CameraSpringDistance * ForwardSpringFactor -
                         s.CameraSpringDistance * BackwardSpringFactor);
  // With a CameraDistance of 100, a spring distance of 20, a forward factor of 0.5 and nothing
  // else, this is 110. The floor of 1 keeps the division for DistanceRatio valid.
  BaseDistance = d0;
  TppDistance = d0;
  const CVector3 arm = ArmDirection(TppPitch, yaw);

  // 15. The pitch-dependent distance over ten samples around the pitch.
  const float lower = Signed180(s.IsometricCameraMinXRotation);
  const float upper = Signed180(s.IsometricCameraXRotation);
  float q = TppPitch;
  while (q > 200) q -= 360;
  while (q <= -160) q += 360;
  float sum = 0;
  // Averaging from 5 degrees below to 4 above the pitch softens the change of distance.
  // TppDistance must stay at d0 until the loop is done, since the samples are measured from it.
  for (int i = 0; i < 10; ++i) {
    const float qi =
        std::clamp(q + static_cast<float>(i) - 5.0f, std::min(lower, upper), std::max(lower, upper));
    const CVector3 sample = target + ArmDirection(qi, yaw) * TppDistance;
    float r;
    if (sample.y >= target.y) {
      // The reduction grows with the root of the angle. At 22.5 degrees with d0 = 100 and an
      // UpLimit of 40 it is about 0.5 * 60 = 30, leaving 70; at 90 degrees about 40 would remain.
      r = FastSqrt(std::fabs(qi) / 90.0f) * (d0 - std::fabs(s.UpLimit));
    } else {
      // Below the target the angle is measured against the upper pitch limit, where the distance
      // comes down to about DownLimit.
      r = upper != 0 ? FastSqrt(std::fabs(qi / upper)) * (d0 - std::fabs(s.DownLimit)) : 0.0f;
    }
    if (!std::isfinite(r)) r = 0;
    sum += TppDistance - r;
  }
  TppDistance = sum / 10.0f;
  DistanceRatio = TppDistance / d0;

  // 16. - 17. Walls between the target and the eye.
  CVector3 eye = target + arm * TppDistance;
  // -1 means that the centre line met nothing; the last eye limit further down tests for it.
  float freeDistance = -1;
  UnclippedDistance = TppDistance;
  DistanceUnclipped = 1;
  if (TPPMode) {
    const LOSData centre = CPhysicsWorld::LineOfSight(target, eye, 24);
    if (centre.Type != P_LOS_NONE) {
      const float at = Length(centre.Point - target);
      freeDistance = at;
      if (at < TppDistance) {
        TppDistance = at;
        DistanceUnclipped = 0;
      }
    }
    // In these four modes the centre line alone decides.
    if (mode != MM_CLIMB && mode != MM_WALL_WALK && mode != MM_TOPOINT && mode != MM_BLOCK) {
      const CVector3 right(c, 0, -sn);
      const float sp = std::sin(TppPitch * kRadians), cp = std::cos(TppPitch * kRadians);
      const CVector3 up(sn * sp, cp, c * sp);
      // Four lines from the corners of a 5 by 4 rectangle round the target meet at the eye and
      // find walls beside the centre line. The shortest result wins.
      for (const float x : {-2.5f, 2.5f}) {
        for (const float y : {2.0f, -2.0f}) {
          const CVector3 probe = target + right * x + up * y;
          const LOSData hit = CPhysicsWorld::LineOfSight(probe, eye, 25, player);
          if (hit.Type == P_LOS_NONE) continue;
          const CVector3 visible = FindVisiblePoint(probe, eye, target, 0);
          const float at = Length(visible - target);
          if (at < TppDistance) {
            TppDistance = at;
            DistanceUnclipped = 0;
          }
        }
      }
    }
  }

  // 18.
  if (!s.EnableCameraCollisions) TppDistance = UnclippedDistance;
  // The cap comes last, so d0 wins if ToPlayerDistance is larger.
  TppDistance = std::min(std::max(TppDistance, s.ToPlayerDistance), d0);

  // 19. Coming closer is at once; moving out follows the ramp.
  if (TppDistance - 2 <= SmoothedDistance) {
    DistanceRamp = 0;
    SmoothedDistance = DistanceRampStart = TppDistance;
  } else {
    DistanceRamp = std::min(1.0f, DistanceRamp + dt * s.BackToDefaultSpeed * 10.0f);
    // The ramp aims at d0 and not at TppDistance; once it is within 2 of TppDistance, the branch
    // above takes over.
    SmoothedDistance = DistanceRampStart + (d0 - DistanceRampStart) * Smoothstep(DistanceRamp);
  }
  // The eye is placed at 0.75 of this value, so the cap keeps it at 0.9375 of TppDistance or less.
  SmoothedDistance = std::min(SmoothedDistance, 1.25f * TppDistance);

  // 20. - 21. The player fades when the eye comes near.
  eye = target + arm * (0.75f * SmoothedDistance);
  if (gameType == 1) {
    const float d = Length(eye - head);
    float v = 0;
    if (d < s.MaxBlendDistance) {
      // The fade is 0 at MaxBlendDistance and 1 at MinBlendDistance: for 60 and 20, a distance of
      // 40 gives 0.5.
      v = 1 - (d - s.MinBlendDistance) / (s.MaxBlendDistance - s.MinBlendDistance);
      if (!(v > 0)) v = 0;
    }
    player->BlendObject(0, v, 3);
  }

  // 22. The spring on the eye distance.
  SmoothedDistance = std::min(SmoothedDistance, 1.25f * TppDistance);
  // Needs the previous frame's target as well as the new one, so TppSpringTarget is updated as the
  // very last step.
  const CVector3 z = SpringStep(CVector3(0, 0, TppSpringDistance), CVector3(0, 0, 0.75f * SmoothedDistance),
                                CVector3(0, 0, TppSpringTarget), dt, 10, 1, 1);
  TppSpringDistance = std::isfinite(z.z) ? z.z : 0.75f * SmoothedDistance;
  float eyeDistance = std::max(1.0f, TppSpringDistance - 2.0f);
  // The spring can lag behind a wall that has just come close, so the eye is held in front of the
  // hit once more. At a free distance of 2 both formulas give 1, so there is no jump between them.
  if (freeDistance >= 0 && s.EnableCameraCollisions)
    eyeDistance = std::min(eyeDistance, freeDistance > 2 ? freeDistance - 1 : freeDistance * 0.5f);
  eye = target + arm * eyeDistance;
  camera->eyeAnchor = eye;
  camera->rotatedPosition = Vector(eye.x, eye.y, eye.z, 1);

  // 23. The up vector turned about the view axis.
  const float roll = s.CameraZRotation * kRadians;
  camera->upVector = Vector(-std::sin(roll), std::cos(roll), 0, 1);
  TppSpringTarget = 0.75f * SmoothedDistance;
}

void CGameControl::RestoreViewAfterLoad() {
  GameCamera* camera = GetGameCamera();
  if (!camera || CameraMode != CAMERA_MODE_PLAYER || !GetPlayer()) return;
  // The loaded view matrix holds the eye: the world point it maps to the origin.
  const Matrix inverse = camera->viewMatrix.InverseMatrix();
  const CVector3 eye(inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]);
  // Checked before anything is written, so an unusable matrix leaves the camera as it was.
  if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return;
  const CVector3 target(camera->camPosition.x, camera->camPosition.y, camera->camPosition.z);
  camera->SetLookAtMode(true);
  camera->eyeAnchor = eye;
  camera->rotatedPosition = Vector(eye.x, eye.y, eye.z, 1);
  const float roll = CameraSettingsActual.CameraZRotation * kRadians;
  camera->upVector = Vector(-std::sin(roll), std::cos(roll), 0, 1);
  // The eye distance's spring goes on from where it stood.
  TppSpringDistance = Length(eye - target) + 2.0f;
  TppSpringTarget = 0.75f * SmoothedDistance;
  // Comes last because eye and up vector must be in place when the matrix is rebuilt.
  camera->UpdateViewMatrix();
}
