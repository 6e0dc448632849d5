/*
 * Keeps the running scene's objects reachable, from their creation under the root to their
 * teardown. A new object gets its id from a process-wide counter, is linked under a parent by
 * AddObject, and is then found through two sorted vectors, one by id and one by name. The
 * hierarchy below root_ is the source of truth: both indexes, the id searches and the layer
 * updates are rebuilt or run from a depth-first walk of it. Each index has a state flag, and while
 * it is out of date, lookups find nothing and additions are ignored until the matching build call.
 * CreateSceneRoot must come before objects can be linked, and DeleteAll takes the scene down in a
 * fixed order but leaves the manager usable.
 */
#include "scene/ObjectManager.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/EditFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/time/GlobalTimer.h"
#include "scene/CharacterListLinks.h"
#include "scene/Scene.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/SceneHooks.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/SceneWorldHooks.h"
#include "scene/StepTimer.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundStub.h"

// Null while no manager exists. TakeObjectId is static and reads it, so id allocation has to work
// in both states.
CObjectManager* gObjectManager = nullptr;

namespace {

// The next id an object takes; 0 is the root's.
int32_t gObjectIdCounter = 1;

constexpr float kSchematicStepX = 60.0f;
constexpr float kSchematicStepY = 30.0f;
constexpr float kSchematicRowEnd = 300.0f;

// The one ordering of the name index. Sorting, inserting and searching must all use it, since a
// binary search over entries sorted by another rule would miss names.
int CompareNames(const char* a, const char* b) {
  return strcasecmp(a, b);
}

}  // namespace

// Layer 0 is made here and RemoveLayer refuses index 0, so the table is never empty and 0 is a
// valid layer for every object. The globals are set before the hooks and the world maps are
// installed, so code called from there can already reach this manager.
CObjectManager::CObjectManager() {
  auto layer = std::make_unique<CLayer>();
  layer->name.Set("Default");
  layers_.push_back(std::move(layer));
  gObjectManager = this;
  gObjectResolver = this;
  SetLightSourceHooks(this);
  SetCameraSceneHooks(this);
  // The script system and the sound engine reach scene objects through the scene's hooks from the
  // first manager on.
  InstallSceneObjectHooks();
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) {
    world->CreateFreeSpaceMap(*this);
    world->CreateAIMap(*this);
  }
}

// DeleteAll repeats the first and third steps itself; the separate calls cover a manager without a
// root. The globals are withdrawn last, so destructors that run during the teardown still find the
// manager.
CObjectManager::~CObjectManager() {
  FreeDeletedObjects();
  if (root_) DeleteAll();
  DeleteSectors();
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) {
    world->DestroyAIMap(*this);
    world->DestroyFreeSpaceMap(*this);
  }
  // Each global is reset just when it still names this manager, so a manager published in the
  // meantime is not withdrawn by the end of an older one.
  if (gObjectManager == this) gObjectManager = nullptr;
  if (gObjectResolver == this) gObjectResolver = nullptr;
  if (GetLightSourceHooks() == this) SetLightSourceHooks(nullptr);
  if (GetCameraSceneHooks() == this) SetCameraSceneHooks(nullptr);
}

bool CObjectManager::IsOwnerActive(const CLightObject& owner) const {
  return owner.IsLightActive();
}

// Without a root the result is false and `out` is left untouched, so the caller has to test the
// result before using the colour.
bool CObjectManager::GetSceneBackgroundColor(Vector& out) const {
  if (!root_) return false;
  out = root_->GetBackgroundColor();
  return true;
}

bool CObjectManager::ApplySceneFog() const {
  if (!root_) return false;
  root_->ApplyFog();
  return true;
}

