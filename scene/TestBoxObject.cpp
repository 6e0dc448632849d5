// Trigger boxes and spheres: the lists, the inside list and its events, the inside tests, switching
// objects off, the trigger volume and the savegame chunks. The editor side is TestBoxEditing.cpp.

#include "scene/TestBoxObject.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/ObjectManager.h"
#include "scene/SavegameRecord.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/Sector.h"
#include "scene/templates/TemplateKinds.h"
#include "script/LuaSystem.h"

using scene_savegame::CRecord;
using scene_savegame::RawRecord;

// The manager's list links.
uint8_t& CTestBoxesListLinks::Flag(CTestBoxObject* box) {
  // Flag, Prev and Next hand out references, so code using these links can write the box's own
  // fields through them.
  return box->IsOnTestBoxesList;
}
CTestBoxObject*& CTestBoxesListLinks::Prev(CTestBoxObject* box) {
  return box->TestBoxes_prev;
}
CTestBoxObject*& CTestBoxesListLinks::Next(CTestBoxObject* box) {
  return box->TestBoxes_next;
}
int32_t CTestBoxesListLinks::Id(const CTestBoxObject* box) {
  return box->id;
}
// Sector boxes have a flag and links of their own. UpdateListMembership adds a box to one list
// before taking it off the other, so for a moment it can be on both without the links clashing.
uint8_t& CSectorBoxesListLinks::Flag(CTestBoxObject* box) {
  return box->IsOnSectorBoxesList;
}
CTestBoxObject*& CSectorBoxesListLinks::Prev(CTestBoxObject* box) {
  return box->SectorBoxes_prev;
}
CTestBoxObject*& CSectorBoxesListLinks::Next(CTestBoxObject* box) {
  return box->SectorBoxes_next;
}
int32_t CSectorBoxesListLinks::Id(const CTestBoxObject* box) {
  return box->id;
}

namespace {

constexpr int32_t kTestBoxRecordSize = 40;
// Three bytes of padding and the four-byte squaredRadius; see
// CTestSphereObject::SerializeSavegame.
constexpr int32_t kSphereRecordSize = 7;

// Every box that exists, in the order made: a deleted object is forgotten by all of them, also by those
// on neither list of the manager (disabled boxes, sector boxes).
std::vector<CTestBoxObject*>& LiveBoxes() {
  // The vector is built on first use, so it is ready for a box made while other statics are still
  // being set up.
  static std::vector<CTestBoxObject*> boxes;
  return boxes;
}

// Compares addresses and does not touch the box, so it may be asked about a pointer whose box is
// already gone.
bool IsLiveBox(const CTestBoxObject* box) {
  const std::vector<CTestBoxObject*>& boxes = LiveBoxes();
  return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
}

// Null is not a root here, whereas the helper of the same name in TestBoxEditing.cpp answers true
// for null.
bool IsSceneRoot(const CBaseObject* object) {
  return object && (object->typeBits & TYPE_SCENE) != 0;
}

bool IsBox(const CBaseObject* object) {
  return object && (object->typeBits & TYPE_TEST_BOX) != 0;
}

// For points, not directions: w is 1, so the translation of the matrix is applied too.
CVector3 Apply(const Matrix& m, const CVector3& p) {
  const Vector v = m * Vector(p.x, p.y, p.z, 1.0f);
  return CVector3(v.x, v.y, v.z);
}

// The centre of the object's own box in global coordinates.
CVector3 GlobalCentre(const CBaseObject* object) {
  CBoundingBox box;
  object->GetMyBoundingBox(box);
  const CVector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f);
  // The scene root's bounds are taken as global already, so no matrix is applied to them.
  return IsSceneRoot(object) ? centre : Apply(object->renderMatrix, centre);
}

// Null when the object has no template or one of another kind; callers then fall back to the box's
// own values.
const CTestBoxTemplate* BoxTemplate(const CBaseObject* box) {
  return dynamic_cast<const CTestBoxTemplate*>(box->GetTemplate());
}

