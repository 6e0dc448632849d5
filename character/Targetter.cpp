/*
 * Chooses, frame by frame, what the player aims at, which usable object has the focus and how
 * accurate the aim is. Update drives it: a manual ray or an automatic search fills LineOfSight,
 * then comes the focus search, then the selected object, and last the accuracy, which reads the
 * target and the AimStart left by the choice. The object references are plain pointers, so
 * InvalidateObject has to be called before an object goes. A mode change passes through Reset, and
 * the saved record carries values but no references.
 */
#include "character/Targetter.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/ChunkTransfer.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/RuntimeRandom.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "world/freespace/FSMElement.h"

namespace {

using character_chunks::CBlockCursor;

// Offsets of the stored layout.
constexpr size_t kLineOfSight = 40;

// The record in its stored layout, both directions. References (the line of sight's target and hit
// model, focus, selection, the held line of sight) are stored as zero and never read back.
void Image(CTargetter& t, uint8_t* bytes, bool writing) {
  CBlockCursor c(bytes, writing);
  // One list of offsets serves both directions, so a field added here is written and read at the
  // same place. An offset must not change, or older images would be read into the wrong fields.
  c.At(4, t.Mode);
  c.At(8, t.FocusEnabled);
  c.At(9, t.TargetterType);
  c.At(12, t.Range);
  c.At(16, t.TargetRagDoll);
  c.At(24, t.LastNoTargetTime);
  c.At(32, t.AimStart);
  LOSData& los = t.LineOfSight;
  c.At(kLineOfSight + 4, los.Type);
  c.At(kLineOfSight + 8, los.Point);
  c.At(kLineOfSight + 20, los.Normal);
  c.At(kLineOfSight + 32, los.Material);
  c.At(kLineOfSight + 44, los.TriangleFlags);
  c.At(kLineOfSight + 45, los.GlassOnTheWay);
  c.At(kLineOfSight + 46, los.HitGlass);
  c.At(88, t.RayStart);
  c.At(100, t.TargetPoint);
  c.At(112, t.AimPoint);
  c.At(124, t.AimStartPoint);
  c.At(136, t.autotargetterScreenPosition);
  c.At(144, t.MinAccuracy);
  c.At(148, t.MaxAccuracy);
  c.At(152, t.CurrentAccuracy);
  c.At(156, t.IntersectDead);
  c.At(157, t.SightFlag);
  c.At(160, t.LineOfSightAllowance);
  // This field and LineOfSightAllowance lie at or past byte 160, where the second saved chunk ends
  // (18 + 142), so they are in the image but not in the chunks.
  c.At(176, t.HeldType);
}

}  // namespace

CTargetter::CTargetter() {
  LineOfSight.Material = -1;
}

// Reset comes first so that a focused object still hears that it lost the focus. The model is
// owned here and is destroyed after that.
CTargetter::~CTargetter() {
  Reset();
  if (aimModel_) McdModelDestroy(aimModel_);
}

void CTargetter::PlaceAimModel(const CVector3& start, const CVector3& direction, float reach) {
  // Written as a negated comparison so that a NaN reach is refused together with zero and negative
  // ones. The model then stays as it was.
  if (!(reach > 0.0f) || !std::isfinite(reach)) return;
  constexpr float kRadius = 0.02f;
  // The cylinder's length is fixed when it is made, so a new geometry is needed when the reach
  // changes, for example when the weapon runs out of ammunition. Otherwise the model is just
  // moved.
  if (!aimModel_ || reach != aimModelReach_) {
    // The model takes its own reference to the geometry; the one of its making is given up.
    McdGeometry* cylinder = McdCylinderCreate(kRadius, reach * physics_units::kToPhysics);
    if (aimModel_) {
      // Swapping the geometry keeps the same model, so a pointer obtained from GetAimModel stays
      // valid across a change of reach.
      McdModelSetGeometry(aimModel_, cylinder);
    } else {
      aimModel_ = McdModelCreate(cylinder);
    }
    McdGeometryDestroy(cylinder);
    if (!aimModel_) return;
  }
  aimModelReach_ = reach;
  // The look-at frame from the start towards the ray (its z axis points back along the ray, as a view
  // looks down its -z), moved by -reach/2 along that axis: the cylinder spans the ray's reach.
  const CVector3 z = direction * -1.0f;
  // The up vector crossed with a nearly vertical z would be close to zero and give no usable x
  // axis, so the world's x axis helps out there.
  const CVector3 helper = std::fabs(z.y) < 0.99f ? CVector3(0, 1, 0) : CVector3(1, 0, 0);
  CVector3 x = helper.cross(z);
  // A zero direction, which Unit passes through unchanged, makes the cross product zero. The fixed
  // axis avoids a division by zero.
  x = x.length() > 0.0f ? x / x.length() : CVector3(1, 0, 0);
  const CVector3 y = z.cross(x);
  // As z is the reversed direction, subtracting it moves forward: with a reach of 20 the centre
  // lies 10 units along the ray, and is then turned into physics units.
  const CVector3 centre = (start - z * (reach * 0.5f)) * physics_units::kToPhysics;
  const float m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, centre.x, centre.y, centre.z, 1};
  std::memcpy(aimTransform_, m, sizeof m);
  // The model keeps the pointer and not a copy, so the matrix is a member that lives as long as
  // the model. Filling a local array here would leave the model with a dangling transform.
  McdModelSetTransformPtr(aimModel_, aimTransform_);
}

