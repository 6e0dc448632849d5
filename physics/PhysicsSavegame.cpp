// The physics group of a savegame ("PHIS"), the body state items and the chunk files' physics links.
//
// "PHIS" holds, in order: "oiCn" the model entry count M, "phBd" the body entry count B, "jntI" the
// joint entry count J, "stnu" the world's step number; M times "B_ID", "M_ID", "MMat" (object id,
// model index, material) and "sPDW" with its P pairs "BOID", "MoID" (the other model's object id and
// index); B times "BaID", "BoID"; J times "BoJ1", "BdJ1", "BoJ2", "BdJ2", "JTyp" and, for a kind other
// than 0, the joint-state record's chunks; then "LDIT" the count T of rag-doll creation times and T
// times "Tim1"; last the random streams "RndS" (the five states), "RndR" (the runtime generator's) and
// "RndK" (the kit's solver sequence), so that a loaded game draws the numbers the saved one would have,
// and "stLg" (the time since the world's last step, in ticks), so that its steps fall where the saved
// game's would. Every item is 4 bytes but "Tim1" and "stLg" (8) and "RndS" (20).
//
// Models, bodies and joints are named by (object id, index in the object's physics instance) and found
// again once every object of a load exists (RestoreAfterLoad).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GlobalTimer.h"
#include "math/Random.h"
#include "math/RuntimeRandom.h"
#include "physics/JointState.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsVolume.h"
#include "physics/RagDoll.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"