// Is the object still the one the manager knows under the id? (A handler may have deleted it.)
bool StillAlive(const CBaseObject* object, int32_t id) {
  // Does not read through the pointer, so it may dangle. The id must therefore be saved before the
  // call that might delete the object. Without a manager the answer is false for everything, which
  // is why callers test gObjectManager beside it.
  return gObjectManager && object && gObjectManager->FindObjectByID(id) == object;
}

// std::less orders unrelated pointers consistently, which a plain < does not promise. Inserting,
// finding and sorting must all use this one order.
bool LessByAddress(const CTestBoxObject::CInsideEntry& a, const CTestBoxObject::CInsideEntry& b) {
  return std::less<const CBaseObject*>()(a.object, b.object);
}

}  // namespace

// Exit hooks and handlers still receive the object from here, so it must stay usable until this
// returns.
void ForgetObjectInTestBoxes(CBaseObject* object) {
  // A handler raised by an exit may delete boxes: each is checked before it is told.
  const std::vector<CTestBoxObject*> boxes = LiveBoxes();
  // The loop walks a copy, since a handler that makes or deletes a box changes the live list.
  for (CTestBoxObject* box : boxes)
    if (box != object && IsLiveBox(box)) box->RemoveObject(object);
}

// ---- construction ------------------------------------------------------------------------------------

CTestBoxObject::CTestBoxObject() {
  typeBits |= TYPE_TEST_BOX;
  // Default method names; properties, SetTriggerParameters or a savegame can replace or clear
  // them.
  Enter_event_handler.Set("OnEnter");
  Exit_event_handler.Set("OnExit");
  LiveBoxes().push_back(this);
  if (gObjectManager) {
    CBoundingBox box;
    GetGlobalBB(box);
    gObjectManager->GetTerrain().UpdateObjectCells(this, box, false);
  }
}

// Leaves the live list first, so that a ForgetObjectInTestBoxes still walking its copy skips this
// box. The inside list is simply emptied here, with no exit events for what was in it.
CTestBoxObject::~CTestBoxObject() {
  std::vector<CTestBoxObject*>& boxes = LiveBoxes();
  boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
  inside_.clear();
  inside_.shrink_to_fit();
  switchedOff_.clear();
  switchedOff_.shrink_to_fit();
  if (gObjectManager) {
    gObjectManager->RemoveObjectFromTestBoxesList(this);
    gObjectManager->RemoveObjectFromSectorBoxesList(this);
  }
  if (sector) sector->ForgetBox();
  sector = nullptr;
}

CPropertyList* CTestBoxObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTestBoxObject);
}

bool CTestBoxObject::IsRoomBox() const {
  const CTestBoxTemplate* tmpl = BoxTemplate(this);
  return tmpl && tmpl->Is_room_box;
}

// ---- properties, location and lists ------------------------------------------------------------------

void CTestBoxObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  // The extent of a box is kept in Size, which SetScale writes as well; Scale is held at one.
  Scale = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  Size.w = 1.0f;
  if (physicsInst)
    if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks())
      hooks->ResizeTriggerVolume(this, CVector3(Size.x, Size.y, Size.z));
  // Sector_box is among the properties and may have changed, so the choice of list is made again.
  UpdateListMembership();
}

void CTestBoxObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  // The base goes first, so that the trigger volume gets renderMatrix as it stands after the
  // update.
  CBaseObject::UpdateLocation(rebuildLocal, updateChildren);
  PlaceTriggerVolume();
}

void CTestBoxObject::PlaceTriggerVolume() {
  if (!physicsInst) return;
  if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks()) hooks->PlaceTriggerVolume(this, renderMatrix);
}

void CTestBoxObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  // The template's value replaces the box's own; without a box template the box keeps what it had.
  if (const CTestBoxTemplate* tmpl = BoxTemplate(this)) Check_for_player_only = tmpl->Check_for_player_only;
}

void CTestBoxObject::ChangeParent(CBaseObject* newParent) {
  CBaseObject::ChangeParent(newParent);
  // topBox_ is a stored result of walking up belongsTo, so it is worked out again once the base
  // has dealt with the new parent.
  FindTopBox();
}

void CTestBoxObject::SetRotation(const CVector3& angles) {
  if (IsSectorBox()) return;
  CBaseObject::SetRotation(angles);
}