// A second call does nothing while a root exists. The physics world is created together with the
// root, and DeleteAll destroys it on the same condition.
void CObjectManager::CreateSceneRoot() {
  if (root_) return;
  root_ = new CScene();
  root_->SetId(0);
  // The built-in "Null" template (none without a template manager). Binding counts the root among the
  // template's objects: its destructor takes that count back.
  CBaseTemplate* nullTemplate = nullptr;
  if (gTemplateManager)
    nullTemplate = gTemplateManager->GetTemplate(gTemplateManager->FindTemplateByName("Null"));
  // The template may be missing even with a template manager, and the root is then bound to null.
  if (nullTemplate) nullTemplate->AddReference();
  root_->SetTemplate(nullTemplate);
  if (CScenePhysicsHooks* physics = GetScenePhysicsHooks()) physics->CreateWorld();
}

// The order matters: objects leave the lists while all of them are still alive, then sectors and
// indexes go, then the root, then the maps and the physics world. Without a root the list, root
// and physics steps are skipped.
void CObjectManager::DeleteAll() {
  // The objects deleted since the last safe point go first, while the scene they left still stands.
  FreeDeletedObjects();
  if (root_) {
    std::vector<CBaseObject*> objects;
    // The objects are gathered before any is touched, so what RemoveFromManager changes cannot
    // disturb the walk.
    CollectAll(objects);
    for (CBaseObject* object : objects) object->RemoveFromManager();
  }
  CStepTimer timer;
  if (CSceneEffectsHooks* effects = GetSceneEffectsHooks()) effects->DeleteAllEffects(*this);
  timer.Line("Removing effects");
  timer.Line("Removing gsc");
  terrain_.ClearCellObjectLists();
  DeleteSectors();
  timer.Line("Removing sectors");
  // Name entries point into the objects' own Name buffers, so they must go before the objects do.
  // This leaves the name index dirty: names are found again after BuildNameIndex.
  ClearNameIndex();
  // Unlike ClearIdIndex this keeps idIndexBuilt_ as it was. An empty index is correct for an empty
  // scene, so the next root and its objects can be entered without a build.
  idIndex_.clear();
  idIndex_.shrink_to_fit();
  CScene* root = root_;
  // With root_ already null, code run by the destructors sees a manager without a scene:
  // CollectAll gathers nothing and IsObjectPointerValid answers false, instead of both walking a
  // half-destroyed tree.
  root_ = nullptr;
  delete root;
  // The free-space map's models leave the physics world before the world goes; the AI map empties.
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) {
    world->ClearFreeSpaceMap(*this);
    world->ClearAIMap(*this);
  }
  // The pointer is dangling here and is tested for null alone: it tells whether there was a scene,
  // and so a physics world to destroy.
  if (root)
    if (CScenePhysicsHooks* physics = GetScenePhysicsHooks()) physics->DestroyWorld();
  timer.Line("Removing scene objects");
}

// --- Ids --------------------------------------------------------------------------------------------

int32_t CObjectManager::GetObjectIdCounter() {
  return gObjectIdCounter;
}

// The value is taken without a check. One outside 0..kMaxObjectId sends TakeObjectId to its search
// for free ids.
void CObjectManager::SetObjectIdCounter(int32_t next) {
  gObjectIdCounter = next;
}

// The last id given by counting is 2147483646, which moves the counter to 2147483647. That still
// fits an int32_t, and the next call fails the range test, so the counter never overflows.
int32_t CObjectManager::TakeObjectId() {
  const int32_t id = gObjectIdCounter;
  if (id >= 0 && id <= kMaxObjectId) {
    gObjectIdCounter = id + 1;
    return id;
  }
  // The counter left the range (ids read from files took its top, or it was set outside it): the lowest
  // id no object has, and the counter stays.
  return gObjectManager ? gObjectManager->FindLowestFreeId() : -1;
}

// Needs the ids in ascending order, which the built index already has and the walk gets by
// sorting. For ids 0, 1, 2, 2, 5 the candidate starts at 1, becomes 2, then 3, skips the second 2
// and stops at 5, giving 3.
int32_t CObjectManager::FindLowestFreeId() const {
  std::vector<int32_t> ids;
  if (idIndexBuilt_) {
    for (const CIdEntry& entry : idIndex_) ids.push_back(entry.id);
  } else {
    std::vector<CBaseObject*> objects;
    CollectAll(objects);
    for (const CBaseObject* object : objects) ids.push_back(object->id);
    std::sort(ids.begin(), ids.end());
  }
  int32_t candidate = 1;
  for (const int32_t id : ids) {
    // Passes over negative ids, the root's 0 and repeats of an id already counted.
    if (id < candidate) continue;
    if (id > candidate) break;
    // Tested before the increment, so the candidate never leaves the range of valid ids.
    if (candidate == kMaxObjectId) return -1;
    ++candidate;
  }
  return candidate;
}

