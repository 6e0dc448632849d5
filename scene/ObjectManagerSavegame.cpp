// The object manager's savegame section, the repair of a loaded hierarchy, and the objects carried into
// a new level.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProgressScheme.h"
#include "core/save/SavegameNames.h"
#include "core/storage/ChunkSaver.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/SceneWorldHooks.h"
#include "scene/StepTimer.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// The rotation angles (degrees) a carried player takes from its destination's global matrix: the
// matrix taken apart (the scale divided out, a mirrored third axis turned round), the triple corrected
// and each angle brought into [0, 360), and the second turned a quarter round.
CVector3 DestinationAngles(const Matrix& m) {
  Vector position, scale, angles;
  DecomposeTransform(m, position, scale, angles);
  CVector3 a(angles.x, angles.y, angles.z);
  a.CorrectRotation();
  a.y += 90.0f;
  return a;
}

constexpr int32_t kSyncSlotSize = 16;
constexpr int32_t kFadeSize = 32;

void PutBytes(uint8_t*& at, const void* data, size_t size, bool writing) {
  if (writing) {
    std::memcpy(at, data, size);
  } else {
    std::memcpy(const_cast<void*>(data), at, size);
  }
  at += size;
}

template <typename T>
void Put(uint8_t*& at, T& value, bool writing) {
  PutBytes(at, &value, sizeof(T), writing);
}

void PutTime(uint8_t*& at, CGameTime& time, bool writing) {
  int64_t ticks = time.Ticks();
  Put(at, ticks, writing);
  if (!writing) time = CGameTime(ticks);
}

// A fixed item: the record packed before writing, unpacked only when the stored size is the record's.
template <int32_t N, typename TVisit>
void FixedItem(const char* tag, TVisit visit) {
  uint8_t bytes[N] = {};
  if (gChunkSaver.IsWriting()) {
    uint8_t* at = bytes;
    visit(at, true);
    gChunkSaver.SaveItem(tag, bytes, N);
    return;
  }
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = bytes;
  op.size = N;
  if (!gChunkSaver.Serialize(op)) return;
  if (gChunkSaver.GetFoundSize() != N) {
    if (gConsole)
      gConsole->print(1, "Savegame item %s holds %d bytes instead of %d; ignored", tag,
                      gChunkSaver.GetFoundSize(), N);
    return;
  }
  uint8_t* at = bytes;
  visit(at, false);
}

}  // namespace