// For a box the scale is its size: (4, 2, 6) gives half-extents 2, 1 and 3 around the centre. A
// sector box ignores the call, as it does SetRotation.
void CTestBoxObject::SetScale(const CVector3& scale) {
  if (IsSectorBox()) return;
  // One bad component refuses the whole size and the old one stays. With a NaN in Size every
  // comparison on that axis would fail, and the box would hold nothing.
  if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || !std::isfinite(scale.z)) {
    if (gConsole) gConsole->print(1, "%s: the size (%f, %f, %f) is refused", Name, scale.x, scale.y, scale.z);
    return;
  }
  Size = Vector(scale.x, scale.y, scale.z, 1.0f);
  if (physicsInst)
    if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks()) hooks->ResizeTriggerVolume(this, scale);
  UpdateLocation(true, true);
}

// The box is centred on the origin of its own frame: a Size of (4, 2, 6) gives corners (-2, -1,
// -3) and (2, 1, 3).
void CTestBoxObject::GetMyBoundingBox(CBoundingBox& out) const {
  out.Reset();
  out.Expand(CVector3(-Size.x * 0.5f, -Size.y * 0.5f, -Size.z * 0.5f));
  out.Expand(CVector3(Size.x * 0.5f, Size.y * 0.5f, Size.z * 0.5f));
}

// Keeps a box on the one list that matches Sector_box, and does nothing until there is a manager.
void CTestBoxObject::UpdateListMembership() {
  if (!gObjectManager) return;
  if (IsSectorBox()) {
    gObjectManager->AddObjectToSectorBoxesList(this);
    gObjectManager->RemoveObjectFromTestBoxesList(this);
  } else {
    gObjectManager->AddObjectToTestBoxesList(this);
    gObjectManager->RemoveObjectFromSectorBoxesList(this);
  }
}

// No exit events are raised here and the inside list keeps its entries. The result is true
// whatever the base did.
bool CTestBoxObject::TotalDisable(bool disable, bool recursive, bool physics) {
  if (gObjectManager) {
    if (disable) {
      gObjectManager->RemoveObjectFromTestBoxesList(this);
    } else if (!IsSectorBox()) {
      // A sector box belongs on its own list only; enabling gives it back to that.
      gObjectManager->AddObjectToTestBoxesList(this);
    }
  }
  CBaseObject::TotalDisable(disable, recursive, physics);
  return true;
}

// Climbs while the current box integrates with its parent and that parent is a box. With C in B in
// A, both C and B integrating, C's top is A; if B does not integrate, C's top is B. A box that
// does not integrate is its own top.
void CTestBoxObject::FindTopBox() {
  CTestBoxObject* box = this;
  // A chain is finite (the hierarchy has no cycles); the bound only keeps a damaged one from hanging.
  for (int guard = 0; guard < 4096 && box->Integrate_with_parent && IsBox(box->belongsTo); ++guard)
    box = static_cast<CTestBoxObject*>(box->belongsTo);
  topBox_ = box;
}

// Follows the stored topBox_ links, not belongsTo, until a box has no link or names itself.
CTestBoxObject* CTestBoxObject::GetTopTestBox() {
  CTestBoxObject* box = this;
  for (int guard = 0; guard < 4096 && box->topBox_ && box->topBox_ != box; ++guard) box = box->topBox_;
  return box;
}

void CTestBoxObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  // The other phases need nothing beyond the base.
  if (phase != -3) return;
  FindTopBox();
  const bool restored = gObjectManager && gObjectManager->GetBeginKind() == 1;
  // A receiver is looked for when none is set, the box integrates with its parent and its name
  // does not begin with SYS. After a restore the one read from the savegame stands, even if it is
  // null.
  if (!restored && std::strncmp(Name, "SYS", 3) != 0 && !receiver_ && Integrate_with_parent) {
    // The outermost box of the chain, or the object carrying it when asked.
    CBaseObject* current = this;
    // Unlike FindTopBox, this climbs through every parent that is a box, whether or not it
    // integrates. With B in A in a door, B's receiver is A, or the door if B has
    // Send_events_to_parent_object set.
    while (IsBox(current)) {
      receiver_ = current;
      current = current->belongsTo;
    }
    if (current && !IsSceneRoot(current) && Send_events_to_parent_object) receiver_ = current;
  }
  UpdateListMembership();
}

