// The object's script events: notifications and their trace, deletion, total disable and enable, noise,
// hits, attack-roll misses, range calls over characters, timed calls and the physics callbacks.

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/StringPool.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/SceneAIHooks.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/SceneWorldHooks.h"
#include "scene/TestBoxObject.h"
#include "script/ScriptEvents.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"

namespace {

// Raises the event under the script-call counter.
template <EScriptEvent E, typename... TArgs>
void Raise(CBaseObject* receiver, const TArgs&... args) {
  // The two counter calls bracket the handler, so a return slipped in between them would leave the
  // script counter open.
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  RaiseObjectEvent<E>(receiver, args...);
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
}

// The ids of the object's direct children, first to last: a walk that runs scripts resolves each again.
std::vector<int32_t> ChildIds(const CBaseObject* object) {
  std::vector<int32_t> ids;
  for (const CBaseObject* child = object->objfirst; child; child = child->next) ids.push_back(child->id);
  return ids;
}

// The child of that id, while it is still a child of the parent.
CBaseObject* ResolveChild(const CBaseObject* parent, int32_t id) {
  // Without a manager no id resolves, and a walk over the ids then skips its children. The parent
  // is compared by address and not read, so a caller may pass one that a handler has just deleted.
  CBaseObject* child = gObjectManager ? gObjectManager->FindObjectByID(id) : nullptr;
  return child && child->belongsTo == parent ? child : nullptr;
}

// Selected_events holds the event's name between double quotes. The group keeps the setting in upper
// case, so the name is compared without regard to case; the quotes keep "Open" from matching "OpenDoor".
bool IsSelectedEvent(const CGameDebugFeel& debug, const char* name) {
  // The length is bounded by the array size, so a setting that fills the whole field without a
  // terminator is still read within it.
  const std::string selected(debug.Selected_events,
                             strnlen(debug.Selected_events, sizeof debug.Selected_events));
  const std::string quoted = std::string("\"") + name + "\"";
  return strcasestr(selected.c_str(), quoted.c_str()) != nullptr;
}

}  // namespace

// An id the string pool doesn't know gives an empty string instead of null, so the result can go
// straight to a %s or to a script.
const char* GetNotifyName(int32_t eventId) {
  const char* text = gStringPool.GetText(eventId);
  return text ? text : "";
}

// A name longer than the buffer is cut to capacity - 1 characters and still terminated. With a
// null buffer or zero capacity nothing is written.
void CopyNotifyName(int32_t eventId, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  std::snprintf(buffer, capacity, "%s", GetNotifyName(eventId));
}

// Report_generated_events picks the filter: 0 prints nothing, 1 everything, 2 characters, 3 the
// names in Selected_events, 4 the selected object, 5 needs both 3 and 4. Other values print
// everything, as 1 does.
void CBaseObject::TraceNotifyEvent(const CNotifyEvent& event) const {
  const CGameDebugFeel* debug = gGameDebugFeel;
  if (!debug || !gConsole) return;
  const char* name = GetNotifyName(event.id);
  bool traced = true;
  switch (debug->Report_generated_events) {
    case 0:
      traced = false;
      break;
    case 1:
      break;
    case 2:
      traced = (typeBits & TYPE_BASE_CHARACTER) != 0;
      break;
    case 3:
      traced = IsSelectedEvent(*debug, name);
      break;
    case 4:
      traced = IsSelected();
      break;
    case 5:
      traced = IsSelected() && IsSelectedEvent(*debug, name);
      break;
    default:
      break;
  }
  if (!traced) return;
  char text[600];
  // A zero parameter is left out: "Open" with parameter 3 prints as "Open:3", with 0 as plain
  // "Open".
  if (event.parameter != 0) {
    std::snprintf(text, sizeof text, "%s:%d", name, event.parameter);
  } else {
    std::snprintf(text, sizeof text, "%s", name);
  }
  gConsole->print(3, "[%s] << %s (%.2f)", Name, text, GameFrame().CurrentFrameTime.Seconds());
}