void CObjectManager::SerializeSavegame(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == ChunkSaver::MODE_READ;
  CStepTimer timer;
  int32_t count = root_ ? root_->CountAllDowntree() : 1;

  // The scene id: a stored text longer than its field is cut (logged).
  std::string sceneId = sceneId_;
  saver.SaveString("IdSt", sceneId);
  if (reading) {
    if (sceneId.size() >= static_cast<size_t>(kSceneIdSize) && gConsole)
      gConsole->print(1, "Savegame scene id '%s' is longer than %d characters; cut", sceneId.c_str(),
                      kSceneIdSize - 1);
    SetSceneId(sceneId.c_str());
  }
  saver.SaveObjectRef("SelO", selectedObject_);
  saver.SaveObjectRef("SelI", selectedItem_);
  saver.SaveObjectRef("^Up4", update_.FirstLink());
  saver.SaveObjectRef("^Up5", update_.LastLink());
  saver.SaveObjectRef("^Sp4", noticeable_.FirstLink());
  saver.SaveObjectRef("^Sp5", noticeable_.LastLink());
  saver.SaveObjectRef("^An4", animated_.FirstLink());
  saver.SaveObjectRef("^An5", animated_.LastLink());
  timer.Line("SAVE om local ");

  if (reading) {
    // The objects put themselves back on these while they are read or at the next game begin.
    usable_.ResetEnds();
    targetable_.ResetEnds();
    visible_.ResetEnds();
    characters_.ResetEnds();
    blended_.ResetEnds();
    flags_.ResetEnds();
    lights_.ResetEnds();
    paths_.ResetEnds();
    testBoxes_.ResetEnds();
    sectorBoxes_.ResetEnds();
    physicsInst_.ResetEnds();
    physicsDetail_.ResetEnds();
    soundSources_.ResetEnds();
    pendingPhysicsMove_.ResetEnds();
    contactEvent_.ResetEnds();
    contactSlideEvent_.ResetEnds();
  }

  // The terrain's template list and directory; reading reloads the tiles from the scene's
  // "terrain.data", and the cells fill again from the objects as they are read.
  saver.BeginChunk("TMap");
  if (!reading || !saver.IsGroupMissing()) terrain_.TransferSaveGame(mode);
  saver.EndChunk("TMap");
  timer.Line("SAVE om terrain ");
  gProgressScheme.StartBlock(10, 0);
  // The free-space map writes nothing; reading reloads it from the scene's folder.
  saver.BeginChunk("FMap");
  if (CSceneWorldHooks* world = GetSceneWorldHooks())
    if (!reading || !saver.IsGroupMissing()) world->TransferFreeSpaceSaveGame(*this, mode);
  saver.EndChunk("FMap");
  timer.Line("SAVE om fsmap ");
  // A savegame holds no AI map either: reading loads the manager's map again from the current scene's
  // folder, without which the path finder would find no tile after a load. A folder that leaves the
  // mounts is not read.
  if (reading) {
    const std::string& folder = GetSavegameScenePath();
    CSceneWorldHooks* world = GetSceneWorldHooks();
    if (folder.empty() || CSceneLoader::IsSafeScenePath(folder.c_str())) {
      if (world) world->LoadAIMap(*this, folder.c_str());
    } else if (gConsole) {
      gConsole->print(1, "Error: savegame scene directory '%s' is refused; no AI map.", folder.c_str());
    }
  }

  saver.BeginChunkWithInt("Objs", count);
  const bool objectsPresent = !saver.IsGroupMissing();
  // The groups actually stored bound the loop, whatever the count says.
  const int32_t stored = reading && objectsPresent ? saver.CountChildren("elem") : 0;
  saver.BeginChunk("elem");
  if (root_) root_->SerializeSavegame(reading ? 1 : 0);
  saver.EndChunk("elem");
  timer.Line("SAVE om scene ");
  gProgressScheme.StartBlock(3, count);

  if (!reading) {
    std::vector<CBaseObject*> objects;
    CollectAll(objects);
    for (CBaseObject* object : objects) {
      if (object->typeBits & TYPE_SCENE) continue;
      saver.BeginChunk("elem");
      char templateName[512] = {};
      if (object->baseTemplate)
        std::snprintf(templateName, sizeof templateName, "%s", object->baseTemplate->Name);
      saver.SaveStringInPlace("tpl:", templateName);
      object->SerializeSavegame(0);
      saver.EndChunk("elem");
      gProgressScheme.NextElement();
    }
  } else if (objectsPresent) {
    // The count compares unsigned: a stored 0 reads the root alone, a huge one what is there.
    const uint32_t wanted = static_cast<uint32_t>(count);
    const int32_t total = wanted < static_cast<uint32_t>(stored) ? static_cast<int32_t>(wanted) : stored;
    if (wanted != static_cast<uint32_t>(stored) && gConsole)
      gConsole->print(1, "Savegame object count %u does not match the %d object groups stored; %d read",
                      wanted, stored, total);
    // The objects' extra data lies in the companion file of the savegame's own scene.
    ChunkSaver extra;
    const std::string& scene = GetSavegameScenePath();
    const bool haveExtra = !scene.empty() && extra.Open(ChunkSaver::MODE_READ, "scene", "dat", scene.c_str());
    for (int32_t i = 1; i < total; ++i) {
      saver.BeginChunk("elem");
      std::string templateName;
      saver.SaveString("tpl:", templateName);
      CBaseTemplate* objectTemplate = nullptr;
      if (gTemplateManager && !templateName.empty()) {
        const int32_t slot = gTemplateManager->FindTemplateByName(templateName.c_str());
        if (slot >= 0) objectTemplate = gTemplateManager->GetTemplate(slot);
      }
      CBaseObject* object =
          objectTemplate ? CreateObjectFromTemplateObject(objectTemplate, nullptr) : nullptr;
      if (!object) {
        if (gConsole)
          gConsole->print(1, "Savegame object %d of template '%s' skipped (%s)", i, templateName.c_str(),
                          objectTemplate ? "its one instance exists" : "unknown template");
      } else {
        saver.RegisterLoadedObject(object);
        object->SerializeSavegame(1);
        if (haveExtra && object->HasExtraSavegameData()) {
          char tag[5];
          std::memcpy(tag, &object->id, 4);
          tag[4] = '\0';
          extra.BeginChunk(tag);
          if (!extra.IsGroupMissing()) object->SerializeExtraSavegameData(extra);
          extra.EndChunk(tag);
        }
      }
      saver.EndChunk("elem");
      gProgressScheme.NextElement();
    }
    extra.Close();
  }
  saver.EndChunk("Objs");
  timer.Line("SAVE om objects ");

  saver.BeginChunk("ShDt");
  for (CSyncSlot& slot : syncSlots_) {
    FixedItem<kSyncSlotSize>("sdta", [&slot](uint8_t*& at, bool writing) {
      PutTime(at, slot.time, writing);
      Put(at, slot.value, writing);
      Put(at, slot.flag, writing);
      uint8_t padding[3] = {};
      PutBytes(at, padding, 3, writing);
    });
  }
  saver.EndChunk("ShDt");
  FixedItem<kFadeSize>("dbl1", [this](uint8_t*& at, bool writing) {
    uint8_t reserved[8] = {};
    PutBytes(at, reserved, 8, writing);
    PutTime(at, sceneFade_.start, writing);
    Put(at, sceneFade_.direction, writing);
    uint8_t padding[3] = {};
    PutBytes(at, padding, 3, writing);
    Put(at, sceneFade_.cachedValue, writing);
    Put(at, sceneFade_.base, writing);
    Put(at, sceneFade_.cachedFrame, writing);
  });
}