void CTestBoxObject::ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t oldId,
                                             int32_t newId, int32_t flags) {
  CBaseObject::ReplaceObjectReferences(oldObject, newObject, oldId, newId, flags);
  if (receiver_ == oldObject) receiver_ = newObject;
  bool changed = false;
  for (CInsideEntry& entry : inside_) {
    if (entry.object != oldObject) continue;
    entry.object = newObject;
    // With a null replacement the old id stays in the entry, and the next sweep drops the entry
    // without an exit event.
    if (newObject) entry.objectId = newObject->id;
    changed = true;
  }
  // The list is searched by address: the new object's place is another one.
  if (changed) SortInside();
}

// ---- frames --------------------------------------------------------------------------------------------

CVector3 CTestBoxObject::ToGlobal(const CVector3& local) const {
  // The scene root's own coordinates are the global ones, so neither conversion applies a matrix
  // to them.
  return IsSceneRoot(this) ? local : Apply(renderMatrix, local);
}

CVector3 CTestBoxObject::ToLocal(const CVector3& global) const {
  return IsSceneRoot(this) ? global : Apply(inverseRenderMatrix, global);
}

// ---- the inside list -------------------------------------------------------------------------------------

int32_t CTestBoxObject::FindInside(const CBaseObject* object) const {
  // A binary search by address, so the inside list must be sorted. It gives -1 when the object is
  // not there, and the index holds only until the list next changes.
  CInsideEntry key;
  key.object = const_cast<CBaseObject*>(object);
  const auto at = std::lower_bound(inside_.begin(), inside_.end(), key, LessByAddress);
  if (at == inside_.end() || at->object != object) return -1;
  return static_cast<int32_t>(at - inside_.begin());
}

size_t CTestBoxObject::InsertInside(CBaseObject* object) {
  CInsideEntry entry;
  entry.object = object;
  // A new entry counts as seen, so the next sweep keeps it without testing its position. The
  // caller has already checked that the object is not on the list.
  entry.seen = 1;
  entry.objectId = object->id;
  const auto at = std::upper_bound(inside_.begin(), inside_.end(), entry, LessByAddress);
  return static_cast<size_t>(inside_.insert(at, entry) - inside_.begin());
}

void CTestBoxObject::SortInside() {
  std::stable_sort(inside_.begin(), inside_.end(), LessByAddress);
}

CBaseObject* CTestBoxObject::GetObjectInside(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(inside_.size())) return nullptr;
  return inside_[static_cast<size_t>(index)].object;
}

void CTestBoxObject::RaiseHandler(const CDynamicString& handler, CBaseObject* object) {
  const char* name = handler.c_str();
  // With no receiver or an empty name the event passes silently.
  if (!receiver_ || !name || !*name) return;
  // The physics hooks, when present, make the call in place of the script system.
  if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks()) {
    hooks->CallObjectMethodObject(receiver_, name, object);
  } else {
    gLua.CallObjectMethodObject(receiver_, name, object);
  }
}