namespace {

// Sixteen floats of 4 bytes. The transform and the padded inertia tensor of a body state both use
// this size.
constexpr int32_t kBodyStateMatrixSize = 64;

// Id -1 is what the lists store for "no object", so it gives null without a search. Callers must
// also expect null for an id that no object has.
CBaseObject* FindObject(int32_t id) {
  if (id == -1 || !gObjectManager) return nullptr;
  return gObjectManager->FindObjectByID(id);
}

// The model a saved (object, index) names: a test box's own volume model, or the model of that index
// in the object's physics instance.
McdModel* ModelOf(CBaseObject* object, int32_t index) {
  if (!object || !object->physicsInst) return nullptr;
  // A test box is served by its volume whatever the index says, which is why WriteModelPairs can
  // store index 0 for a volume.
  if (object->typeBits & TYPE_TEST_BOX) {
    CPhysicsVolume* volume = object->physicsInst->GetFirstVolume();
    return volume ? volume->GetModel() : nullptr;
  }
  return object->physicsInst->GetModel(index);
}

// Null counts as outside the space, so results of ModelOf can be passed in unchecked.
bool InSpace(const McdModel* model) {
  return model && McdModelIsInSpace(model);
}

bool Finite(const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The other body of a constraint that holds `body` (null: the world); false when it does not hold it.
bool OtherBody(const MdtConstraint* c, const MdtBody* body, MdtBody*& other) {
  // `other` is written only when the answer is true. For a constraint from body A to the world,
  // asking for A gives true with `other` null, which differs from false, "A is not part of it".
  // The order of the two ends does not matter.
  MdtBody* first = MdtConstraintGetBody(c, 0);
  MdtBody* second = MdtConstraintGetBody(c, 1);
  if (first == body) {
    other = second;
    return true;
  }
  if (second == body) {
    other = first;
    return true;
  }
  return false;
}

// A joint whose saved bodies its kind cannot take (one body, or one twice, for a car wheel).
void LogRefusedJoint(int32_t kind, const CBaseObject* a, const CBaseObject* b) {
  // Either end may be missing, so the message names the first object, else the second, else none.
  const CBaseObject* named = a ? a : b;
  if (gConsole)
    gConsole->print(1, "Savegame physics: the %s joint of %s needs two different bodies; it is not restored",
                    KaJointKindKeyword(static_cast<KaJointKind>(kind)), named ? named->Name : "no object");
}

// `items` is what is still unread, not the total: with 10 items of which 8 are used, a count of 3
// is reported against 2.
void LogDropped(const char* what, int32_t count, int32_t items) {
  if (gConsole)
    gConsole->print(1, "Savegame physics: %s %d does not fit the %d saved; the physics group is ignored",
                    what, count, items);
}

}  // namespace

// The special members are defined here, where JointState.h is included, because destroying or
// moving an entry may destroy the CJointState it owns and that needs the complete type. Entries
// are moved, not copied, into the lists.
CPhysicsDetail::CJointEntry::CJointEntry() = default;
CPhysicsDetail::CJointEntry::~CJointEntry() = default;
CPhysicsDetail::CJointEntry::CJointEntry(CJointEntry&&) noexcept = default;
CPhysicsDetail::CJointEntry& CPhysicsDetail::CJointEntry::operator=(CJointEntry&&) noexcept = default;

// ---- registering ----------------------------------------------------------------------------------

void CPhysicsDetail::RegisterInstanceForSave(CPhysicsInst* instance) {
  // Called for an instance before the group is written. It lists every model and body under the
  // owner's id, and SerializeSavegame later writes exactly these lists.
  if (!instance) return;
  instance->SetRegisteredForSave(true);
  // An instance without an owner is listed under -1, which FindObject resolves to null, so a load
  // passes its entries over.
  const int32_t id = instance->GetOwner() ? instance->GetOwner()->id : -1;
  // The indices may have gaps. Each call looks from the given index on and a negative answer ends
  // the walk, so the saved index is the model's own and not its position among the models.
  for (int32_t i = instance->NextModelIndex(0); i >= 0; i = instance->NextModelIndex(i + 1)) {
    CModelEntry entry;
    entry.objectId = id;
    entry.modelIndex = i;
    entry.model = instance->GetModel(i);
    entry.material = McdModelGetMaterial(entry.model);
    modelEntries_.push_back(std::move(entry));
  }
  for (int32_t i = instance->NextBodyIndex(0); i >= 0; i = instance->NextBodyIndex(i + 1))
    bodyEntries_.push_back({id, i, instance->GetBody(i)});
}

void CPhysicsDetail::AddModelEntry(const CModelEntry& entry) {
  modelEntries_.push_back(entry);
}

void CPhysicsDetail::RegisterAfterLoadModel(McdModel* model) {
  // The model waits for RestoreAfterLoad, which moves its owner to the body's place. The pointer
  // must stay valid until then.
  if (model) afterLoadModels_.push_back(model);
}

void CPhysicsDetail::RegisterAwakeAfterLoad(CPhysicsInst* instance, int32_t place) {
  // The place comes first in the pair so that sorting orders by it. The owner's id is kept instead
  // of the instance, so an object that is gone by the end of the load is simply not found.
  if (instance && instance->GetOwner()) afterLoadAwake_.emplace_back(place, instance->GetOwner()->id);
}

void CPhysicsDetail::SetBodyOwner(MdtBody* body, CPhysicsInst* instance) {
  if (!body) return;
  // A place remembered for this body belongs to its earlier ownership, so it is dropped whether
  // the body gets a new owner or loses its owner.
  goodPlaces_.erase(body);
  if (instance) {
    bodyOwners_[body] = instance;
  } else {
    bodyOwners_.erase(body);
  }
}

CPhysicsInst* CPhysicsDetail::GetBodyInstance(const MdtBody* body) const {
  // A null body takes the same way out as an unknown one and yields null.
  const auto found = body ? bodyOwners_.find(body) : bodyOwners_.end();
  return found != bodyOwners_.end() ? found->second : nullptr;
}

// Drops everything that serves a single save or load. The creation times in dollTimes_ are not
// part of it and stay.
void CPhysicsDetail::ClearSaveLists() {
  modelEntries_.clear();
  bodyEntries_.clear();
  jointEntries_.clear();
  jointCache_.clear();
  afterLoadModels_.clear();
  afterLoadAwake_.clear();
}

// ---- joints ---------------------------------------------------------------------------------------

int32_t CPhysicsDetail::GetJointKind(const MdtConstraint* constraint) {
  if (!constraint) return 0;
  const int32_t kind = MdtConstraintGetKind(constraint);
  // Kinds outside 1 to 9 become 0, the value that makes CollectJoints and RestoreJoints pass a
  // constraint over.
  return kind >= 1 && kind <= 9 ? kind : 0;
}

std::unique_ptr<CJointState> CPhysicsDetail::CreateJointState(int32_t kind) {
  return CJointState::Create(static_cast<KaJointKind>(kind));
}

// A null `b` asks for a joint between `a` and the world, but `a` itself must be a body. Of several
// matching joints the first in the world's order is returned.
MdtConstraint* CPhysicsDetail::FindJoint(MdtBody* a, MdtBody* b, int32_t kind) const {
  MdtWorld* world = GetWorld();
  if (!a || !world) return nullptr;
  const int32_t count = MdtWorldGetConstraintCount(world);
  for (int32_t i = 0; i < count; ++i) {
    MdtConstraint* c = MdtWorldGetConstraint(world, i);
    MdtBody* other = nullptr;
    if (GetJointKind(c) == kind && OtherBody(c, a, other) && other == b) return c;
  }
  return nullptr;
}

MdtConstraint* CPhysicsDetail::CreateJoint(int32_t kind) {
  // A fixed path joint is refused although its kind lies within 1 to 9, so callers must handle
  // null even for a kind GetJointKind accepts.
  if (kind < 1 || kind > 9 || kind == KA_JOINT_FIXED_PATH) return nullptr;
  return MdtConstraintCreate(GetWorld(), static_cast<KaJointKind>(kind));
}

// Makes the joint without bodies, because the objects it connects may not be read yet. The cache
// entry lets RestoreJoints find it again and bind it once they exist.
MdtConstraint* CPhysicsDetail::CreateJointForLoad(const CJointEntry& entry) {
  MdtConstraint* c = CreateJoint(entry.kind);
  if (c)
    jointCache_.push_back(
        {entry.firstId, entry.firstIndex, entry.secondId, entry.secondIndex, entry.kind, c});
  return c;
}

// The ends must match in the order they were cached: a joint stored as object 7 body 0 to object 9
// body 1 is not found when asked for as 9/1 to 7/0. The search through the world's constraints in
// RestoreJoints ignores the order.
MdtConstraint* CPhysicsDetail::FindCachedJoint(int32_t firstId, int32_t firstIndex, int32_t secondId,
                                               int32_t secondIndex, int32_t kind) const {
  for (const CCachedJoint& cached : jointCache_) {
    if (cached.firstId == firstId && cached.firstIndex == firstIndex && cached.secondId == secondId &&
        cached.secondIndex == secondIndex && cached.kind == kind)
      return cached.constraint;
  }
  return nullptr;
}

// Builds jointEntries_ from the world's present constraints, so joints need no registering before
// a save, unlike models and bodies.
void CPhysicsDetail::CollectJoints() {
  MdtWorld* world = GetWorld();
  const int32_t count = MdtWorldGetConstraintCount(world);
  for (int32_t i = 0; i < count; ++i) {
    MdtConstraint* c = MdtWorldGetConstraint(world, i);
    const int32_t kind = GetJointKind(c);
    if (kind == 0) continue;
    CJointEntry entry;
    entry.kind = kind;
    for (int32_t k = 0; k < 2; ++k) {
      MdtBody* body = MdtConstraintGetBody(c, k);
      CPhysicsInst* instance = GetBodyInstance(body);
      CBaseObject* owner = instance ? instance->GetOwner() : nullptr;
      // The instance's record, which its own model and its rag-doll's models carry alike.
      const ModelUserData* data = instance ? &instance->GetUserData() : nullptr;
      // The pair -1, -1 stands for an end that cannot be named, which includes the world itself.
      int32_t id = -1, index = -1;
      // The owner must still point back at this very instance. A load goes from the object to its
      // physicsInst, so a body of any other instance would be looked up in the wrong place.
      if (owner && owner->physicsInst == instance && data && data->kind == MODEL_USER_OBJECT) {
        id = owner->id;
        index = instance->GetBodyIndex(body);
        // A body its instance does not list has no usable index, so the id is withdrawn as well
        // and the two are never half valid.
        if (index < 0) id = -1;
      }
      (k == 0 ? entry.firstId : entry.secondId) = id;
      (k == 0 ? entry.firstIndex : entry.secondIndex) = index;
      (k == 0 ? entry.first : entry.second) = body;
    }
    entry.state = CreateJointState(kind);
    if (entry.state) {
      // The state must know its constraint before Capture can read the joint's values from it.
      entry.state->Attach(c);
      entry.state->Capture();
    }
    jointEntries_.push_back(std::move(entry));
  }
}

// ---- the group ------------------------------------------------------------------------------------

// Entry i's pairs: its own list, then every disabled pair of its model with the model of a later entry
// (each pair once), both in the space.
void CPhysicsDetail::WriteModelPairs(size_t index) {
  ChunkSaver& saver = gChunkSaver;
  const CModelEntry& entry = modelEntries_[index];
  // Works on a copy, so pairs found below are written without growing the entry's own list.
  std::vector<CSavedPair> pairs = entry.pairs;
  McdModel* model = ModelOf(FindObject(entry.objectId), entry.modelIndex);
  if (InSpace(model)) {
    // Starting at the entry's own position writes each pair once. If models 0 and 2 of three are a
    // disabled pair, it is found at index 0 and not again at index 2, which looks only at entry 2
    // itself.
    for (size_t j = index; j < modelEntries_.size(); ++j) {
      McdModel* other = ModelOf(FindObject(modelEntries_[j].objectId), modelEntries_[j].modelIndex);
      if (!other || other == model || !InSpace(other) || !McdSpaceIsPairDisabled(model, other)) continue;
      const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(other));
      if (!data) continue;
      if (data->kind == MODEL_USER_OBJECT && data->owner) {
        auto* owner = static_cast<CBaseObject*>(data->owner);
        // The pair is named through the other model's own record, asking its owner's instance for
        // the index.
        if (owner->physicsInst) pairs.push_back({owner->id, owner->physicsInst->GetModelIndex(other)});
      } else if (data->kind == MODEL_USER_VOLUME) {
        // A volume's record is not read as an object here, so the id comes from the list entry.
        // Index 0 is enough, as ModelOf ignores the index of a test box.
        pairs.push_back({modelEntries_[j].objectId, 0});
      }
    }
  }
  // The count goes out ahead of the pairs, since the reader sizes its list from it.
  int32_t count = static_cast<int32_t>(pairs.size());
  saver.SaveItem("sPDW", count);
  for (CSavedPair& pair : pairs) {
    saver.SaveItem("BOID", pair.objectId);
    saver.SaveItem("MoID", pair.modelIndex);
  }
}

