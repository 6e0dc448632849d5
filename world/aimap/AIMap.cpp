/*
 * Keeps one navigation map per object manager and finds the tiles near a position through an
 * octree. A file-local list owns the maps, while each manager holds a plain pointer that the
 * lookups return. Building sorts the tiles into a temporary tree of nodes, then flattens that into
 * two arrays, the node records and a shared list of tile pointers; lookups walk the arrays alone.
 * Tiles must be in place and the bounds valid before the octree is built, and the tile pointers in
 * it last no longer than the tiles.
 */
#include "world/aimap/AIMap.h"

#include <cmath>
#include <utility>

#include "core/log/Console.h"
#include "scene/ObjectManager.h"

namespace {

CAIMapPathfinderFactory* gPathfinderFactory = nullptr;

// The maps of the living object managers (a scene change may hold two managers for a moment).
std::vector<std::pair<const CObjectManager*, std::unique_ptr<CAIMap>>>& Maps() {
  static std::vector<std::pair<const CObjectManager*, std::unique_ptr<CAIMap>>> maps;
  return maps;
}

// Whether the box of the tile, widened by its reach, overlaps the octant strictly on every axis.
bool ReachesInto(const CAIMapTile& tile, const CBoundingBox& octant) {
  const CBoundingBox& b = tile.Bounds;
  return b.min.x - CAIMapOctreeBuildNode::kReachXZ < octant.max.x &&
         b.max.x + CAIMapOctreeBuildNode::kReachXZ > octant.min.x &&
         b.min.z - CAIMapOctreeBuildNode::kReachXZ < octant.max.z &&
         b.max.z + CAIMapOctreeBuildNode::kReachXZ > octant.min.z &&
         b.min.y - CAIMapOctreeBuildNode::kReachDown < octant.max.y &&
         b.max.y + CAIMapOctreeBuildNode::kReachUp > octant.min.y;
}

}  // namespace

// --- The pathfinder's hook ------------------------------------------------------------------------------

CAIMapPathfinderFactory* GetAIMapPathfinderFactory() {
  return gPathfinderFactory;
}

void SetAIMapPathfinderFactory(CAIMapPathfinderFactory* factory) {
  gPathfinderFactory = factory;
}

// --- The manager's map ----------------------------------------------------------------------------------

CAIMap* GetAIMap(const CObjectManager* manager) {
  return manager ? manager->GetAIMap() : nullptr;
}

CAIMap* GetAIMap() {
  return GetAIMap(gObjectManager);
}

// The list takes ownership; the manager gets the raw pointer first, because the unique_ptr is
// empty once moved.
void CreateAIMap(CObjectManager& manager) {
  auto map = std::make_unique<CAIMap>();
  manager.SetAIMap(map.get());
  for (auto& [owner, existing] : Maps()) {
    // A manager at the address of one that went while the hooks were away: its map is stale.
    if (owner == &manager) {
      existing = std::move(map);
      return;
    }
  }
  Maps().emplace_back(&manager, std::move(map));
}

void DestroyAIMap(CObjectManager& manager) {
  auto& maps = Maps();
  for (auto it = maps.begin(); it != maps.end(); ++it) {
    if (it->first != &manager) continue;
    // Moved into a local so that the map outlives the erase and is destroyed on return, after the
    // manager's pointer to it has been cleared.
    std::unique_ptr<CAIMap> map = std::move(it->second);
    maps.erase(it);
    if (manager.GetAIMap() == map.get()) manager.SetAIMap(nullptr);
    return;
  }
}

// --- Life -----------------------------------------------------------------------------------------------

CAIMap::CAIMap() {
  GetAIMapDirectionTable();
  if (gPathfinderFactory) {
    // Remembered per map, so the destructor hands the pathfinder back to the factory that made it
    // even if another has been installed since.
    PathfinderFactory = gPathfinderFactory;
    Pathfinder = PathfinderFactory->CreatePathfinder(*this);
  }
}

CAIMap::~CAIMap() {
  Clear();
  if (Pathfinder && PathfinderFactory) PathfinderFactory->DestroyPathfinder(Pathfinder);
  Pathfinder = nullptr;
}

void CAIMap::Clear() {
  // Must come before the tiles go: ending a search clears bits in nodes that the tiles own.
  if (Pathfinder && PathfinderFactory) PathfinderFactory->ClearSearch(*Pathfinder);
  FreeSources();
  TileIndex.Clear();
  OctreeNodes.Clear();
  Tiles.clear();
  Bounds.Reset();
}

void CAIMap::FreeSources() {
  Sources.clear();
}

// Linear in the number of tiles, so callers with many lookups do better to keep the results.
int32_t CAIMap::GetTileNumber(const CAIMapTile* tile) const {
  if (!tile) return -1;
  for (size_t i = 0; i < Tiles.size(); ++i)
    if (Tiles[i].get() == tile) return static_cast<int32_t>(i);
  return -1;
}