// With check set, the object's centre must lie in this box's own space. The list and the events
// belong to the top box of the compound, so an accepted object is passed up to it.
void CTestBoxObject::OnObjectEnter(CBaseObject* object, bool check) {
  if (!object) return;
  CTestBoxObject* top = topBox_ ? topBox_ : this;
  // A box never reacts to the object that carries it.
  if (object == top->belongsTo) return;
  if (check && !IsPointInsideLocal(ToLocal(GlobalCentre(object)))) {
    // An object already inside stays inside while it touches the box, wherever its centre is: a figure
    // standing at a face, its centre swaying across it, neither leaves nor enters again. It leaves at the
    // first sweep after it has stopped touching with its centre outside.
    const int32_t found = top->FindInside(object);
    if (found >= 0) top->inside_[static_cast<size_t>(found)].seen = 1;
    return;
  }
  // Passed on with the check off: the centre is in this box's space, which may well lie outside
  // the top box's own.
  if (top != this) {
    top->OnObjectEnter(object, false);
    return;
  }
  // A repeated contact refreshes the mark and raises no second enter event.
  const int32_t found = FindInside(object);
  if (found >= 0) {
    inside_[static_cast<size_t>(found)].seen = 1;
    return;
  }
  // Entered before the hook and the handler run, so a contact they cause finds the entry and does
  // not raise the event again.
  InsertInside(object);
  const int32_t selfId = id;
  const int32_t objectId = object->id;
  OnEnterHook(object);
  // If the hook deleted this box, no member may be read any more; if it deleted the object, the
  // handler must not be given it.
  if (!StillAlive(this, selfId) && gObjectManager) return;
  if (gObjectManager && !StillAlive(object, objectId)) return;
  RaiseHandler(Enter_event_handler, object);
}

// Raises the exit event but leaves the inside list alone: the sweep and RemoveObject take the
// entry out before calling this.
void CTestBoxObject::OnObjectExit(CBaseObject* object) {
  CTestBoxObject* top = topBox_ ? topBox_ : this;
  if (object == top->belongsTo) return;
  if (top != this) {
    top->OnObjectExit(object);
    return;
  }
  const int32_t selfId = id;
  OnExitHook(object);
  if (gObjectManager && !StillAlive(this, selfId)) return;
  RaiseHandler(Exit_event_handler, object);
}

// A contact since the last sweep keeps an entry, as does a centre still inside the compound. Say
// an object touches, then stops: the first sweep keeps it and clears the mark, the next tests its
// centre, and once that is outside the object leaves.
void CTestBoxObject::SweepObjectsInside() {
  std::vector<CInsideEntry> left;
  for (size_t i = 0; i < inside_.size();) {
    CInsideEntry& entry = inside_[i];
    // The mark is asked first, which spares the position test for objects in contact.
    if (entry.object && (entry.seen || IsInside(entry.object, true))) {
      entry.seen = 0;
      ++i;
      continue;
    }
    // Copied before the erase, because entry refers to the slot being removed. The index stays
    // put, since the next entry moves into that slot. An entry with a null object goes without an
    // event.
    if (entry.object) left.push_back(entry);
    inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The exits, once the list is settled: a handler may delete this box or the objects that left.
  const int32_t selfId = id;
  for (const CInsideEntry& entry : left) {
    if (gObjectManager && !StillAlive(this, selfId)) return;
    // An object deleted by an earlier handler in this loop gets no exit; the remaining ones still
    // do.
    if (gObjectManager && !StillAlive(entry.object, entry.objectId)) continue;
    OnObjectExit(entry.object);
  }
}

// Drops the object from all three places that may hold it: the switched-off list, the receiver and
// the inside list.
void CTestBoxObject::RemoveObject(CBaseObject* object) {
  if (!object) return;
  switchedOff_.erase(std::remove(switchedOff_.begin(), switchedOff_.end(), object), switchedOff_.end());
  // Cleared before the exits, so an object that is itself the receiver is not called about its own
  // leaving.
  if (receiver_ == object) receiver_ = nullptr;
  const int32_t selfId = id;
  // Searched afresh each time round, since the handler may have changed the list; the loop also
  // clears repeated entries of the same object.
  for (int32_t at = FindInside(object); at >= 0; at = FindInside(object)) {
    inside_.erase(inside_.begin() + at);
    OnObjectExit(object);
    if (gObjectManager && !StillAlive(this, selfId)) return;
  }
}

// ---- inside tests ----------------------------------------------------------------------------------------

bool CTestBoxObject::IsInside(const CBaseObject* object, bool forward) {
  if (!object) return false;
  return IsInside(GlobalCentre(object), forward);
}

// With forward set the whole compound is asked from its top box; without it, this box and the
// integrating boxes below it.
bool CTestBoxObject::IsInside(const CVector3& point, bool forward) {
  CTestBoxObject* top = topBox_ ? topBox_ : this;
  if (top != this && forward) return top->IsInside(point, true);
  return IsInsideCompound(ToLocal(point), point);
}

// Each child box converts the global point into its own frame, so rotated parts are tested
// correctly. A child that does not integrate is skipped together with everything below it.
bool CTestBoxObject::IsInsideCompound(const CVector3& localPoint, const CVector3& globalPoint) {
  if (IsPointInsideLocal(localPoint)) return true;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (!IsBox(child)) continue;
    auto* box = static_cast<CTestBoxObject*>(child);
    if (box->Integrate_with_parent && box->IsInsideCompound(box->ToLocal(globalPoint), globalPoint))
      return true;
  }
  return false;
}