int32_t CObjectManager::GenerateObjectId() {
  // Signed: -1 (no id) and negative ids read from files never raise the counter. An id at the top of
  // the range leaves the counter just above it, where TakeObjectId looks for free ids.
  int32_t highest = -1;
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  for (const CBaseObject* object : objects) highest = std::max(highest, object->id);
  // The limit is applied before adding one: a highest id of 2147483647 is cut to 2147483646 and
  // gives 2147483647, where adding first would overflow. A scene holding just the root gives 1.
  gObjectIdCounter = std::min(highest, kMaxObjectId) + 1;
  return gObjectIdCounter;
}

// Works in three passes: resolve the links between objects to pointers, hand out new ids, write
// the links back as ids. If a merged object with id 9 names result 7 and they become 2 and 1, its
// link must change from 7 to 1. The id index has to be built beforehand, because the results are
// looked up through it.
void CObjectManager::RenumberObjectIds() {
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  // Merged objects name their optimisation result by id: hold the result itself while ids change.
  std::vector<CBaseObject*> results(objects.size(), nullptr);
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->Optimized == 1) results[i] = FindObjectByID(objects[i]->Optimized_source);
  }
  idIndex_.clear();
  // The index was emptied and the loop below skips the root, so the root is entered again here
  // with its unchanged id.
  if (root_) AddToIdIndex(root_);
  gObjectIdCounter = 1;
  for (CBaseObject* object : objects) {
    if (object == root_) continue;
    // The id -1 is never in the index, so the old number cannot match an entry that another object
    // has just received.
    object->id = -1;
    object->SetId(TakeObjectId());
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    // A link whose result was not found becomes -1, so it cannot name whichever object now carries
    // the old number.
    if (objects[i]->Optimized == 1) objects[i]->Optimized_source = results[i] ? results[i]->id : -1;
  }
  // The free-space map's elements name their objects by id.
  if (CSceneWorldHooks* hooks = GetSceneWorldHooks()) hooks->RebuildFreeSpaceMap(*this);
}

// --- The id index -----------------------------------------------------------------------------------

size_t CObjectManager::IdInsertPosition(int32_t id) const {
  size_t low = 0, high = idIndex_.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int32_t there = idIndex_[middle].id;
    if (id < there) {
      high = middle;
    } else if (id > there) {
      low = middle + 1;
    } else {
      return middle + 1;
    }
  }
  return low;
}

ptrdiff_t CObjectManager::FindIdEntry(int32_t id) const {
  // A lower bound without branches on the comparison: the halving steps are the same for every key.
  size_t length = idIndex_.size();
  // An empty vector has no element to read, and the comparison after the loop always reads one.
  if (length == 0) return -1;
  const CIdEntry* first = idIndex_.data();
  while (length > 1) {
    const size_t half = length / 2;
    // Moves on when the last id of the lower half is still too small, so the search ends at the
    // first entry of a run. For 1, 3, 3, 7 and id 3 it stays, then moves by one, and returns 1.
    first = first[half - 1].id < id ? first + half : first;
    length -= half;
  }
  return first->id == id ? first - idIndex_.data() : -1;
}

CBaseObject* CObjectManager::FindObjectByID(int32_t id) const {
  const ptrdiff_t at = FindIdEntry(id);
  return at < 0 ? nullptr : idIndex_[static_cast<size_t>(at)].object;
}

void CObjectManager::AddToIdIndex(CBaseObject* object) {
  // Done before the early return: even an object that gets no entry may be new in the hierarchy,
  // and a set filled earlier would call it dead.
  liveSetBuilt_ = false;
  if (!object || !idIndexBuilt_ || object->id == -1) return;
  idIndex_.insert(idIndex_.begin() + static_cast<ptrdiff_t>(IdInsertPosition(object->id)),
                  {object->id, object});
}

