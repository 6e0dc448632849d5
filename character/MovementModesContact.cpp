// The carry, catch and silent kill modes.

#include "character/MovementModesContact.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "character/CharacterAction.h"
#include "character/CharacterActions.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/storage/ChunkSaver.h"
#include "effects/HitRecord.h"
#include "math/Random.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"
#include "script/LuaSystem.h"

namespace {

using character_chunks::CBlockCursor;
// The object rotations are in degrees, while the sine and cosine calls take radians.
constexpr float kDegToRad = 0.017453292519943295f;

CVector3 OwnerPosition(const CBaseObject& owner) {
  return CVector3(owner.renderMatrix.m[3][0], owner.renderMatrix.m[3][1], owner.renderMatrix.m[3][2]);
}

// GetAnimationKeyTime gives 0 for a missing key, so the time then equals now and the event is due
// at once.
CGameTime After(CGameTime now, float seconds) {
  return now + CGameTime::FromSeconds(seconds);
}

// ZERO stands for "not set". Setting a time back to ZERO once it is handled is what makes an event
// fire a single time.
bool Due(CGameTime time, CGameTime now) {
  return time != CGameTime::ZERO && now >= time;
}

// The result is in physics units, a tenth of the world units: 1.5 in physics is 15 in the world.
// Callers must scale before comparing it with an object position.
CVector3 BodyPosition(const MdtBody* body) {
  float p[3];
  MdtBodyGetPosition(body, p);
  return CVector3(p[0], p[1], p[2]);
}

// Null at any step of the chain gives null, so callers test only the result.
CRagDoll* DollOf(CBaseCharacterObject* character) {
  return character && character->physicsInst ? character->physicsInst->GetRagDoll() : nullptr;
}

// The type bit turns away other objects, and null, before the dynamic_cast is made.
CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  if (!object || !(object->typeBits & TYPE_BASE_CHARACTER)) return nullptr;
  return dynamic_cast<CBaseCharacterObject*>(object);
}

// The profiler counter around the victim's "Die".
CPerfCounter& DieCounter() {
  // Made on the first call and shared by all silent kills.
  static CPerfCounter counter;
  return counter;
}

}  // namespace

// Takes the other character out of the collision world so that it cannot push against the player
// while a mode places it by hand. Without a physics instance on the other side there is nothing to
// do.
void DetachFromPlayer(CBaseCharacterObject& player, CBaseCharacterObject& other) {
  McdModel* mine = player.physicsInst ? player.physicsInst->GetModel() : nullptr;
  CPhysicsInst* theirs = other.physicsInst;
  if (!theirs) return;
  McdModel* model = theirs->GetModel();
  if (mine && model) McdSpaceDisablePair(mine, model);
  // The test keeps a second call, such as the pairing after a load, from removing a model that has
  // already left the space.
  if (model && McdModelIsInSpace(model)) McdSpaceRemoveModel(model);
  if (MdtBody* body = theirs->GetBody()) MdtBodyDisable(body);
}

// ---- carry ---------------------------------------------------------------------------------------------

CMovementModeCarry::CMovementModeCarry(CBaseCharacterObject* owner) : CMovementMode(owner, MM_CARRY) {
  CanLeave = 0;
  RequestCamera = 1;
}

// A carrier can only drag the body backward. It does so at the forward walking speed, so the
// template's Walk_B_speed has no effect in this mode.
float CMovementModeCarry::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  // Only backwards: every code with a backward part.
  return Direction == 2 || Direction == 7 || Direction == 8 ? t->Walk_F_speed : 0.0f;
}

// This only forgets the joint pointers. The joints themselves must already have been destroyed, as
// OnDropped and OnObjectDeleted do, or they would go on tying the two bodies together.
void CMovementModeCarry::Reset() {
  Fresh = 1;
  CanLeave = 0;
  Carried = nullptr;
  LimbLeft = LimbRight = nullptr;
  JointLeft = JointRight = nullptr;
  Phase = 0;
  MassRatio = 1.0f;
  PickupTime = GrabEnd = CGameTime::ZERO;
}

