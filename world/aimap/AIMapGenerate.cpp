// The AI map's generation from the current scene (an editor operation): walkable surfaces of the
// scene's objects, grouped into tiles by touch and kind, a tile over the terrain, a node every 5 units
// where a character fits, tiles that fell apart split, then the links, bridges, groups, walls and the
// octree.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <deque>
#include <unordered_map>
#include <utility>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsDetail.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapSources.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"

namespace {

// Rebuilds the AI map from the scene in one fixed sequence that Generate drives. Objects become
// layer sources owned by the map; touching sources of one kind are handed to tiles, which sample
// them into a grid of node pointers over a node array. Nodes that fail the space test are then
// dropped, disconnected tiles are split, and the linking, wall and octree passes run on what
// remains. Grid slots point into the node array and the source objects are found by node index, so
// that array must neither move nor be reordered until the final compaction.
constexpr int32_t kWalkableNone = 0;
constexpr int32_t kWalkableStairs = 2;
constexpr int32_t kWalkableTransparent = 4;
constexpr int32_t kStaticBox = 1;
constexpr int32_t kStaticConvex = 2;
constexpr int32_t kStaticFace = 3;
constexpr int32_t kDynamicBoxImmovable = 5;
constexpr int32_t kDynamicFaceImmovable = 6;

constexpr float kSpacing = CAIMapTile::kNodeSpacing;
constexpr float kInverseSpacing = 0.2f;
constexpr float kMapMargin = 30.0f;
// Added to both ends of a box, so two boxes still pair up across a gap of up to 0.4 on an axis.
constexpr float kSweepMargin = 0.2f;
constexpr float kBoundsWidening = 0.01f;
constexpr float kSurfaceThickness = 0.1f;
constexpr int kTerrainSlots = 64;
constexpr float kTerrainSlotSize = 160.0f;

// The box faces as corner numbers (bit 0 the upper x, bit 1 the upper y, bit 2 the upper z), each in
// cyclic order with its normal outward by (1 - 0) x (2 - 0): top, bottom, minimum z, maximum z,
// maximum x, minimum x.
constexpr int kBoxFaces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 2, 3, 1},
                                 {4, 5, 7, 6}, {1, 3, 7, 5}, {0, 4, 6, 2}};

// The sample points of a cell, the centre first.
constexpr float kSampleOffsets[9][2] = {{0.0f, 0.0f},  {-0.1f, -0.1f}, {-0.1f, 0.0f},
                                        {-0.1f, 0.1f}, {0.0f, -0.1f},  {0.0f, 0.1f},
                                        {0.1f, -0.1f}, {0.1f, 0.0f},   {0.1f, 0.1f}};

float SnapToTenth(float v) {
  return std::floor((v + 0.05f) * 10.0f) * 0.1f;
}

// The walkable kind of an object's template, 0 for none.
const CMeshTemplate* MeshTemplateOf(const CBaseObject* object) {
  // The type bit is what makes the static_cast below valid; null and non-mesh objects give null,
  // which callers treat as nothing to do.
  if (!object || !(object->typeBits & TYPE_MESH)) return nullptr;
  return static_cast<const CMeshObject*>(object)->GetMeshTemplate();
}

bool IsGroupExpansion(const CBaseObject& object) {
  return (object.stateFlags & CBaseObject::STATE_GROUP_MEMBER) != 0;
}

// Rounds to the nearest whole number of spacings: an extent of 12 gives 2.9 cut to 2, and 13 gives
// 3.1 cut to 3.
int32_t CellCount(double extent) {
  return static_cast<int32_t>(extent * kInverseSpacing + 0.5);
}

void ResetNormalBuffer() {
  if (gPhysicsDetail) gPhysicsDetail->ResetNormalBuffer();
}

}  // namespace

// --- The driver ------------------------------------------------------------------------------------------