// Focus is emptied before the event is raised, so a handler that asks for the focus finds none,
// and a nested call does not raise the event again.
void CTargetter::DropFocus() {
  CBaseObject* focus = Focus;
  Focus = nullptr;
  if (focus) RaiseCharacterEvent<SCRIPT_EVENT_ON_LOOSE_FOCUS>(focus);
}

// Mode, FocusEnabled, TargetterType, Selected and the aim points keep their values. Because Range
// returns to its default, a range set by ChangeTargetterType must be set after a mode change, not
// before it.
void CTargetter::Reset() {
  DropFocus();
  HeldLineOfSight = nullptr;
  HeldType = P_LOS_NONE;
  LineOfSight = LOSData();
  AimStart = CGameTime();
  LastNoTargetTime = CGameTime();
  TargetRagDoll = 0;
  Range = kDefaultRange;
}

void CTargetter::ChangeMode(int32_t mode, bool focus) {
  if (Mode == mode && (FocusEnabled != 0) == focus) return;
  // The new mode is stored before Reset, so the event raised for the lost focus is handled with
  // the new values in place.
  Mode = mode;
  FocusEnabled = focus ? 1 : 0;
  Reset();
}

// Nothing is reset here: the focus and the line of sight go on, and GetSelectedObject switches
// between Selected and Focus at once.
void CTargetter::ChangeTargetterType(bool type, float range) {
  TargetterType = type ? 1 : 0;
  Range = range;
}

// With AimStart at the present, the aimed share in UpdateAccuracy falls back to 0 and accuracy
// grows again from its minimum, unless the weapon needs no aiming time. The automatic aim point
// starts a new slide from where it stands.
void CTargetter::RestartAiming() {
  AimStart = GameFrame().CurrentFrameTime;
  AimStartPoint = AimPoint;
}

// Must be called while the object still exists, since a focused one is sent an event from here.
void CTargetter::InvalidateObject(CBaseObject* object) {
  // Null would equal the empty references below and be taken for a match.
  if (!object) return;
  if (LineOfSight.Target == object) {
    LineOfSight.Target = nullptr;
    LineOfSight.Type = P_LOS_NONE;
    LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, nullptr};
  }
  // The hit collision model's owner names the selected object in the next update.
  if (LineOfSight.UserData.kind == MODEL_USER_OBJECT && LineOfSight.UserData.owner == object) {
    LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, nullptr};
    ClearHeld();
  }
  if (Selected == object) Selected = nullptr;
  if (Focus == object) DropFocus();
}

void CTargetter::ToImage(uint8_t (&image)[kStoredSize]) const {
  // Gaps between fields and the slots of the references are not touched by the cursor, so they
  // must be zeroed here to give the same bytes for the same state.
  std::memset(image, 0, sizeof image);
  Image(const_cast<CTargetter&>(*this), image, true);
}

void CTargetter::FromImage(const uint8_t (&image)[kStoredSize]) {
  Image(*this, const_cast<uint8_t*>(image), false);
  // The pointer held before the read does not belong to the values just read, so it is cleared
  // along with the hit model's owner.
  LineOfSight.Target = nullptr;
  LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, nullptr};
}

