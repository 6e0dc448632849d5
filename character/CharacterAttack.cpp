// The attacks of non-player characters: the attack state machine (attack, blocker, hit reaction,
// reload), the blow's resolution as a combat effect with its spread, bursts as the scripts see them, the
// upper body's aim through the procedural joints, the attack range tests and the hit reactions.

#include <cmath>
#include <numbers>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/HitRecord.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshTemplate.h"
#include "physics/LOSData.h"
#include "scene/ObjectManager.h"
#include "script/ScriptEvents.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

// Runs what the upper body is busy with as a timed state: attackState says what it is,
// attackEndTime when it ends and attackHitTime when the blow lands, with MAX_TIME for not pending.
// PerformAttack, NPCReload, the blocker and the hit reaction set these, and AttackStep acts on
// them as their times come. A blow becomes a combat effect with a shot line and stamps
// shootingSince, from which the begin and finish shooting events follow. Aiming is separate: it
// fills joint targets that UpdateAI eases towards. The range tests choose the point to shoot at
// through attackFlag, which FireAttack then uses and clears.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
// A burst is over this long after its stamp.
constexpr double kBurstEnd = 0.2;
// Each shot keeps its burst going this long past the attack's end.
constexpr double kBurstHold = 0.1;
constexpr int32_t kAttackRun = 54;
constexpr int32_t kIdleTargeting = 62;
constexpr int32_t kSneakIdleTargeting = 63;
constexpr int32_t kReload = 64;
constexpr int32_t kHitTypes[4] = {66, 67, 69, 68};  // in front, behind, on the left, on the right

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

CGameTime After(double seconds) {
  return Now() + CGameTime(SecondsToTicks(seconds));
}

// Gives null both for null and for an object that is no weapon, so callers need one test for the
// two.
CWeaponObject* AsWeapon(CBaseObject* object) {
  return dynamic_cast<CWeaponObject*>(object);
}

// Guards the divisions by a length below; a vector this small has no usable direction.
bool IsZero(const CVector3& v) {
  return std::fabs(v.x) <= 0.000001f && std::fabs(v.y) <= 0.000001f && std::fabs(v.z) <= 0.000001f;
}

float Signed(float value) {
  return value < 0.0f ? -1.0f : (value > 0.0f ? 1.0f : 0.0f);
}

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A script's number or point that is not finite: logged, and the call does nothing.
bool Refused(const CBaseObject* self, const char* operation, bool finite) {
  if (finite) return false;
  if (gConsole)
    gConsole->print(1, "%s: %s with a value that is not finite is ignored", self->Name, operation);
  return true;
}

// -1 .. 1 from the runtime's generator.
float Draw() {
  return 2.0f * static_cast<float>(RuntimeRand()) / 32767.0f - 1.0f;
}

}  // namespace

// The stamp may lie ahead of now, which keeps the burst open. An attack ending at 5.0 s is stamped
// 5.1, so the burst finishes once the time is past 5.3, and a shot before then carries it on.
void CBaseCharacterObject::EndBurstIfDue() {
  if (shootingSince == CGameTime::ZERO) return;
  if (Now().TimeDifference(shootingSince) <= kBurstEnd) return;
  // Cleared before the event, so a script that comes back here does not raise it twice.
  shootingSince = CGameTime::ZERO;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_FINISH_SHOOTING>(this);
}

// A zero stamp means no burst is running, so the begin event comes with the first shot and later
// shots just move the stamp.
void CBaseCharacterObject::MarkBurstShot(CGameTime stamp) {
  if (shootingSince == CGameTime::ZERO) RaiseCharacterEvent<SCRIPT_EVENT_ON_BEGIN_SHOOTING>(this);
  shootingSince = stamp;
}

bool CBaseCharacterObject::ReadyToAttack() const {
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  return attackState == ATTACK_STATE_NONE && weapon && weapon->ReadyToShoot();
}

