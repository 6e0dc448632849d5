// The physics detail's services: asset databases, the normal buffer, collision-pair switching and the
// rag-doll rate limit.

#include <string>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsDetail.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

// ---- asset databases -------------------------------------------------------------------------------

KaAssetDB* CPhysicsDetail::GetAssetDatabase(const char* name) {
  // Database names are kept to 127 characters, as their owners store them.
  const std::string key = std::string(name ? name : "").substr(0, kAssetNameLength);
  // A name already loaded returns the same database. Names that differ only after the cut share
  // one key and so one database.
  if (auto found = databases_.find(key); found != databases_.end()) return found->second.get();
  KaAssetDB* database = KaAssetDBCreate();
  if (!LoadAssetDatabaseFile(database, key.c_str())) {
    // The map does not own the database yet, so it is destroyed by hand here. Nothing is stored
    // for the failed name, so the next request tries the file again.
    KaAssetDBDestroy(database);
    if (gConsole) gConsole->print(1, "Error: cannot load asset database %s", key.c_str());
    return nullptr;
  }
  // The map now owns the database and frees it through KaAssetDBDestroy. Callers hold a borrowed
  // pointer that lasts until ReleaseAssetDatabases.
  databases_.emplace(key, std::unique_ptr<KaAssetDB, void (*)(KaAssetDB*)>(database, KaAssetDBDestroy));
  return database;
}

bool CPhysicsDetail::LoadAssetDatabaseFile(KaAssetDB* database, const char* name) {
  const std::string path = std::string("globals\\Karma\\") + (name ? name : "");
  CInputFile file;
  if (!file.Open(path.c_str(), 1, "ka")) return false;
  const uint32_t size = file.GetSize();
  if (size == 0) return false;
  // One byte more than the file, for the terminator that the text parser needs.
  auto* buffer = static_cast<char*>(KaMemoryAllocate(static_cast<size_t>(size) + 1));
  if (!buffer) return false;
  bool parsed = false;
  // A failed read or parse falls through to the KaMemoryFree below, so the buffer is released on
  // every path from here.
  if (file.Read(buffer, static_cast<int32_t>(size))) {
    buffer[size] = '\0';
    std::string error;
    if (std::unique_ptr<KaAssetTree> tree = KaReadAssetText(buffer, &error)) {
      KaAssetDBLoad(database, *tree);
      parsed = true;
    } else if (gConsole) {
      // For the name "barrel" the message starts with globals\Karma\barrel.ka. GetAssetDatabase
      // then logs its own line as well.
      gConsole->print(1, "%s.ka: %s", path.c_str(), error.c_str());
    }
  }
  KaMemoryFree(buffer);
  return parsed;
}

void CPhysicsDetail::ReleaseAssetDatabases() {
  databases_.clear();
}

// ---- normal buffer ---------------------------------------------------------------------------------

float* CPhysicsDetail::AllocateNormals(int32_t n) {
  // n counts normals of three floats each. With 10 in use, a request for 4 returns the address 30
  // floats in and leaves 14 in use. The total must stay below kNormalCapacity: a request that
  // would reach it exactly is refused.
  if (n >= 0 && normalsUsed_ + n < kNormalCapacity) {
    float* first = normals_.get() + static_cast<size_t>(normalsUsed_) * 3;
    normalsUsed_ += n;
    return first;
  }
  if (gConsole) gConsole->print(1, "Error! Physics normal buffer too small!");
  return nullptr;
}

void CPhysicsDetail::ReleaseNormals(int32_t n) {
  // Normals are given back from the end, so the latest block taken must be the first released.
  // With 14 in use, releasing 4 leaves 10, and releasing 20 stops at 0.
  if (n > 0) normalsUsed_ = n > normalsUsed_ ? 0 : normalsUsed_ - n;
}

// ---- collision pairs -------------------------------------------------------------------------------

namespace {

const ModelUserData* UserData(const McdModel* model) {
  return static_cast<const ModelUserData*>(McdModelGetUserData(model));
}

// Whether the object is on the object manager's usable or targetable list.
bool IsListed(const CBaseObject* object) {
  if (!object || !gObjectManager) return false;
  auto* o = const_cast<CBaseObject*>(object);
  return gObjectManager->GetUsableList().Contains(o) || gObjectManager->GetTargetableList().Contains(o);
}

}  // namespace

