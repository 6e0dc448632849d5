// The character object: construction and destruction, the state reset, the lists, the game start and
// the other steps of its life, its notifications, its capsule and the small operations around them.

#include "character/CharacterObject.h"
#include "character/CharacterEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "character/CarriedItems.h"
#include "character/CharacterChannels.h"
#include "character/CharacterDamageEffect.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/MotionBlurTrail.h"
#include "core/data/CategoryLists.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "math/Random.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsVolume.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"
#include "sound/SoundStub.h"

namespace {

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

// Events are told apart by the text of their name, not by id. The match is exact and minds case,
// so "Death" is not "DEATH".
bool NameIs(CNotifyEvent event, const char* name) {
  return std::strcmp(GetNotifyName(event.id), name) == 0;
}

// Every character that exists, in the order they were made, and the same set for the membership test
// while a deletion's walk runs (a handler may delete characters).
struct CCharacterRegistry {
  // Gives the deletion walk its steady order; the constructor and destructor change it together
  // with the set below.
  std::vector<CBaseCharacterObject*> order;
  // Its pointers are compared by address and not followed, so a stale pointer from a copy of the
  // order can be looked up here.
  std::unordered_set<const CBaseCharacterObject*> members;
};

CCharacterRegistry& Registry() {
  // Allocated on first use and not deleted, so the registry still exists for a character that is
  // destroyed during static destruction at program exit.
  static CCharacterRegistry* registry = new CCharacterRegistry();
  return *registry;
}

}  // namespace

// Valid types run from 0 to 216. The markers 218 (no animation) and 219 (override attack) fall
// outside and give null, as does a missing category list, so callers must be ready for null.
const char* GetCharacterAnimationName(int32_t type) {
  // The standard animations of the category lists begin with the character animation table.
  if (type < 0 || type >= kCharacterAnimationCount || !gCategoryLists) return nullptr;
  return gCategoryLists->GetList(CATEGORY_STANDARD_ANIMATIONS).GetValue(type);
}

// ---- construction and destruction ----------------------------------------------------------------

CBaseCharacterObject::CBaseCharacterObject() {
  Registry().order.push_back(this);
  Registry().members.insert(this);
  typeBits |= TYPE_BASE_CHARACTER;
  damageEffect_ = std::make_unique<CCharacterDamageEffect>(this);
  mimicry_ = std::make_unique<CMimicrySettings>();
  // The call is virtual, but during construction it reaches this class's version and not an
  // override in a derived class. The damage effect and the mimicry settings already exist by now.
  ResetCharacterState();
}

CBaseCharacterObject::~CBaseCharacterObject() {
  CCharacterRegistry& registry = Registry();
  // Leaving the set comes first: a ForgetObjectEverywhere walk under way then skips this
  // character, although its copied order still holds the pointer.
  registry.members.erase(this);
  // The search is sure to find the entry because each constructor adds one; erasing at end() would
  // be undefined behaviour.
  registry.order.erase(std::find(registry.order.begin(), registry.order.end(), this));
  // Skeleton nodes may point into this object's rotation arrays, which disappear with it, so the
  // pointers are taken back while the arrays still exist.
  ForgetProceduralJoints();
  ClearPath();
  DeleteModesAndActions();
  if (CObjectManager* manager = gObjectManager) {
    if (links_.IsOnPlayerCharactersList) manager->ForgetObject(this);
    manager->RemoveObjectFromCharactersList(this);
    manager->RemoveObjectFromPlayerCharactersList(this);
  }
  // The effect holds a pointer back to its owner, so it is destroyed here, while the character's
  // other members are still alive, rather than left to the implicit member destruction.
  damageEffect_.reset();
  motionBlurTrail_.reset();
  channels_.clear();
  overrideAttackAnimation_.clear();
  overrideAttackUses = 0;
  actionSphereList_.clear();
  // Scripts can hold pointers straight into pathNodes_, so they must let go before the vector is
  // cleared.
  ReleasePathNodeReferences();
  pathNodes_.clear();
}

CPropertyList* CBaseCharacterObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBaseCharacterObject);
}

// The type bit is tested before the static_cast, so a template of another kind counts as none.
// Callers have to handle null both for that case and for a character that is not bound yet.
CBaseCharacterTemplate* CBaseCharacterObject::GetCharacterTemplate() const {
  CBaseTemplate* tmpl = GetTemplate();
  return tmpl && (tmpl->GetType() & TYPE_BASE_CHARACTER) ? static_cast<CBaseCharacterTemplate*>(tmpl)
                                                         : nullptr;
}