void CObjectManager::RemoveFromIdIndex(CBaseObject* object) {
  // Also done while the index is out of date, because the live set is kept apart from it.
  // Otherwise a destroyed object would pass as valid until the batch ends.
  if (liveSetBuilt_) liveSet_.erase(object);
  if (!object || !idIndexBuilt_) return;
  // The search uses the object's present id, so an object has to be removed before its id changes;
  // under a new id its old entry would not be found.
  const ptrdiff_t hit = FindIdEntry(object->id);
  if (hit < 0) return;
  // The run of entries with this id around the hit, every entry of the object deleted.
  size_t first = static_cast<size_t>(hit), last = static_cast<size_t>(hit) + 1;
  while (first > 0 && idIndex_[first - 1].id == object->id) --first;
  while (last < idIndex_.size() && idIndex_[last].id == object->id) ++last;
  const auto begin = idIndex_.begin() + static_cast<ptrdiff_t>(first);
  const auto end = idIndex_.begin() + static_cast<ptrdiff_t>(last);
  // Other objects may share the id, so entries are matched by pointer and the rest of the run
  // keeps its order.
  idIndex_.erase(std::remove_if(begin, end, [object](const CIdEntry& e) { return e.object == object; }), end);
}

void CObjectManager::ClearIdIndex() {
  idIndex_.clear();
  idIndex_.shrink_to_fit();
  idIndexBuilt_ = false;
}

// Objects with id -1 are left out, and the stable sort keeps objects of equal id in depth-first
// order.
void CObjectManager::BuildIdIndex() {
  if (idIndexBuilt_) return;
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  idIndex_.clear();
  idIndex_.reserve(objects.size());
  for (CBaseObject* object : objects) {
    if (object->id != -1) idIndex_.push_back({object->id, object});
  }
  std::stable_sort(idIndex_.begin(), idIndex_.end(),
                   [](const CIdEntry& a, const CIdEntry& b) { return a.id < b.id; });
  idIndexBuilt_ = true;
}

// --- The name index ---------------------------------------------------------------------------------

size_t CObjectManager::NameInsertPosition(const char* name) const {
  size_t low = 0, high = nameIndex_.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int order = CompareNames(name, nameIndex_[middle].name);
    if (order < 0) {
      high = middle;
    } else if (order > 0) {
      low = middle + 1;
    } else {
      return middle + 1;
    }
  }
  return low;
}

// Returns whichever entry of a run of equal names the halving meets first, not necessarily the
// first of the run; callers that need the whole run widen it themselves.
ptrdiff_t CObjectManager::FindNameEntry(const char* name) const {
  size_t low = 0, high = nameIndex_.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int order = CompareNames(name, nameIndex_[middle].name);
    if (order < 0) {
      high = middle;
    } else if (order > 0) {
      low = middle + 1;
    } else {
      return static_cast<ptrdiff_t>(middle);
    }
  }
  return -1;
}

CBaseObject* CObjectManager::FindObjectByName(const char* name) const {
  if (!name || nameIndexDirty_) return nullptr;
  const ptrdiff_t at = FindNameEntry(name);
  return at < 0 ? nullptr : nameIndex_[static_cast<size_t>(at)].object;
}

// Compares pointers over the whole index, so it works even when the object's name no longer
// matches its place in the sorting.
void CObjectManager::EraseNameEntriesOf(CBaseObject* object) {
  nameIndex_.erase(std::remove_if(nameIndex_.begin(), nameIndex_.end(),
                                  [object](const CNameEntry& e) { return e.object == object; }),
                   nameIndex_.end());
}