// Shared by attacks, reloads and hit reactions. Restarting lets the same animation play twice in a
// row. The blow is set to not pending, so PerformAttack must set its time after this call. If no
// animation starts, the duration is 0 and the state ends at the next AttackStep. The target is
// left to the caller.
void CBaseCharacterObject::StartUpperBodyAttackAnimation(int32_t type, int32_t state) {
  const float duration = ActivateAnimationByUniidIfDiff(1, type, ACTANIM_SOUND + ACTANIM_RESTART, EventNone,
                                                        -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  EndBurstIfDue();
  attackState = state;
  attackEndTime = After(duration);
  attackHitTime = CGameTime::MAX_TIME;
}

void CBaseCharacterObject::CopyAttackToWholeBody() {
  // The legs join in when they stand in type 0 or idle targeting; a character on the move keeps
  // its leg animation.
  if (trackType[1] == 0 || trackType[1] == kIdleTargeting) CopyTrackAnimation(2, 1);
}

bool CBaseCharacterObject::PerformAttack(CBaseObject* target) {
  if (!ReadyToAttack()) return false;
  // Lets the next line-of-sight test run at once instead of waiting out the interval set by the
  // last one.
  attackClock = Now();
  StartUpperBodyAttackAnimation(kAttackRun, ATTACK_STATE_ATTACK);
  attackTarget_ = target;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  // The blow lands at the animation's "!ATTACK" key, not at the start. Without a slot on the upper
  // track the hit time stays at MAX_TIME and no blow follows.
  if (tmpl && tracks[0].slotIndex != -1)
    attackHitTime =
        Now() + CGameTime(SecondsToTicks(tmpl->GetAnimationKeyTime(tracks[0].slotIndex, "!ATTACK")));
  CopyAttackToWholeBody();
  return true;
}

void CBaseCharacterObject::StartAnimationBlocker(float seconds) {
  if (Refused(this, "StartAnimationBlocker", std::isfinite(seconds))) return;
  // A blocker may start from rest or replace another blocker, with a longer or shorter time, but
  // it does not cut off an attack, a reload or a hit reaction.
  if (attackState != ATTACK_STATE_NONE && attackState != ATTACK_STATE_BLOCKER) return;
  EndBurstIfDue();
  attackState = ATTACK_STATE_BLOCKER;
  attackEndTime = After(seconds);
  attackHitTime = CGameTime::MAX_TIME;
  attackTarget_ = nullptr;
}

void CBaseCharacterObject::NPCReload() {
  CWeaponObject* weapon = AsWeapon(currentWeapon_);
  if (attackState != ATTACK_STATE_NONE || !weapon) return;
  const CWeaponTemplate* tmpl = weapon->GetWeaponTemplate();
  const CWeaponModuleTemplate* loaded = weapon->GetCurrentModuleTemplate();
  // The loaded module decides the ammo; without one the weapon's own ammo types do. This comes
  // before the animation, so a failed reload leaves the state and the tracks untouched.
  const bool reloaded =
      loaded ? weapon->ReloadAmmo(loaded->Ammo_type, loaded) : (tmpl && weapon->ReloadAmmo(tmpl->Ammo_types));
  if (!reloaded) return;
  StartUpperBodyAttackAnimation(kReload, ATTACK_STATE_RELOAD);
  attackTarget_ = nullptr;
  CopyAttackToWholeBody();
}

// Unlike the blocker, this replaces whatever state is running and drops its target and any blow
// still to come.
void CBaseCharacterObject::SetAttackState(int32_t state, float seconds) {
  if (Refused(this, "SetAttackState", std::isfinite(seconds))) return;
  EndBurstIfDue();
  attackState = state;
  attackEndTime = After(seconds);
  attackHitTime = CGameTime::MAX_TIME;
  attackTarget_ = nullptr;
}

void CBaseCharacterObject::AttackStep() {
  const int32_t selfId = id;
  const auto alive = [&] { return !gObjectManager || gObjectManager->FindObjectByID(selfId) == this; };
  const CGameTime now = Now();
  // The blow comes before the end: in a long frame that passes both times, ending first would
  // clear the state and the target, and the blow would be lost. ResolveAttack also needs
  // attackEndTime as it was set.
  if (now >= attackHitTime) {
    if (attackState == ATTACK_STATE_ATTACK) ResolveAttack();
    if (!alive()) return;
    attackHitTime = CGameTime::MAX_TIME;
  }
  if (now >= attackEndTime) {
    // Cleared before EndAttack, whose event may let a script start a new attack; that attack's end
    // time must not be overwritten.
    attackEndTime = CGameTime::MAX_TIME;
    EndAttack();
    if (!alive()) return;
  }
  EndBurstIfDue();
}

void CBaseCharacterObject::EndAttack() {
  const int32_t state = attackState;
  // The state is freed before the event below, so a script answering it finds the character ready
  // for its next attack.
  attackState = ATTACK_STATE_NONE;
  attackTarget_ = nullptr;
  int32_t type = -1;
  if (state == ATTACK_STATE_ATTACK) type = kAttackRun;
  if (state == ATTACK_STATE_RELOAD) type = kReload;
  // A hit reaction has four possible types, so it is read from the upper track before the next
  // activation replaces it. A blocker leaves the type at -1: it has no animation to undo and
  // raises no event.
  if (state == ATTACK_STATE_HIT_REACTION) type = trackType[0];
  if (type < 0) return;
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  ActivateAnimationByUniidIfDiff(1, weapon && weapon->IsBusy() ? kSneakIdleTargeting : 0,
                                 ACTANIM_LOOP + ACTANIM_SOUND, EventNone, -1, -1, -1, CGameTime::ZERO, 1.0f,
                                 -1.0f);
  // The whole body is taken along only if it was playing the same attack; otherwise its own
  // movement goes on.
  if (trackType[1] == type) CopyTrackAnimation(2, 1);
  // Comes last, since the script may delete the character; AttackStep checks for that on return.
  if (state == ATTACK_STATE_ATTACK) RaiseCharacterEvent<SCRIPT_EVENT_ON_ATTACK_PERFORMED>(this);
}

// Picks between the target's usual aiming point and a displaced one. InAttackRange flips the flag
// when the ray is blocked. The target must not be null.
CVector3 CBaseCharacterObject::GetAttackPoint(CBaseObject* target) const {
  CVector3 point;
  if (attackFlag) {
    // The probe's displacement (x along the left vector, y up, z forward) in the target's frame.
    const CVector3 d = GetProbeDisplacement();
    point = target->GetLOSEnd() + target->GetGlobalLeftVector() * d.x + CVector3(0.0f, d.y, 0.0f) +
            target->GetGlobalDirVector() * d.z;
  } else {
    target->GetTargeterPoint(point);
  }
  return point;
}

void CBaseCharacterObject::FireAttack(CCombatEffect* effect, CBaseObject* target) {
  Matrix barrel;
  GunitoBarrello(barrel);
  const CVector3 muzzle(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  CVector3 direction;
  if (target) {
    CVector3 aim = GetAttackPoint(target);
    // Cleared after the point is taken: this shot goes to the point the range test settled on, and
    // the next aim begins again at the usual one.
    attackFlag = 0;
    const float a = weapon ? weapon->GetAccuracy((aim - muzzle).length()) : 0.0f;
    // Accuracy is a percentage that blends the two dispersions. With 75, a minimum setting of 0.8
    // and a maximum setting of 0.1, the spread is 0.25 * 0.8 + 0.75 * 0.1 = 0.275, added to the
    // aim point and not to the angle.
    const float spread = (1.0f - a / 100.0f) * (gGlobalFeel ? gGlobalFeel->Min_accuracy_dispersion : 0.0f) +
                         a / 100.0f * (gGlobalFeel ? gGlobalFeel->Max_accuracy_dispersion : 0.0f);
    // The first draw goes to z and the last to x; another order would give other shots from the
    // same generator state.
    const float first = Draw(), second = Draw(), third = Draw();
    aim.x += third * spread;
    aim.y += second * spread;
    aim.z += first * spread;
    direction = aim - muzzle;
  } else {
    direction = CVector3(barrel.m[2][0], barrel.m[2][1], barrel.m[2][2]);
    // Made unit length first, so that the tangent means the same for each shot: 0.1 turns the line
    // by up to about 5.7 degrees along one sideways axis.
    direction = IsZero(direction) ? CVector3(1.0f, 0.0f, 0.0f) : direction / direction.length();
    const float tangent = tmpl ? tmpl->Blind_shooting_tangent : 0.0f;
    direction.x += Draw() * tangent;
    direction.y += Draw() * tangent;
    direction.z += Draw() * tangent;
  }
  if (!IsZero(direction)) direction = direction / direction.length();
  // The line is as long as the weapon's range, which is why the direction is made unit length
  // again after the spread.
  const CVector3 shot = direction * (tmpl ? tmpl->Range : 0.0f);
  if (effect) effect->SetShotLine(muzzle, shot.x, shot.y, shot.z);
}

void CBaseCharacterObject::ResolveAttack() {
  CBaseObject* weapon = currentWeapon_;
  if (!weapon) return;
  CBaseObject* target = attackTarget_;
  CCombatEffect* effect = CreateCombatEffect(this, target, weapon, 0);
  if (effect) {
    SetCurrentCombatEffect(effect);
    FireAttack(effect, target);
  }
  // Stamped from the attack's end and not from now, so the burst outlasts the rest of the
  // animation. It is marked even if no effect was created.
  MarkBurstShot(attackEndTime + CGameTime(SecondsToTicks(kBurstHold)));
}

// Ends the burst at once. GameUpdate returns early for a dead character, so AttackStep would no
// longer raise the finish event.
void CBaseCharacterObject::NPCDie() {
  if (shootingSince == CGameTime::ZERO) return;
  shootingSince = CGameTime::ZERO;
  RaiseCharacterEvent<SCRIPT_EVENT_ON_FINISH_SHOOTING>(this);
}

// Fires along the barrel without an animation or a change of state. With no attack end to count
// from, the burst is stamped 0.1 s from now.
void CBaseCharacterObject::NPCInstantBlindAttack() {
  CWeaponObject* weapon = AsWeapon(currentWeapon_);
  if (!weapon || !weapon->HasAmmo(true)) return;
  if (CCombatEffect* effect = CreateCombatEffect(this, nullptr, weapon, 0)) {
    SetCurrentCombatEffect(effect);
    FireAttack(effect, nullptr);
  }
  MarkBurstShot(After(kBurstHold));
}

int32_t CBaseCharacterObject::NumOfBulletsToReload() const {
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponModuleObject* module = weapon ? weapon->CurrentAmmo : nullptr;
  const CWeaponModuleTemplate* tmpl = module ? module->GetModuleTemplate() : nullptr;
  // A module of size 30 holding 12 bullets needs 18. Without a weapon, module or template the
  // answer is 0.
  return tmpl ? tmpl->Size - module->CurrentBullets : 0;
}

void CBaseCharacterObject::AimAtPoint(const CVector3& point, bool copyNow) {
  if (Refused(this, "AimAtPoint", IsFinite(point))) return;
  CVector3 eye;
  GetTargeterPoint(eye);
  const CVector3 d = point - eye;
  const float e = d.dot(GetGlobalDirVector());
  std::array<CVector3, PROCANIM_COUNT> targets{};
  // A point beside or behind the character leaves the targets at zero, so the joints return to
  // rest instead of twisting round.
  if (e > 0.0f) {
    const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector& body1 = tmpl ? tmpl->Body1_rotation_scale : zero;
    const Vector& body2 = tmpl ? tmpl->Body2_rotation_scale : zero;
    const Vector& head = tmpl ? tmpl->Head_rotation_scale : zero;
    const Vector& leftArm = tmpl ? tmpl->Left_arm_rotation_scale : zero;
    const Vector& rightArm = tmpl ? tmpl->Right_arm_rotation_scale : zero;
    const float a = std::atan2(d.y, e) * kDegrees;
    const float h = Signed(a);
    float l = std::fabs(a);
    float p1 = 0.0f, p2 = 0.0f;
    // Pitch is shared out from the body upwards. With 40 degrees and scales of 1, the first body
    // joint takes (40 - 10) * 0.2 = 6, the second (34 - 10) * 0.2 = 4.8, and the head and arms get
    // the remaining 29.2. Up to 10 degrees the body stays still.
    if (l > 10.0f) {
      p1 = (l - 10.0f) * 0.2f * body1.x;
      l -= p1;
      if (l > 10.0f) {
        p2 = (l - 10.0f) * 0.2f * body2.x;
        l -= p2;
      }
    }
    const float r = h * l;
    const CWeaponObject* weapon = AsWeapon(currentWeapon_);
    const CWeaponTemplate* wt = weapon ? weapon->GetWeaponTemplate() : nullptr;
    const float b =
        std::atan2(d.dot(GetGlobalLeftVector()), e) * kDegrees + (wt ? wt->Weapon_y_rotation : 0.0f);
    const float g = Signed(b);
    float k = std::fabs(b);
    float y1 = 0.0f;
    // Yaw goes to the two body joints alone. With 30 degrees and scales of 1, the first takes (30
    // - 5) * 0.4 = 10 and the second the remaining 20.
    if (k > 5.0f) {
      y1 = (k - 5.0f) * 0.4f * body1.y;
      k -= y1;
    }
    const float q = g * k * body2.y;
    const float left = -r * leftArm.x;
    const float right = r * rightArm.x;
    // In the body joints the first angle is the yaw and the second the pitch; in the arms the
    // pitch drives the first angle.
    targets[PROCANIM_BODY1] = CVector3(-g * y1, h * p1, 0.0f);
    targets[PROCANIM_BODY2] = CVector3(-q, h * p2, 0.0f);
    targets[PROCANIM_HEAD] = CVector3(0.0f, r * head.y, 0.0f);
    // The arms mirror each other in the first angle and agree in the second: a remaining pitch of
    // 29.2 with scales of 1 gives -29.2 and 29.2, and -8.76 for both.
    targets[PROCANIM_LEFTARM] = CVector3(left, 0.3f * left, 0.0f);
    targets[PROCANIM_RIGHTARM] = CVector3(right, -0.3f * right, 0.0f);
  }
  proceduralRotationTarget = targets;
  // Skips the easing, so the pose takes the aim at once.
  if (copyNow) proceduralRotation = targets;
}

void CBaseCharacterObject::AimAtObject(CBaseObject* object, bool copyNow) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  AimAtPoint(point, copyNow);
}

bool CBaseCharacterObject::InAttackRange(const CVector3& point, bool skipLineOfSight, CBaseObject* target,
                                         LOSData* out) {
  if (Refused(this, "InAttackRange", IsFinite(point))) return false;
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  if (!tmpl) return false;
  const CVector3 position = GetLocalPosition();
  // Cheap tests come first and the ray last. The distance is measured from the character, while
  // the ray starts at the barrel.
  if ((point - position).length() > tmpl->Range) return false;
  if (std::fabs(GetAngleToDirection(point - position)) > 30.0f) return false;
  if (skipLineOfSight) return true;
  const CGameTime now = Now();
  // Rays are spaced 0.2 to 0.4 s apart, at random so that characters don't cast in step. A call in
  // between answers false and leaves out unwritten, so false does not prove that the line is
  // blocked.
  if (now < attackClock) return false;
  attackClock = now + CGameTime(SecondsToTicks(0.2 + 0.2 * RuntimeRand() / 32767.0));
  LOSData record;
  CastLOSRay(GetGunBarrelPosition(), point, record,
             COLLISION_FLAG_AS_BULLET + COLLISION_FLAG_AS_BULLET_EARLY_TEST, target, this);
  if (out) *out = record;
  return record.Type == P_LOS_NONE;
}

bool CBaseCharacterObject::InAttackRange(CBaseObject* target, bool skipLineOfSight) {
  if (!target) return false;
  LOSData record;
  const bool inRange = InAttackRange(GetAttackPoint(target), skipLineOfSight, target, &record);
  // After a blocked ray the next test tries the other aiming point, so a partly covered target can
  // still be found.
  if (!inRange && record.Type != P_LOS_NONE) attackFlag = attackFlag ? 0 : 1;
  return inRange;
}

float CBaseCharacterObject::WeaponRangeUsage(const CVector3& point) const {
  // The largest float stands for beyond range, so callers can compare it like any other answer.
  // Otherwise 1 is the edge of the range: 15 units away with a range of 20 gives 0.75.
  if (Refused(this, "WeaponRangeUsage", IsFinite(point))) return 3.4028235e38f;
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  // A weapon without a range has every point beyond it (no quotient of 0 by 0).
  if (!tmpl || !(tmpl->Range > 0.0f)) return 3.4028235e38f;
  return (point - GetLocalPosition()).length() / tmpl->Range;
}

float CBaseCharacterObject::WeaponRangeUsage(const CBaseObject* object) const {
  if (!object) return 3.4028235e38f;
  CVector3 point;
  object->GetTargeterPoint(point);
  return WeaponRangeUsage(point);
}

void CBaseCharacterObject::PlayHitAnimation(int32_t side) {
  // A movement controlled by its animation is not disturbed by a hit.
  if (controllerActive) return;
  if (side < 0 || side > 3) return;
  // Remembered first, so the copy below depends on what the legs were doing when the hit came.
  const int32_t wholeBody = trackType[1];
  // Takes over from any state, so a hit before the "!ATTACK" key cancels the blow.
  StartUpperBodyAttackAnimation(kHitTypes[side], ATTACK_STATE_HIT_REACTION);
  if (gConsole) gConsole->print("%s: hit animation", Name);
  if (wholeBody == 0 || wholeBody == kIdleTargeting) CopyTrackAnimation(2, 1);
  attackTarget_ = nullptr;
}

void CBaseCharacterObject::ReactToHit(const CVector3& from) {
  if (Dead || IsPlayerCharacter() || !gObjectManager || !gObjectManager->GetLuaReturnFlag()) return;
  // The side is an index into kHitTypes, found from where the hit came from; PlayHitAnimation
  // drops a value outside 0 to 3.
  PlayHitAnimation(Get2ndObjectPosition(from, 90.0f, nullptr));
}

void CBaseCharacterObject::OnHit(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon,
                                 int32_t value, bool hitFlag) {
  OnHitWithReaction(hit, attacker, weapon, value, hitFlag);
}

void CBaseCharacterObject::OnHitWithReaction(const CHitRecord* hit, CBaseObject* attacker,
                                             CWeaponObject* weapon, int32_t value, bool react) {
  // The base class may run scripts that delete the character, so the id is kept for the test after
  // it.
  const int32_t selfId = id;
  CMeshObject::OnHit(hit, attacker, weapon, value, react);
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;
  if (react) ReactToHit(hit ? hit->point : GetLocalPosition());
}

void CBaseCharacterObject::OnHitByWave(float strength, float falloff, const CVector3& direction,
                                       CBaseObject* source) {
  const int32_t selfId = id;
  CMeshObject::OnHitByWave(strength, falloff, direction, source);
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return;
  // Without a source, a point one step against the wave's direction stands in for it: a wave
  // moving along z counts as coming from behind on z.
  ReactToHit(source ? source->GetLocalPosition() : GetLocalPosition() - direction);
}