void CPhysicsDetail::SerializeSavegame(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  if (mode == ChunkSaver::MODE_WRITE) {
    // Returning here leaves the registered lists as they are.
    if (!saver.IsWriting()) return;
    // Joints are gathered before the counts are taken, or "jntI" would not match the entries that
    // follow.
    CollectJoints();
    int32_t models = static_cast<int32_t>(modelEntries_.size());
    int32_t bodies = static_cast<int32_t>(bodyEntries_.size());
    int32_t joints = static_cast<int32_t>(jointEntries_.size());
    int32_t step = stepCount_;
    saver.SaveItem("oiCn", models);
    saver.SaveItem("phBd", bodies);
    saver.SaveItem("jntI", joints);
    saver.SaveItem("stnu", step);
    for (size_t i = 0; i < modelEntries_.size(); ++i) {
      CModelEntry& entry = modelEntries_[i];
      saver.SaveItem("B_ID", entry.objectId);
      saver.SaveItem("M_ID", entry.modelIndex);
      saver.SaveItem("MMat", entry.material);
      WriteModelPairs(i);
    }
    for (CBodyEntry& entry : bodyEntries_) {
      saver.SaveItem("BaID", entry.objectId);
      saver.SaveItem("BoID", entry.bodyIndex);
    }
    for (CJointEntry& entry : jointEntries_) {
      saver.SaveItem("BoJ1", entry.firstId);
      saver.SaveItem("BdJ1", entry.firstIndex);
      saver.SaveItem("BoJ2", entry.secondId);
      saver.SaveItem("BdJ2", entry.secondIndex);
      saver.SaveItem("JTyp", entry.kind);
      // Kind 0 has no state chunks. The reader makes the same decision from "JTyp", so the two
      // sides must stay in step.
      if (entry.kind != 0 && entry.state) entry.state->Serialize(ChunkSaver::MODE_WRITE);
    }
    int32_t times = static_cast<int32_t>(dollTimes_.size());
    saver.SaveItem("LDIT", times);
    for (CGameTime& time : dollTimes_) saver.SaveItem("Tim1", time);
    SerializeRandomStreams(saver);
    SerializeStepLag(saver);
    // The lists describe this one save. Left filled, their entries would be written a second time
    // by the next.
    modelEntries_.clear();
    bodyEntries_.clear();
    jointEntries_.clear();
    return;
  }
  if (mode != ChunkSaver::MODE_READ || !saver.IsReading()) return;
  // The joint cache and the after-load list were filled while the objects were read: they stay.
  modelEntries_.clear();
  bodyEntries_.clear();
  jointEntries_.clear();
  // Without the group the three lists stay empty, but RestoreAfterLoad still has the cached joints
  // and the after-load lists to work through.
  if (saver.IsGroupMissing()) return;

  // Everything is read into these first and kept only when the whole group made sense.
  std::vector<CModelEntry> models;
  std::vector<CBodyEntry> bodies;
  std::vector<CJointEntry> joints;
  std::vector<CGameTime> times;
  // The step starts from the world's own number and the counts from 0, which are the values that
  // hold if reading leaves them alone.
  int32_t modelCount = 0, bodyCount = 0, jointCount = 0, step = stepCount_, timeCount = 0;
  saver.SaveItem("oiCn", modelCount);
  saver.SaveItem("phBd", bodyCount);
  saver.SaveItem("jntI", jointCount);
  saver.SaveItem("stnu", step);
  // Checks a saved count against the items really present before anything is resized, so a damaged
  // count cannot ask for a huge list. With 3 "B_ID" items a count of 3 passes, while 4 or -1
  // refuses the group.
  const auto fits = [&](const char* what, int32_t count, const char* tag, int32_t used) {
    const int32_t items = saver.CountChildren(tag);
    if (count >= 0 && count <= items - used) return true;
    LogDropped(what, count, items - used);
    return false;
  };
  if (!fits("model count", modelCount, "B_ID", 0) || !fits("body count", bodyCount, "BaID", 0) ||
      !fits("joint count", jointCount, "BoJ1", 0))
    return;
  models.resize(static_cast<size_t>(modelCount));
  int32_t pairsUsed = 0;
  for (CModelEntry& entry : models) {
    // Moves on to the next entry's first item, so entries stay aligned even if something else lies
    // between them.
    saver.SkipToNextChild("B_ID");
    saver.SaveItem("B_ID", entry.objectId);
    saver.SaveItem("M_ID", entry.modelIndex);
    saver.SaveItem("MMat", entry.material);
    int32_t pairCount = 0;
    saver.SaveItem("sPDW", pairCount);
    if (!fits("pair count", pairCount, "BOID", pairsUsed)) return;
    // All models share the "BOID" items of the group, so each model's count is checked only
    // against those that earlier models left over.
    pairsUsed += pairCount;
    entry.pairs.resize(static_cast<size_t>(pairCount));
    for (CSavedPair& pair : entry.pairs) {
      saver.SkipToNextChild("BOID");
      saver.SaveItem("BOID", pair.objectId);
      saver.SaveItem("MoID", pair.modelIndex);
    }
  }
  bodies.resize(static_cast<size_t>(bodyCount));
  for (CBodyEntry& entry : bodies) {
    saver.SkipToNextChild("BaID");
    saver.SaveItem("BaID", entry.objectId);
    saver.SaveItem("BoID", entry.bodyIndex);
  }
  joints.resize(static_cast<size_t>(jointCount));
  for (CJointEntry& entry : joints) {
    saver.SkipToNextChild("BoJ1");
    saver.SaveItem("BoJ1", entry.firstId);
    saver.SaveItem("BdJ1", entry.firstIndex);
    saver.SaveItem("BoJ2", entry.secondId);
    saver.SaveItem("BdJ2", entry.secondIndex);
    saver.SaveItem("JTyp", entry.kind);
    // This is checked before CreateJointState casts the number to a joint kind. Returning drops
    // the local lists, so nothing of the group is kept.
    if (entry.kind < 0 || entry.kind > 9) {
      if (gConsole)
        gConsole->print(1, "Savegame physics: joint kind %d is none; the physics group is ignored",
                        entry.kind);
      return;
    }
    if (entry.kind == 0) continue;
    entry.state = CreateJointState(entry.kind);
    if (entry.state) entry.state->Serialize(ChunkSaver::MODE_READ);
  }
  // Tells a group without "LDIT" from one that saved no times: the first keeps the world's
  // dollTimes_, the second empties the list.
  const bool timesSaved = saver.CountChildren("LDIT") > 0;
  saver.SkipToNextChild("LDIT");
  saver.SaveItem("LDIT", timeCount);
  if (!fits("doll time count", timeCount, "Tim1", 0)) return;
  times.resize(static_cast<size_t>(timeCount));
  for (CGameTime& time : times) {
    saver.SkipToNextChild("Tim1");
    saver.SaveItem("Tim1", time);
    // The result can be ignored: a time out of range has been set to zero and the rest of the
    // group is still good.
    KeepSavedTime(time, "world", "doll creation");
  }

  // Nothing after this point refuses the group. The lists now wait for RestoreAfterLoad, which
  // needs all objects to exist.
  modelEntries_ = std::move(models);
  bodyEntries_ = std::move(bodies);
  jointEntries_ = std::move(joints);
  // Stricter than KeepSavedStep, which lets negative steps through: the world's own count must be
  // 0 or more. A bad value costs only the step, not the group.
  if (step >= 0 && step <= kLargestSavedStep) {
    stepCount_ = step;
  } else if (gConsole) {
    gConsole->print(1, "Savegame physics: the world's step %d is out of range; the world keeps its own",
                    step);
  }
  if (timesSaved) dollTimes_ = std::move(times);
  // The streams and the lag are touched only once the group has been accepted, so a refused one
  // leaves the running generators alone.
  SerializeRandomStreams(saver);
  SerializeStepLag(saver);
}