// Picks the pair of limbs, hands or feet, that is nearer to the given world position. It needs all
// four elements with a body each; otherwise it returns false with both results null.
bool CMovementModeCarry::ChooseLimbs(CBaseCharacterObject& body, const CVector3& from, CRagDollElement*& left,
                                     CRagDollElement*& right) {
  left = right = nullptr;
  CRagDoll* doll = DollOf(&body);
  if (!doll) return false;
  CRagDollElement* leftFoot = doll->FindElement("mdl.l__stopa");
  CRagDollElement* rightFoot = doll->FindElement("mdl.r_stopa");
  CRagDollElement* leftHand = doll->FindElement("mdl.l_dlon");
  CRagDollElement* rightHand = doll->FindElement("mdl.r_dlon");
  for (const CRagDollElement* e : {leftFoot, rightFoot, leftHand, rightHand})
    if (!e || !e->body) return false;
  const auto distance = [&from](const CRagDollElement* e) {
    // The limb's position is scaled up by 10 to match the world units of the other point.
    return (BodyPosition(e->body) * 10.0f - from).length();
  };
  const float feet = distance(leftFoot) + distance(rightFoot);
  const float hands = distance(leftHand) + distance(rightHand);
  // The pairs are compared by their sums: feet at 12 + 13 = 25 against hands at 9 + 10 = 19 picks
  // the hands. Equal sums pick the feet.
  if (feet > hands) {
    left = leftHand;
    right = rightHand;
  } else {
    left = leftFoot;
    right = rightFoot;
  }
  return true;
}

// Only records the body and tells the script. The joints follow later, when ProcessInput reaches
// the "!PICKUP" time of the pickup animation.
void CMovementModeCarry::OnPickedUp(CBaseObject* object) {
  CBaseCharacterObject* body = AsCharacter(object);
  if (!body || !Owner) return;
  Carried = body;
  gLua.CallObjectMethodObject(body, "OnPickedUp", Owner);
}

void CMovementModeCarry::StoreMountTransform() {
  if (Carried) Carried->GetMountPosition(MountTransform, 3);
}

// Ties the carried rag-doll to the carrier. Each early return leaves both joints null, which
// ProcessInput takes as a failed pickup and answers with OnDropped.
void CMovementModeCarry::AttachCarried() {
  // 1
  CRagDoll* doll = DollOf(Carried);
  if (!Owner || !doll) return;
  // 2
  CRagDollElement* left = nullptr;
  CRagDollElement* right = nullptr;
  if (!ChooseLimbs(*Carried, OwnerPosition(*Owner), left, right)) return;
  LimbLeft = left;
  LimbRight = right;
  const MdtBody* carrier = Owner->physicsInst ? Owner->physicsInst->GetBody() : nullptr;
  const float own = carrier ? MdtBodyGetMass(carrier) : 0.0f;
  float carried = 0.0f;
  for (int32_t i = 0; i < doll->GetElementCount(); ++i)
    if (const CRagDollElement* e = doll->GetElement(i); e && e->body) carried += MdtBodyGetMass(e->body);
  // The combined mass relative to the carrier's own: a carrier of 80 with a body of 40 gives 120 /
  // 80 = 1.5. A carrier without mass gives 1, which also avoids a division by zero.
  MassRatio = own > 0.0f ? (own + carried) / own : 1.0f;
  // 3: the body no longer collides with characters while carried.
  Carried->SetCarryPermit(0);
  // 4
  StoreMountTransform();
  // 5: the two attach points at the carrier's hands, in physics units.
  const Matrix& m = Owner->renderMatrix;
  // The first three rows of the matrix are the carrier's axes and the last is its position.
  const CVector3 r0(m.m[0][0], m.m[0][1], m.m[0][2]), r1(m.m[1][0], m.m[1][1], m.m[1][2]),
      r2(m.m[2][0], m.m[2][1], m.m[2][2]), t(m.m[3][0], m.m[3][1], m.m[3][2]);
  // Only the position is scaled by 0.1, as the offsets are already in physics units. The two
  // points lie on opposite sides along the first axis and at nearly the same offset along the
  // second.
  const CVector3 a1 = t * 0.1f + r0 * 0.18446f + r1 * 0.81894f + r2 * 0.0617f;
  const CVector3 a2 = t * 0.1f - r0 * 0.22198f + r1 * 0.82509f + r2 * 0.04141f;
  // 6: each limb takes the point that keeps the summed reach smaller.
  const CVector3 l = BodyPosition(left->body), r = BodyPosition(right->body);
  const float straight = (l - a1).length() + (r - a2).length();
  const float crossed = (l - a2).length() + (r - a1).length();
  // With 0.3 + 0.3 straight against 0.5 + 0.4 crossed, the left limb goes to the first point. This
  // keeps the limbs from crossing over; a tie stays straight.
  if (straight <= crossed) {
    CreateJoints(left, right, a1, a2);
  } else {
    CreateJoints(left, right, a2, a1);
  }
}