// The trace comes before the handler, so the console shows the event ahead of whatever the handler
// prints. The script receives the event's name but not its parameter, source or target.
bool CBaseObject::OnNotify(CNotifyEvent event, const CValue& /*source*/, const CValue& /*target*/) {
  TraceNotifyEvent(event);
  Raise<SCRIPT_EVENT_ON_NOTIFY>(this, GetNotifyName(event.id));
  return false;
}

// Events travel as string pool ids, so the name is added to the pool if it is new. OnNotify is
// called directly, not queued: the handler has run by the time this returns.
void CBaseObject::SendEvent(const char* name) {
  const CValue source;
  const CValue target;
  OnNotify(CNotifyEvent(gStringPool.FindOrAdd(name)), source, target);
}

void CBaseObject::OnDelete() {
  if (deleteNotified) return;
  // Set before the handler runs, so a handler that leads back here returns at once instead of
  // raising the event again.
  deleteNotified = 1;
  // No effect keeps the object while its handler runs, nor after it (the handler may start one).
  CSceneEffectsHooks* effects = GetSceneEffectsHooks();
  if (effects) effects->DropAssociations(this);
  Raise<SCRIPT_EVENT_ON_DELETE>(this);
  // Every character forgets it, disabled ones too, and so does the game control.
  if (CSceneAIHooks* ai = GetSceneAIHooks()) {
    ai->ForgetDeletedObject(*this);
  } else if (gObjectManager) {
    // The next link is read after the callback returns, so OnObjectDeleted must leave the
    // character it is called on in the list.
    for (CBaseObject* c = gObjectManager->GetCharactersList().GetFirst(); c;
         c = c->GetCharacterListLinks()->Characters_next)
      c->OnObjectDeleted(this);
  }
  // The trigger boxes forget it (an inside object exits).
  ForgetObjectInTestBoxes(this);
  ReleaseRenderData();
  // The hooks are fetched again because a script has run since the first fetch.
  if ((effects = GetSceneEffectsHooks())) effects->DropAssociations(this);
  // Removing the ticks after the handler also catches timer calls that the handler itself added
  // for this object.
  gTickScheduler.RemoveTicksOfObject(this);
  if (gObjectManager) gObjectManager->ForgetObject(this);
  // (Characters holding the object as their weapon let go of it in OnObjectDeleted above.)
}

// When disabling, the result tells whether the object was in the update list, and is false if its
// handler deleted it. Enabling returns true in every case. The children's results are dropped.
bool CBaseObject::TotalDisable(bool disable, bool recursive, bool physics) {
  if (gConsole) gConsole->print(2, "Total %s: %s\n", disable ? "disable" : "enable", Name);
  CObjectManager* manager = gObjectManager;
  // Copied before any script runs: once a handler has deleted the object, its own id field can no
  // longer be read.
  const int32_t selfId = id;
  bool result = true;
  if (disable) {
    // The disable handler runs while the object is still updated and has its sound and physics.
    // Enabling goes the other way round: the object is restored first, then its handler runs.
    Raise<SCRIPT_EVENT_ON_TOTAL_DISABLE>(this);
    if (manager && manager->FindObjectByID(selfId) != this) return false;  // the handler deleted it
    if (soundStub) {
      gSoundEngine.DeleteSoundStub(soundStub);
      // Cleared so that a second disable doesn't delete the same stub again.
      soundStub = nullptr;
    }
    result = manager && manager->GetUpdateList().Contains(this);
    if (result) manager->RemoveObjectFromUpdateList(this);
    if (physics) SetPhysicsGhostMode(true, false);
    StopSpecialEffects();
  } else {
    // NeedsUpdate decides afresh whether the object joins the update list; what the disable
    // returned plays no part.
    if (manager && NeedsUpdate()) manager->AddObjectToUpdateList(this);
    // The pair of the disable above: the physics it froze comes back.
    if (physics) SetPhysicsGhostMode(false, false);
    Raise<SCRIPT_EVENT_ON_TOTAL_ENABLE>(this);
    if (manager && manager->FindObjectByID(selfId) != this) return true;
  }
  if (recursive) {
    // The ids are taken once, but each child is looked up just before its turn, so one that a
    // sibling's handler deleted or moved to another parent is skipped.
    for (const int32_t childId : ChildIds(this)) {
      if (CBaseObject* child = ResolveChild(this, childId)) child->TotalDisable(disable, true, physics);
    }
  }
  return result;
}