// Entries refer to the object's own Name, so a rename in place silently changes the key. Calling
// this after a rename puts the object back at its proper place.
void CObjectManager::AddToNameIndex(CBaseObject* object) {
  if (!object || nameIndexDirty_) return;
  // The object's name may have changed since it was entered: its entries are found by a walk.
  EraseNameEntriesOf(object);
  // The object's own entries are already gone, so a hit is another object. An empty name never
  // hits, since empty names are not entered.
  if (CBaseObject* other = FindObjectByName(object->Name)) {
    char existing[CBaseObject::kNameSize];
    std::snprintf(existing, sizeof existing, "%s", other->Name);
    object->MakeNameUnique(existing);
    if (gConsole)
      gConsole->print(1, "Object named %s already exists! Renaming to %s", existing, object->Name);
  }
  if (object->Name[0] == '\0') return;
  // The position is computed after the possible rename, from the final name.
  nameIndex_.insert(nameIndex_.begin() + static_cast<ptrdiff_t>(NameInsertPosition(object->Name)),
                    {object->Name, object});
}

void CObjectManager::RemoveFromNameIndex(CBaseObject* object) {
  if (!object || nameIndexDirty_ || object->Name[0] == '\0') return;
  const ptrdiff_t hit = FindNameEntry(object->Name);
  if (hit < 0) {
    // The name was changed in place since it was entered: no entry may be left pointing at the object.
    EraseNameEntriesOf(object);
    return;
  }
  // FindNameEntry may land in the middle of a run, so the range is widened both ways before
  // entries are matched by pointer.
  size_t first = static_cast<size_t>(hit), last = static_cast<size_t>(hit) + 1;
  while (first > 0 && CompareNames(nameIndex_[first - 1].name, object->Name) == 0) --first;
  while (last < nameIndex_.size() && CompareNames(nameIndex_[last].name, object->Name) == 0) ++last;
  const auto begin = nameIndex_.begin() + static_cast<ptrdiff_t>(first);
  const auto end = nameIndex_.begin() + static_cast<ptrdiff_t>(last);
  nameIndex_.erase(std::remove_if(begin, end, [object](const CNameEntry& e) { return e.object == object; }),
                   end);
}

void CObjectManager::ClearNameIndex() {
  if (nameIndexDirty_) return;
  nameIndex_.clear();
  nameIndex_.shrink_to_fit();
  nameIndexDirty_ = 1;
}

// Sorting first puts equal names side by side, so one pass over neighbours finds all duplicates.
// With Box, box and BOX the first in depth-first order keeps its name and the other two are
// renamed.
bool CObjectManager::BuildNameIndex() {
  if (!nameIndexDirty_) return false;
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  nameIndex_.clear();
  nameIndex_.reserve(objects.size());
  for (CBaseObject* object : objects) {
    if (object->Name[0] != '\0') nameIndex_.push_back({object->Name, object});
  }
  std::stable_sort(nameIndex_.begin(), nameIndex_.end(),
                   [](const CNameEntry& a, const CNameEntry& b) { return CompareNames(a.name, b.name) < 0; });
  // Every object that follows another of the same name in its run is renamed.
  std::vector<CBaseObject*> duplicates;
  // Duplicates are gathered apart because AddToNameIndex erases and inserts in nameIndex_, which
  // would shift the entries under this loop.
  for (size_t i = 1; i < nameIndex_.size(); ++i) {
    if (CompareNames(nameIndex_[i - 1].name, nameIndex_[i].name) == 0)
      duplicates.push_back(nameIndex_[i].object);
  }
  // Must come before the loop: AddToNameIndex returns at once while the index is dirty, and the
  // duplicates would keep their equal names.
  nameIndexDirty_ = 0;
  for (CBaseObject* object : duplicates) AddToNameIndex(object);
  return true;
}

// --- Liveness ---------------------------------------------------------------------------------------

bool CObjectManager::IsObjectPointerValid(const CBaseObject* object) const {
  if (!object || !root_) return false;
  // Inside a batch, once the set is filled, a question costs one hash lookup instead of a walk.
  if (livenessBatches_ > 0 && liveSetBuilt_) return liveSet_.count(object) != 0;
  const bool filling = livenessBatches_ > 0;
  if (filling) liveSet_.clear();
  bool found = false;
  std::vector<const CBaseObject*> stack{root_};
  while (!stack.empty()) {
    const CBaseObject* current = stack.back();
    stack.pop_back();
    if (current == object) {
      found = true;
      // A fill has to visit the whole hierarchy even after a hit, since the set must answer for
      // every other pointer too.
      if (!filling) break;
    }
    if (filling) liveSet_.insert(current);
    for (const CBaseObject* child = current->objfirst; child; child = child->next) stack.push_back(child);
  }
  // The set counts as complete after a filling walk alone; a single walk outside a batch leaves
  // nothing to reuse.
  liveSetBuilt_ = filling;
  return found;
}