void CTargetter::Serialize(ChunkSaver& saver) {
  uint8_t image[kStoredSize];
  // The image is filled even when the saver reads. Bytes that no chunk covers, such as byte 17 and
  // those from 160 on, or a chunk that was not accepted, thus hold the current values when
  // FromImage takes the whole image back.
  ToImage(image);
  const bool first =
      character_chunks::TransferExact(saver, "tar1", image, kFirstImageSize, "GAME", "Game control");
  const bool second = character_chunks::TransferExact(saver, "tar2", image + kSecondImageStart,
                                                      kSecondImageSize, "GAME", "Game control");
  if (first || second) FromImage(image);
}

// ---- the frame step ------------------------------------------------------------------------------------

namespace {

CGameTime TargetterNow() {
  return GameFrame().CurrentFrameTime;
}

// Null when the player's hands are empty or the current weapon is not a CWeaponObject. The player
// itself must not be null.
CWeaponObject* HeldWeapon(CBaseCharacterObject* player) {
  return dynamic_cast<CWeaponObject*>(player->GetCurrentWeapon());
}

// A vector that is practically zero is returned unchanged, so two coinciding points do not cause a
// division by zero. Callers cannot rely on length 1 in that case.
CVector3 Unit(const CVector3& v) {
  if (std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f) return v;
  const float length = v.length();
  return length > 0.0f ? v / length : v;
}

// The weapon's reach: its Range, or NA_Range without ammunition.
float Reach(CWeaponObject* weapon, const CWeaponTemplate& tmpl) {
  // HasAmmo answers true for a weapon that uses no ammunition, so a fist gets Range. Passing false
  // keeps this question from loading a magazine as a side effect.
  return weapon->HasAmmo(false) ? tmpl.Range : tmpl.NA_Range;
}

// Null and anything that is not a mesh count as not destroyed.
bool IsDestroyedMesh(CBaseObject* object) {
  const auto* mesh = object && object->IsMesh() ? dynamic_cast<const CMeshObject*>(object) : nullptr;
  return mesh && mesh->IsDestroyed();
}

}  // namespace

void CTargetter::Update() {
  CBaseCharacterObject* player = CGameControl::GetPlayer();
  if (!player) {
    LineOfSight.Target = nullptr;
    return;
  }
  if (Mode == MODE_AUTOMATIC) {
    SelectAutomatically(*player);
  } else {
    SelectManually(*player);
    // A close-combat weapon (one that uses no ammunition: a fist) strikes what stands in front of the
    // player: when the aim ray meets no object at all (the sky, the ground, a wall), the figure
    // (a character) in the weapon's cone within its reach is chosen as the automatic mode chooses it.
    const CWeaponObject* weapon = HeldWeapon(player);
    // A dynamic hit rules the cone search out even when its target was dropped, as happens with a
    // destroyed mesh: the aim ray did meet something there.
    if (!LineOfSight.Target && LineOfSight.Type != P_LOS_DYNAMIC && weapon && !weapon->UsesAmmo() &&
        player->physicsInst)
      SelectAutomatically(*player, true);
  }
  if (FocusEnabled) {
    SearchFocus(*player, Mode == MODE_MANUAL);
  } else {
    DropFocus();
  }
  // The owner is an untyped reference whose meaning depends on kind; a static element has a
  // different type, so the kind must be tested before the cast. A null HeldLineOfSight means that
  // the last manual hit was not accepted.
  if (TargetterType && HeldLineOfSight && LineOfSight.UserData.kind == MODEL_USER_OBJECT &&
      LineOfSight.UserData.owner)
    Selected = static_cast<CBaseObject*>(LineOfSight.UserData.owner);
  // Runs last because it needs this frame's target and the AimStart that a change of target has
  // just set.
  UpdateAccuracy(*player);
}

