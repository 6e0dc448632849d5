// The object manager's script commands: creating, duplicating and deleting objects while the game runs,
// distances, the scene's file name and the room box at a point.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/PathObject.h"
#include "scene/lights/LightObject.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/TestBoxObject.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "script/LuaSystem.h"
#include "script/ScriptEvents.h"
#include "script/TickScheduler.h"

namespace {

template <EScriptEvent E>
void Raise(CBaseObject* receiver) {
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  RaiseObjectEvent<E>(receiver);
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
}

}  // namespace

void CObjectManager::CallAutoSave() {
  if (!gGameFeel || !gGameFeel->Autosave) return;
  if (CBaseObject* player = GetFirstPlayerCharacter()) Raise<SCRIPT_EVENT_AUTO_SAVE>(player);
}

namespace {

// A started object's subtree, by id: the game-start phases and the init calls run scripts, which may
// delete any of it, so each object is looked up again before it is used.
class CStartedSubtree {
 public:
  CStartedSubtree(CObjectManager& manager, CBaseObject* top) : manager_(manager) {
    std::vector<CBaseObject*> objects;
    top->CollectDowntree(objects, false);
    for (const CBaseObject* object : objects) ids_.push_back(object->id);
  }
  // Runs the call on every live collected object; only those on the Update list with `updateOnly`.
  template <typename TCall>
  void ForEach(bool updateOnly, TCall&& call) {
    for (const int32_t id : ids_) {
      CBaseObject* object = manager_.FindObjectByID(id);
      if (!object || (updateOnly && !manager_.GetUpdateList().Contains(object))) continue;
      call(object);
    }
  }
  // Phases -3 (every object) and -2 .. 1 (the Update list's).
  void StartUpToPhase1(CGameTime time) {
    ForEach(false, [time](CBaseObject* o) { o->GameStart(time, -3, false); });
    for (int32_t phase = -2; phase <= 1; ++phase)
      ForEach(true, [time, phase](CBaseObject* o) { o->GameStart(time, phase, false); });
  }
  // "OnInit", "OnInitLevel" and "OnLevelReloaded" on each Update-list member, then phase 2.
  void InitAndFinish(CGameTime time) {
    ForEach(true, [](CBaseObject* o) {
      const int32_t id = o->id;
      CObjectManager* manager = gObjectManager;
      Raise<SCRIPT_EVENT_ON_INIT>(o);
      if (manager->FindObjectByID(id) != o) return;
      Raise<SCRIPT_EVENT_ON_INIT_LEVEL>(o);
      if (manager->FindObjectByID(id) != o) return;
      Raise<SCRIPT_EVENT_ON_LEVEL_RELOADED>(o);
    });
    ForEach(true, [time](CBaseObject* o) { o->GameStart(time, 2, false); });
  }
  // Every object enters the terrain grid's cells of its box.
  void Place() {
    ForEach(false, [](CBaseObject* o) { o->UpdateSectorPlacement(); });
  }
  void EnsureRenderData(CGameTime time) {
    ForEach(false, [time](CBaseObject* o) { o->EnsureRenderDataAt(time); });
  }

 private:
  CObjectManager& manager_;
  std::vector<int32_t> ids_;
};

bool TemplateInUse(const CBaseObject* root, const CBaseTemplate* objectTemplate) {
  std::vector<CBaseObject*> objects;
  const_cast<CBaseObject*>(root)->CollectDowntree(objects, false);
  for (const CBaseObject* object : objects)
    if (object->GetTemplate() == objectTemplate) return true;
  return false;
}

}  // namespace

CBaseObject* CObjectManager::CreateObject(const char* templateFileName, CBaseObject* parent,
                                          const CVector3& position, const char* classModifier) {
  const CGameTime time = GameFrame().CurrentFrameTime;
  CBaseTemplate* objectTemplate =
      gTemplateManager && templateFileName ? gTemplateManager->LoadTemplate(templateFileName) : nullptr;
  if (!objectTemplate) {
    if (gConsole) gConsole->print(1, "Missing Template %s", templateFileName ? templateFileName : "");
    return nullptr;
  }
  const auto refuse = [objectTemplate]() -> CBaseObject* {
    if (gConsole) {
      gConsole->print(1,
                      "Error: Cannot create object in game (probable reasons: duplicated unique object or "
                      "template not found).");
      gConsole->print(1, "Template %s", objectTemplate->Name);
    }
    return nullptr;
  };
  if (objectTemplate->Unique == CBaseTemplate::UNIQUE_ONE_INSTANCE && root_ &&
      TemplateInUse(root_, objectTemplate))
    return refuse();
  // The start phases run scripts: what they delete is freed once the new object stands.
  const CDeletionScope deletions;
  CBaseObject* object = CreateObjectFromTemplateObject(objectTemplate, parent);
  if (!object) return refuse();
  object->UpdateProperties();
  object->ExpandGroupTemplate();
  const int32_t id = object->id;
  CStartedSubtree subtree(*this, object);
  subtree.StartUpToPhase1(time);
  if (FindObjectByID(id) != object) return nullptr;  // a start script deleted it
  object->Teleport(position, CVector3(0.0f, 0.0f, 0.0f));
  subtree.Place();
  if (classModifier && *classModifier) object->ModifyClass(classModifier);
  subtree.InitAndFinish(time);
  subtree.EnsureRenderData(time);
  for (CBaseObject* o = temporary_.GetFirst(); o; o = o->Temporary_next) o->EnsureRenderDataAt(time);
  ClearTemporaryList();
  return FindObjectByID(id) == object ? object : nullptr;
}