void CPhysicsDetail::SerializeStepLag(ChunkSaver& saver) {
  // The time the last frame is ahead of the world's last step. When reading, this value is just a
  // start that the saved one replaces.
  int64_t lag = (gGlobalTimer.GetLastFrameTime() - lastStepTime_).Ticks();
  if (saver.IsWriting()) {
    saver.SaveItem("stLg", &lag, 8);
    return;
  }
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = "stLg";
  op.data = &lag;
  op.size = 8;
  // A missing item or one of another size leaves stepLag_ as it was.
  if (!saver.Serialize(op) || saver.GetFoundSize() != 8) return;
  const double seconds = CGameTime(lag).TimeDifference(CGameTime::ZERO);
  // More than the longest step the world takes, or a negative lag, cannot come from a regular
  // save.
  if (seconds >= 0.0 && seconds <= kKaLongestStep) {
    stepLag_ = CGameTime(lag);
  } else if (gConsole) {
    gConsole->print(1, "Savegame physics: the world's step lag %.6g s is out of range; taken as none",
                    seconds);
  }
}

void CPhysicsDetail::SerializeRandomStreams(ChunkSaver& saver) {
  // The five streams, the runtime generator and the kit's solver sequence, each taken only whole.
  uint32_t streams[kRandomStreamCount];
  // When saving, these are the values written. When loading, the items are read over these copies,
  // so the generators change only through the setters below.
  for (int i = 0; i < kRandomStreamCount; ++i) streams[i] = GetRandomSeed(i);
  uint32_t runtime = RuntimeRandState(), kit = KaGetRandomSeed();
  // Gives true only after reading an item of exactly the expected size. It gives false while
  // writing, so the setters after each call run on a load and never on a save.
  const auto item = [&saver](const char* tag, void* data, int32_t size) {
    if (saver.IsWriting()) {
      saver.SaveItem(tag, data, size);
      return false;
    }
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = tag;
    op.data = data;
    op.size = size;
    return saver.Serialize(op) && saver.GetFoundSize() == size;
  };
  if (item("RndS", streams, static_cast<int32_t>(sizeof streams)))
    for (int i = 0; i < kRandomStreamCount; ++i) SetRandomSeed(i, streams[i]);
  if (item("RndR", &runtime, 4)) RuntimeSrand(runtime);
  if (item("RndK", &kit, 4)) KaSetRandomSeed(kit);
}

