/*
 * Keeps one free-space map for each object manager and implements the map's element list, group
 * table and lookup grid. Root heads a linked chain of elements and is itself left out of counting
 * and drawing. The grid cells hold raw pointers into those elements, so list and cells are emptied
 * together. Loading a scene first checks the savegame's folder, and a refused folder leaves an
 * empty map with just a root.
 */
#include "world/freespace/FreeSpaceMap.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/log/Console.h"
#include "core/save/SavegameNames.h"
#include "math/Vector.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"

namespace {

// The maps of the living object managers (a scene change may hold two managers for a moment).
std::vector<std::pair<const CObjectManager*, std::unique_ptr<CFreeSpaceMap>>>& Maps() {
  static std::vector<std::pair<const CObjectManager*, std::unique_ptr<CFreeSpaceMap>>> maps;
  return maps;
}

}  // namespace

CFreeSpaceMap* GetFreeSpaceMap(const CObjectManager* manager) {
  if (!manager) return nullptr;
  for (auto& [owner, map] : Maps())
    if (owner == manager) return map.get();
  return nullptr;
}

CFreeSpaceMap* GetFreeSpaceMap() {
  return GetFreeSpaceMap(gObjectManager);
}

void CreateFreeSpaceMap(const CObjectManager& manager) {
  // A second entry for the same manager would never be found, since the lookup returns the first
  // match.
  if (GetFreeSpaceMap(&manager)) return;
  Maps().emplace_back(&manager, std::make_unique<CFreeSpaceMap>());
}

void DestroyFreeSpaceMap(const CObjectManager& manager) {
  auto& maps = Maps();
  for (auto it = maps.begin(); it != maps.end(); ++it) {
    if (it->first != &manager) continue;
    // Taken out before the erase, so the map is destroyed on return, when a lookup for this
    // manager already gives null.
    std::unique_ptr<CFreeSpaceMap> map = std::move(it->second);
    maps.erase(it);
    return;
  }
}

// --- Life ---------------------------------------------------------------------------------------------

CFreeSpaceMap::CFreeSpaceMap() = default;

CFreeSpaceMap::~CFreeSpaceMap() {
  ReleaseList();
  CLuaSystem::ReleaseFromDestructor(this, "CFreeSpaceMap");
}

void CFreeSpaceMap::ReleaseList() {
  if (Root) CFSMElement::ReleaseAll(Root.get());
  Root.reset();
  Groups.clear();
  ClearCells();
}

void CFreeSpaceMap::ClearCells() {
  for (CDynArray<ModelUserData*>& cell : Cells) cell.Clear();
}

void CFreeSpaceMap::Clear() {
  ReleaseList();
}

// Unlike Clear, which leaves no root, this ends with a fresh root that elements can be chained to.
void CFreeSpaceMap::Reset() {
  ReleaseList();
  Root = std::make_unique<CFSMElement>();
}

int32_t CFreeSpaceMap::GetElementCount() const {
  int32_t count = 0;
  for (const CFSMElement* e = Root ? Root->Next.get() : nullptr; e; e = e->Next.get()) ++count;
  return count;
}

// --- The grid -----------------------------------------------------------------------------------------

int32_t CFreeSpaceMap::GridIndex(float coordinate) {
  const float cell = coordinate * kInverseCellSize;
  if (!(cell >= 0.0f)) return 0;  // below 0, and a coordinate that is no number
  // Both limits are tested before the cast, because converting a float outside the range of
  // int32_t is undefined. Coordinates beyond the grid land in its border cells.
  if (cell >= static_cast<float>(kGridSize)) return kGridSize - 1;
  return static_cast<int32_t>(cell);
}