// The faces do not belong to the box: with Size.x of 4, an x of 1.99 is inside and 2.0 is outside.
// A zero or negative size on an axis leaves no point inside.
bool CTestBoxObject::IsPointInsideLocal(const CVector3& p) const {
  const float hx = Size.x * 0.5f, hy = Size.y * 0.5f, hz = Size.z * 0.5f;
  return -hx < p.x && p.x < hx && -hy < p.y && p.y < hy && -hz < p.z && p.z < hz;
}

// ---- scripts ---------------------------------------------------------------------------------------------

void CTestBoxObject::SetTriggerParameters(const char* enterName, const char* exitName, const CVector3& size,
                                          CBaseObject* receiver) {
  // Null and the empty string both clear the handler, and RaiseHandler then stays silent for that
  // event.
  if (enterName && *enterName) {
    Enter_event_handler.Set(enterName);
  } else {
    Enter_event_handler.Clear();
  }
  if (exitName && *exitName) {
    Exit_event_handler.Set(exitName);
  } else {
    Exit_event_handler.Clear();
  }
  // A refused size, or a sector box, leaves Size as it was; the names and the receiver are taken
  // all the same.
  SetScale(size);
  receiver_ = receiver;
}

void CTestBoxObject::EnableSector(bool on) {
  if (!IsSectorBox()) return;
  // The flag is kept on the box and saved with it, even when there is no sector to pass it to yet.
  sectorEnabled = on ? 1 : 0;
  CSector* chain = gObjectManager ? gObjectManager->GetSectorChain() : nullptr;
  if (CSector* found = chain ? chain->FindSectorOfBox(this) : nullptr) found->SetEnabled(on);
}

// Switching on disables the objects inside the compound and remembers them; switching off enables
// the remembered ones again. The top box does this for all of its parts.
void CTestBoxObject::SwitchTestBox(bool on) {
  CTestBoxObject* top = GetTopTestBox();
  if (top != this) {
    top->SwitchTestBox(on);
    return;
  }
  if (!on) {
    // Taken first: an enabled object's handler may switch the box again.
    std::vector<CBaseObject*> objects;
    objects.swap(switchedOff_);
    switchedOff_.shrink_to_fit();
    std::vector<int32_t> ids;
    // The ids can be read here because RemoveObject takes a deleted object off the switched-off
    // list. They are needed below, where enabling one object may delete another.
    for (CBaseObject* object : objects) ids.push_back(object->id);
    for (size_t i = 0; i < objects.size(); ++i)
      if (!gObjectManager || StillAlive(objects[i], ids[i])) objects[i]->TotalDisable(false, true, true);
    return;
  }
  if (!gObjectManager) return;
  // Collected before any is disabled: disabling takes an object off the Update list being walked.
  std::vector<std::pair<CBaseObject*, int32_t>> found;
  // Candidates come from the Update list, so an object that is not on it is left as it is.
  for (CBaseObject* object = gObjectManager->GetUpdateList().GetFirst(); object; object = object->Update_next)
    if (object != this && IsInside(GlobalCentre(object), true)) found.emplace_back(object, object->id);
  const int32_t selfId = id;
  for (const auto& [object, objectId] : found) {
    if (!StillAlive(object, objectId)) continue;
    object->TotalDisable(true, true, true);
    if (!StillAlive(this, selfId)) return;
    // Added to what is already there: a second switch on keeps the objects remembered from the
    // first.
    switchedOff_.push_back(object);
  }
  std::sort(switchedOff_.begin(), switchedOff_.end(), std::less<CBaseObject*>());
}