void CAIMap::Generate() {
  RuntimeSrand(static_cast<uint32_t>(std::time(nullptr)));
  Clear();
  // Must come before the space tests of ValidateNodes and FindWallDirections, so that these
  // objects have their physics by then; it is taken away again at the very end.
  CollectGenerationObjects();
  CSceneIterator objects(2);
  for (CBaseObject* object = objects.Next(); object; object = objects.Next()) AddObjectSurfaces(object);
  FindOverlappingSources();
  GroupSourcesIntoTiles();

  Bounds.Reset();
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) Bounds.Expand(tile->Bounds);
  // The terrain tile stays out of Tiles until it is sampled, because SampleNodes would clear its
  // grid and look for sources it does not have.
  auto terrain = std::make_unique<CAIMapTile>();
  terrain->SetTerrainBounds();
  Bounds.Expand(terrain->Bounds);
  Bounds.min = Bounds.min - Vector(kMapMargin, kMapMargin, kMapMargin, 1.0f);
  Bounds.max = Bounds.max + Vector(kMapMargin, kMapMargin, kMapMargin, 1.0f);
  // The range covers the tile boxes plus the margin and is set before the first node height is
  // stored.
  SetAIMapHeightRange(Bounds.min.y, Bounds.max.y);

  int32_t sampled = 0;
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) sampled += tile->SampleNodes();
  const int32_t terrainNodes = terrain->SampleTerrainNodes();
  // Ownership moves to Tiles only when the terrain gave nodes; otherwise the reset below deletes
  // the tile.
  if (terrainNodes > 0) {
    Tiles.push_back(std::move(terrain));
    sampled += terrainNodes;
  }
  terrain.reset();
  int32_t removed = 0;
  // Runs after the terrain tile has joined, so terrain nodes are tested too. Removing nodes can
  // cut a tile in pieces, which is why the split follows.
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) removed += tile->ValidateNodes();
  // Has to finish before linking: links and bridges hold raw tile pointers, and the split deletes
  // the tiles it replaces.
  SplitDisconnectedTiles();

  // The order from here matters. FindBridges works on the tile links and drops those without a
  // bridge, FindLinkGroups numbers the links that are left, and ComputeWallDistances starts from
  // the wall directions and also walks across the bridges.
  LinkOverlappingTiles();
  int32_t bridges = 0;
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) bridges += tile->FindBridges();
  FindLinkGroups();
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tile->FindWallDirections();
  ComputeWallDistances();

  // Counted after the split, so these are the cells of the final grids; 64 bits leave room for the
  // multiplication by 100 in TileSlackPercent.
  int64_t cells = 0;
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles)
    cells += static_cast<int64_t>(tile->Columns) * tile->Rows;
  if (gConsole) {
    if (cells != 0) {
      gConsole->print("%d tiles (%d before validation), %d bridges, %d%% tile slack\n", sampled - removed,
                      sampled, bridges, TileSlackPercent(cells, removed, sampled));
    }
    gConsole->print("Layer count: %d\n", GetTileCount());
  }
  BuildOctree();

  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) {
    // Sources and per-node source objects serve sampling, validation and bridge finding only, so
    // they can go now that those passes are done.
    tile->FreeSources();
    tile->CompactNodes();
    tile->Highlighted = 0;
    tile->PassFlag = 0;
  }
  FreeSources();
  ReleaseGenerationObjects();
}

// The share of grid cells without a node. With 200 cells, 120 nodes sampled and 20 removed, 100
// nodes remain and (200 + 20 - 120) * 100 / 200 gives 50.
int32_t CAIMap::TileSlackPercent(int64_t cells, int32_t removed, int32_t sampled) {
  if (cells == 0) return 0;
  return static_cast<int32_t>((cells + removed - sampled) * 100 / cells);
}

// --- Generation objects and surfaces ---------------------------------------------------------------------