// Expects points in physics units. Either joint may come out null, so the caller has to check
// both.
void CMovementModeCarry::CreateJoints(CRagDollElement* left, CRagDollElement* right,
                                      const CVector3& leftPoint, const CVector3& rightPoint) {
  // An existing joint stops the call, since overwriting its pointer would leave a live joint that
  // can no longer be destroyed.
  if (JointLeft || JointRight || !gPhysicsDetail || !Owner || !Owner->physicsInst) return;
  MdtBody* carrier = Owner->physicsInst->GetBody();
  if (!carrier) return;
  const auto join = [&](CRagDollElement* limb, const CVector3& at) -> MdtConstraint* {
    if (!limb || !limb->body) return nullptr;
    // The limb is put on the attach point before the joint is made, so the joint starts without a
    // gap that the solver would have to pull shut.
    MdtBodySetPosition(limb->body, at.x, at.y, at.z);
    MdtConstraint* joint = MdtConstraintCreate(gPhysicsDetail->GetWorld(), KA_JOINT_BALL_AND_SOCKET);
    if (!joint) return nullptr;
    MdtConstraintSetBodies(joint, limb->body, carrier);
    const float p[3] = {at.x, at.y, at.z};
    MdtConstraintSetPosition(joint, p);
    MdtConstraintEnable(joint);
    return joint;
  };
  JointLeft = join(left, leftPoint);
  JointRight = join(right, rightPoint);
}

// Each joint is disabled before it is destroyed. Clearing the pointers makes a second call
// harmless and lets CreateJoints work again.
void CMovementModeCarry::DestroyJoints() {
  for (MdtConstraint** joint : {&JointLeft, &JointRight}) {
    if (!*joint) continue;
    MdtConstraintDisable(*joint);
    MdtConstraintDestroy(*joint);
    *joint = nullptr;
  }
}

// Ends the carry from outside or after a failed pickup. It sets Phase 2, and ProcessInput then
// does the actual change of mode.
void CMovementModeCarry::OnDropped() {
  Phase = 2;
  // Two joints mean that the body was really carried; only then are its permit restored and the
  // script told.
  if (JointLeft && JointRight) {
    if (CBaseCharacterObject* body = Carried) {
      body->SetCarryPermit(1);
      // Done before the script call, after which the body is no longer used, as the script may
      // delete it.
      if (CRagDoll* doll = DollOf(body)) doll->TouchActivity();
      gLua.CallObjectMethodObject(body, "OnDropped", Owner);
      Carried = nullptr;
    }
  }
  // A lone joint (its partner could not be made) goes too.
  DestroyJoints();
  LimbLeft = LimbRight = nullptr;
  Carried = nullptr;
  MassRatio = 1.0f;
}

void CMovementModeCarry::OnObjectDeleted(CBaseObject* object) {
  if (!object || object != Carried) return;
  // The body's limbs go with it: the joints first, then the carry ends.
  DestroyJoints();
  LimbLeft = LimbRight = nullptr;
  Carried = nullptr;
  MassRatio = 1.0f;
  // When another mode is current, the phase is left alone, as there is no carry to end.
  if (Owner && Owner->GetCurrentMovementMode() == this) Phase = 2;
}