// Returns true when the step may be used as it is. Negative steps are allowed down to the limit,
// and a step beyond either limit is replaced by -1.
bool CPhysicsDetail::KeepSavedStep(int32_t& step, const char* owner, const char* what) {
  if (step >= -kLargestSavedStep && step <= kLargestSavedStep) return true;
  if (gConsole)
    gConsole->print(1, "Savegame physics: %s %s step %d is out of range; taken as none", owner ? owner : "",
                    what, step);
  step = -1;
  return false;
}

// The counterpart of KeepSavedStep for times: the limit is in seconds on both sides of zero, and a
// time beyond it becomes zero.
bool CPhysicsDetail::KeepSavedTime(CGameTime& time, const char* owner, const char* what) {
  const double seconds = time.TimeDifference(CGameTime::ZERO);
  if (seconds >= -kLargestSavedSeconds && seconds <= kLargestSavedSeconds) return true;
  if (gConsole)
    gConsole->print(1, "Savegame physics: %s %s time %.6g s is out of range; taken as none",
                    owner ? owner : "", what, seconds);
  time = CGameTime::ZERO;
  return false;
}

// ---- body state -----------------------------------------------------------------------------------

void CPhysicsDetail::SerializeBodyState(MdtBody* body, int32_t mode, McdModel* model) {
  if (!body) return;
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == ChunkSaver::MODE_READ;
  // The mode asked for and the saver's own state must agree, otherwise neither the body nor the
  // savegame is touched.
  if (reading ? !saver.IsReading() : !saver.IsWriting()) return;
  float linear[3], angular[3];
  alignas(16) float transform[16];
  float inertia[16] = {};  // rows of four, the tensor in the first three of the first three
  float tensor[9];
  // The body's present state is fetched in both directions: to be written on a save, and as the
  // values the items are read over on a load.
  MdtBodyGetLinearVelocity(body, linear);
  MdtBodyGetAngularVelocity(body, angular);
  MdtBodyGetTransform(body, transform);
  float linearDamping = MdtBodyGetLinearVelocityDamping(body);
  float angularDamping = MdtBodyGetAngularVelocityDamping(body);
  float mass = MdtBodyGetMass(body);
  MdtBodyGetInertiaTensor(body, tensor);
  // Spreads the 3 x 3 tensor over rows of four: row 1, column 2 moves from tensor[5] to
  // inertia[6]. The remaining entries stay zero in the savegame.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inertia[r * 4 + c] = tensor[r * 3 + c];
  uint8_t enabled = MdtBodyIsEnabled(body) ? 1 : 0;
  saver.SaveItem("ln_V", linear, 12);
  saver.SaveItem("an_V", angular, 12);
  saver.SaveItem("posM", transform, kBodyStateMatrixSize);
  saver.SaveItem("ln_D", linearDamping);
  saver.SaveItem("an_D", angularDamping);
  saver.SaveItem("BD_m", mass);
  saver.SaveItem("BD_I", inertia, kBodyStateMatrixSize);
  saver.SaveItem("enab", enabled);
  if (!reading) return;
  // Everything is checked before the first setter runs, so a body is restored whole or not at all.
  // The test !(mass > 0) also catches zero, negative and NaN masses; infinity needs the separate
  // check.
  if (!Finite(linear, 3) || !Finite(angular, 3) || !Finite(transform, 16) || !Finite(inertia, 16) ||
      !std::isfinite(linearDamping) || !std::isfinite(angularDamping) || !(mass > 0.0f) ||
      !std::isfinite(mass)) {
    if (gConsole)
      gConsole->print(1, "Savegame physics: a body's saved state is not finite; the body keeps its own");
    return;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) tensor[r * 3 + c] = inertia[r * 4 + c];
  MdtBodySetTransform(body, transform);
  MdtBodySetLinearVelocity(body, linear[0], linear[1], linear[2]);
  MdtBodySetAngularVelocity(body, angular[0], angular[1], angular[2]);
  MdtBodySetLinearVelocityDamping(body, linearDamping);
  MdtBodySetAngularVelocityDamping(body, angularDamping);
  MdtBodySetMass(body, mass);
  MdtBodySetInertiaTensor(body, tensor);
  // The body has just moved, so the collision space must be told the model's new place. The
  // enabled flag is applied only here, so for a body without a model in the space it has no
  // effect.
  if (InSpace(model)) {
    McdSpaceUpdateModel(model);
    if (enabled) {
      MdtBodyEnable(body);
    } else {
      MdtBodyDisable(body);
    }
  }
}