void CAIMap::CollectGenerationObjects() {
  CSceneIterator objects(2);
  for (CBaseObject* object = objects.Next(); object; object = objects.Next()) {
    const CMeshTemplate* tmpl = MeshTemplateOf(object);
    if (!tmpl || IsGroupExpansion(*object)) continue;
    // Only the two immovable dynamic kinds get temporary physics. AddObjectSurfaces gives them no
    // surface, so they can block nodes but never carry them.
    if (tmpl->Collision_Type != kDynamicBoxImmovable && tmpl->Collision_Type != kDynamicFaceImmovable)
      continue;
    // An object that already has its physics (a running game) keeps it: only what generation made goes
    // again at the end.
    if (object->physicsInst) continue;
    // Listed so that ReleaseGenerationObjects destroys exactly the physics created here.
    GenerationObjects.Add(object);
    object->CreatePhysics(1);
  }
}

void CAIMap::AddObjectSurfaces(CBaseObject* object) {
  const CMeshTemplate* tmpl = MeshTemplateOf(object);
  if (!tmpl || IsGroupExpansion(*object)) return;
  // Transparent walkables are treated like non-walkable ones here: neither yields a surface.
  if (tmpl->Walkable == kWalkableNone || tmpl->Walkable == kWalkableTransparent) return;
  if (gGameDebugFeel && gGameDebugFeel->Report_AI_map_generation_stats && gConsole)
    gConsole->print("Processing mesh: %s\n", object->Name);
  switch (tmpl->Collision_Type) {
    case kStaticBox: {
      CBoundingBox box;
      // The box is in the object's own space; AddBoxTopSource carries its corners to the world
      // with the render matrix.
      object->GetMyBoundingBox(box);
      AddBoxTopSource(tmpl->Walkable, box, object->renderMatrix, object);
      break;
    }
    case kStaticConvex:
    case kStaticFace:
      AddMeshSource(tmpl->Walkable, object);
      break;
    default:
      break;
  }
}

void CAIMap::ReleaseGenerationObjects() {
  for (CBaseObject* object : GenerationObjects)
    if (object) object->DestroyPhysics();
  GenerationObjects.Clear();
  ResetNormalBuffer();
}

// Finds the face that points up most after the object's rotation, not the face that was the top in
// local space. For a box tilted by 30 degrees the old top has a normal y of about 0.87 and beats
// the side face at 0.5; a box lying on its side uses one of its former sides.
void CAIMap::AddBoxTopSource(int32_t walkableKind, const CBoundingBox& localBox, const Matrix& world,
                             CBaseObject* object) {
  CVector3 corners[8];
  for (int k = 0; k < 8; ++k) corners[k] = world.MultFrom3To3(localBox.GetCorner(k));
  // A mirroring matrix reverses the corner order, which turns the computed normals inward; the
  // factor -1 turns them outward again.
  const float mirror = world.Det() < 0.0 ? -1.0f : 1.0f;
  int best = -1;
  float bestY = 0.0f;
  for (int f = 0; f < 6; ++f) {
    const CVector3& p0 = corners[kBoxFaces[f][0]];
    CVector3 normal = (corners[kBoxFaces[f][1]] - p0).cross(corners[kBoxFaces[f][2]] - p0);
    // A face with practically no area keeps its tiny normal, which avoids a division by zero
    // length.
    if (std::fabs(normal.x) > 1e-6f || std::fabs(normal.y) > 1e-6f || std::fabs(normal.z) > 1e-6f)
      normal = normal * (1.0f / normal.length());
    normal = normal * mirror;
    // Starting from 0, only upward faces qualify, and on a tie the earlier face in kBoxFaces wins.
    if (normal.y > bestY) {
      bestY = normal.y;
      best = f;
    }
  }
  // No face points up, as with a box scaled to nothing, so the object adds no source.
  if (best < 0) return;
  auto source = std::make_unique<CAIMapQuadSource>();
  source->WalkableKind = walkableKind;
  source->Object = object;
  for (int i = 0; i < 4; ++i) {
    const CVector3& c = corners[kBoxFaces[best][i]];
    source->Corners[i] = CVector3(SnapToTenth(c.x), SnapToTenth(c.y), SnapToTenth(c.z));
    source->Bounds.Expand(source->Corners[i]);
  }
  CBoundingBox& b = source->Bounds;
  // A level face has no thickness, yet SampleNodes accepts only heights above the tile's minimum
  // y. A face at y = 3 gets a minimum of 2.9, so its height of 3 counts.
  b.min.y = std::min(b.min.y, b.max.y - kSurfaceThickness);
  // The widening also keeps a surface of exactly one spacing above the minimum width in
  // SampleNodes: 5 becomes 5.02.
  b.min.x -= kBoundsWidening;
  b.min.z -= kBoundsWidening;
  b.max.x += kBoundsWidening;
  b.max.z += kBoundsWidening;
  Sources.push_back(std::move(source));
}