CBaseObject* CObjectManager::DuplicateObject(CBaseObject* object, const CVector3& /*position*/) {
  if (!object) return nullptr;
  const CGameTime time = GameFrame().CurrentFrameTime;
  CBaseTemplate* objectTemplate = object->GetTemplate();
  const auto refuse = [objectTemplate]() -> CBaseObject* {
    if (gConsole) {
      gConsole->print(1,
                      "Error: Cannot duplicate object in game (probable reasons: duplicated unique object "
                      "or template not found).");
      if (objectTemplate) gConsole->print(1, "Template %s", objectTemplate->Name);
    }
    return nullptr;
  };
  if (!objectTemplate) return refuse();
  if (objectTemplate->Unique == CBaseTemplate::UNIQUE_ONE_INSTANCE && root_ &&
      TemplateInUse(root_, objectTemplate))
    return refuse();
  const CDeletionScope deletions;
  CBaseObject* copy = CreateObjectFromTemplateObject(objectTemplate, nullptr);
  if (!copy) return refuse();
  copy->UpdateProperties();
  copy->ExpandGroupTemplate();
  // The duplicate keeps the copied place: the position argument is not used.
  CItem::CopyVariables(copy, object);
  copy->UpdateLocation(true, true);
  const int32_t id = copy->id;
  CStartedSubtree subtree(*this, copy);
  subtree.Place();
  subtree.StartUpToPhase1(time);
  subtree.InitAndFinish(time);
  subtree.EnsureRenderData(time);
  return FindObjectByID(id) == copy ? copy : nullptr;
}

int CObjectManager::deletionScopes_ = 0;

CObjectManager::CDeletionScope::CDeletionScope() {
  ++deletionScopes_;
}

CObjectManager::CDeletionScope::~CDeletionScope() {
  if (--deletionScopes_ == 0 && gObjectManager) gObjectManager->FreeDeletedObjects();
}

void CObjectManager::DeleteObject(CBaseObject* object) {
  // The root holds the scene: it goes only with the manager. An object whose delete or destruction
  // has begun (a handler run by it asks again) is left to that.
  if (!object || object == root_ || object->deleting) return;
  object->deleting = 1;
  object->StopSpecialEffects();
  const int32_t id = object->id;
  std::vector<int32_t> children;
  for (const CBaseObject* child = object->objfirst; child; child = child->next) children.push_back(child->id);
  for (const int32_t childId : children) {
    CBaseObject* child = FindObjectByID(childId);
    if (child && child->belongsTo == object) child->OnDelete();
  }
  // A handler may have deleted an ancestor, and the object with it.
  if (FindObjectByID(id) != object) return;
  object->OnDelete();
  if (FindObjectByID(id) != object) return;
  if (IsDeletionDeferred()) {
    TakeOutOfScene(object);
    return;
  }
  // Each destructor raises "OnDelete" once more only for the objects not told yet (the grandchildren).
  object->DeleteChildrenAndUnlink();
  delete object;
}