void CTargetter::UpdateAccuracy(CBaseCharacterObject& player) {
  CWeaponObject* weapon = HeldWeapon(&player);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  CBaseObject* target = LineOfSight.Target;
  // Without a target or a weapon template there is nothing to measure, and zeros replace the
  // values of the previous target.
  if (!target || !tmpl) {
    MinAccuracy = MaxAccuracy = CurrentAccuracy = 0.0f;
    return;
  }
  const bool ammo = weapon->HasAmmo(false);
  float rate, base, cap;
  // An empty weapon uses its NA_ values in both modes; the mode matters just for a loaded one.
  if (!ammo) {
    rate = tmpl->NA_Time_to_aim_increase_per_distance_unit;
    base = tmpl->NA_Time_to_aim;
    cap = tmpl->NA_Max_time_to_aim;
  } else if (Mode == MODE_MANUAL) {
    rate = tmpl->Manual_time_to_aim_increase_per_distance_unit;
    base = tmpl->Manual_time_to_aim;
    cap = tmpl->Manual_max_time_to_aim;
  } else {
    rate = tmpl->Time_to_aim_increase_per_distance_unit;
    base = tmpl->Time_to_aim;
    cap = tmpl->Max_time_to_aim;
  }
  CVector3 at;
  target->GetTargeterPoint(at);
  const float m = (at - player.GetLocalPosition()).length();
  // Farther targets take longer. With a base of 1, a rate of 0.1 and a distance of 10 the time is
  // 2; a cap of 1.5 cuts it to 1.5, while a cap of 0 or less means no cap.
  float aimTime = base + rate * m;
  if (cap > 0.0f && aimTime > cap) aimTime = cap;
  const float s = static_cast<float>(TargetterNow().TimeDifference(AimStart));
  const float scaled = aimTime * weapon->timeToAimMultiplier;
  // The share of the aiming time that has passed, from 0 to 1. A time of zero or less counts as
  // fully aimed and is kept out of the division.
  const float d = scaled <= 0.0f ? 1.0f : std::clamp(s / scaled, 0.0f, 1.0f);
  float shake = 1.0f;
  if (ammo) {
    MinAccuracy = tmpl->Minimal_accuracy;
    MaxAccuracy = weapon->GetAccuracy(m);
    // Shaking sets in once the aim has been held longer than Time_to_shake. The first comparison
    // also keeps the divisor below above zero.
    if (tmpl->Time_to_max_shake > tmpl->Time_to_shake && s > tmpl->Time_to_shake) {
      const float e = s - tmpl->Time_to_shake;
      const float g = std::min(1.0f, e / (tmpl->Time_to_max_shake - tmpl->Time_to_shake));
      // The strength grows from Min_shake to Max_shake, both in percent: 10 and 30 at g = 0.5 give
      // 0.2, so at most a fifth of the accuracy is lost at that moment.
      const float j = std::min(1.0f, (tmpl->Min_shake * (1.0f - g) + tmpl->Max_shake * g) * 0.01f);
      // Waves of different pace multiplied together give a wobble that does not look regular. The
      // factor 1.4 can push it past 1, hence the clamp.
      const float c =
          std::clamp(std::cos((std::sin(0.4f * e) * 0.2f + 1.0f) * 3.0f * e) * std::sin(-2.0425f * e) * 1.4f,
                     -1.0f, 1.0f);
      const float r = static_cast<float>(RuntimeRand());
      const float x = (c + 1.0f) / 2.0f * (1.0f - r * std::cos(1.345f * e) * g * 6.103702e-6f);
      // As x is held within 0 and 1, shake stays between 1 - j and 1: it can lower the accuracy
      // but not raise it.
      shake = 1.0f - std::clamp(x, 0.0f, 1.0f) * j;
    }
  } else {
    MinAccuracy = tmpl->NA_Minimal_accuracy;
    MaxAccuracy = std::max(tmpl->NA_Accuracy - m * tmpl->NA_Accuracy_decrease_per_distance_unit,
                           tmpl->NA_Minimal_accuracy);
  }
  // Half the aiming time with a minimum of 20 and a maximum of 80 gives 50, and a shake of 0.9
  // makes it 45.
  CurrentAccuracy = ((1.0f - d) * MinAccuracy + d * MaxAccuracy) * shake;
}

// Focus is left alone, as it belongs to SearchFocus. Emptying HeldLineOfSight also stops Update
// from choosing a selected object again.
void CTargetter::ClearHeld() {
  Selected = nullptr;
  HeldLineOfSight = nullptr;
  HeldType = P_LOS_NONE;
}