void CAIMap::AddMeshSource(int32_t walkableKind, CBaseObject* object) {
  if (!object) return;
  auto source = std::make_unique<CAIMapMeshSource>();
  source->WalkableKind = walkableKind;
  source->Object = object;
  // These bounds are already in world space, so unlike the box case no matrix is applied.
  object->GetGlobalBB(source->Bounds);
  source->Bounds.min.x -= kBoundsWidening;
  source->Bounds.min.z -= kBoundsWidening;
  source->Bounds.max.x += kBoundsWidening;
  source->Bounds.max.z += kBoundsWidening;
  Sources.push_back(std::move(source));
}

// --- Grouping --------------------------------------------------------------------------------------------

void CAIMap::FindOverlappingSources() {
  struct CEndPoint {
    float value;
    bool end;
    int32_t source;
  };
  using CPair = std::pair<int32_t, int32_t>;
  const auto count = static_cast<int32_t>(Sources.size());
  std::vector<CPair> pairs[3];
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<CEndPoint> points;
    points.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
      const CBoundingBox& b = Sources[static_cast<size_t>(i)]->Bounds;
      points.push_back({b.min[axis] - kSweepMargin, false, i});
      points.push_back({b.max[axis] + kSweepMargin, true, i});
    }
    // At equal values a start sorts before an end, so intervals that merely touch still count as
    // overlapping.
    std::sort(points.begin(), points.end(), [](const CEndPoint& a, const CEndPoint& b) {
      return a.value != b.value ? a.value < b.value : (!a.end && b.end);
    });
    std::vector<int32_t> open;
    for (const CEndPoint& p : points) {
      if (p.end) {
        // Relies on a source's start having been met before its end, which holds while its box
        // minimum is not more than 0.4 above its maximum.
        open.erase(std::find(open.begin(), open.end(), p.source));
        continue;
      }
      // The smaller index goes first so that a pair looks the same on every axis whichever box
      // opened first; the intersections below need that, and the sorted order too.
      for (int32_t other : open)
        pairs[axis].emplace_back(std::min(other, p.source), std::max(other, p.source));
      open.push_back(p.source);
    }
    std::sort(pairs[axis].begin(), pairs[axis].end());
  }
  std::vector<CPair> xy, xyz;
  std::set_intersection(pairs[0].begin(), pairs[0].end(), pairs[1].begin(), pairs[1].end(),
                        std::back_inserter(xy));
  std::set_intersection(xy.begin(), xy.end(), pairs[2].begin(), pairs[2].end(), std::back_inserter(xyz));
  for (const CPair& pair : xyz) {
    CAIMapLayerSource* a = Sources[static_cast<size_t>(pair.first)].get();
    CAIMapLayerSource* b = Sources[static_cast<size_t>(pair.second)].get();
    // Entered on both sides, so the grouping can reach either source from the other. Each pair
    // occurs once, so no neighbour is entered twice.
    a->AddNeighbour(b);
    b->AddNeighbour(a);
  }
}