// ---- after a load ---------------------------------------------------------------------------------

void CPhysicsDetail::RestoreJoints() {
  std::vector<CPhysicsInst*> involved;
  std::vector<const MdtConstraint*> used;
  // Keeps each instance once, however many joints it has, so its poses are refreshed a single time
  // at the end.
  const auto remember = [&involved](CPhysicsInst* instance) {
    if (instance && std::find(involved.begin(), involved.end(), instance) == involved.end())
      involved.push_back(instance);
  };
  const auto isUsed = [&used](const MdtConstraint* c) {
    return std::find(used.begin(), used.end(), c) != used.end();
  };
  MdtWorld* world = GetWorld();
  for (CJointEntry& entry : jointEntries_) {
    if (entry.kind == 0) continue;
    // 1
    CBaseObject* firstObject = FindObject(entry.firstId);
    CBaseObject* secondObject = FindObject(entry.secondId);
    // Id -1 is a valid end without an object, but any other id must still name one. A joint saved
    // as 12 and -1 goes on, while one between 12 and a vanished 40 is left out.
    if ((entry.firstId != -1 && !firstObject) || (entry.secondId != -1 && !secondObject)) continue;
    CPhysicsInst* firstInstance = firstObject ? firstObject->physicsInst : nullptr;
    CPhysicsInst* secondInstance = secondObject ? secondObject->physicsInst : nullptr;
    MdtBody* first = firstInstance ? firstInstance->GetBody(entry.firstIndex) : nullptr;
    MdtBody* second = secondInstance ? secondInstance->GetBody(entry.secondIndex) : nullptr;
    // Remembered before the bodies are checked, so an instance gets its poses refreshed even if
    // this joint is not restored.
    remember(firstInstance);
    remember(secondInstance);
    if (!first && !second) continue;
    // 2: an existing constraint of the kind between the two (one already restored is not taken again).
    MdtBody* holder = first ? first : second;
    // A joint with one body is searched by that body with a null partner, which OtherBody reports
    // for the world, whichever end was saved.
    MdtBody* partner = first ? second : nullptr;
    MdtConstraint* found = nullptr;
    const int32_t count = MdtWorldGetConstraintCount(world);
    for (int32_t i = 0; i < count && !found; ++i) {
      MdtConstraint* c = MdtWorldGetConstraint(world, i);
      MdtBody* other = nullptr;
      // With two joints of one kind between the same bodies, the second entry passes over the
      // constraint the first has taken and gets the other.
      if (GetJointKind(c) == entry.kind && OtherBody(c, holder, other) && other == partner && !isUsed(c))
        found = c;
    }
    // 3
    if (!found) {
      found = FindCachedJoint(entry.firstId, entry.firstIndex, entry.secondId, entry.secondIndex, entry.kind);
      // Two saved entries can carry the same names and kind. The cache returns its first match for
      // both, so the later entry must get a new joint instead.
      if (found && isUsed(found)) found = nullptr;
      // Remembers whether the joint is made here, because that decides who may destroy it if it
      // refuses its bodies.
      const bool made = !found;
      if (!found) found = CreateJoint(entry.kind);
      if (!found) continue;
      if (!MdtConstraintSetBodies(found, first, second)) {
        // A joint an object made while it was read stays with it, without bodies.
        LogRefusedJoint(entry.kind, firstObject, secondObject);
        // A joint made here has no other holder and is destroyed. A cached one is marked as used,
        // which keeps the loop over the cache below from trying the same bodies and logging again.
        if (made)
          MdtConstraintDestroy(found);
        else
          used.push_back(found);
        continue;
      }
    }
    used.push_back(found);
    entry.restored = found;
    // Applied after the bodies are set, when the constraint already connects what the saved values
    // describe.
    if (entry.state) {
      entry.state->Attach(found);
      entry.state->Apply();
    }
  }
  // Joints made while objects were read that no saved entry took are bound to their bodies now.
  for (const CCachedJoint& cached : jointCache_) {
    if (isUsed(cached.constraint)) continue;
    CBaseObject* a = FindObject(cached.firstId);
    CBaseObject* b = FindObject(cached.secondId);
    // Ends that cannot be found are passed as null, and the constraint itself decides whether its
    // kind accepts that.
    MdtBody* first = a && a->physicsInst ? a->physicsInst->GetBody(cached.firstIndex) : nullptr;
    MdtBody* second = b && b->physicsInst ? b->physicsInst->GetBody(cached.secondIndex) : nullptr;
    if (!MdtConstraintSetBodies(cached.constraint, first, second)) LogRefusedJoint(cached.kind, a, b);
  }
  // 4
  for (CPhysicsInst* instance : involved) instance->RefreshDollPoses();
}