void CTargetter::SelectManually(CBaseCharacterObject& player) {
  const GameCamera* camera = CGameControl::GetGameCamera();
  if (!player.physicsInst || !player.physicsInst->GetModel() || !camera) {
    LineOfSight.Target = nullptr;
    return;
  }
  // Kept before the ray overwrites LineOfSight, since the comparison further down decides whether
  // aiming starts anew.
  CBaseObject* previous = LineOfSight.Target;
  RayStart = camera->UnprojectScreenPoint(ScreenAimPoint.x, ScreenAimPoint.y, 0.0f);
  // Two depths under the same screen point give the direction of the ray through it.
  TargetPoint = camera->UnprojectScreenPoint(ScreenAimPoint.x, ScreenAimPoint.y, 0.9f);
  const CVector3 d = Unit(TargetPoint - RayStart);
  // Moves the start along the ray to the point nearest the player's own line-of-sight start, so
  // that things between the camera and the player are not hit. A start at the origin, direction
  // (0,0,1) and a player point at (1,2,5) give (0,0,5).
  RayStart = RayStart + d * (player.GetLOSStart() - RayStart).dot(d);
  CWeaponObject* weapon = HeldWeapon(&player);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  const float reach = tmpl ? Reach(weapon, *tmpl) : 20.0f;
  PlaceAimModel(RayStart, d, reach);
  const int32_t flags = SightFlag ? 2048 + COLLISION_FLAG_AS_SIGHT + COLLISION_FLAG_SINGLE_SIDED
                                  : 2048 + COLLISION_FLAG_AS_BULLET + COLLISION_FLAG_SINGLE_SIDED;
  LineOfSight = CPhysicsWorld::LineOfSight(RayStart, RayStart + d * reach, flags, &player);
  // Range is measured from a point 20 above the player's position. With Range 30, a hit level with
  // that position is accepted at 22 units (distance about 29.7) but not at 23 (about 30.5).
  const CVector3 raised = player.GetLocalPosition() + CVector3(0.0f, 20.0f, 0.0f);
  // Decides the held line of sight and the selection. The target for the weapon is settled
  // separately below, so a hit beyond Range can still be aimed at.
  bool accepted = false;
  CBaseObject* hit = LineOfSight.Target;
  if (LineOfSight.Type != P_LOS_NONE && (LineOfSight.Point - raised).length() <= Range) {
    if (LineOfSight.Type == P_LOS_DYNAMIC && weapon && hit) {
      if (hit->IsMesh() && hit->physicsInst) {
        accepted = !IsDestroyedMesh(hit);
      } else {
        accepted = hit->IsCharacter() || hit->physicsInst || hit->IsUsable();
      }
    }
    if (LineOfSight.Type == P_LOS_STATIC_OBJECT && player.GetActualMovementMode() != MM_WALL_WALK) {
      // A wall element is remembered as the player's wall and offered while it can be entered.
      auto* element = LineOfSight.UserData.kind == MODEL_USER_STATIC_ELEMENT
                          ? static_cast<CFSMElement*>(LineOfSight.UserData.owner)
                          : nullptr;
      if (element && (element->KindFlags & CFSMElement::KIND_FLAG_WALL)) {
        player.SetWallContact(element);
        accepted = player.TryEnterWall(true);
      }
    }
  }
  if (accepted) {
    // Points at this object's own member, so it cannot dangle, but it shows whatever the next ray
    // writes there.
    HeldLineOfSight = &LineOfSight;
    HeldType = LineOfSight.Type;
  } else {
    ClearHeld();
  }
  // With empty hands the target stays as the ray gave it and AimStart is not touched;
  // UpdateAccuracy then yields zeros.
  if (!weapon) return;
  if (LineOfSight.Type == P_LOS_DYNAMIC && hit && (hit->IsCharacter() || hit->physicsInst)) {
    if (IsDestroyedMesh(hit)) {
      LineOfSight.Target = nullptr;
      AimStart = CGameTime::ZERO;
      return;
    }
    TargetPoint = LineOfSight.Point;
    // Just a change of target restarts the aim. Doing it in each frame would hold the accuracy at
    // its start and tell the character again and again that it is targeted.
    if (hit != previous) {
      AimStart = TargetterNow();
      if (hit->IsCharacter())
        if (auto* character = dynamic_cast<CBaseCharacterObject*>(hit)) character->OnTargettedByPlayer();
    }
    // Renews the weapon's action time, which IsBusy reads, so the weapon counts as in use while
    // something is being aimed at.
    weapon->MarkIdleTargeting();
  } else if (LineOfSight.Type == P_LOS_DYNAMIC) {
    LineOfSight.Target = nullptr;
  } else {
    LineOfSight.Target = nullptr;
    AimStart = CGameTime::ZERO;
  }
}