void CBaseObject::GenerateNoise(int32_t kind, const CVector3& position, float strength, bool nearestOnly) {
  // Written as a negated comparison so that a NaN strength is turned away along with zero and
  // negative ones.
  if (!(strength > 0.0f)) return;
  const int32_t selfId = id;
  Raise<SCRIPT_EVENT_ON_GENERATE_NOISE>(this, strength);
  CObjectManager* manager = gObjectManager;
  CSceneAIHooks* ai = GetSceneAIHooks();
  // The script event has gone out by now even if there are no AI hooks; what stops here is the
  // hearing by characters.
  if (!manager || !ai || manager->FindObjectByID(selfId) != this) return;
  // The listeners by id and loudness: a handler may delete characters, this one too.
  struct CHeard {
    int32_t id;
    float loudness;
    float d2;
  };
  std::vector<CHeard> heard;
  const float s2 = strength * strength;
  for (CBaseObject* c = manager->GetCharactersList().GetFirst(); c;
       c = c->GetCharacterListLinks()->Characters_next) {
    if (c == this || c->IsPlayerCharacter() || c->IsDead()) continue;
    const CVector3 at = c->GetLocalPosition();
    const float dx = at.x - position.x, dy = at.y - position.y, dz = at.z - position.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < s2)) continue;
    // Loudness falls with the squared distance: for strength 10 at distance 5 it is 1 - 25/100 =
    // 0.75. At distance 10 the strict test above already drops the listener, so loudness stays
    // above 0.
    heard.push_back({c->id, 1.0f - d2 / s2, d2});
  }
  if (nearestOnly && !heard.empty()) {
    // The first of equal distances wins.
    CHeard nearest = heard.front();
    for (const CHeard& h : heard)
      if (h.d2 < nearest.d2) nearest = h;
    heard.assign(1, nearest);
  }
  for (const CHeard& h : heard) {
    CBaseObject* listener = manager->FindObjectByID(h.id);
    if (!listener || !(listener->typeBits & TYPE_BASE_CHARACTER)) continue;
    // An earlier listener's reaction may have deleted the noise maker; the rest still hear the
    // noise, with a null source.
    CBaseObject* source = manager->FindObjectByID(selfId) == this ? this : nullptr;
    ai->OnNoiseHeard(*listener, kind, position, strength, h.loudness, source);
  }
}

void CBaseObject::Shoot(CWeaponObject* weapon, CBaseObject* target) {
  if (!weapon) return;
  if (CSceneEffectsHooks* effects = GetSceneEffectsHooks()) effects->Shoot(this, weapon, target);
}

// The object that was hit gets its event first, then the attacker gets one with the same damage
// and flags. Without a weapon or effects hooks the damage is 0, and without a hit record the
// triangle flags are 0, but the events still go out.
void CBaseObject::OnHit(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon,
                        int32_t /*ignored*/, bool hitFlag) {
  if (gObjectManager) gObjectManager->SetLuaReturnFlag(true);
  CSceneEffectsHooks* effects = GetSceneEffectsHooks();
  const float damage = weapon && effects ? effects->GetWeaponDamage(weapon) : 0.0f;
  const int32_t triangleFlags = hit && effects ? effects->GetHitTriangleFlags(*hit) : 0;
  const int32_t flag = hitFlag ? 1 : 0;
  const int32_t selfId = id;
  Raise<SCRIPT_EVENT_ON_HIT>(this, attacker, damage, triangleFlags, flag);
  if (!attacker) return;
  CObjectManager* manager = gObjectManager;
  // The handler may have deleted this object: the attacker then hears of none.
  CBaseObject* self = manager ? manager->FindObjectByID(selfId) : this;
  if (self != this) self = nullptr;
  Raise<SCRIPT_EVENT_ON_HIT_OBJECT>(attacker, self, damage, triangleFlags, flag);
}