namespace {

// Checks one saved list against its members' flags: the walk from the first member reaches each
// flagged object once, with matching back links, and ends at the last. Rebuilds it in load order
// otherwise.
template <typename TList, typename TLinks>
void RepairList(TList& list, const std::vector<CBaseObject*>& loaded, const char* name) {
  std::set<CBaseObject*> flagged;
  for (CBaseObject* object : loaded)
    if (TLinks::Flag(object)) flagged.insert(object);
  std::set<CBaseObject*> seen;
  bool sound = true;
  CBaseObject* previous = nullptr;
  for (CBaseObject* o = list.GetFirst(); o; o = TLinks::Next(o)) {
    if (!flagged.count(o) || seen.count(o) || TLinks::Prev(o) != previous) {
      sound = false;
      break;
    }
    seen.insert(o);
    previous = o;
  }
  if (sound && previous == list.GetLast() && seen.size() == flagged.size()) return;
  if (gConsole) gConsole->print(1, "Savegame %s list is damaged; rebuilt from its members", name);
  list.ResetEnds();
  for (CBaseObject* object : loaded) {
    const bool member = flagged.count(object) != 0;
    TLinks::Flag(object) = 0;
    if (member) list.Add(object);
  }
}

}  // namespace

void CObjectManager::RepairAfterLoad(const std::vector<CBaseObject*>& loaded) {
  if (!root_) return;
  // The chains the parents read give, siblings in load order (the depth-first order they were saved in).
  std::unordered_set<CBaseObject*> earlier;
  earlier.reserve(loaded.size() + 1);
  bool sound = root_->belongsTo == nullptr;
  for (CBaseObject* object : loaded) {
    if (object == root_) {
      earlier.insert(object);
      continue;
    }
    CBaseObject* parent = object->belongsTo;
    if (!parent || !earlier.count(parent)) {
      if (gConsole)
        gConsole->print(1, "Savegame object %s (id %d) names no saved parent; linked to the scene root",
                        object->Name, object->id);
      parent = root_;
      sound = false;
    }
    object->belongsTo = parent;
    earlier.insert(object);
  }
  // Every chain is compared with the expected one: the parent's children in load order, bucketed in
  // one pass.
  std::vector<CBaseObject*> all(loaded.begin(), loaded.end());
  if (std::find(all.begin(), all.end(), root_) == all.end()) all.insert(all.begin(), root_);
  std::unordered_map<CBaseObject*, std::vector<CBaseObject*>> children;
  children.reserve(all.size());
  for (CBaseObject* object : all)
    if (object != root_) children[object->belongsTo].push_back(object);
  static const std::vector<CBaseObject*> kNone;
  for (CBaseObject* parent : all) {
    const auto found = children.find(parent);
    const std::vector<CBaseObject*>& expected = found == children.end() ? kNone : found->second;
    CBaseObject* previous = nullptr;
    CBaseObject* walk = parent->objfirst;
    for (CBaseObject* child : expected) {
      if (walk != child || child->prev != previous) {
        sound = false;
        break;
      }
      previous = child;
      walk = child->next;
    }
    if (sound && (walk != nullptr || parent->objlast != previous)) sound = false;
    if (!sound) break;
  }
  if (!sound) {
    if (gConsole) gConsole->print(1, "Savegame hierarchy is damaged; rebuilt from the parents read");
    root_->belongsTo = nullptr;
    root_->prev = root_->next = nullptr;
    for (CBaseObject* parent : all) parent->objfirst = parent->objlast = nullptr;
    for (CBaseObject* object : all) {
      if (object == root_) continue;
      CBaseObject* parent = object->belongsTo;
      object->next = nullptr;
      object->prev = parent->objlast;
      if (parent->objlast) {
        parent->objlast->next = object;
      } else {
        parent->objfirst = object;
      }
      parent->objlast = object;
    }
  }
  RepairList<CUpdateList, CUpdateListLinks>(update_, loaded, "Update");
  RepairList<CAnimatedList, CAnimatedListLinks>(animated_, loaded, "Animated");
  RepairList<CNoticeableList, CNoticeableListLinks>(noticeable_, loaded, "Noticeable");
}