void CBaseCharacterObject::ResetCharacterState() {
  const CGameTime now = Now();
  ClearPath();
  // The delay below is the random number's share of 32767 times the interval: with an interval of
  // 0.5 s, 16384 gives about 0.25 s and 32767 the full 0.5 s. Without a template the first check
  // is due at once.
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  // The first perception checks of many characters spread over one interval.
  nextVisibilityCheck = tmpl ? now + CGameTime::FromSeconds(static_cast<double>(Mesh_random_number) *
                                                            tmpl->Visibility_check_interval / 32767.0)
                             : now;
  attackClock = now;
  attackFlag = 0;
  visibilityProbe = 0;
  controllerActive = 0;
  attackState = 0;
  // MAX_TIME lies beyond any frame time, so neither the blow nor the end of an attack comes due
  // until an attack sets real times.
  attackEndTime = CGameTime::MAX_TIME;
  attackHitTime = CGameTime::MAX_TIME;
  shootingSince = moveCommandTime = lastMovedTime = idleHoldTime = lastNoiseTime = CGameTime::ZERO;
  lastNoiseStrength = 0.0f;
  lastMoveStep = 0;
  losEndDisplacement = CVector3(0.0f, 0.0f, 0.0f);
  visibilityRangeMultiplier = 1.0f;
  overrideAttackAnimation_.clear();
  overrideAttackUses = 0;
  rememberedObject_ = nullptr;
  attackTarget_ = nullptr;
  BlendObject(0.0f, 0.0f, 1);
  ladderContact_ = nullptr;
  wallContact_ = nullptr;
  // The member starts as 0, which means carried, so this line is what lets a new character's
  // rag-doll meet other characters.
  carryPermit_ = 1;
  weaponToRestore_ = nullptr;
  // Angles and targets are cleared as a pair; with an old target left in place, the joint easing
  // would turn the body back towards it.
  proceduralRotation.fill(CVector3(0.0f, 0.0f, 0.0f));
  proceduralRotationTarget.fill(CVector3(0.0f, 0.0f, 0.0f));
  RememberLocation();
}