CAIMapTile* CAIMap::GetTile(int32_t number) const {
  if (number < 0 || static_cast<size_t>(number) >= Tiles.size()) return nullptr;
  return Tiles[static_cast<size_t>(number)].get();
}

// --- The octree -----------------------------------------------------------------------------------------

CAIMapOctreeBuildNode::CAIMapOctreeBuildNode() = default;

CAIMapOctreeBuildNode::~CAIMapOctreeBuildNode() = default;

void CAIMapOctreeBuildNode::Build(std::span<CAIMapTile* const> tiles, const CBoundingBox& box) {
  const double extent = std::max({box.SizeX(), box.SizeY(), box.SizeZ()});
  // Nine tiles in a box 100 across are split, eight are not. The negated comparison also makes a
  // leaf of a box whose extent is NaN, and since octants halve the box, the size limit ends the
  // recursion even when all tiles overlap every octant.
  if (tiles.size() <= static_cast<size_t>(kMaxLeafTiles) || !(extent > kSmallestSplitExtent)) {
    for (CAIMapTile* tile : tiles) Tiles.Add(tile);
    return;
  }
  std::vector<CAIMapTile*> inside;
  for (int i = 0; i < 8; ++i) {
    const CBoundingBox octant = box.GetOctant(i);
    inside.clear();
    // A tile may enter several octants, so one lookup in a single leaf also finds tiles that lie
    // just across its border.
    for (CAIMapTile* tile : tiles)
      if (tile && ReachesInto(*tile, octant)) inside.push_back(tile);
    if (inside.empty()) continue;
    Children[i] = std::make_unique<CAIMapOctreeBuildNode>();
    Children[i]->Build(inside, octant);
  }
}

int32_t CAIMapOctreeBuildNode::Flatten(CDynArray<CAIMapOctreeNode>& nodes,
                                       CDynArray<CAIMapTile*>& index) const {
  const int32_t number = nodes.Count();
  nodes.Add(CAIMapOctreeNode{});
  // Taken before the tiles are appended: with 5 entries already in the index, a leaf of 3 tiles
  // gets First 5 and Count 3, entries 5 to 7. A split node gets Count 0.
  nodes[number].First = index.Count();
  nodes[number].Count = Tiles.Count();
  for (CAIMapTile* tile : Tiles) index.Add(tile);
  for (int i = 0; i < 8; ++i) {
    if (!Children[i]) continue;
    const int32_t child = Children[i]->Flatten(nodes, index);
    // Indexed afresh after the recursion, which appends to the same array; a reference held across
    // the call could dangle when the array grows.
    nodes[number].Children[i] = child;
  }
  return number;
}

void CAIMap::BuildOctree() {
  if (!HasValidBounds()) return;
  std::vector<CAIMapTile*> tiles;
  tiles.reserve(Tiles.size());
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tiles.push_back(tile.get());
  CAIMapOctreeBuildNode root;
  root.Build(tiles, Bounds);
  OctreeNodes.Clear();
  TileIndex.Clear();
  root.Flatten(OctreeNodes, TileIndex);
  if (gConsole)
    gConsole->print("Octree stats: %d nodes, %d layer pointers\n", OctreeNodes.Count(), TileIndex.Count());
}

std::span<CAIMapTile* const> CAIMap::LookupTiles(const CVector3& position) const {
  if (OctreeNodes.IsEmpty()) return {};
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
    if (gConsole) gConsole->print(1, "Error: AI map tile lookup at a position that is no number.");
    return {};
  }
  int32_t at = 0;
  CBoundingBox box = Bounds;
  for (;;) {
    const CAIMapOctreeNode& node = OctreeNodes[at];
    int32_t next = 0;
    for (int i = 0; i < 8 && next == 0; ++i) {
      const int32_t child = node.Children[i];
      // Child numbers must rise on the way down, which ensures that the walk ends.
      if (child <= at || child >= OctreeNodes.Count()) continue;  // none (a loaded tree is checked)
      const CBoundingBox octant = box.GetOctant(i);
      // On a face shared by two octants the lower-numbered existing child wins.
      if (!octant.IsPointInside(position)) continue;
      next = child;
      box = octant;
    }
    if (next == 0) break;
    at = next;
  }
  const CAIMapOctreeNode& leaf = OctreeNodes[at];
  // Stopping at a split node, where no child holds the position, gives an empty result through its
  // Count of 0. The sum is taken in 64 bits so that large values cannot overflow past the check.
  if (leaf.Count <= 0 || leaf.First < 0 || int64_t{leaf.First} + leaf.Count > TileIndex.Count()) return {};
  return std::span<CAIMapTile* const>(TileIndex.begin() + leaf.First, static_cast<size_t>(leaf.Count));
}