void CObjectManager::TakeOutOfScene(CBaseObject* object) {
  // The descendants not told yet hear "OnDelete" now, in the order their destructors would tell them;
  // one a handler moved out of the subtree (or deleted) meanwhile is left alone.
  std::vector<CBaseObject*> subtree;
  object->CollectDowntree(subtree, false);
  for (CBaseObject* o : subtree) {
    if (o->deleteNotified || o->deleting || !o->IsInSubtreeOf(object)) continue;
    o->deleting = 1;
    o->StopSpecialEffects();
    o->OnDelete();
  }
  // The handlers may have deleted an ancestor, and the object with it: it waits for the safe point
  // already, inside that subtree.
  if (object->deleted) return;
  subtree.clear();
  object->CollectDowntree(subtree, false);
  for (CBaseObject* o : subtree) {
    o->deleting = 1;
    o->deleted = 1;
    o->StopSpecialEffects();
    RemoveFromIdIndex(o);
    RemoveFromNameIndex(o);
    ForgetObject(o);
    ForgetDebugObject(o);
    gTickScheduler.RemoveTicksOfObject(o);
    CLuaSystem::ReleaseFromDestructor(o, o->GetLuaClassName());
    terrain_.UnregisterObject(o);
    usable_.Remove(o);
    targetable_.Remove(o);
    update_.Remove(o);
    visible_.Remove(o);
    animated_.Remove(o);
    temporary_.Remove(o);
    noticeable_.Remove(o);
    blended_.Remove(o);
    RemoveObjectFromCharactersList(o);
    RemoveObjectFromPlayerCharactersList(o);
    if (o->typeBits & TYPE_TEST_BOX) {
      testBoxes_.Remove(static_cast<CTestBoxObject*>(o));
      sectorBoxes_.Remove(static_cast<CTestBoxObject*>(o));
    }
    if (o->typeBits & TYPE_LIGHT) lights_.Remove(static_cast<CLightObject*>(o));
    if (o->typeBits & TYPE_FLAG) flags_.Remove(static_cast<CFlagObject*>(o));
    if (o->typeBits & TYPE_PATH) paths_.Remove(static_cast<CPathObject*>(o));
  }
  // Off the parent's chain; the object keeps its own links (a walk standing on it goes on from there)
  // and its parent until it is freed.
  if (CBaseObject* parent = object->belongsTo) {
    parent->RemoveChild(object);
    object->belongsTo = parent;
  }
  deleted_.push_back(object);
}

void CObjectManager::FreeDeletedObjects() {
  if (freeingDeleted_ || deleted_.empty()) return;
  freeingDeleted_ = true;
  // What a destructor's handler deletes meanwhile waits for the next round of this loop.
  ++deletionScopes_;
  while (!deleted_.empty()) {
    std::vector<CBaseObject*> batch;
    batch.swap(deleted_);
    // Every top is off any chain: a parent freed before it is never reached.
    for (CBaseObject* object : batch) {
      object->belongsTo = nullptr;
      object->prev = object->next = nullptr;
    }
    for (CBaseObject* object : batch) {
      object->DeleteChildrenAndUnlink();
      delete object;
    }
  }
  --deletionScopes_;
  freeingDeleted_ = false;
}

float CObjectManager::distance(const CBaseObject* a, const CBaseObject* b) {
  if (!a || !b) return 0.0f;
  const float dx = a->renderMatrix.m[3][0] - b->renderMatrix.m[3][0];
  const float dy = a->renderMatrix.m[3][1] - b->renderMatrix.m[3][1];
  const float dz = a->renderMatrix.m[3][2] - b->renderMatrix.m[3][2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const char* CObjectManager::GetSceneFileName() const {
  return gSceneLoader.GetCurrentScenePath().c_str();
}

CPathObject* CObjectManager::GetNearestPath(const CBaseObject* object, const char* classExpression) const {
  if (!object) return nullptr;
  const CVector3 from(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1],
                      object->renderMatrix.m[3][2]);
  CPathObject* nearest = nullptr;
  float best = 2147483648.0f;
  for (CPathObject* path = paths_.GetFirst(); path; path = path->Paths_next) {
    if (classExpression && *classExpression && !path->TestClass(classExpression)) continue;
    for (CBaseObject* child = path->objfirst; child; child = child->next) {
      if (!(child->typeBits & TYPE_FLAG)) continue;
      const CVector3 at(child->renderMatrix.m[3][0], child->renderMatrix.m[3][1],
                        child->renderMatrix.m[3][2]);
      const float d = (at - from).length2();
      if (d < best) {
        best = d;
        nearest = path;
      }
    }
  }
  return nearest;
}

CBaseObject* CObjectManager::FindRoomBoxAtPoint(const CVector3& point, bool useBoxItself) {
  CTerrainTileCell* cell = terrain_.GetTileCellAt(point);
  CBaseObject* found = nullptr;
  if (cell) {
    for (CBaseObject* object : cell->Objects) {
      if (!(object->typeBits & TYPE_TEST_BOX)) continue;
      auto* box = static_cast<CTestBoxObject*>(object);
      if (!box->IsRoomBox()) continue;
      CTestBoxObject* candidate = useBoxItself ? box : box->GetTopTestBox();
      // The Temporary list marks the candidates tested already: a compound's boxes share one top box.
      if (candidate->IsOnTemporaryList) continue;
      AddObjectToTemporaryList(candidate);
      if (candidate->IsInside(point, !useBoxItself)) {
        found = candidate;
        break;
      }
    }
  }
  ClearTemporaryList();
  return found;
}

void CObjectManager::ForgetObject(const CBaseObject* object) {
  if (selectedObject_ == object) selectedObject_ = nullptr;
  if (selectedItem_ == object) selectedItem_ = nullptr;
  if (pick_.object == object) pick_.object = nullptr;
}