// The position is the translation row of the world matrix, while the rotation comes from
// GetLocalRotation and so holds yaw alone, with pitch and roll zero.
void CBaseCharacterObject::RememberLocation() {
  rememberedPosition_ = CVector3(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
  rememberedRotation_ = GetLocalRotation();
}

// ---- lists -------------------------------------------------------------------------------------------

void CBaseCharacterObject::SetTemplate(CBaseTemplate* objectTemplate) {
  // The template is bound before the list call, so the character is already complete when it joins
  // the list.
  CMeshObject::SetTemplate(objectTemplate);
  if (gObjectManager) gObjectManager->AddObjectToCharactersList(this);
}

// List and class names change side by side. Without an object manager the class names still
// change, but the list membership that the rest of this class tests does not.
void CBaseCharacterObject::SetPlayerCharacter(bool on) {
  if (on) {
    if (gObjectManager) gObjectManager->AddObjectToPlayerCharactersList(this);
    ModifyClass("+#PC;-NPC");
  } else {
    if (gObjectManager) gObjectManager->RemoveObjectFromPlayerCharactersList(this);
    ModifyClass("-#PC;+NPC");
  }
}

bool CBaseCharacterObject::ChangeTemplate(const char* templateFileName) {
  if (!CMeshObject::ChangeTemplate(templateFileName)) return false;
  // Slots and types describe animations of the old template, so they are set back to "none" once
  // the change has succeeded; after a failure the tracks keep what they had.
  trackSlot = {-1, -1};
  trackType = {-1, -1};
  trackCategory = {0, 0};
  return true;
}

// ---- movement modes and actions ----------------------------------------------------------------------

void CBaseCharacterObject::CreateMovementModes() {
  // This flag is the condition for having modes at all, so the list membership must be settled
  // before the call.
  if (!links_.IsOnPlayerCharactersList) return;
  // The kinds in the order they are made, with the per-mode flag (-1: as the mode makes it).
  static constexpr int32_t kModes[][2] = {{MM_RUN, 1},         {MM_WALK, 1},          {MM_SNEAK, -1},
                                          {MM_SNEAK_TUNEL, 0}, {MM_JUMP, 1},          {MM_JUMP_WALK, 1},
                                          {MM_CLIMB, 0},       {MM_WALL_WALK, 1},     {MM_BLOCK, 0},
                                          {MM_TOPOINT, 0},     {MM_CARRY, 1},         {MM_CLIMB_JUMP, 0},
                                          {MM_ROLL, 0},        {MM_TUNEL_JUMP_IN, 0}, {MM_TUNEL_JUMP_OUT, 0},
                                          {MM_CATCH, 0},       {MM_NULL, 0},          {MM_SILENTKILL, 0},
                                          {MM_LEAN, 1}};
  modes_.clear();
  // currentMode_ does not own its mode. After the clear it would point at a destroyed object, so
  // it is emptied before new modes are made.
  currentMode_ = nullptr;
  for (const auto& entry : kModes) {
    // Every kind of the table has its class; a maker missing from the registry leaves its kind out.
    std::unique_ptr<CMovementMode> mode = CMovementMode::Make(*this, entry[0]);
    if (!mode) continue;
    // For example, MM_RUN has its flag set to 1 and MM_CLIMB to 0, while MM_SNEAK with -1 keeps
    // the value its constructor gave it.
    if (entry[1] >= 0) mode->ActionFlag = static_cast<uint8_t>(entry[1]);
    modes_.push_back(std::move(mode));
  }
  // FindMovementMode searches by halves and needs ascending kinds, so the table above can keep its
  // own order. A mode added later must not break this sorting.
  std::stable_sort(modes_.begin(), modes_.end(),
                   [](const auto& a, const auto& b) { return a->GetKind() < b->GetKind(); });
  // Gives null when no run mode could be made; the accessors in the header allow for a missing
  // current mode.
  currentMode_ = FindMovementMode(MM_RUN);
}

void CBaseCharacterObject::CreateActions() {
  if (!links_.IsOnPlayerCharactersList) return;
  static constexpr int32_t kActions[] = {AM_FREE,        AM_ATTACK, AM_RELOAD,    AM_DRAW_WEAPON,
                                         AM_HIDE_WEAPON, AM_THROW,  AM_THROW_LOW, AM_BLOCK};
  actions_.clear();
  currentAction_ = nullptr;
  // Each kind in the table must have a maker, since the sort below calls GetKind on every entry.
  for (const int32_t kind : kActions) actions_.push_back(CCharacterAction::Make(*this, kind));
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const auto& a, const auto& b) { return a->GetKind() < b->GetKind(); });
  currentAction_ = FindAction(AM_FREE);
}

// lower_bound stops at the first kind not below the wanted one, so equality still has to be
// tested. With kinds 2, 5 and 9, asking for 5 finds it, while asking for 6 stops at 9 and gives
// null.
CMovementMode* CBaseCharacterObject::FindMovementMode(int32_t kind) const {
  const auto at = std::lower_bound(modes_.begin(), modes_.end(), kind,
                                   [](const auto& mode, int32_t k) { return mode->GetKind() < k; });
  return at != modes_.end() && (*at)->GetKind() == kind ? at->get() : nullptr;
}

// Works like FindMovementMode and relies on the sort in CreateActions. The returned pointer stays
// owned by actions_ and is valid until the actions are rebuilt or deleted.
CCharacterAction* CBaseCharacterObject::FindAction(int32_t kind) const {
  const auto at = std::lower_bound(actions_.begin(), actions_.end(), kind,
                                   [](const auto& action, int32_t k) { return action->GetKind() < k; });
  return at != actions_.end() && (*at)->GetKind() == kind ? at->get() : nullptr;
}

// The current pointers are emptied before the objects they refer to are destroyed. Shrinking the
// vectors also asks for their storage back, which clear alone would keep.
void CBaseCharacterObject::DeleteModesAndActions() {
  currentMode_ = nullptr;
  modes_.clear();
  modes_.shrink_to_fit();
  currentAction_ = nullptr;
  actions_.clear();
  actions_.shrink_to_fit();
}

// ---- the life cycle ----------------------------------------------------------------------------------