namespace {

Matrix CurrentHitMatrix(const CBaseObject& object, bool second) {
  Matrix m = Matrix::Identity();
  CSceneEffectsHooks* effects = GetSceneEffectsHooks();
  if (effects && effects->GetCurrentHitMatrix(second, m)) return m;
  CBoundingBox local;
  object.GetMyBoundingBox(local);
  CVector3 centre = local.GetCenter();
  // A scene's box centre is used as it stands; for other types it is taken from local space to the
  // world.
  if (!(object.GetType() & TYPE_SCENE)) centre = object.renderMatrix.MultFrom3To3(centre);
  // Reset because the hook was handed this matrix and may have written to it before answering
  // false.
  m = Matrix::Identity();
  m.m[3][0] = centre.x;
  m.m[3][1] = centre.y;
  m.m[3][2] = centre.z;
  return m;
}

}  // namespace

Matrix CBaseObject::GetCurrentHitMatrix() const {
  return CurrentHitMatrix(*this, false);
}

// Without a matrix from the effects hooks this returns the same as GetCurrentHitMatrix: a pure
// translation to the centre of the object's box.
Matrix CBaseObject::GetCurrentHitTMatrix() const {
  return CurrentHitMatrix(*this, true);
}

void CBaseObject::OnHitByWave(float strength, float falloff, const CVector3& /*direction*/,
                              CBaseObject* source) {
  if (gObjectManager) gObjectManager->SetLuaReturnFlag(true);
  Raise<SCRIPT_EVENT_ON_HIT_BY_WAVE>(this, strength, falloff, source);
}

void CBaseObject::OnAttackRollMiss(CBaseObject* attacker) {
  Raise<SCRIPT_EVENT_ON_ATTACK_ROLL_MISS>(this, attacker);
}

// Works in three passes: gather the characters from the terrain cells the radius touches, clear
// their temporary marks, then call the method for those found. Scripts run in the last pass, when
// the cell lists are no longer being walked.
void CBaseObject::RunScriptForEachCharacterInRange(const char* method, float radius, bool checkLineOfSight,
                                                   float heightOffset) {
  CObjectManager* manager = gObjectManager;
  if (!method || !*method || !(radius > 0.0f) || !manager) return;
  CVector3 centre = GetLOSStart();
  centre.y += heightOffset;
  const auto cellOf = [](float coordinate) {
    const float index = std::trunc(coordinate / CTerrainManager::kSlotSize);
    // Coordinates below the grid, and NaN, go to cell 0. The upper limit is tested while the index
    // is still a float, so a huge coordinate can't overflow the cast to int.
    if (!(index > 0.0f)) return 0;
    return index >= CTerrainManager::kGridSize - 1 ? CTerrainManager::kGridSize - 1 : static_cast<int>(index);
  };
  const int firstX = cellOf(centre.x - radius), lastX = cellOf(centre.x + radius);
  const int firstZ = cellOf(centre.z - radius), lastZ = cellOf(centre.z + radius);
  struct CFound {
    int32_t id;
    float distance;
  };
  std::vector<CBaseObject*> collected;
  std::vector<CFound> found;
  for (int x = firstX; x <= lastX; ++x) {
    for (int z = firstZ; z <= lastZ; ++z) {
      CTerrainTileCell* cell = manager->GetTerrain().GetTileCell(x, z);
      if (!cell) continue;
      for (CBaseObject* object : cell->Objects) {
        if (!(object->typeBits & TYPE_BASE_CHARACTER) || object == this || object->IsOnTemporaryList)
          continue;
        // The mark keeps a character listed in several cells from being handled twice. It is set
        // before the distance test, so those out of range are also measured once.
        manager->AddObjectToTemporaryList(object);
        collected.push_back(object);
        const CVector3 end = object->GetLOSEnd();
        const float dx = end.x - centre.x, dy = end.y - centre.y, dz = end.z - centre.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(d < radius)) continue;
        // Seen when nothing (but characters) lies between: bullet rules, the first hit ends the query.
        constexpr int32_t kSightFlags = 13;
        CSceneWorldHooks* world = GetSceneWorldHooks();
        // A nonzero answer means something is in the way. Without world hooks the check is skipped
        // and the character counts as seen.
        if (checkLineOfSight && world &&
            world->LineOfSight(centre, end, kSightFlags, this, object, nullptr) != 0)
          continue;
        found.push_back({object->id, d});
      }
    }
  }
  // This must come before the calls below: a handler that starts another range call would
  // otherwise find these characters still marked and pass over them.
  for (CBaseObject* object : collected) manager->RemoveObjectFromTemporaryList(object);
  // Ids, not pointers: a handler may delete a later character, or this object.
  const int32_t selfId = id;
  for (const CFound& entry : found) {
    if (manager->FindObjectByID(selfId) != this) return;
    CBaseObject* character = manager->FindObjectByID(entry.id);
    if (!character || !(character->typeBits & TYPE_BASE_CHARACTER) || !gLua.GetState()) continue;
    GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
    gLua.PushObject(character);
    gLua.PushNumber(entry.distance);
    // The method receives two arguments in the order pushed: the character, then its distance from
    // the raised centre.
    gLua.CallObjectMethodArgs(2, this, method);
    GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
  }
}