void CTargetter::SelectAutomatically(CBaseCharacterObject& player, bool figuresOnly) {
  float best = std::numeric_limits<float>::max();
  const CVector3 from = player.GetLOSStart();
  CBaseObject* previous = LineOfSight.Target;
  // Cleared first, so a target present at the end is one that passed the tests in this step.
  LineOfSight.Target = nullptr;
  player.FillActionSphereList(player.GetActionRange(0));
  CWeaponObject* weapon = HeldWeapon(&player);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  const auto consider = [&](CBaseObject* candidate) {
    // Reads weapon and tmpl without a test, so it may be called just when tmpl is set, which
    // implies a weapon.
    if (!candidate || (figuresOnly && !candidate->IsCharacter())) return;
    if (candidate->IsCharacter()) {
      if (candidate->IsDead() && !IntersectDead) return;
    } else {
      const CBaseTemplate* own = candidate->GetTemplate();
      if (!candidate->physicsInst || !own || !own->Object_targetable) return;
    }
    CVector3 q;
    candidate->GetTargeterPoint(q);
    const CVector3 e = Unit(q - from);
    const float m = (from - q).length();
    const float reach = Reach(weapon, *tmpl);
    if (m > reach) return;
    const float u = reach > 0.0f ? m / reach : 0.0f;
    // The permitted angle changes in a straight line with distance. At a quarter of the reach, 60
    // at zero and 20 at full reach give 0.75 * 60 + 0.25 * 20 = 50.
    const float limit = (1.0f - u) * tmpl->Autotargeting_angle_at_zero + u * tmpl->Autotargeting_angle;
    float angle = 0.0f;
    if (player.Get2ndObjectPosition(q, limit, &angle) != 0) return;
    // The lower score wins and distance counts squared: an angle of 0.1 at 10 units scores 10 and
    // loses to 0.5 at 4 units, which scores 8.
    const float score = std::fabs(angle) * m * m;
    if (score > best) return;
    best = score;
    // The ray goes 10 units past the aimed point so that it does not end short of the candidate's
    // surface. Anything else it meets first leaves LineOfSight unchanged.
    LOSData sight = CPhysicsWorld::LineOfSight(from, q + e * 10.0f, 6, &player);
    if (sight.Type == P_LOS_DYNAMIC && sight.Target == candidate) LineOfSight = sight;
  };
  // A player carrying a body aims at nothing.
  if (tmpl && !player.GetPickedCharacter()) {
    // The previous target is judged even if the action sphere list no longer holds it, and is
    // skipped in the loop so that it is not tested twice.
    consider(previous);
    for (int32_t i = 0;; ++i) {
      CBaseObject* listed = player.GetObjectFromActionShere(i);
      if (!listed) break;
      if (listed != previous) consider(listed);
    }
  }
  player.ResetActionSphereList();
  CBaseObject* target = LineOfSight.Target;
  const CGameTime now = TargetterNow();
  if (!target) {
    LastNoTargetTime = now;
    return;
  }
  target->GetTargeterPoint(TargetPoint);
  if (target != previous) {
    // LastNoTargetTime is the last automatic step that found nothing. If that is more than half a
    // second back, the aim point is put on the new target at once; otherwise it slides there from
    // where it stands.
    if (now.TimeDifference(LastNoTargetTime) > 0.5) {
      AimPoint = AimStartPoint = TargetPoint;
    } else {
      AimStartPoint = AimPoint;
    }
    AimStart = now;
  }
  if (weapon) weapon->MarkIdleTargeting();
  const float moveTime = gGlobalFeel ? gGlobalFeel->Autotargetter_move_time : 0.0f;
  // With a move time of 0.4, a tenth of a second gives t = 0.25, a quarter of the way. Without a
  // move time the slide is skipped.
  const float t = moveTime > 0.0f ? static_cast<float>(now.TimeDifference(AimStart)) / moveTime : 1.0f;
  if (t >= 1.0f) {
    // After the slide the aim point follows a moving target with a lag: each step leaves 40
    // percent of the gap, so 10 units become 4, then 1.6.
    AimPoint = AimPoint * 0.4f + TargetPoint * 0.6f;
  } else {
    AimPoint = AimStartPoint * (1.0f - t) + TargetPoint * t;
  }
  if (const GameCamera* camera = CGameControl::GetGameCamera()) {
    const Vector clip = Vector(AimPoint, 1.0f) * camera->lastModelView * camera->GetProjectionMatrix();
    // A zero w cannot be divided by, so the last screen position is kept. The result runs from 0
    // to 1 with y turned downwards: 0.5 and 0.5 after the division become (0.75, 0.25).
    if (clip.w != 0.0f)
      autotargetterScreenPosition =
          CVector2((clip.x / clip.w + 1.0f) / 2.0f, 1.0f - (clip.y / clip.w + 1.0f) / 2.0f);
  }
}