float CMovementModeCarry::UpdateAnimation() {
  if (!Owner) return 0.0f;
  switch (Direction) {
    case 2:
      Animation = 162;
      break;
    case 7:
      Animation = 164;
      break;
    case 8:
      Animation = 165;
      break;
    default:
      // Standing still, forward and pure sideways input share 163. A code outside 0 to 8 falls
      // back to animation 0.
      Animation = Direction >= 0 && Direction <= 8 ? 163 : 0;
  }
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(2, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  return length;
}

// Runs through three phases: 0 starts the pickup animation, 1 joins the body and carries it, 2
// hands back. The phases are separate tests and not else branches, so a failed pickup goes from 1
// to 2 and leaves the mode within one call.
int32_t CMovementModeCarry::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  // 1
  if (!Carried) CanLeave = 1;
  // 2
  DecodeDirection(flags);
  // 3
  if (Phase == 0 && Fresh) {
    // Fresh lets the pickup start once; Reset sets it again for the next carry.
    Fresh = 0;
    Phase = 1;
    Animation = 216;
    const float length =
        Owner->ActivateAnimationByUniidIfDiff(3, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    Owner->SyncUpperBodyAnimation();
    PickupTime = After(now, GetAnimationKeyTime(216, "!PICKUP"));
    GrabEnd = After(now, length);
  }
  // 4
  if (Phase == 1) {
    if (!Fresh && Due(PickupTime, now)) {
      AttachCarried();
      UpdateAnimation();
      // Marks the joining as done. Without it the attach step would run again on each frame.
      PickupTime = CGameTime::ZERO;
      // Nothing was joined (no body, or one without its limbs): the carry ends instead of pulling nothing.
      if (!JointLeft || !JointRight) OnDropped();
    } else if (PickupTime == CGameTime::ZERO && now >= GrabEnd) {
      UpdateAnimation();
    }
  }
  // 5
  if (Phase == 2) {
    UpdateAnimation();
    CBaseCharacterObject* owner = Owner;
    ReturnToBasicMode();
    if (CCharacterAction* action = owner->GetCurrentAction()) {
      // The hands go back to the weapon that was put away for the carry. The current action is
      // fetched anew afterwards because the change replaces it; if the draw action did not become
      // current, the cast gives null and the weapon to restore stays stored.
      action->ChangeAction(AM_DRAW_WEAPON, true);
      if (auto* draw = dynamic_cast<CCharacterActionDrawWeapon*>(owner->GetCurrentAction())) {
        draw->SetWeapon(owner->GetWeaponToRestore());
        owner->SetWeaponToRestore(nullptr);
      }
    }
    // Comes last, as it clears the phase that this branch depends on, and leaves the mode ready
    // for another carry.
    Reset();
  }
  return 1;
}

void CMovementModeCarry::Move(const CVector3& direction) {
  if (!Owner || !Owner->physicsInst) return;
  Owner->physicsInst->MoveCharacter(direction, GetSpeed());
  if (Carried && JointLeft && JointRight) {
    // The stored mount transform is refreshed after the carrier has moved, and only while both
    // joints hold.
    StoreMountTransform();
    if (CRagDoll* doll = DollOf(Carried)) doll->HitAlongRay(CVector3(0, 0, 0), CVector3(0, 1, 0), 0.0f);
  }
}

void CMovementModeCarry::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  uint8_t block[kBlockSize] = {};
  character_chunks::TransferModeBlock(direction, block, kBlockSize, owner, [this](CBlockCursor& c) {
    // The offsets are the saved layout: the 64-byte matrix takes 4 to 67, the ratio 68 and the two
    // times 72 and 80. Moving one would make existing saves read wrongly.
    c.At(0, carrySpare);
    c.At(1, Fresh);
    c.At(4, MountTransform);
    c.At(68, MassRatio);
    c.At(72, PickupTime);
    c.At(80, GrabEnd);
  });
  gChunkSaver.SaveObjectRef("$gat", Carried);
  const bool reading = direction != 0;
  for (const auto& [tag, joint] : {std::pair<const char*, MdtConstraint**>{"%joL", &JointLeft},
                                   std::pair<const char*, MdtConstraint**>{"%joR", &JointRight}}) {
    // Writing passes the existing joint in. Reading starts from null, so a non-null value
    // afterwards means that the load made one.
    MdtConstraint* made = reading ? nullptr : *joint;
    gChunkSaver.BeginChunk(tag);
    gChunkSaver.SaveJoint(made);
    gChunkSaver.EndChunk(tag);
    if (!reading) continue;
    if (made) {
      // A joint that the mode still holds is destroyed before the loaded one takes its place.
      if (*joint) {
        MdtConstraintDisable(*joint);
        MdtConstraintDestroy(*joint);
      }
      *joint = made;
    } else if (!gChunkSaver.IsGroupMissing() && gConsole) {
      // Printed only if the saved group exists but gave no joint; a group that is missing
      // altogether is passed over silently.
      gConsole->print(1, "Character %s: the carry joint '%s' names bodies that are gone; none is made", owner,
                      tag);
    }
  }
}

// ---- catch ---------------------------------------------------------------------------------------------