void CBaseObject::AddTimerCall(const char* method, float delay, bool repeat) {
  // The delay is in seconds and becomes counter ticks: 0.5 at a frequency of 10,000,000 gives
  // 5,000,000 ticks. The product is taken in double, since a float would lose whole ticks on long
  // delays.
  const CGameTime due = GameFrame().CurrentFrameTime +
                        CGameTime(static_cast<int64_t>(static_cast<double>(delay) * gCounterFrequencyD));
  gTickScheduler.AddTimerCall(this, due, method, repeat ? 1 : 0, delay);
}

void CBaseObject::DeleteTimerCalls(const char* method) {
  gTickScheduler.DeleteTimerCalls(this, method);
}

void CBaseObject::OnPhysicsMotorCallback(const char* motor, float value) {
  // A null motor name reaches the script as an empty string.
  Raise<SCRIPT_EVENT_ON_PHYSICS_MOTOR_CALLBACK>(this, motor ? motor : "", value);
}

void CBaseObject::OnPhysicsMotorMoveCallback(const char* motor, float first, float second) {
  Raise<SCRIPT_EVENT_ON_PHYSICS_MOTOR_MOVE_CALLBACK>(this, motor ? motor : "", first, second);
}

void CBaseObject::OnPhysicsOffscreenFreezeCallback(bool frozen) {
  Raise<SCRIPT_EVENT_ON_PHYSICS_OFFSCREEN_FREEZE>(this, frozen ? 1 : 0);
}

void CBaseObject::OnCreatePhysicsInst() {
  Raise<SCRIPT_EVENT_ON_CREATE_PHYSICS_INST>(this);
}

void CBaseObject::OnDestroyPhysicsInst() {
  Raise<SCRIPT_EVENT_ON_DESTROY_PHYSICS_INST>(this);
}

void CBaseObject::CallContactEndCallback() {
  Raise<SCRIPT_EVENT_CONTACT_END_CALLBACK>(this);
}

void CBaseObject::CallContactSlideEndCallback() {
  Raise<SCRIPT_EVENT_CONTACT_SLIDE_END_CALLBACK>(this);
}

void CBaseObject::CallPhysicsUpdateCallback() {
  // Objects without this state flag are spared a script call on each physics update.
  if (stateFlags & STATE_PHYSICS_CALLBACK) Raise<SCRIPT_EVENT_PHYSICS_UPDATE_CALLBACK>(this);
}