void CTargetter::SearchFocus(CBaseCharacterObject& player, bool manual) {
  float best = std::numeric_limits<float>::max();
  const CVector3 from = player.GetLOSStart();
  CBaseObject* previous = Focus;
  // Emptied without DropFocus, because the events wait until the search is over. An object that
  // keeps the focus therefore hears nothing.
  Focus = nullptr;
  player.FillActionSphereList(player.GetActionRange(0));
  const GameCamera* camera = CGameControl::GetGameCamera();
  CMovementMode* mode = player.GetCurrentMovementMode();
  const float maxDistance = gGlobalFeel ? gGlobalFeel->Max_pickup_distance : 0.0f;
  const float maxAngle = gGlobalFeel ? gGlobalFeel->Max_pickup_angle : 0.0f;
  const auto consider = [&](CBaseObject* candidate) {
    if (!candidate || !candidate->IsUsable()) return;
    if (mode && !mode->CanTarget(candidate)) return;
    CVector3 point;
    if (candidate->IsCharacter()) {
      dynamic_cast<CMeshObject*>(candidate)->GetMountPositionVectorOnly(point, 3);
    } else {
      candidate->GetCenterUsingMarkers(point);
    }
    // Height is left out, so an object on the floor or on a shelf is judged by its horizontal
    // distance alone.
    const float dx = point.x - from.x, dz = point.z - from.z;
    if (std::sqrt(dx * dx + dz * dz) > maxDistance) return;
    float angle = 0.0f;
    if (player.Get2ndObjectPosition(point, maxAngle, &angle) != 0) return;
    if (std::fabs(angle) > best) return;
    best = std::fabs(angle);
    if (manual && camera) {
      // In manual mode the object must also lie under the screen aim point: a segment 1000 units
      // long through that point has to cross the box around its markers.
      const CVector3 nearPoint = camera->UnprojectScreenPoint(ScreenAimPoint.x, ScreenAimPoint.y, 0.0f);
      const CVector3 deeper = camera->UnprojectScreenPoint(ScreenAimPoint.x, ScreenAimPoint.y, 0.9f);
      const CVector3 farPoint = nearPoint + Unit(deeper - nearPoint) * 1000.0f;
      CBoundingBox box;
      candidate->GetLocalMarkersBoundingBox(box);
      const Matrix& inverse = candidate->inverseRenderMatrix;
      const bool scene = (candidate->GetType() & TYPE_SCENE) != 0;
      // The box is in the object's local space, so the segment is brought there by the inverse
      // matrix. For scene objects the points are used as they are.
      const CVector3 a = scene ? nearPoint : inverse.MultFrom3To3(nearPoint);
      const CVector3 b = scene ? farPoint : inverse.MultFrom3To3(farPoint);
      if (!box.CollidesWithLineSegment(a, b)) return;
    }
    const int32_t flags = LineOfSightAllowance > 0.0f ? 6 : 7;
    const LOSData sight = CPhysicsWorld::LineOfSight(from, point, flags, &player, candidate);
    // An obstacle close to the point is tolerated: with an allowance of 5, a hit 3 units from it
    // passes and one 8 units away does not.
    if (sight.Type != P_LOS_NONE && (sight.Point - point).length() > LineOfSightAllowance) return;
    Focus = candidate;
  };
  // A player carrying a body uses nothing.
  if (!player.GetPickedCharacter()) {
    consider(previous);
    for (int32_t i = 0;; ++i) {
      CBaseObject* listed = player.GetObjectFromActionShere(i);
      if (!listed) break;
      if (listed != previous) consider(listed);
    }
  }
  if (Focus != previous) {
    // The old object hears of its loss before the new one hears of its gain, and Focus already
    // holds the new object during both events.
    if (previous) RaiseCharacterEvent<SCRIPT_EVENT_ON_LOOSE_FOCUS>(previous);
    if (Focus) RaiseCharacterEvent<SCRIPT_EVENT_ON_GET_FOCUS>(Focus);
  }
  player.ResetActionSphereList();
}