void CPhysicsDetail::DisablePairsWithUserKind(McdModel* model, int32_t kind) {
  McdSpace* space = GetSpace();
  if (!space || !model) return;
  // The walk ends at the first index for which the space returns no model.
  for (int32_t i = 0; McdModel* other = McdSpaceGetModel(space, i); ++i) {
    const ModelUserData* data = UserData(other);
    if (other != model && data && data->kind == kind) McdSpaceDisablePair(model, other);
  }
}

bool CPhysicsDetail::EnableConstraintsBetween(MdtBody* first, MdtBody* second, bool enable) {
  if (!first || !second) return false;
  MdtWorld* world = GetWorld();
  const int32_t count = world ? MdtWorldGetConstraintCount(world) : 0;
  for (int32_t i = 0; i < count; ++i) {
    MdtConstraint* joint = MdtWorldGetConstraint(world, i);
    MdtBody* a = MdtConstraintGetBody(joint, 0);
    MdtBody* b = MdtConstraintGetBody(joint, 1);
    // The joint may name the bodies in either order. Both arguments are known to be non-null, so a
    // joint with an empty side never matches.
    if (!((a == first && b == second) || (a == second && b == first))) continue;
    if (enable) {
      MdtConstraintEnable(joint);
    } else {
      MdtConstraintDisable(joint);
    }
  }
  // True means that both bodies were given, not that a joint between them was found.
  return true;
}

void CPhysicsDetail::DisablePairsWithStaticModels(McdModel* model, bool skipListed) {
  McdSpace* space = GetSpace();
  if (!space || !model) return;
  for (int32_t i = 0; McdModel* other = McdSpaceGetModel(space, i); ++i) {
    // A model without a body counts as static.
    if (other == model || McdModelGetBody(other)) continue;
    const ModelUserData* data = UserData(other);
    // The kind is tested before the owner is used, because the cast to CBaseObject below holds
    // only for this kind.
    if (!data || data->kind != MODEL_USER_OBJECT) continue;
    if (skipListed && IsListed(static_cast<const CBaseObject*>(data->owner))) continue;
    McdSpaceDisablePair(model, other);
  }
}

void CPhysicsDetail::SetAllPairs(McdModel* model, bool disable) {
  McdSpace* space = GetSpace();
  if (!space || !model) return;
  for (int32_t i = 0; McdModel* other = McdSpaceGetModel(space, i); ++i) {
    if (other == model) continue;
    if (disable) {
      McdSpaceDisablePair(model, other);
    } else {
      // This also enables pairs that other methods disabled. A list taken beforehand with
      // CollectDisabledPairs can put those back.
      McdSpaceEnablePair(model, other);
    }
  }
}

void CPhysicsDetail::CollectDisabledPairs(McdModel* model, std::vector<McdModel*>& list) {
  // Cleared before the checks, so an early return leaves an empty list and not an old one.
  list.clear();
  McdSpace* space = GetSpace();
  if (!space || !model || !McdModelIsInSpace(model)) return;
  for (int32_t i = 0; McdModel* other = McdSpaceGetModel(space, i); ++i)
    if (other != model && McdSpaceIsPairDisabled(model, other)) list.push_back(other);
}

void CPhysicsDetail::RestoreDisabledPairs(McdModel* model, std::vector<McdModel*>& list) {
  McdSpace* space = GetSpace();
  if (space && model) {
    // The list holds plain pointers, so its models must still exist here. One that has left this
    // space is skipped.
    for (McdModel* other : list)
      if (McdModelGetSpace(other) == space) McdSpaceDisablePair(model, other);
  }
  // Emptied even when nothing could be restored, so a list serves for one restore.
  list.clear();
}

// ---- rag-doll rate limit ---------------------------------------------------------------------------

void CPhysicsDetail::RecordDollCreation() {
  dollTimes_.push_back(gGlobalTimer.GetGameTime());
  // Keeps the newest kDollLimit times in order of creation, with the oldest in front.
  if (dollTimes_.size() > static_cast<size_t>(kDollLimit)) dollTimes_.erase(dollTimes_.begin());
}

bool CPhysicsDetail::CanCreateDoll() const {
  if (dollTimes_.size() < static_cast<size_t>(kDollLimit)) return true;
  const CGameTime now = gGlobalTimer.GetGameTime();
  const double age = now.TimeDifference(dollTimes_.front());
  // The front is the oldest of the last kDollLimit creations, so at most that many fit in one
  // second. If it was made at 10.0 s, a request at 10.8 s is refused and one at 11.1 s is allowed.
  // This only asks: the creation counts once RecordDollCreation is called.
  return age > 1.0;
}