CMovementModeCatch::CMovementModeCatch(CBaseCharacterObject* owner) : CMovementMode(owner, MM_CATCH) {
  CanLeave = 0;
  RequestCamera = 1;
}

// A quarter of the walking speed: a Walk_F_speed of 4 gives 1. The backward diagonals 7 and 8
// count as sideways here, unlike in the carry mode.
float CMovementModeCatch::GetSpeed() {
  const CBaseCharacterTemplate* t = Owner ? Owner->GetCharacterTemplate() : nullptr;
  if (!t) return 0.0f;
  if (Direction == 1) return 0.25f * t->Walk_F_speed;
  if (Direction == 2) return 0.25f * t->Walk_B_speed;
  if (Direction >= 3 && Direction <= 8) return 0.25f * t->Walk_LR_speed;
  return 0.0f;
}

// Drops the held character without touching it, so anything still to be done to it, such as making
// its rag-doll, has to come first.
void CMovementModeCatch::Reset() {
  Fresh = 1;
  CanLeave = 0;
  Phase = 0;
  PhaseStart = PhaseEnd = CGameTime::ZERO;
  Held = nullptr;
  HeldAnimation = 0;
  PairingPending = 0;
}

// Marks the character dead at the grab, well before any kill animation, and takes it out of the
// collision world because Move places it from now on. Null simply lets go.
void CMovementModeCatch::SetHeld(CBaseCharacterObject* character) {
  Held = character;
  if (!character || !Owner) return;
  character->Dead = 1;
  DetachFromPlayer(*Owner, *character);
}

void CMovementModeCatch::OnObjectDeleted(CBaseObject* object) {
  if (object && object == Held) Held = nullptr;
}

float CMovementModeCatch::UpdateAnimation() {
  if (!Owner) return 0.0f;
  // One row for each direction code, the player's animation first and the held character's second.
  // The second is always the first plus 14, as it is for the grab and kill pairs below.
  static constexpr int32_t kHold[9][2] = {{168, 182}, {170, 184}, {175, 189}, {173, 187}, {174, 188},
                                          {171, 185}, {172, 186}, {176, 190}, {177, 191}};
  int32_t mine = 0, theirs = 0;
  if (Phase == 0) {
    mine = 178;
    theirs = 192;
  } else if (Phase == 1) {
    const int32_t code = Direction >= 0 && Direction <= 8 ? Direction : 0;
    mine = kHold[code][0];
    theirs = kHold[code][1];
  } else if (Phase == 2) {
    // Picks one of three kill pairs: 1 gives 180 for the player and 194 for the victim. Each call
    // draws again, so phase 2 must call this once only.
    const int r = RandomIntScaled(3, 3);
    if (r >= 0 && r <= 2) {
      mine = 179 + r;
      theirs = 193 + r;
    }
  }
  Animation = mine;
  HeldAnimation = theirs;
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(3, mine, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  if (Held) {
    Held->ActivateAnimationByUniidIfDiff(3, theirs, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
    Held->SyncUpperBodyAnimation();
  }
  return length;
}

int32_t CMovementModeCatch::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  // The flag stays set until the held character is there, so the pairing waits if the reference is
  // still null.
  if (PairingPending && Held) {
    // The pairing of a loaded game: the held character is taken off the player again.
    PairingPending = 0;
    SetHeld(Held);
  }
  DecodeDirection(flags);
  if (Phase == 0 && Fresh) {
    Fresh = 0;
    // The grab animation has to be chosen while Phase is still 0; in phase 1 the same call would
    // pick a hold.
    PhaseEnd = After(now, UpdateAnimation());
    Phase = 1;
  } else if (Phase == 1) {
    // PhaseEnd is not cleared, so once the grab is over the hold animation follows the direction
    // on each frame.
    if (Due(PhaseEnd, now)) UpdateAnimation();
  } else if (Phase == 2) {
    // ZERO means that the kill animation has not started. Whoever sets Phase 2 must also clear
    // PhaseEnd; the old grab time would already have passed and the animation would be skipped.
    if (PhaseEnd == CGameTime::ZERO) {
      PhaseEnd = After(now, UpdateAnimation());
      // A kill animation of length 0 still counts as set.
      if (PhaseEnd == CGameTime::ZERO) PhaseEnd = now + CGameTime(1);
    } else if (now >= PhaseEnd) {
      // The held character falls as its rag-doll, where it has a physics instance for one.
      if (Held && Held->physicsInst) Held->physicsInst->CreateDoll(-1.0f, -1.0f, -1.0f, nullptr);
      ChangeMode(PreviousKind, true);
      Reset();
    }
  }
  return 1;
}

void CMovementModeCatch::Move(const CVector3& direction) {
  if (!Owner) return;
  // The player moves only during the hold; the grab and the kill keep the capsule in place.
  if (Owner->physicsInst) Owner->physicsInst->MoveCharacter(direction, Phase == 1 ? GetSpeed() : 0.0f);
  if (!Held) return;
  const float a = Owner->Rotation.y * kDegToRad;
  Held->SetRotation(CVector3(Owner->Rotation.x, Owner->Rotation.y, Owner->Rotation.z));
  // Keeps the held character 7 units in front of the player: yaw 0 adds (0, 0, 7) and yaw 90 adds
  // (7, 0, 0).
  Held->SetPosition(OwnerPosition(*Owner) + CVector3(7.0f * std::sin(a), 0.0f, 7.0f * std::cos(a)));
}

void CMovementModeCatch::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  uint8_t block[kBlockSize] = {};
  character_chunks::TransferModeBlock(direction, block, kBlockSize, owner, [this](CBlockCursor& c) {
    c.At(0, catchSpare);
    c.At(1, Fresh);
    c.At(4, HeldAnimation);
  });
  // The held character, which the block cannot hold: a load takes it back and pairs it again.
  gChunkSaver.SaveObjectRef("$hld", Held);
  // The pairing is left to the next ProcessInput instead of being done during the load.
  if (direction != 0) PairingPending = 1;
}