// Breadth-first search over the neighbour lists; each connected set of matching sources becomes
// one tile, and a source without matching neighbours gets a tile of its own.
void CAIMap::GroupSourcesIntoTiles() {
  // Each source's place in the list, so that a tile can take over its ownership.
  std::unordered_map<const CAIMapLayerSource*, size_t> places;
  for (size_t i = 0; i < Sources.size(); ++i) {
    Sources[i]->Visited = 0;
    places.emplace(Sources[i].get(), i);
  }
  for (size_t start = 0; start < Sources.size(); ++start) {
    CAIMapLayerSource* first = Sources[start].get();
    // The slot is null once its source has been moved into an earlier tile. Slots are emptied but
    // not erased during the loop, which keeps the stored places valid.
    if (!first || first->Visited) continue;
    first->Visited = 1;
    Tiles.push_back(std::make_unique<CAIMapTile>());
    CAIMapTile& tile = *Tiles.back();
    std::deque<CAIMapLayerSource*> queue{first};
    while (!queue.empty()) {
      CAIMapLayerSource* source = queue.front();
      queue.pop_front();
      for (CAIMapLayerSource* neighbour : source->Neighbours) {
        // Both sources must accept the other as the same kind. Touching sources of different kinds
        // end up in separate tiles.
        if (neighbour->Visited || !neighbour->IsSameKind(*source) || !source->IsSameKind(*neighbour))
          continue;
        // Marked when queued rather than when taken out, so a source enters the queue once and its
        // slot is still filled when it is moved.
        neighbour->Visited = 1;
        queue.push_back(neighbour);
      }
      tile.AddSource(std::move(Sources[places.at(source)]));
    }
  }
  Sources.clear();
}

void CAIMapTile::AddSource(std::unique_ptr<CAIMapLayerSource> source) {
  if (!source) return;
  // The first source sets the tile's colour and later ones take it over, so a tile shows one
  // colour.
  if (Sources.empty()) {
    Colour = source->Colour;
  } else {
    source->Colour = Colour;
  }
  Bounds.Expand(source->Bounds);
  source->SetTile(this);
  Sources.push_back(std::move(source));
}

// --- Nodes -----------------------------------------------------------------------------------------------

void CAIMapTile::FreeGrid() {
  Grid.Clear();
  LinkTable.Clear();
  Nodes.clear();
  Bridges.clear();
  NodeSources.clear();
  Columns = 0;
  Rows = 0;
}

void CAIMapTile::FreeSources() {
  Sources.clear();
}

void CAIMapTile::SetTerrainBounds() {
  Bounds.Reset();
  if (!gObjectManager) return;
  const CTerrainManager& terrain = gObjectManager->GetTerrain();
  // The ranges start out inverted, so lastX still being -1 afterwards means that no slot
  // qualified.
  int32_t firstX = kTerrainSlots, lastX = -1, firstZ = kTerrainSlots, lastZ = -1;
  float lowest = FLT_MAX, highest = -FLT_MAX;
  for (int z = 0; z < kTerrainSlots; ++z) {
    for (int x = 0; x < kTerrainSlots; ++x) {
      const CTerrainTile* tile = terrain.GetTile(x, z);
      if (!tile || !tile->Walkable || !tile->AIMapArea) continue;
      firstX = std::min(firstX, x);
      lastX = std::max(lastX, x);
      firstZ = std::min(firstZ, z);
      lastZ = std::max(lastZ, z);
      if (const CTerrainTileCell* cell = terrain.GetTileCell(x, z)) {
        lowest = std::min(lowest, cell->TileMin.y);
        highest = std::max(highest, cell->TileMax.y);
      }
    }
  }
  if (lastX < 0) return;
  // The upper edge is the far side of the last slot: slots 2 to 4 cover 320 to 800.
  Bounds.Set(CVector3(kTerrainSlotSize * firstX, lowest, kTerrainSlotSize * firstZ),
             CVector3(kTerrainSlotSize * (lastX + 1), highest, kTerrainSlotSize * (lastZ + 1)));
}