// Batches nest: the set is dropped when the outermost one ends. The test for a positive count
// keeps an unmatched call from driving it below zero.
void CObjectManager::EndLivenessBatch() {
  if (livenessBatches_ > 0 && --livenessBatches_ == 0) {
    liveSet_.clear();
    liveSetBuilt_ = false;
  }
}

// Appends to the vector without clearing it, and adds nothing when there is no root.
void CObjectManager::CollectAll(std::vector<CBaseObject*>& objects) const {
  if (root_) root_->CollectDowntree(objects, false);
}

// --- Creation ---------------------------------------------------------------------------------------

CBaseObject* CObjectManager::CreateObjectFromTemplateObject(CBaseTemplate* objectTemplate,
                                                            CBaseObject* parent) {
  if (!objectTemplate) return nullptr;
  // A template limited to one instance is checked by walking the scene, so an object that exists
  // but is not linked under the root does not count.
  if (objectTemplate->Unique == CBaseTemplate::UNIQUE_ONE_INSTANCE) {
    std::vector<CBaseObject*> objects;
    CollectAll(objects);
    for (const CBaseObject* object : objects) {
      if (object->GetTemplate() == objectTemplate) return nullptr;
    }
  }
  CBaseObject* object = objectTemplate->CreateObject();
  if (!object) return nullptr;
  return AddObject(object, parent);
}

CBaseObject* CObjectManager::CreateObjectFromTemplate(int32_t templateIndex, CBaseObject* parent) {
  CBaseTemplate* objectTemplate = gTemplateManager ? gTemplateManager->GetTemplate(templateIndex) : nullptr;
  return CreateObjectFromTemplateObject(objectTemplate, parent);
}

CBaseObject* CObjectManager::CreateObjectFromTemplateName(const char* templateName, CBaseObject* parent) {
  if (!gTemplateManager) return nullptr;
  return CreateObjectFromTemplate(gTemplateManager->FindTemplateByName(templateName), parent);
}

CBaseObject* CObjectManager::CreateObjectInLayer(int32_t templateIndex, CBaseObject* parent, bool select) {
  // The old selection is dropped before the creation is tried, so it is gone even when the
  // template yields no object.
  if (select && gEditFeel && gEditFeel->Unselect_before_adding_new_object && root_) {
    root_->Select(SELMODE_UNSELECT | SELMODE_DOWNTREE);
  }
  CBaseObject* object = CreateObjectFromTemplate(templateIndex, parent);
  if (!object) return nullptr;
  object->Layer = currentLayer_;
  object->ExpandGroupTemplate();
  // Comes after the group expansion, so that descendants present by then are selected as well.
  if (select && gEditFeel && gEditFeel->Select_created_object)
    object->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  return object;
}

CBaseObject* CObjectManager::CreateObjectInLayerByName(const char* templateName, CBaseObject* parent,
                                                       bool select) {
  if (!gTemplateManager) return nullptr;
  return CreateObjectInLayer(gTemplateManager->FindTemplateByName(templateName), parent, select);
}