// ---- silent kill ------------------------------------------------------------------------------------------

CMovementModeSilentKill::CMovementModeSilentKill(CBaseCharacterObject* owner)
    : CMovementMode(owner, MM_SILENTKILL) {
  CanLeave = 0;
  RequestCamera = 0;
}

// Also puts Force back to 500 and SlideBlend to 0. It must run before SetVictim, as it would wipe
// the victim and the slide data.
void CMovementModeSilentKill::Reset() {
  Fresh = 1;
  KillTime = EndTime = CGameTime::ZERO;
  PhaseStart = PhaseEnd = CGameTime::ZERO;
  Victim = nullptr;
  VictimMatrix = Matrix::Identity();
  SlideStart = CVector3(0.0f, 0.0f, 0.0f);
  VictimYaw = 0.0f;
  SlideBlend = 0.0f;
  Force = 500.0f;
  RequestCamera = 0;
  KillKind = 0;
  CanLeave = 0;
  Phase = 0;
  VictimAnimation = 0;
}

// Records both ends of the slide: where the player stands now and which way the victim faces.
// SlideBlend is not touched, so the slide starts from the beginning only after a Reset.
void CMovementModeSilentKill::SetVictim(CBaseCharacterObject* victim, int32_t kind, float force) {
  KillKind = kind;
  Force = force;
  Victim = victim;
  if (Owner) SlideStart = OwnerPosition(*Owner);
  if (!victim || !Owner) return;
  VictimYaw = victim->Rotation.y;
  VictimMatrix = victim->renderMatrix;
  // Set at the start of the kill, while the script's "Die" comes later, at the animation's
  // "!ATTACK" key.
  victim->Dead = 1;
  DetachFromPlayer(*Owner, *victim);
}

void CMovementModeSilentKill::OnObjectDeleted(CBaseObject* object) {
  if (object && object == Victim) Victim = nullptr;
}

int32_t CMovementModeSilentKill::GetCameraAnimation() {
  if (Phase != 0) return 0;
  // An unknown kind falls back to 0. Kinds 0, 1 and 2 give the player 208, 210 and 212.
  const int32_t kind = KillKind >= 0 && KillKind <= 2 ? KillKind : 0;
  Animation = 208 + 2 * kind;
  return Animation;
}