// Call once per load, after all objects exist, since everything is looked up by object id. It uses
// up the lists filled during the load and leaves them empty.
void CPhysicsDetail::RestoreAfterLoad() {
  // 1: materials and disabled pairs.
  for (CModelEntry& entry : modelEntries_) {
    McdModel* model = ModelOf(FindObject(entry.objectId), entry.modelIndex);
    if (!model) continue;
    bool known = false;
    // Only the world's own material ids are accepted. The test for 0 or more keeps a saved -1 from
    // matching a negative entry in materials_.
    for (const int32_t id : materials_) known = known || (id >= 0 && id == entry.material);
    if (known) {
      McdModelSetMaterial(model, entry.material);
    } else if (gConsole) {
      gConsole->print(1, "Savegame physics: material %d is none of the world's; the model keeps its own",
                      entry.material);
    }
    for (const CSavedPair& pair : entry.pairs) {
      McdModel* other = ModelOf(FindObject(pair.objectId), pair.modelIndex);
      // Pairs are disabled in the collision space, so both models must be in it. A pair naming the
      // model itself or something no longer there is passed over.
      if (other && other != model && InSpace(model) && InSpace(other)) McdSpaceDisablePair(model, other);
    }
    entry.pairs.clear();
  }
  // 2
  RestoreJoints();
  // 3: rag-doll roots put their owners where the root bodies are.
  for (McdModel* model : afterLoadModels_) {
    const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(model));
    MdtBody* body = McdModelGetBody(model);
    // Only a model that has a body and belongs to an object can place an owner.
    if (!data || data->kind != MODEL_USER_OBJECT || !data->owner || !body) continue;
    auto* owner = static_cast<CBaseObject*>(data->owner);
    if (!owner->physicsInst) continue;
    float place[16];
    MdtBodyGetTransform(body, place);
    // The body sits at an offset within its object. Applying the inverse of that placement turns
    // the body's transform back into the object's.
    Matrix location = MultiplyTransforms(owner->physicsInst->GetInverseBodyPlacement(), Matrix(place));
    // Only the translation row is scaled, from the body's units to the object's: 2.5 becomes 25.
    // The rotation rows carry no length.
    for (int c = 0; c < 3; ++c) location.m[3][c] *= 10.0f;
    owner->SetGlobalLocationMatrix(location);
  }
  // The awake list as it was saved: the instances read from the savegame, in their saved order, after
  // those that put themselves on it while they were read.
  std::stable_sort(afterLoadAwake_.begin(), afterLoadAwake_.end());
  if (CObjectManager* manager = gObjectManager) {
    for (const auto& [place, id] : afterLoadAwake_) {
      CBaseObject* owner = manager->FindObjectByID(id);
      CPhysicsInst* instance = owner ? owner->physicsInst : nullptr;
      if (!instance) continue;
      // Removing first keeps an instance that is already on the list from being entered twice and
      // lets it take its turn in the saved order.
      manager->RemoveFromPhysicsInstList(instance);
      manager->AddToPhysicsInstList(instance);
    }
  }
  // The loaded bodies' places start anew.
  goodPlaces_.clear();
  // 4
  ClearSaveLists();
}