// Without a parent and without a root the object stays unlinked but is still returned and given a
// schematic place. Under the root it keeps its position; under any other parent it is moved to
// that parent's origin.
CBaseObject* CObjectManager::AddObject(CBaseObject* object, CBaseObject* parent) {
  if (!object) return nullptr;
  if (!parent) parent = root_;
  if (parent) {
    parent->AddChild(object);
    if (parent != root_) object->SetPosition(0.0f, 0.0f, 0.0f);
  }
  // The next place of the schematic view: rows of six, 60 apart, each row 30 lower.
  if (gSceneFeel) {
    object->Schematic_position_X = gSceneFeel->Initial_X_position_on_Schematic_View;
    object->Schematic_position_Y = gSceneFeel->Initial_Y_position_on_Schematic_View;
    gSceneFeel->Initial_X_position_on_Schematic_View += kSchematicStepX;
    // The test is strict, so 300 is still used: from 0 the columns are 0, 60, 120, 180, 240 and
    // 300, and 360 wraps to 0. A first row starting at 100 holds just four, at 100, 160, 220 and
    // 280.
    if (gSceneFeel->Initial_X_position_on_Schematic_View > kSchematicRowEnd) {
      gSceneFeel->Initial_X_position_on_Schematic_View = 0.0f;
      gSceneFeel->Initial_Y_position_on_Schematic_View -= kSchematicStepY;
    }
  }
  return object;
}

// Gathers first and deletes afterwards, because `objects` holds pointers to the whole scene and
// freeing during the walk would leave some of them dangling.
void CObjectManager::RemoveEditorObjects() {
  if (!root_) return;
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  std::vector<CBaseObject*> collected;
  for (CBaseObject* object : objects) {
    gProgressScheme.NextElement();
    if (object == root_ || !object->IsStaticObject()) continue;
    // Parents come before their children in `objects`, so a static object below another static one
    // was already gathered with it. Skipping it here keeps it from being deleted twice.
    if (std::find(collected.begin(), collected.end(), object) != collected.end()) continue;
    object->CollectDowntree(collected, true);
  }
  for (CBaseObject* object : collected) {
    object->UnlinkFromHierarchy();
    delete object;
  }
  if (gConsole) {
    gConsole->print("Removing %d objects, %d left.", static_cast<int>(collected.size()),
                    root_->CountAllDowntree());
  }
}

// --- Layers -----------------------------------------------------------------------------------------

const CObjectManager::CLayer* CObjectManager::GetLayer(int32_t index) const {
  return index >= 0 && index < GetLayerCount() ? layers_[static_cast<size_t>(index)].get() : nullptr;
}

int32_t CObjectManager::AddLayer(const char* name) {
  auto layer = std::make_unique<CLayer>();
  // A null or empty name leaves the layer unnamed.
  if (name && *name) layer->name.Set(name);
  layers_.push_back(std::move(layer));
  return GetLayerCount() - 1;
}

// Objects store a layer as a table index, so every later index has to follow the shift. Removing
// layer 1 of 0..3 sends objects on 1 to 0, on 2 to 1 and on 3 to 2.
void CObjectManager::RemoveLayer(int32_t index) {
  if (index <= 0 || index >= GetLayerCount()) return;
  layers_.erase(layers_.begin() + index);
  std::vector<CBaseObject*> objects;
  CollectAll(objects);
  for (CBaseObject* object : objects) {
    if (object->Layer == index) {
      object->Layer = 0;
    } else if (object->Layer > index) {
      --object->Layer;
    }
  }
  // Keeps the current layer inside the table, because CreateObjectInLayer stamps this index on new
  // objects unchecked.
  if (currentLayer_ >= GetLayerCount()) currentLayer_ = 0;
}

void CObjectManager::SetLayerHidden(int32_t index, bool flag) {
  if (index >= 0 && index < GetLayerCount()) layers_[static_cast<size_t>(index)]->flags[0] = flag ? 1 : 0;
}

void CObjectManager::SetLayerFrozen(int32_t index, bool flag) {
  if (index >= 0 && index < GetLayerCount()) layers_[static_cast<size_t>(index)]->flags[1] = flag ? 1 : 0;
}

void CObjectManager::SetLayerThirdFlag(int32_t index, int32_t value) {
  if (index >= 0 && index < GetLayerCount())
    layers_[static_cast<size_t>(index)]->flags[2] = value == 0 ? 1 : 0;
}

void CObjectManager::SetTypeFilter(uint32_t mask, bool testBoxes, bool sectorBoxes) {
  typeFilterMask_ = mask;
  filterTestBoxes_ = testBoxes ? 1 : 0;
  filterSectorBoxes_ = sectorBoxes ? 1 : 0;
}