int32_t CAIMapTile::SampleTerrainNodes() {
  FreeGrid();
  if (!gObjectManager || !Bounds.IsValid()) return 0;
  // Half a spacing inward puts nodes at cell centres: a 160 unit slot gets 32 columns, the first
  // 2.5 from the edge.
  OriginX = Bounds.min.x + 2.5f;
  OriginZ = Bounds.min.z + 2.5f;
  const double width = Bounds.SizeX(), depth = Bounds.SizeZ();
  if (width < kSpacing || depth < kSpacing) return 0;
  Columns = CellCount(width);
  Rows = CellCount(depth);
  // Sized for the full grid at once, because the grid stores node addresses and growing the vector
  // later would invalidate them.
  Nodes.resize(static_cast<size_t>(Columns) * static_cast<size_t>(Rows));
  for (CAIMapNode& node : Nodes) node.SetHeight(Bounds.max.y);
  for (int32_t i = 0; i < Columns * Rows; ++i) Grid.Add(nullptr);
  const CTerrainManager& terrain = gObjectManager->GetTerrain();
  int32_t placed = 0;
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      const CVector3 at = GetNodePosition(c, r);
      if (!terrain.IsPointOnTerrain(at.x, at.z)) continue;
      // Nodes are taken from the front of the array in row order, so the ones in use are
      // contiguous even where the grid has gaps.
      CAIMapNode& node = Nodes[static_cast<size_t>(placed++)];
      node.SetHeight(terrain.GetHeightAt(at.x, at.z));
      *GetNodeSlot(c, r) = &node;
    }
  }
  return placed;
}

int32_t CAIMapTile::SampleNodes() {
  FreeGrid();
  const double width = Bounds.SizeX(), depth = Bounds.SizeZ();
  // Written as a negation so that a NaN extent is rejected as well.
  if (!(width >= kSpacing) || !(depth >= kSpacing)) return 0;
  // One more than the number of spacings, to have nodes on both edges: 10.02 units give 2 + 1 = 3
  // columns.
  Columns = CellCount(width) + 1;
  Rows = CellCount(depth) + 1;
  OriginX = Bounds.min.x;
  OriginZ = Bounds.min.z;
  const size_t cells = static_cast<size_t>(Columns) * static_cast<size_t>(Rows);
  Nodes.resize(cells);
  for (CAIMapNode& node : Nodes) node.SetHeight(Bounds.max.y);
  // Runs parallel to Nodes and remembers which object each node stands on; ValidateNodes and the
  // bridge restriction look it up by node index.
  NodeSources.assign(cells, nullptr);
  for (size_t i = 0; i < cells; ++i) Grid.Add(nullptr);
  int32_t placed = 0;
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      const CVector3 centre = GetNodePosition(c, r);
      // The first offset that finds a surface decides. Through the widening the first column can
      // lie 0.01 outside a surface, where the centre may miss and a point 0.1 further in still
      // hits. The node itself stays at the cell centre; only the height comes from the offset
      // point.
      for (const auto& offset : kSampleOffsets) {
        float best = Bounds.min.y;
        CBaseObject* object = nullptr;
        const CVector3 point(centre.x + offset[0], Bounds.max.y, centre.z + offset[1]);
        // The best height so far is passed from source to source, so the tile's sources compete
        // for one result and object follows it.
        for (const std::unique_ptr<CAIMapLayerSource>& source : Sources)
          if (source->CoversPoint(point, best)) source->GetHeightBelow(point, best, object);
        if (!(best > Bounds.min.y)) continue;
        CAIMapNode& node = Nodes[static_cast<size_t>(placed)];
        node.SetHeight(best);
        NodeSources[static_cast<size_t>(placed)] = object;
        ++placed;
        *GetNodeSlot(c, r) = &node;
        break;
      }
    }
  }
  return placed;
}