// ---- the chunk files' links ----------------------------------------------------------------------

CBaseObject* CPhysicsDetail::GetBodyOwner(void* body) {
  // The chunk code passes bodies as void pointers; this must be an MdtBody or null.
  CPhysicsInst* instance = GetBodyInstance(static_cast<MdtBody*>(body));
  return instance ? instance->GetOwner() : nullptr;
}

int32_t CPhysicsDetail::GetBodyIndex(CBaseObject* owner, void* body) {
  // The answer -1 covers a missing owner and an owner without physics, the same value the joint
  // entries use for no body.
  return owner && owner->physicsInst ? owner->physicsInst->GetBodyIndex(static_cast<MdtBody*>(body)) : -1;
}

void* CPhysicsDetail::GetBodyByIndex(CBaseObject* owner, int32_t index) {
  return owner && owner->physicsInst ? owner->physicsInst->GetBody(index) : nullptr;
}

// Rag-doll elements: by their doll's owner and their index (or name) in the doll.
CBaseObject* CPhysicsDetail::GetElementOwner(CRagDollElement* element) {
  return element && element->doll ? element->doll->GetOwner() : nullptr;
}
int32_t CPhysicsDetail::GetElementIndex(CRagDollElement* element) {
  // An element not attached to a doll has no index, so it gives -1 like a null element.
  return element && element->doll ? element->doll->IndexOfElement(element) : -1;
}
const char* CPhysicsDetail::GetElementName(CRagDollElement* element) {
  return element ? element->name : nullptr;
}
CRagDollElement* CPhysicsDetail::GetElementByIndex(CBaseObject* owner, int32_t index) {
  CRagDoll* doll = owner && owner->physicsInst ? owner->physicsInst->GetRagDoll() : nullptr;
  return doll ? doll->GetElement(index) : nullptr;
}
CRagDollElement* CPhysicsDetail::FindElement(CBaseObject* owner, const char* name) {
  CRagDoll* doll = owner && owner->physicsInst ? owner->physicsInst->GetRagDoll() : nullptr;
  // An owner without physics or without a rag-doll gives null, just as in GetElementByIndex.
  return doll ? doll->FindElement(name) : nullptr;
}

CBaseObject* CPhysicsDetail::GetMotorOwner(CRagDollMotor* motor) {
  return motor ? motor->owner : nullptr;
}
int32_t CPhysicsDetail::GetMotorIndex(CRagDollMotor* motor) {
  return motor ? motor->index : -1;
}
CRagDollMotor* CPhysicsDetail::GetMotorByIndex(CBaseObject* owner, int32_t index) {
  CRagDoll* doll = owner && owner->physicsInst ? owner->physicsInst->GetRagDoll() : nullptr;
  return doll ? doll->FindMotorByIndex(index) : nullptr;
}

int32_t CPhysicsDetail::GetJointType(void* joint) {
  return GetJointKind(static_cast<MdtConstraint*>(joint));
}

void CPhysicsDetail::GetJointBodies(void* joint, void*& first, void*& second) {
  auto* c = static_cast<MdtConstraint*>(joint);
  // A null result is ambiguous: either there is no joint, or that end is not held by a body.
  first = c ? MdtConstraintGetBody(c, 0) : nullptr;
  second = c ? MdtConstraintGetBody(c, 1) : nullptr;
}

// For joints named in the chunk files. The returned joint has no bodies yet; RestoreJoints binds
// them from the ids kept in the cache. A kind that cannot be made gives null and leaves no cache
// entry.
void* CPhysicsDetail::CreateJoint(const ChunkBodyRef& first, const ChunkBodyRef& second, int32_t type) {
  CJointEntry entry;
  entry.firstId = first.objectId;
  entry.firstIndex = first.bodyIndex;
  entry.secondId = second.objectId;
  entry.secondIndex = second.bodyIndex;
  entry.kind = type;
  return CreateJointForLoad(entry);
}