void CBaseCharacterObject::GameStart(CGameTime startTime, int32_t phase, bool reloaded) {
  CMeshObject::GameStart(startTime, phase, reloaded);
  if (phase == 1) {
    // Flags 40 are ACTANIM_NOINTERP (8) plus ACTANIM_IMMEDIATE (32); the null slot name selects
    // "Idle".
    ActivateAnimation(nullptr, 40, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
    return;
  }
  if (phase != 0) return;
  // The reset comes before the lists and modes are set up, and it runs for a loaded game as well
  // as for a fresh one.
  ResetCharacterState();
  CObjectManager* manager = gObjectManager;
  // After a load the flag in links_ already tells whether this is a player character. On a fresh
  // start the template's Player_character decides, unless the class "NoPC" forbids it.
  if (reloaded) {
    if (manager) {
      manager->AddObjectToCharactersList(this);
      // A player character moves to the end of the list.
      if (links_.IsOnPlayerCharactersList) {
        manager->RemoveObjectFromPlayerCharactersList(this);
        manager->AddObjectToPlayerCharactersList(this);
      }
    }
  } else {
    const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
    if (tmpl && tmpl->Player_character && !TestClass("NoPC") && manager)
      manager->AddObjectToPlayerCharactersList(this);
  }
  MapColor = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  ladderContact_ = nullptr;
  wallContact_ = nullptr;
  // Both calls depend on the list membership settled above and return at once for other
  // characters. Moved higher up, they would leave a new player character without modes and
  // actions.
  CreateMovementModes();
  CreateActions();
  // Carried items are handed out, and Dead cleared, on a fresh start alone. Doing this after a
  // load would give the items a second time and bring a dead character back to life.
  if (!reloaded) {
    if (const CBaseCharacterTemplate* tmpl = GetCharacterTemplate())
      ParseCarriedItems(this, tmpl->Carried_items.Get(), 's', nullptr);
    Dead = 0;
    if (damageEffect_) damageEffect_->Reset();
    currentCombatEffect_ = nullptr;
  } else if (links_.IsOnPlayerCharactersList) {
    currentCombatEffect_ = nullptr;
  }
}

bool CBaseCharacterObject::EnsureRenderDataAt(CGameTime time) {
  const bool result = CMeshObject::EnsureRenderDataAt(time);
  // The class is tested on each call, so adding "CutsceneOnly" later still takes effect. Removing
  // the class clears the flag but does not enable or show the character again.
  cutsceneOnly_ = TestClass("CutsceneOnly") ? 1 : 0;
  if (cutsceneOnly_) {
    TotalDisable(true, true, true);
    Hide(true, true);
  }
  return result;
}

bool CBaseCharacterObject::TotalDisable(bool disable, bool recursive, bool physics) {
  if (links_.IsOnPlayerCharactersList) {
    // Flag 2 is ACTANIM_SOUND without the loop flag. The false answer tells the caller that the
    // character was not disabled.
    if (disable) ActivateAnimation(nullptr, 2, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
    return false;
  }
  // The id is copied while the object surely exists. After the base call the character may be
  // gone, so the test below compares the address alone and reads no member.
  const int32_t selfId = id;
  CBaseObject::TotalDisable(disable, recursive, physics);
  // A script of the disable may have deleted the character.
  if (gObjectManager && gObjectManager->FindObjectByID(selfId) != this) return true;
  if (disable) {
    if (gObjectManager) {
      gObjectManager->RemoveObjectFromCharactersList(this);
      gObjectManager->RemoveObjectFromAnimatedList(this);
    }
    // With throughAction false the weapon is put away directly; left to the hand actions, nothing
    // would happen in this call.
    SetCurrentWeapon(nullptr, false);
    for (CBaseObject* hand : {leftHandItem_, rightHandItem_})
      if (hand && (hand->GetType() & TYPE_ITEM)) static_cast<CItemObject*>(hand)->GoToBackpack();
  } else {
    if (gObjectManager) {
      gObjectManager->AddObjectToCharactersList(this);
      gObjectManager->AddObjectToAnimatedList(this);
    }
    // The frame memo goes, as when a mesh object is enabled.
    lastUpdateFrame = 0;
    lastUpdateCompanion = 0;
    animationUpdated = 0;
  }
  return true;
}

void CBaseCharacterObject::UpdateLocation(bool rebuildLocal, bool /*updateChildren*/) {
  Scale = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  // The base is told not to update the children. They are placed by the loops below, once the
  // extra scale is in the matrix they build on.
  CMeshObject::UpdateLocation(rebuildLocal, false);
  if (const CBaseCharacterTemplate* tmpl = GetCharacterTemplate()) {
    // A scale within 0.000001 of 1 is skipped as having no effect, and 0 because the inverse is
    // divided by it. With a scale of 2, the three axis rows double, the inverse's first three
    // columns halve, and the translation row stays, so the character grows about its own origin.
    const float s = tmpl->Extra_scale;
    if (std::fabs(s - 1.0f) > 0.000001f && s != 0.0f) {
      // Scale x world, and the inverse times the inverse scale.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) renderMatrix.m[i][j] *= s;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) inverseRenderMatrix.m[i][j] /= s;
    }
  }
  if (GameFrame().running) {
    // The walk ends at the first item met from the back. With children item, mesh, item, mesh,
    // only the last mesh is updated here, so the order of the child list matters.
    for (CBaseObject* child = objlast; child; child = child->prev) {
      if (child->typeBits & TYPE_ITEM) break;
      child->UpdateLocation(true, true);
    }
  } else {
    for (CBaseObject* child = objfirst; child; child = child->next) child->UpdateLocation(true, true);
  }
}

void CBaseCharacterObject::OnObjectDeleted(CBaseObject* object) {
  if (!object || object == this) return;
  if (rememberedObject_ == object) rememberedObject_ = nullptr;
  // A weapon being deleted is only forgotten: it may be half destroyed already (a scene's release deletes
  // its objects through their destructors), so it hears no event and is not put away.
  if (currentWeapon_ == object) {
    // The pointer is emptied before aiming restarts, so the targetter cannot reach the dying
    // weapon through this character.
    currentWeapon_ = nullptr;
    if (links_.IsOnPlayerCharactersList && gGameControl) gGameControl->Targetter.RestartAiming();
  }
  if (leftHandItem_ == object) leftHandItem_ = nullptr;
  if (rightHandItem_ == object) rightHandItem_ = nullptr;
  if (lastUsedWeapon_ == object) lastUsedWeapon_ = nullptr;
  if (attackTarget_ == object) attackTarget_ = nullptr;
  if (weaponToRestore_ == object) weaponToRestore_ = nullptr;
  // The physics volumes know other bodies by the address of their user data, so the record has to
  // be removed while the deleted object's physics instance still exists.
  if ((object->typeBits & TYPE_MESH) && physicsInst && object->physicsInst) {
    const ModelUserData* record = &object->physicsInst->GetUserData();
    if (CPhysicsVolume* volume = physicsInst->GetFirstVolume()) volume->ForgetObject(record);
    if (CPhysicsVolume* volume = physicsInst->GetSecondVolume()) volume->ForgetObject(record);
  }
  // A script's sphere query may still be read by index.
  actionSphereList_.erase(std::remove(actionSphereList_.begin(), actionSphereList_.end(), object),
                          actionSphereList_.end());
  // A magazine of this character's: no child weapon keeps it loaded.
  if ((object->typeBits & TYPE_WEAPON_MODULE) && object->belongsTo == this) {
    // All child weapons are tested, not just the current one, since a weapon in the backpack can
    // hold the magazine too.
    for (CBaseObject* child = objfirst; child; child = child->next) {
      if (!(child->typeBits & TYPE_WEAPON)) continue;
      auto* weapon = static_cast<CWeaponObject*>(child);
      if (weapon->CurrentAmmo && static_cast<CBaseObject*>(weapon->CurrentAmmo) == object) weapon->Unload();
    }
  }
  // Both vectors are empty for a character that is not a player character, so these loops then do
  // nothing.
  for (const auto& mode : modes_) mode->OnObjectDeleted(object);
  for (const auto& action : actions_) action->OnObjectDeleted(object);
}

void CBaseCharacterObject::ForgetObjectEverywhere(CBaseObject* object) {
  if (!object) return;
  CCharacterRegistry& registry = Registry();
  // A copy of the order: a character's handler may delete characters, which leave the set at once.
  const std::vector<CBaseCharacterObject*> characters = registry.order;
  // Membership is looked up before the pointer is used, because an earlier handler in this walk
  // may have deleted that character. Characters made during the walk are not in the copy and are
  // not visited.
  for (CBaseCharacterObject* character : characters)
    if (registry.members.count(character)) character->OnObjectDeleted(object);
  if (gGameControl) gGameControl->InvalidateObject(object);
}

void CBaseCharacterObject::Teleport3(const CVector3& position, const CVector3& angles, int32_t physicsFlag) {
  CMeshObject::Teleport3(position, angles, physicsFlag);
  // With several player characters, only the first in the list goes on from here; for the others
  // the base teleport is all.
  if (!gObjectManager || gObjectManager->GetPlayerCharactersList().GetFirst() != this) return;
  DropCharacter();
  if (gGameControl && gGameControl->CameraMode != CAMERA_MODE_LOCKED) gGameControl->ResetCameraToPlayer();
}

bool CBaseCharacterObject::OnNotify(CNotifyEvent event, const CValue& source, const CValue& target) {
  // True means the event is used up, so whatever the base takes does not reach the names below.
  if (CMeshObject::OnNotify(event, source, target)) return true;
  if (NameIs(event, "DEATH")) {
    // The "#D" carried items' templates are loaded (what they yield is the scripts'); the owned special
    // effects get the event.
    if (const CBaseCharacterTemplate* tmpl = GetCharacterTemplate())
      ParseCarriedItems(this, tmpl->Carried_items.Get(), 'd', nullptr);
    // The death branch ends with false, so the event still counts as not used up after the effects
    // have received it.
    SendEventToSpecialEffectsOfOwner(this, EventDeath);
    if (damageEffect_) damageEffect_->SendEvent(event);
    return false;
  }
  if (NameIs(event, "!JUMP") || NameIs(event, "!SFX-WEAPON-SHOW") || NameIs(event, "!SFX-WEAPON-HIDE"))
    return true;
  static constexpr const char* kPhases[] = {"SFX-PHASE-0", "SFX-PHASE-1", "SFX-PHASE-2", "SFX-PHASE-3"};
  // The loop index is the phase number: "SFX-PHASE-2" matches at i = 2 and signals phase 2. The
  // event is used up even when there is no combat effect to signal.
  for (int32_t i = 0; i < 4; ++i) {
    if (!NameIs(event, kPhases[i])) continue;
    if (currentCombatEffect_) currentCombatEffect_->SignalPhase(i);
    return true;
  }
  if (NameIs(event, "!DLGANIMEND")) {
    // The end of a dialog animation stops the player where it stands.
    ControlMovement(CVector3(0.0f, 0.0f, 0.0f), 10000.0f, 0.0f, 0);
    return true;
  }
  return false;
}

void CBaseCharacterObject::OnCutsceneBegin() {
  if (!links_.IsOnPlayerCharactersList) {
    // State 0 is ATTACK_STATE_NONE. These characters leave here, so the script event below is
    // raised for player characters alone.
    SetAttackState(0, 0);
    return;
  }
  if (currentAction_) {
    currentAction_->ChangeAction(AM_FREE, true);
    BlendObject(0.0f, 0.0f, 3);
  }
  RaiseCharacterEvent<SCRIPT_EVENT_ON_CUTSCENE_BEGIN>(this);
}

void CBaseCharacterObject::RestoreBlendForCutscene() {
  if (links_.IsOnPlayerCharactersList) BlendObject(0.0f, 0.0f, 1);
}

void CBaseCharacterObject::OnTargettedByPlayer() {
  RaiseCharacterEvent<SCRIPT_EVENT_ON_TARGETTED_BY_PLAYER>(this);
}

void CBaseCharacterObject::RemoveFromManager() {
  // The character leaves the path queue first, while it is still registered with the manager.
  ClearPath();
  DeleteModesAndActions();
  CMeshObject::RemoveFromManager();
  CObjectManager* manager = gObjectManager;
  if (manager) manager->RemoveObjectFromCharactersList(this);
  // The flag is set back to 1 after the list removal because CreateMovementModes, CreateActions
  // and a reloaded GameStart all depend on it. The links are emptied so that no stale neighbours
  // remain.
  if (links_.IsOnPlayerCharactersList) {
    if (manager) manager->RemoveObjectFromPlayerCharactersList(this);
    // Still a player character (for "PLYR" and its next game start), linked nowhere.
    links_.IsOnPlayerCharactersList = 1;
    links_.PlayerCharacters_prev = nullptr;
    links_.PlayerCharacters_next = nullptr;
  }
}

void CBaseCharacterObject::TakeOverDamageEffect(CBaseCharacterObject* other) {
  if (!other || other == this) return;
  // Dead is copied before the test for a damage effect, so it passes over even when this character
  // has none and the rest is skipped.
  Dead = other->Dead;
  if (!damageEffect_) return;
  // The move destroys this character's own effect and leaves the other's pointer null, which is
  // why users of damageEffect_ test it first.
  damageEffect_ = std::move(other->damageEffect_);
  // The effect was made with the other character as its owner and would go on acting for it
  // without this call.
  if (damageEffect_) damageEffect_->SetOwner(this);
}

// ---- physics -----------------------------------------------------------------------------------------

bool CBaseCharacterObject::SkipsPhysics() const {
  return TestClass("NoPhysics") || TestClass("CutsceneOnly");
}

void CBaseCharacterObject::CreatePhysics(int32_t argument) {
  CMeshTemplate* tmpl = GetMeshTemplate();
  // An existing body is kept as it is, so a repeated call does no more than refresh the sector
  // placement at the end.
  if (!physicsInst && tmpl) {
    CPhysicsDescription description = DescribePhysics(*tmpl);
    description.character = this;
    description.isPlayer = IsPlayerCharacter();
    // The description is moved into the instance, so all its fields must be filled in before this
    // line.
    physicsInst = new CPhysicsInst(this, std::move(description));
    physicsInst->Create(CPhysicsInst::MODE_CHARACTER, argument != 0, true);
    if (!IsCollisionEnabled()) physicsInst->EnableCollision(false, false, false);
  }
  UpdateSectorPlacement();
}

// The size is chosen by a pointer to member, so one function serves all four template sizes: a
// Y_tiles of 3 gives three times kTileSize.
float CBaseCharacterObject::TemplateSize(float CBaseCharacterTemplate::*tiles) const {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  return tmpl ? tmpl->*tiles * CBaseCharacterTemplate::kTileSize : 0.0f;
}

float CBaseCharacterObject::GetBodyHeight() const {
  return bodyHeight * CBaseCharacterTemplate::kTileSize;
}

float CBaseCharacterObject::GetBodyWidth() const {
  return bodyWidth * CBaseCharacterTemplate::kTileSize;
}

// Takes game units and stores tiles, the reverse of GetBodyHeight and GetBodyWidth. Writing
// bodyHeight directly with a value in game units would make the capsule kTileSize times too tall.
void CBaseCharacterObject::SetBodySize(float height, float width) {
  bodyHeight = height / CBaseCharacterTemplate::kTileSize;
  bodyWidth = width / CBaseCharacterTemplate::kTileSize;
}

float CBaseCharacterObject::GetNormalHeight() const {
  return TemplateSize(&CBaseCharacterTemplate::Y_tiles);
}

float CBaseCharacterObject::GetNormalWidth() const {
  return TemplateSize(&CBaseCharacterTemplate::XZ_tiles);
}

float CBaseCharacterObject::GetAlternativeHeight() const {
  return TemplateSize(&CBaseCharacterTemplate::Crouch_Y_tiles);
}

float CBaseCharacterObject::GetAlternativeWidth() const {
  return TemplateSize(&CBaseCharacterTemplate::Crouch_XZ_tiles);
}

bool CBaseCharacterObject::DollCollidesWithCharacters() const {
  // A carried body meets no characters, its carrier included.
  if (!carryPermit_) return false;
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  return !tmpl || tmpl->Doll_Collides_With_Doll != 0;
}

void CBaseCharacterObject::SetGroundMaterial(int32_t material) {
  if (!soundStub) return;
  // The low byte alone is the index: 0x103 gives 3, and 0x1FF gives 255, which counts as no
  // material.
  int32_t index = material & 0xFF;
  const CEnvironmentMaterialManager* materials = gMaterialManager;
  // The null test stands before GetCount, so a list that is not loaded also ends in -1.
  if (index == 255 || !materials || index >= materials->GetCount()) {
    index = -1;
  } else if (materials->GetEntry(index).parent >= 0) {
    // One step up is taken, not the whole chain: if entry 3 has parent 1, the stub gets 1 even
    // when entry 1 has a parent itself.
    index = materials->GetEntry(index).parent;
  }
  soundStub->SetSurfaceMaterial(index);
}
