// The tunnel jump-in, jump-out and crawl modes.

#include "character/MovementModesTunnel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterActions.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/MovementModesWall.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsInst.h"
#include "render/camera/GameCamera.h"
#include "script/LuaSystem.h"

namespace {

using character_chunks::CBlockCursor;
constexpr int32_t kNoiseMoves = 0;

CVector3 OwnerPosition(const CBaseObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// Rows 0 to 2 are the object's axes and row 3 is its position. The tunnel code treats row 2 as the
// forward axis.
CVector3 Row(const Matrix& m, int i) {
  return CVector3(m.m[i][0], m.m[i][1], m.m[i][2]);
}

// The smallest of the three extents of the object's mesh template box; 0 without one.
float SmallestExtent(const CBaseObject& object) {
  const auto* mesh = dynamic_cast<const CMeshObject*>(&object);
  const CMeshTemplate* tmpl = mesh ? mesh->GetMeshTemplate() : nullptr;
  if (!tmpl) return 0.0f;
  const CBoundingBox& box = tmpl->GetMesh().boundingBox;
  // A box of 4 by 2 by 6 gives 2. It is measured on the template, so any scale in the object's own
  // matrix is not counted.
  return std::min({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
}

float XZTiles(const CBaseCharacterObject& player) {
  const CBaseCharacterTemplate* t = player.GetCharacterTemplate();
  return t ? t->XZ_tiles : 0.0f;
}

// Null counts as not a character, so the CanTarget methods built on this accept it.
bool NotACharacter(CBaseObject* object) {
  return !object || !(object->typeBits & TYPE_BASE_CHARACTER);
}

// The stored weapon is forgotten only once a draw action has really become current and taken it
// over. If the change does not lead to one, the weapon stays stored. The action is fetched again
// after the change for that reason.
void DrawWeaponAgain(CBaseCharacterObject& owner) {
  CCharacterAction* action = owner.GetCurrentAction();
  if (!action) return;
  action->ChangeAction(AM_DRAW_WEAPON, true);
  if (auto* draw = dynamic_cast<CCharacterActionDrawWeapon*>(owner.GetCurrentAction())) {
    draw->SetWeapon(owner.GetWeaponToRestore());
    owner.SetWeaponToRestore(nullptr);
  }
}

}  // namespace

float TunnelYaw(const CBaseObject& tunnel) {
  return RotationAnglesDegrees(tunnel.renderMatrix).y;
}

// The point lies in front of the tunnel along its row 2. A fan uses a fixed 10 units. Otherwise a
// wider player stands further off and a thicker tunnel object brings the point nearer: XZ_tiles of
// 2 and a smallest extent of 1.5 give 5 * 2 - 2 * 1.5 = 7 units.
CVector3 TunnelEntryPoint(const CBaseObject& tunnel, const CBaseCharacterObject& player, bool fan) {
  const Matrix& m = tunnel.renderMatrix;
  const float along = fan ? 10.0f : 5.0f * XZTiles(player) - 2.0f * SmallestExtent(tunnel);
  return Row(m, 3) + Row(m, 2) * along;
}

// ---- the jumps -----------------------------------------------------------------------------------------

CMovementModeTunnelJump::CMovementModeTunnelJump(CBaseCharacterObject* owner, int32_t kind)
    : CMovementMode(owner, kind) {
  CanLeave = 1;
  RequestCamera = 1;
}

void CMovementModeTunnelJump::Reset() {
  Fresh = 1;
  CanLeave = 1;
  PhaseEnd = GlideEnd = CGameTime::ZERO;
  Phase = 0;
  Start = Target = CVector3(0.0f, 0.0f, 0.0f);
  // Only the jump in forgets its tunnel; the jump out keeps it across a reset. Fan is kept by
  // both.
  if (IsJumpIn()) Tunnel = nullptr;
}

bool CMovementModeTunnelJump::CanTarget(CBaseObject* object) {
  return NotACharacter(object);
}

// The tunnel is a borrowed pointer. Without this, the end of the jump would call "Close" on a
// deleted object.
void CMovementModeTunnelJump::OnObjectDeleted(CBaseObject* object) {
  if (object && object == Tunnel) Tunnel = nullptr;
}

// Call it after SetFan and after any Reset: Fan selects the formula, and Reset zeroes the target
// computed here. The target is worked out once, so a tunnel that moves later is not followed. A
// null tunnel leaves the old target in place.
void CMovementModeTunnelJump::SetTunnel(CBaseObject* tunnel) {
  Tunnel = tunnel;
  if (!tunnel || !Owner) return;
  const Matrix& m = tunnel->renderMatrix;
  const CVector3 t = Row(m, 3), r0 = Row(m, 0), r2 = Row(m, 2);
  if (IsJumpIn()) {
    Target = Fan ? t + r2 * 3.0f : TunnelEntryPoint(*tunnel, *Owner, false);
    Target.y = 0.0f;
  } else if (Fan) {
    // A fan is left sideways and backwards at a fixed height. For an unrotated fan at the origin
    // the target is (3, 5.5, -9.37).
    Target = t + r0 * 3.0f - r2 * 9.37f;
    Target.y = 5.5f;
  } else {
    // A plain tunnel's exit: two units back along its forward axis, at the player's height.
    Target = t - r2 * 2.0f;
    Target.y = OwnerPosition(*Owner).y;
  }
}

// The returned length decides when the whole jump ends; the glide has its own, fixed duration.
// Only the jump out records the number in Animation.
float CMovementModeTunnelJump::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const int32_t animation = IsJumpIn() ? (Fan == 1 ? 214 : 166) : (Fan == 1 ? 215 : 167);
  if (!IsJumpIn()) Animation = animation;
  return Owner->ActivateAnimationByUniidIfDiff(3, animation, 2, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
}

// The first call starts the animation and the glide, later calls wait for PhaseEnd, and the last
// one closes the tunnel and changes mode. The movement between these is made by Move.
int32_t CMovementModeTunnelJump::ProcessInput(int32_t /*flags*/) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  CBaseCharacterObject* owner = Owner;
  if (Phase == 0 && Fresh) {
    if (IsJumpIn()) owner->ResetProcBodyRotation();
    PhaseStart = now;
    PhaseEnd = now + CGameTime::FromSeconds(UpdateAnimation());
    Start = OwnerPosition(*owner);
    owner->StartAnimationMovementController();
    StartYaw = owner->Rotation.y;
    // The jump in turns the player to face against the tunnel's yaw, and the jump out along it. A
    // tunnel at 90 gives -90 for the jump in, which Move turns into 270. Without a tunnel the yaw
    // does not change.
    TargetYaw = Tunnel ? TunnelYaw(*Tunnel) - (IsJumpIn() ? 180.0f : 0.0f) : StartYaw;
    GlideEnd = now + CGameTime::FromSeconds(0.5);
    Fresh = 0;
    // Once begun, a jump out cannot be left until it ends, whereas a jump in leaves CanLeave at 1.
    if (!IsJumpIn()) CanLeave = 0;
    Phase = 1;
  }
  // A zero PhaseEnd means that no jump has been started. An animation of length 0 passes this test
  // at once and ends the jump in the same call.
  if (PhaseEnd == CGameTime::ZERO || now < PhaseEnd) return 1;
  // Kept in a local because Reset clears the member for a jump in, and the script call after the
  // mode change still needs the tunnel.
  CBaseObject* tunnel = Tunnel;
  CPhysicsInst* body = owner->physicsInst;
  if (IsJumpIn()) {
    owner->ActivateAnimationByUniidIfDiff(3, 0, 32, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    if (body) {
      body->SetPhysicsVelocity(CVector3(0.0f, 0.0f, 0.0f));
      body->SetPhysicsAngularVelocity(CVector3(0.0f, 0.0f, 0.0f));
    }
    owner->StopAnimationMovementController(false);
    if (tunnel) gLua.CallObjectMethod(tunnel, "Close");
    // Widened for the time in the tunnel; the end of the jump out sets it back to 0.
    if (gGameControl) gGameControl->Targetter.LineOfSightAllowance = 10.0f;
    // The mode changes before the script is called, so "TunnelJumpInEnd" finds the player already
    // crawling.
    ChangeMode(MM_SNEAK_TUNEL, true);
    gLua.CallObjectMethodObject(owner, "TunnelJumpInEnd", tunnel);
  } else {
    if (gGameControl) {
      gGameControl->Targetter.LineOfSightAllowance = 0.0f;
      gGameControl->SetTPPMode(false);
    }
    owner->StopAnimationMovementController(false);
    const CVector3 p = OwnerPosition(*owner);
    // Drops the player to height 0 and keeps x and z. A fan's glide ends at height 5.5, so this
    // step is what brings the body down.
    if (body) body->SetPosition(p.x, 0.0f, p.z);
    if (tunnel) gLua.CallObjectMethod(tunnel, "Close");
    if (body) {
      body->SetPhysicsVelocity(CVector3(0.0f, 0.0f, 0.0f));
      body->SetPhysicsAngularVelocity(CVector3(0.0f, 0.0f, 0.0f));
    }
    owner->ActivateAnimationByUniidIfDiff(3, 0, 32, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    ChangeMode(MM_WALK, true);
    gLua.CallObjectMethodObject(owner, "TunnelJumpOutEnd", tunnel);
    // Comes after the change to walking. A failed walk to the tunnel leaves the weapon stored for
    // exactly this call.
    DrawWeaponAgain(*owner);
  }
  Move(CVector3(0.0f, 0.0f, 0.0f));
  return 1;
}

void CMovementModeTunnelJump::Move(const CVector3& /*direction*/) {
  if (!Owner) return;
  CPhysicsInst* body = Owner->physicsInst;
  // The character drive is set to zero on every call, since the glide places the body directly and
  // a leftover move would pull against it.
  if (body) body->MoveCharacter(CVector3(0.0f, 0.0f, 0.0f), 0.0f);
  if (Phase != 1) return;
  // The span is the half second set in ProcessInput, so 0.2 s after the start t is 0.4. From then
  // on t stops at 1, and the player is held at the target until the animation ends. A span of zero
  // counts as finished, which avoids a division by zero.
  const double span = GlideEnd.TimeDifference(PhaseStart);
  const float t =
      span > 0.0 ? static_cast<float>(std::min(1.0, Now().TimeDifference(PhaseStart) / span)) : 1.0f;
  // A negative target yaw is brought into the positive range before the interpolation, so -90
  // becomes 270.
  const float yaw = interpolateRotation(StartYaw, TargetYaw < 0.0f ? TargetYaw + 360.0f : TargetYaw, t);
  if (body) {
    body->SetRotation(CVector3(0.0f, yaw, 0.0f));
  } else {
    Owner->SetRotation(CVector3(0.0f, yaw, 0.0f));
  }
  if (GameCamera* camera = CGameControl::GetGameCamera()) camera->camRotation.y = yaw - 180.0f;
  const CVector3 at = Start + (Target - Start) * t;
  if (body) body->SetPosition(at.x, at.y, at.z);
  // The owner is moved as well as the body, so the glide also works for an owner without one.
  Owner->SetPosition(at);
}

void CMovementModeTunnelJump::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  const int32_t size = IsJumpIn() ? kInBlockSize : kOutBlockSize;
  // The jump in has the larger layout, so one buffer serves both kinds, and size limits how much
  // of it is transferred.
  uint8_t block[kInBlockSize] = {};
  const bool in = IsJumpIn();
  const auto visit = [this, in](CBlockCursor& c) {
    c.At(0, tunnelSpare0);
    c.At(4, StartYaw);
    c.At(8, TargetYaw);
    if (in) {
      c.At(12, tunnelSpare1);
      c.At(16, GlideEnd);
      // The jump in stores Fresh as a single byte. The copy back does nothing new when saving, but
      // when loading it is the step that brings the value into the member.
      uint8_t fresh = static_cast<uint8_t>(Fresh);
      c.At(24, fresh);
      Fresh = fresh;
      c.At(28, Target);
      c.At(40, Start);
      c.At(52, Fan);
    } else {
      // The jump out has no second spare field, so everything from GlideEnd on has different
      // offsets from the jump in. The two layouts must not be merged, or saved jumps would be
      // misread.
      c.At(12, Fresh);
      c.At(16, GlideEnd);
      c.At(24, Target);
      c.At(36, Start);
      c.At(48, Fan);
    }
  };
  character_chunks::TransferModeBlock(direction, block, size, owner, visit);
  gChunkSaver.SaveObjectRef("$gat", Tunnel);
}

// ---- the crawl -----------------------------------------------------------------------------------------

CMovementModeSneakTunnel::CMovementModeSneakTunnel(CBaseCharacterObject* owner)
    : CMovementMode(owner, MM_SNEAK_TUNEL) {
  CanLeave = 1;
  RequestCamera = 1;
}

// Unlike the roll, the forward diagonals (5 and 6) crawl at the sideways speed.
float CMovementModeSneakTunnel::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  switch (Direction) {
    case 1:
      return t->Tunnel_F_speed;
    case 2:
    case 7:
    case 8:
      return t->Tunnel_B_speed;
    case 3:
    case 4:
    case 5:
    case 6:
      return t->Tunnel_LR_speed;
    default:
      return 0.0f;
  }
}

bool CMovementModeSneakTunnel::CanTarget(CBaseObject* object) {
  return NotACharacter(object);
}

int32_t CMovementModeSneakTunnel::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  // Set on every call, so the crawling body size is restored if something else changed it in the
  // meantime.
  if (Owner->physicsInst) Owner->physicsInst->SetCharacterBodySize(1);
  if (flags & (MOVE_FORWARD | MOVE_BACKWARD | MOVE_STRAFE_LEFT | MOVE_STRAFE_RIGHT)) {
    const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
    // Noise depends on the keys held, not on distance covered. A Crouch_noise_range of 6 with a
    // multiplier of 0.5 is heard within 3; without a template the range is 0.
    Owner->GenerateNoise(kNoiseMoves, OwnerPosition(*Owner),
                         (t ? t->Crouch_noise_range : 0.0f) * NoiseMultiplier, false);
  }
  DecodeDirection(flags);
  UpdateAnimation();
  return 1;
}

float CMovementModeSneakTunnel::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const CGameTime now = Now();
  float speed = 1.0f;
  if (Direction >= 1 && Direction <= 8) {
    // The eight moving animations follow the direction codes: 1 gives 76 and 8 gives 83. Number 75
    // is lying still and 84 is turning on the spot.
    Animation = 75 + Direction;
    const CBaseCharacterTemplate* t = Owner->GetCharacterTemplate();
    speed = t ? t->Tunnel_Time_Scale : 1.0f;
  } else {
    CMovementCameraHooks* hooks = GetMovementCameraHooks();
    const bool tpp = hooks && hooks->IsTPPMode();
    const bool pending = hooks && hooks->GetCameraRotationStored() != 0.0f;
    // In third person, or with no camera rotation waiting, no new turn starts, but one already
    // running plays on until TurnEndTime.
    if (tpp || !pending) {
      Animation = now >= TurnEndTime ? 75 : 84;
    } else {
      hooks->StoreCameraRotation();
      // Each new camera rotation pushes the end of the turn forward by half the length of
      // animation 18; a length of 1.2 s keeps 84 playing for 0.6 s.
      TurnEndTime = now + CGameTime::FromSeconds(0.5f * Owner->GetAnimationTimeByUniid(18));
      Animation = 84;
    }
  }
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, speed, -1.0f);
  // The upper body follows the crawl only when ApplyTargetingPose returns true.
  if (ApplyTargetingPose()) Owner->SyncUpperBodyAnimation();
  return length;
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CMovementMode> MakeJumpIn(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeTunnelJump>(&owner, MM_TUNEL_JUMP_IN);
}
std::unique_ptr<CMovementMode> MakeJumpOut(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeTunnelJump>(&owner, MM_TUNEL_JUMP_OUT);
}
std::unique_ptr<CMovementMode> MakeSneakTunnel(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeSneakTunnel>(&owner);
}

}  // namespace

// As with the other modes, this must run before one of these kinds is first created through its
// maker. Both jumps use one class, told apart by the kind.
void RegisterTunnelMovementModes() {
  CMovementMode::RegisterMaker(MM_TUNEL_JUMP_IN, &MakeJumpIn);
  CMovementMode::RegisterMaker(MM_TUNEL_JUMP_OUT, &MakeJumpOut);
  CMovementMode::RegisterMaker(MM_SNEAK_TUNEL, &MakeSneakTunnel);
}