int32_t CAIMapTile::ValidateNodes() {
  CFreeSpaceMap* map = GetFreeSpaceMap();
  // Without a free space map nothing can be tested and all nodes stay.
  if (!map) return 0;
  int32_t removed = 0;
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      CAIMapNode** slot = GetNodeSlot(c, r);
      if (!slot || !*slot) continue;
      const CVector3 at = GetNodePosition(c, r);
      const int32_t index = NodeIndex(*slot);
      // Terrain nodes have no entry here, so they count as not being stairs.
      const CBaseObject* source = index >= 0 && static_cast<size_t>(index) < NodeSources.size()
                                      ? NodeSources[static_cast<size_t>(index)]
                                      : nullptr;
      const CMeshTemplate* tmpl = MeshTemplateOf(source);
      const bool stairs = tmpl && tmpl->Walkable == kWalkableStairs;
      ResetNormalBuffer();
      CContactTestResult result;
      result.ignoreWalkable4 = true;
      bool fits = map->IsSpaceFree(at, 10.0f, 15.0f, 0.6f, 8, &result);
      // A second, very thin probe starts at 0.05 instead of 0.6 and so meets low obstacles the
      // wide one passes over. Stairs skip it, since their own steps rise within that band.
      if (fits && !stairs) fits = map->IsSpaceFree(at, 0.01f, 15.0f, 0.05f, 8, &result);
      if (fits) continue;
      *slot = nullptr;
      // Only the grid slot is cleared. The node stays in the array so that the indices of the
      // others, and with them their source objects, remain right.
      ++removed;
    }
  }
  return removed;
}

void CAIMapTile::CompactNodes() {
  // Filled completely before any address is taken, as growth would move the elements.
  std::vector<CAIMapNode> packed;
  for (CAIMapNode* node : Grid)
    if (node) packed.push_back(*node);
  size_t next = 0;
  // Walks the grid in the same order as the copy, so the nth occupied slot gets the nth packed
  // node.
  for (CAIMapNode*& node : Grid)
    if (node) node = &packed[next++];
  // The move hands over the buffer itself, so the addresses just written to the grid stay valid.
  // The source list is cleared because its indices belong to the old array.
  Nodes = std::move(packed);
  NodeSources.clear();
}

// --- Splitting -------------------------------------------------------------------------------------------

void CAIMapTile::LabelComponent(int32_t c, int32_t r, std::vector<int32_t>& labels, int32_t number) const {
  std::vector<std::pair<int32_t, int32_t>> stack{{c, r}};
  const auto label = [&](int32_t cc, int32_t rr) -> bool {
    const int32_t index = NodeIndex(GetNode(cc, rr));
    if (index < 0 || static_cast<size_t>(index) >= labels.size() || labels[static_cast<size_t>(index)] != -1)
      return false;
    labels[static_cast<size_t>(index)] = number;
    return true;
  };
  if (!label(c, r)) return;
  while (!stack.empty()) {
    const auto [cc, rr] = stack.back();
    stack.pop_back();
    for (int32_t d = 0; d < kDirectionCount; ++d) {
      int32_t nc = cc, nr = rr;
      StepToNeighbour(nc, nr, d);
      if (label(nc, nr)) stack.emplace_back(nc, nr);
    }
  }
}

bool CAIMapTile::SplitIntoComponents(std::vector<std::unique_ptr<CAIMapTile>>& out) {
  // Indexed like Nodes; -1 means not reached, and entries of removed nodes keep it.
  std::vector<int32_t> labels(Nodes.size(), -1);
  int32_t components = 0;
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Columns; ++c) {
      const int32_t index = NodeIndex(GetNode(c, r));
      if (index < 0 || labels[static_cast<size_t>(index)] != -1) continue;
      LabelComponent(c, r, labels, components++);
    }
  }
  // A tile in one piece, or without any node, is left as it is.
  if (components <= 1) return false;
  for (int32_t number = 0; number < components; ++number) {
    auto tile = std::make_unique<CAIMapTile>();
    // A component too small to build is dropped, so the result can hold fewer tiles than
    // components, or none, and the parent is still replaced.
    if (tile->BuildFromComponent(*this, labels, number)) out.push_back(std::move(tile));
  }
  return true;
}