// Besides starting both animations this sets the kill and end times from now, so a second call
// during the kill would postpone them.
float CMovementModeSilentKill::UpdateAnimation() {
  if (!Owner) return 0.0f;
  const CGameTime now = Now();
  const int32_t kind = KillKind >= 0 && KillKind <= 2 ? KillKind : 0;
  Animation = Phase == 0 ? 208 + 2 * kind : 0;
  // The victim's animation is the odd number after the player's: kind 1 pairs 210 with 211.
  VictimAnimation = Phase == 0 ? 209 + 2 * kind : 0;
  const float length =
      Owner->ActivateAnimationByUniidIfDiff(3, Animation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  Owner->SyncUpperBodyAnimation();
  KillTime = After(now, GetAnimationKeyTime(Animation, "!ATTACK"));
  const float back = GetAnimationKeyTime(Animation, "!CAMERABACK");
  // The camera may return before the animation ends. With no "!CAMERABACK" key, the end of the
  // animation is used.
  EndTime = After(now, back != 0.0f ? back : length);
  if (Victim) {
    Victim->ActivateAnimationByUniidIfDiff(3, VictimAnimation, 3, 0, -1, -1, -1, CGameTime::ZERO, 1.0f,
                                           -1.0f);
    Victim->SyncUpperBodyAnimation();
  }
  return length;
}

// Needs a victim, which ProcessInput checks. Both script calls may delete it, so the local pointer
// is compared with Victim after each one and not used if they differ; OnObjectDeleted clears
// Victim.
void CMovementModeSilentKill::Kill() {
  CBaseCharacterObject* victim = Victim;
  {
    CPerfScope timed(DieCounter());
    gLua.CallObjectMethod(victim, "Die");
  }
  if (Victim != victim) return;  // the script deleted it
  Matrix mount = Matrix::Identity();
  victim->GetMountPosition(mount, 5);
  CHitRecord hit;
  hit.valid = 1;
  hit.object = victim;
  // The blood effect starts at the mount's position and points along the matrix's third row.
  hit.point = CVector3(mount.m[3][0], mount.m[3][1], mount.m[3][2]);
  hit.direction = CVector3(mount.m[2][0], mount.m[2][1], mount.m[2][2]);
  hit.matrix = mount;
  victim->StartSpecialEffect("HitBloodNormal", 0.0f, &hit);
  gLua.CallObjectMethodObject(victim, "ComputeRandomHitMarks", Owner);
  if (Victim != victim || !Owner) return;
  // The head push, only where the victim has a rag-doll with a head element and its body.
  CRagDoll* doll = DollOf(victim);
  CRagDollElement* head = doll ? doll->FindElement("mdl.glowa") : nullptr;
  if (!head || !head->body) return;
  // A sleeping body would ignore the push. Old velocities and forces are cleared before it wakes,
  // so that only the new push acts on it.
  if (!MdtBodyIsEnabled(head->body)) {
    MdtBodySetLinearVelocity(head->body, 0, 0, 0);
    MdtBodySetAngularVelocity(head->body, 0, 0, 0);
    MdtBodyResetForces(head->body);
    MdtBodyEnable(head->body);
  }
  const float b = Owner->Rotation.y * kDegToRad;
  // The push goes along the player's side axis plus half of the forward axis. At yaw 0 that is (1,
  // 0, 0.5), normalized to about (0.89, 0, 0.45).
  const CVector3 d =
      CVector3(std::cos(b) + 0.5f * std::sin(b), 0.0f, 0.5f * std::cos(b) - std::sin(b)).normalized();
  // The default Force of 500 becomes a push of 5000.
  const CVector3 f = d * (10.0f * Force);
  const CVector3 p = BodyPosition(head->body);
  MdtBodyAddForceAtPosition(head->body, f.x, f.y, f.z, p.x, p.y, p.z);
}

// The whole kill runs in phase 0, with Fresh marking the start and three times marking the
// camera's return, the death and the end. The end is tested last, so a death due in the same frame
// still happens before the mode is left.
int32_t CMovementModeSilentKill::ProcessInput(int32_t flags) {
  if (!Owner) return 0;
  const CGameTime now = Now();
  DecodeDirection(flags);
  if (Phase == 0 && Fresh) {
    Fresh = 0;
    const float length = UpdateAnimation();
    PhaseStart = now;
    PhaseEnd = After(now, length);
  }
  if (Due(EndTime, now)) {
    // Cleared before the script call so that "EndSilentKill" is raised once.
    EndTime = CGameTime::ZERO;
    gLua.CallObjectMethod(Owner, "EndSilentKill");
  }
  if (Due(KillTime, now) && Victim) {
    KillTime = CGameTime::ZERO;
    Kill();
  }
  if (Phase == 0 && !Fresh && now >= PhaseEnd) ReturnToBasicMode();
  return 1;
}

void CMovementModeSilentKill::Move(const CVector3& direction) {
  if (!Owner) return;
  CPhysicsInst* body = Owner->physicsInst;
  // Zero speed: the input direction does not move the player, the slide below does.
  if (body) body->MoveCharacter(direction, 0.0f);
  if (!Victim) return;
  // The slide takes a quarter of a second: a frame of 0.02 s adds 0.08, and the cap at 1 keeps the
  // player from overshooting.
  SlideBlend = std::min(1.0f, SlideBlend + 4.0f * GameFrame().CurrentFrameElapsedTime);
  const float yaw = interpolateRotation(Owner->Rotation.y, VictimYaw, SlideBlend);
  Owner->SetRotation(CVector3(0.0f, yaw, 0.0f));
  const float v = Victim->Rotation.y * kDegToRad;
  // The target is 8 units behind the victim; at yaw 0 that is an offset of (0, 0, -8).
  const CVector3 behind = OwnerPosition(*Victim) + CVector3(-8.0f * std::sin(v), 0.0f, -8.0f * std::cos(v));
  const CVector3 at = SlideStart + (behind - SlideStart) * SlideBlend;
  if (body) {
    // The capsule and the object get the same point, so the physics and the drawn position stay
    // together.
    body->SetPosition(at.x, at.y, at.z);
  }
  Owner->SetPosition(at);
}

// Builds a matrix with the victim's full rotation, placed at the spot 8 units behind it where the
// slide ends. A victim with zero rotation gives identity axes; with no victim the whole matrix is
// identity.
Matrix CMovementModeSilentKill::GetKillCameraMatrix() const {
  Matrix m = Matrix::Identity();
  if (!Victim) return m;
  const float x = Victim->Rotation.x * kDegToRad, y = Victim->Rotation.y * kDegToRad,
              z = Victim->Rotation.z * kDegToRad;
  const float sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
              cz = std::cos(z);
  const float rows[3][3] = {{cz * cy, sz * cy, -sy},
                            {sy * sx * cz - sz * cx, cz * cx + sx * sz * sy, sx * cy},
                            {sx * sz + cz * sy * cx, cx * sz * sy - sx * cz, cx * cy}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = rows[i][j];
    m.m[i][3] = 0.0f;
  }
  const CVector3 p = OwnerPosition(*Victim) + CVector3(-8.0f * sy, 0.0f, -8.0f * cy);
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
  return m;
}

void CMovementModeSilentKill::Serialize(int32_t direction) {
  CMovementMode::Serialize(direction);
  const char* owner = Owner ? Owner->Name : "";
  uint8_t block[kBlockSize] = {};
  character_chunks::TransferModeBlock(direction, block, kBlockSize, owner, [this](CBlockCursor& c) {
    // The offsets are fixed by the save format: the victim's matrix fills 20 to 83 and the slide's
    // start 84 to 95. The victim and KillKind are not in the block and follow as chunks of their
    // own.
    c.At(0, killSpare0);
    c.At(4, VictimAnimation);
    c.At(8, killSpare1);
    c.At(12, KillTime);
    c.At(20, VictimMatrix);
    c.At(84, SlideStart);
    c.At(96, VictimYaw);
    c.At(100, SlideBlend);
    c.At(104, Force);
    c.At(108, Fresh);
    c.At(112, killSpare2);
    c.At(116, EndTime);
  });
  gChunkSaver.SaveObjectRef("$ene", Victim);
  character_chunks::Transfer(gChunkSaver, "MMod", KillKind, owner);
}

// ---- the makers ----------------------------------------------------------------------------------------

namespace {

// These three makers pass no kind because each class sets its own in the constructor.
std::unique_ptr<CMovementMode> MakeCarry(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeCarry>(&owner);
}
std::unique_ptr<CMovementMode> MakeCatch(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeCatch>(&owner);
}
std::unique_ptr<CMovementMode> MakeSilentKill(CBaseCharacterObject& owner) {
  return std::make_unique<CMovementModeSilentKill>(&owner);
}

}  // namespace

// Until this has run, requests for the carry, catch or silent kill mode find nothing.
void RegisterContactMovementModes() {
  CMovementMode::RegisterMaker(MM_CARRY, &MakeCarry);
  CMovementMode::RegisterMaker(MM_CATCH, &MakeCatch);
  CMovementMode::RegisterMaker(MM_SILENTKILL, &MakeSilentKill);
}