// Samples the transformed box at its 8 corners, its centre and the 8 points halfway between, and
// enters the element in the cell under each. A local x extent of 0 to 8 is sampled at 0, 2, 4, 6
// and 8. Height plays no part in the cell choice.
void CFreeSpaceMap::RegisterElement(CFSMElement& element) {
  const CVector3& lo = element.LocalMin;
  const CVector3& hi = element.LocalMax;
  const CVector3 corners[8] = {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, lo.z},
                               {hi.x, hi.y, hi.z}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z},
                               {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}};
  const Matrix& m = element.GameMatrix;
  CVector3 points[17];
  for (int i = 0; i < 8; ++i) points[i] = m.MultFrom3To3(corners[i]);
  points[8] = m.MultFrom3To3((lo + hi) * 0.5f);
  for (int i = 0; i < 8; ++i) points[9 + i] = (points[i] + points[8]) * 0.5f;
  int32_t previous = -1;
  for (const CVector3& p : points) {
    const int32_t cell = CellIndex(GridIndex(p.x), GridIndex(p.z));
    // Skips only direct repeats; a cell met again after a different one goes through Add again.
    if (cell == previous) continue;
    Cells[cell].Add(&element.UserData, true);
    previous = cell;
  }
}

// --- Groups -------------------------------------------------------------------------------------------

// The table may hold emptied slots (groups the optimiser let go); every walk skips them. A built
// table keeps each group at the index of its id, which is looked at first.
CFSMElementGroup* CFreeSpaceMap::FindGroup(int32_t id) const {
  // The id is compared too, because inserting or dropping groups shifts the slots; the scan below
  // then finds the group.
  if (id >= 0 && id < static_cast<int32_t>(Groups.size()) && Groups[id] && Groups[id]->Id == id)
    return Groups[id].get();
  for (const std::unique_ptr<CFSMElementGroup>& g : Groups)
    if (g && g->Id == id) return g.get();
  return nullptr;
}

CFSMElementGroup* CFreeSpaceMap::AddGroup(std::unique_ptr<CFSMElementGroup> group) {
  if (!group) return nullptr;
  // After the last group whose id is not larger.
  auto at = Groups.end();
  // Walks back over larger ids and emptied slots. With ids 1, 3, 7, a new 3 stops at the old 3 and
  // goes in before 7, so equal ids keep their order of arrival.
  while (at != Groups.begin()) {
    const auto before = at - 1;
    if (*before && (*before)->Id <= group->Id) break;
    at = before;
  }
  if (at == Groups.begin()) {
    // Nothing smaller: in front of the first group, behind the emptied slots before it.
    while (at != Groups.end() && !*at) ++at;
  }
  return Groups.insert(at, std::move(group))->get();
}

void CFreeSpaceMap::DropEmptyGroups() {
  // Closing the gaps moves later groups to lower indices, but the group objects stay where they
  // are in memory.
  std::erase_if(Groups, [](const std::unique_ptr<CFSMElementGroup>& g) { return !g || g->Members.empty(); });
}

int32_t CFreeSpaceMap::GetGroupCount() const {
  return static_cast<int32_t>(std::count_if(
      Groups.begin(), Groups.end(), [](const std::unique_ptr<CFSMElementGroup>& g) { return g != nullptr; }));
}

// --- Scene steps --------------------------------------------------------------------------------------

void CFreeSpaceMap::LoadFromSceneDirIfEnabled(int32_t flag) {
  if (flag != 1) return;
  char folder[260];
  // A path over 259 characters is cut here; the check and Load both see the same cut string.
  std::snprintf(folder, sizeof folder, "%s", GetSavegameScenePath().c_str());
  // The folder comes from the savegame: one that leaves the mounts is not read.
  if (folder[0] && !CSceneLoader::IsSafeScenePath(folder)) {
    if (gConsole)
      gConsole->print(1, "Error: savegame scene directory '%s' is refused; no free-space map.", folder);
    // Drops whatever the map held before, so a refused folder can't leave the previous elements in
    // place.
    Reset();
    return;
  }
  Load(folder);
}

void CFreeSpaceMap::ResolveObjectLinks() {
  if (Root) CFSMElement::ResolveObjectLinks(Root.get());
}

void CFreeSpaceMap::Render() const {
  if (!Root) return;
  for (const CFSMElement* e = Root->Next.get(); e; e = e->Next.get()) e->Render();
}