bool CAIMapTile::BuildFromComponent(const CAIMapTile& parent, const std::vector<int32_t>& labels,
                                    int32_t number) {
  const auto inComponent = [&](int32_t c, int32_t r) {
    const int32_t index = parent.NodeIndex(parent.GetNode(c, r));
    return index >= 0 && static_cast<size_t>(index) < labels.size() &&
           labels[static_cast<size_t>(index)] == number;
  };
  FreeGrid();
  Colour = AIMapRandomColour();
  Bounds.Reset();
  int32_t firstColumn = parent.Columns, firstRow = parent.Rows, count = 0;
  for (int32_t r = 0; r < parent.Rows; ++r) {
    for (int32_t c = 0; c < parent.Columns; ++c) {
      if (!inComponent(c, r)) continue;
      const CVector3 at = parent.GetNodePosition(c, r);
      Bounds.Expand(at);
      firstColumn = std::min(firstColumn, c);
      firstRow = std::min(firstRow, r);
      ++count;
    }
  }
  Bounds.min.y = std::min(Bounds.min.y, Bounds.max.y - kSurfaceThickness);
  const double width = Bounds.SizeX(), depth = Bounds.SizeZ();
  // The component must span a full spacing both ways; a single node has a width of 0 and is
  // rejected.
  if (!(width >= kSpacing) || !(depth >= kSpacing)) return false;
  // One extra column closes the range and one makes up for rounding the first column down. Columns
  // 3 to 6 are 15 wide, giving 3 + 2 = 5 columns from column 2, which reach column 6.
  const int32_t columns = CellCount(width) + 2;
  const int32_t rows = CellCount(depth) + 1;
  // Rounded down to even so that each column keeps the parity it had in the parent, and whatever
  // depends on odd or even columns carries over unchanged.
  const int32_t evenColumn = firstColumn & ~1;
  if (count <= 0 || columns <= 1 || rows <= 1) return false;
  Columns = columns;
  Rows = rows;
  OriginX = parent.OriginX + kSpacing * static_cast<float>(evenColumn);
  OriginZ = parent.OriginZ + kSpacing * static_cast<float>(firstRow);
  Nodes.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < Columns * Rows; ++i) Grid.Add(nullptr);
  Bounds.Reset();
  size_t next = 0;
  for (int32_t j = 0; j < Rows; ++j) {
    for (int32_t k = 0; k < Columns; ++k) {
      if (next >= Nodes.size() || !inComponent(evenColumn + k, firstRow + j)) continue;
      CAIMapNode& node = Nodes[next++];
      // Heights are read from the parent, which must therefore outlive this call;
      // SplitDisconnectedTiles erases it only afterwards.
      node.SetHeight(parent.GetNode(evenColumn + k, firstRow + j)->GetHeight());
      *GetNodeSlot(k, j) = &node;
      Bounds.Expand(GetNodePosition(k, j));
    }
  }
  Bounds.min = Bounds.min - Vector(2.5f, 0.0f, 2.5f, 1.0f);
  Bounds.max = Bounds.max + Vector(2.5f, 0.0f, 2.5f, 1.0f);
  return true;
}

void CAIMap::SplitDisconnectedTiles() {
  // Fixed before the loop, so the parts appended at the end are not split again.
  const size_t present = Tiles.size();
  std::vector<size_t> replaced;
  for (size_t i = 0; i < present; ++i) {
    std::vector<std::unique_ptr<CAIMapTile>> parts;
    if (!Tiles[i]->SplitIntoComponents(parts)) continue;
    for (std::unique_ptr<CAIMapTile>& part : parts) Tiles.push_back(std::move(part));
    replaced.push_back(i);
  }
  // Erased from the back so that the remaining indices stay right: with 2 and 5 replaced, removing
  // 2 first would shift tile 5 to 4.
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
    Tiles.erase(Tiles.begin() + static_cast<std::ptrdiff_t>(*it));
}