bool CObjectManager::IsFilteredByType(const CBaseObject* object) const {
  if (!object) return false;
  // The mask wins: if it contains TYPE_TEST_BOX, plain and sector boxes are both filtered,
  // whatever their own flags say.
  if (object->typeBits & typeFilterMask_) return true;
  if (!(object->typeBits & TYPE_TEST_BOX)) return false;
  const auto* box = dynamic_cast<const CTestBoxObject*>(object);
  // The conditional covers the whole conjunction: a sector box follows its own flag, and anything
  // else with the test-box bit follows the plain one.
  return box && box->IsSectorBox() ? filterSectorBoxes_ != 0 : filterTestBoxes_ != 0;
}

// The links of the sound-sources list live in the stubs.
uint8_t& CSoundSourcesListLinks::Flag(CSoundStub* element) {
  return element->isOnSoundSourcesList;
}
CSoundStub*& CSoundSourcesListLinks::Prev(CSoundStub* element) {
  return element->soundSourcesPrev;
}
CSoundStub*& CSoundSourcesListLinks::Next(CSoundStub* element) {
  return element->soundSourcesNext;
}
int32_t CSoundSourcesListLinks::Id(const CSoundStub* element) {
  return element->GetId();
}

// ---- the character lists ---------------------------------------------------------------------------
// The manager adds only objects that carry character links, so the links below always exist.

uint8_t& CCharactersListLinks::Flag(CBaseObject* element) {
  return element->GetCharacterListLinks()->IsOnCharactersList;
}
CBaseObject*& CCharactersListLinks::Prev(CBaseObject* element) {
  return element->GetCharacterListLinks()->Characters_prev;
}
CBaseObject*& CCharactersListLinks::Next(CBaseObject* element) {
  return element->GetCharacterListLinks()->Characters_next;
}
int32_t CCharactersListLinks::Id(const CBaseObject* element) {
  return element->id;
}
// Uses a second set of links beside those of the Characters list, so one character can be on both
// lists at the same time.
uint8_t& CPlayerCharactersListLinks::Flag(CBaseObject* element) {
  return element->GetCharacterListLinks()->IsOnPlayerCharactersList;
}
CBaseObject*& CPlayerCharactersListLinks::Prev(CBaseObject* element) {
  return element->GetCharacterListLinks()->PlayerCharacters_prev;
}
CBaseObject*& CPlayerCharactersListLinks::Next(CBaseObject* element) {
  return element->GetCharacterListLinks()->PlayerCharacters_next;
}
int32_t CPlayerCharactersListLinks::Id(const CBaseObject* element) {
  return element->id;
}

namespace {

// Shared by both character lists; the Links policy picks which flag and neighbours are read. Null,
// an object without character links and one not flagged for the list are ignored.
template <class List, class Links>
void RemoveCharacter(List& list, CBaseObject* o) {
  if (!o || !o->GetCharacterListLinks() || !Links::Flag(o)) return;
  // A linked member either has a predecessor or is the head. With neither, the object is not in
  // this list, so just its flag is cleared and the list's own links stay untouched.
  if (!Links::Prev(o) && list.GetFirst() != o) {
    Links::Flag(o) = 0;  // flagged but not linked here
    return;
  }
  list.Remove(o);
}

}  // namespace

void CObjectManager::RemoveObjectFromPlayerCharactersList(CBaseObject* o) {
  RemoveCharacter<CPlayerCharactersList, CPlayerCharactersListLinks>(playerCharacters_, o);
}

void CObjectManager::RemoveObjectFromCharactersList(CBaseObject* o) {
  RemoveCharacter<CCharactersList, CCharactersListLinks>(characters_, o);
}

CBaseObject* CObjectManager::FindCharacterByClass(const char* classExpression) const {
  for (CBaseObject* c = characters_.GetFirst(); c; c = c->GetCharacterListLinks()->Characters_next) {
    if (!c->IsDead() && c->TestClass(classExpression)) return c;
  }
  return nullptr;
}