void CObjectManager::ReplaceTransferDestination(CBaseObject* carried, CBaseObject* placeholder,
                                                std::vector<CBaseObject*>& replaced) {
  std::vector<CBaseObject*> objects;
  for (CBaseObject* root : gSceneLoader.GetTransferList())
    if (root) root->CollectDowntree(objects, false);
  CollectAll(objects);
  for (CBaseObject* object : objects)
    object->ReplaceObjectReferences(placeholder, carried, placeholder->id, carried->id, 0);
  carried->SetPosition(placeholder->GetLocalPosition());
  carried->SetRotation(placeholder->GetLocalRotation());
  RemoveFromNameIndex(placeholder);
  RemoveFromIdIndex(placeholder);
  if (std::find(replaced.begin(), replaced.end(), placeholder) == replaced.end())
    replaced.push_back(placeholder);
}

void CObjectManager::TransferObjects(const char* destination, bool relative, const CVector3& offset) {
  std::vector<CBaseObject*>& roots = gSceneLoader.GetTransferList();
  std::vector<CBaseObject*> collected;
  for (CBaseObject* root : roots) {
    root->SetPosition(CVector3(0.0f, 0.0f, 0.0f));
    root->CollectDowntree(collected, false);
  }

  // The destination: a flag, or any named object with the relative flag.
  CBaseObject* target = nullptr;
  if (destination && *destination) {
    target = FindObjectByName(destination);
    if (target && !relative && !(target->typeBits & TYPE_FLAG)) target = nullptr;
    if (!target) {
      if (gConsole)
        gConsole->print(1, "** Transferring: Serious error - Destination Point does not exist. **");
      for (CBaseObject* root : roots) {
        root->DeleteChildrenAndUnlink();
        delete root;
      }
      roots.clear();
      return;
    }
  }

  // Fresh ids in two passes, so that old and new ids never meet while the references are rewritten.
  const uint32_t n = static_cast<uint32_t>(collected.size());
  uint32_t highest = 0;
  for (CBaseObject* object : collected) highest = std::max(highest, static_cast<uint32_t>(object->id));
  const uint32_t counter = static_cast<uint32_t>(GetObjectIdCounter());
  const uint32_t base = std::max(highest + n + 1, counter + n + 1);
  const auto renumber = [&collected](CBaseObject* object, int32_t newId) {
    const int32_t oldId = object->id;
    object->id = newId;
    for (CBaseObject* other : collected) other->ReplaceObjectReferences(object, object, oldId, newId, 0);
  };
  for (uint32_t k = 0; k < n; ++k) renumber(collected[k], static_cast<int32_t>(base + k));
  for (uint32_t k = 0; k < n; ++k) renumber(collected[k], static_cast<int32_t>(counter + k));
  SetObjectIdCounter(static_cast<int32_t>(counter + n));

  for (CBaseObject* object : collected) {
    if (!object->NeedsUpdate()) continue;
    object->IsOnUpdateList = 0;
    AddObjectToUpdateList(object);
  }

  // Same-named placeholders of the new level give way to the carried objects.
  const std::string& current = gSceneLoader.GetCurrentScenePath();
  std::vector<CBaseObject*> replaced;
  const auto isCarried = [&collected](const CBaseObject* object) {
    return std::find(collected.begin(), collected.end(), object) != collected.end();
  };
  for (CBaseObject* object : collected) {
    CBaseObject* found = FindObjectByName(object->Name);
    if (found && isCarried(found)) found = nullptr;
    if (object->IsUnique()) {
      if (found) ReplaceTransferDestination(object, found, replaced);
      continue;
    }
    const char* origin = object->OriginalSceneName.c_str();
    if (found && strcasecmp(origin, current.c_str()) == 0) {
      ReplaceTransferDestination(object, found, replaced);
      found = FindObjectByName(object->Name);
      if (found && isCarried(found)) found = nullptr;
    }
    if (found && strcasecmp(found->OriginalSceneName.c_str(), origin) == 0)
      ReplaceTransferDestination(object, found, replaced);
  }

  for (CBaseObject* object : collected)
    if (!update_.Contains(object) && gConsole)
      gConsole->print(1, "Error! Transferred object %s is not on update list\n", object->Name);

  // The replaced placeholders go with their subtrees (a placeholder inside another goes with it): the
  // outermost are found before any goes.
  std::vector<CBaseObject*> outermost;
  for (CBaseObject* placeholder : replaced) {
    bool inside = false;
    for (CBaseObject* other : replaced)
      if (other != placeholder && placeholder->IsInSubtreeOf(other)) inside = true;
    if (!inside) outermost.push_back(placeholder);
  }
  for (CBaseObject* placeholder : outermost) {
    placeholder->DeleteChildrenAndUnlink();
    delete placeholder;
  }

  // The carried player characters stand at the destination, turned as it is.
  if (target) {
    const Matrix& m = target->renderMatrix;
    CVector3 position(m.m[3][0], m.m[3][1], m.m[3][2]);
    if (relative) {
      position = position + offset;
      if (gConsole) gConsole->print("[relative positioning]");
    }
    const CVector3 angles = DestinationAngles(m);
    int players = 0;
    for (CBaseObject* root : roots) {
      const CCharacterListLinks* links = root->GetCharacterListLinks();
      if (!(root->typeBits & TYPE_BASE_CHARACTER) || !links || !links->IsOnPlayerCharactersList) continue;
      root->SetPosition(position);
      root->SetRotation(angles);
      ++players;
    }
    if (players == 1 && gConsole) gConsole->print("[single player]");
  }

  for (CBaseObject* root : roots) AddObject(root, nullptr);
  for (CBaseObject* object : collected) {
    AddToNameIndex(object);
    RemoveFromIdIndex(object);
    if (object->id != -1) AddToIdIndex(object);
    object->UpdateSectorPlacement();
  }
}