// ---- physics ---------------------------------------------------------------------------------------------

void CTestBoxObject::CreatePhysics(int32_t flag) {
  // A box that already has its volume is left alone, so calling this again does no harm.
  if (IsSectorBox() || physicsInst) return;
  if (const CTestBoxTemplate* tmpl = BoxTemplate(this); tmpl && tmpl->No_physics) return;
  CScenePhysicsHooks* hooks = GetScenePhysicsHooks();
  if (!hooks || !hooks->CreateTriggerVolume(this, CVector3(Size.x, Size.y, Size.z), bodyFlag != 0)) return;
  // Has an effect only if physicsInst is set by now, as PlaceTriggerVolume tests it.
  PlaceTriggerVolume();
}

// ---- savegame --------------------------------------------------------------------------------------------

void CTestBoxObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  const bool reading = saver.IsReading();
  if (!reading && !saver.IsWriting()) return;
  // The seven fields fill the 40 bytes: six of four bytes and the 16 of Size. Their order is the
  // layout of the saved record and must not change.
  RawRecord<kTestBoxRecordSize>(
      "tb_1",
      [this](CRecord& r) {
        r.Field(s_testboxobject_blk1_begin);
        r.Field(Boundingbox_epsilon);
        r.Field(Sector_box);
        r.Vector4(Size);
        r.Field(Send_events_to_parent_object);
        r.Field(Check_for_player_only);
        r.Field(Integrate_with_parent);
      },
      Name);
  saver.SaveObjectRef("recv", receiver_);
  saver.SaveItem("sece", sectorEnabled);
  for (auto [tag, handler] :
       {std::pair{"shEn", &Enter_event_handler}, std::pair{"shEx", &Exit_event_handler}}) {
    // A handler without text is saved as an empty string.
    std::string text = handler->c_str() ? handler->c_str() : "";
    saver.SaveString(tag, text);
    if (reading) {
      // An empty saved name has to clear the handler, or the default set by the constructor would
      // come back after loading.
      if (text.empty()) {
        handler->Clear();
      } else {
        handler->Set(text.c_str());
      }
    }
  }
  // Read before the CreatePhysics call at the end, which passes bodyFlag on to the new volume.
  saver.SaveItem("Body", bodyFlag);

  int32_t count = static_cast<int32_t>(inside_.size());
  saver.SaveItem("oiCn", count);
  if (reading) {
    // Each entry is three items ("obin" twice, "obii"): a count beyond what follows is cut to it.
    const int32_t available = std::min(saver.CountChildren("obin") / 2, saver.CountChildren("obii"));
    // With a count of 5 but six "obin" and three "obii" items, available is min(6 / 2, 3) = 3 and
    // three entries are kept. A negative count becomes 0.
    if (count < 0 || count > available) {
      if (gConsole)
        gConsole->print(1, "Savegame box %s: %d objects inside, but %d are saved; %d kept", Name, count,
                        available, std::max(0, std::min(count, available)));
      count = std::max(0, std::min(count, available));
    }
    inside_.assign(static_cast<size_t>(count), CInsideEntry());
  }
  // The entries stay where they are until the references are resolved (RestoreListsAfterLoad sorts).
  for (CInsideEntry& entry : inside_) {
    // The mark and the reference share one tag, so reading must take them in the order they were
    // written.
    saver.SaveItem("obin", entry.seen);
    saver.SaveObjectRef("obin", entry.object);
    saver.SaveItem("obii", entry.objectId);
  }
  if (reading && !TestClass("NoPhysics") && !TestClass("CutsceneOnly")) CreatePhysics(0);
}

void CTestBoxObject::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  // Objects that are not there any more are dropped; the others are sorted by their new addresses, so
  // that a contact finds its entry and an exit is not lost.
  inside_.erase(
      std::remove_if(inside_.begin(), inside_.end(), [](const CInsideEntry& e) { return !e.object; }),
      inside_.end());
  // StillAlive looks objects up by id, so each entry takes the id its object has now, not the
  // saved one.
  for (CInsideEntry& entry : inside_) entry.objectId = entry.object->id;
  SortInside();
  FindTopBox();
  PlaceTriggerVolume();
}

// ---- the sphere ------------------------------------------------------------------------------------------

CTestSphereObject::CTestSphereObject() {
  typeBits |= TYPE_TEST_SPHERE;
  squaredRadius = Size.x * Size.x;
}

CPropertyList* CTestSphereObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTestSphereObject);
}

void CTestSphereObject::UpdateProperties() {
  CTestBoxObject::UpdateProperties();
  // squaredRadius is derived from Size.x and has to be renewed wherever Size may have changed.
  squaredRadius = Size.x * Size.x;
}

void CTestSphereObject::SetScale(const CVector3& scale) {
  // The x component sets all three axes; y and z are ignored.
  CTestBoxObject::SetScale(CVector3(scale.x, scale.x, scale.x));
  // Taken from Size and not from the argument, so a refused scale leaves the radius matching the
  // size that was kept.
  squaredRadius = Size.x * Size.x;
}

bool CTestSphereObject::IsPointInsideLocal(const CVector3& p) const {
  // Comparing squares saves a root. A point exactly at the radius is outside: with Size.x of 3,
  // the point (2, 2, 1) gives 9 < 9, which is false.
  return p.x * p.x + p.y * p.y + p.z * p.z < squaredRadius;
}

void CTestSphereObject::SerializeSavegame(int32_t pass) {
  CTestBoxObject::SerializeSavegame(pass);
  if (!gChunkSaver.IsReading() && !gChunkSaver.IsWriting()) return;
  RawRecord<kSphereRecordSize>(
      "ts_1",
      [this](CRecord& r) {
        // These three bytes belong to the record's seven and come before the radius; without them
        // the field would be read from the wrong place.
        r.Padding(3);
        r.Field(squaredRadius);
      },
      Name);
}

// ---- property lists --------------------------------------------------------------------------------------

namespace {

constexpr int kNotWritten = CPropertyDesc::FLAG_NOT_WRITTEN;

void BuildTestBoxObjectList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  // The begin and end markers are listed but flagged as not written.
  PROPERTY_INT(b, CTestBoxObject, s_testboxobject_blk1_begin).SetFlags(kNotWritten);
  b.Group("Sector_properties");
  PROPERTY_FLOAT(b, CTestBoxObject, Boundingbox_epsilon);
  b.Group("Testbox_properties");
  PROPERTY_BOOL(b, CTestBoxObject, Sector_box);
  PROPERTY_VECTOR(b, CTestBoxObject, Size);
  PROPERTY_BOOL(b, CTestBoxObject, Send_events_to_parent_object);
  PROPERTY_BOOL(b, CTestBoxObject, Check_for_player_only);
  PROPERTY_BOOL(b, CTestBoxObject, Integrate_with_parent);
  PROPERTY_INT(b, CTestBoxObject, s_testboxobject_blk1_end).SetFlags(kNotWritten);
  PROPERTY_DYNAMIC_STRING(b, CTestBoxObject, Enter_event_handler, 0);
  PROPERTY_DYNAMIC_STRING(b, CTestBoxObject, Exit_event_handler, 0);
  b.Group("EAX_properties");
  PROPERTY_ENUM(b, CTestBoxObject, EAX_Environment, gEAXEnvironmentValues);
}

void BuildTestSphereObjectList(CPropertyList& list) {
  // The sphere adds no properties of its own, so nothing is put on the list here.
  CPropertyListBuilder b(list);
  (void)b;
}

// The "tb_1" item is the block from the begin marker up to Integrate_with_parent.
static_assert(offsetof(CTestBoxObject, Integrate_with_parent) + sizeof(int32_t) -
                  offsetof(CTestBoxObject, s_testboxobject_blk1_begin) ==
              kTestBoxRecordSize);

}  // namespace

void RegisterTestBoxPropertyLists() {
  // These are the ids under which the two GetPropertyList methods ask for their lists.
  RegisterPropertyListBuilder(PL_CTestBoxObject, BuildTestBoxObjectList);
  RegisterPropertyListBuilder(PL_CTestSphereObject, BuildTestSphereObjectList);
}
