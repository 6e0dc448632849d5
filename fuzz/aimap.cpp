// "aimap.data" read from damaged bytes into an AI map. Whatever loads must be sound: every grid cell
// names a node of its tile, every bridge chain stays in its tile's records and ends, every link number
// names an entry of the link table, every tile link, bridge target and tile index entry names a tile of
// the map (or none), and every octree node's entries lie in the tile index with its children after it;
// a refused file leaves the map empty. What loaded answers the queries (the octree lookup and each
// candidate tile's ring search) and saves, loads and saves again to the same bytes.
//
// Seeds: AIMAP_WRITE_SEEDS=<folder> fuzz_aimap writes "empty" (a map without tiles) and "joined-tiles"
// (tiles joined by bridge chains and tile links, wall directions, a split octree) there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

CAIMap& Map() {
  static CAIMap* map = [] {
    // An unstarted console keeps the reader's lines to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    return new CAIMap();
  }();
  return *map;
}

template <typename T>
bool Within(const std::vector<T>& array, const T* element) {
  return element >= array.data() && element < array.data() + array.size();
}

void CheckMap(const CAIMap& map) {
  std::set<const CAIMapTile*> tiles;
  for (const auto& tile : map.Tiles) tiles.insert(tile.get());
  const auto known = [&](const CAIMapTile* tile) { return !tile || tiles.count(tile) != 0; };
  for (const auto& tile : map.Tiles) {
    if (tile->Columns < 0 || tile->Rows < 0) __builtin_trap();
    if (int64_t{tile->Grid.Count()} != int64_t{tile->Columns} * tile->Rows) __builtin_trap();
    for (const CAIMapNode* node : tile->Grid) {
      if (!node) continue;
      if (!Within(tile->Nodes, node)) __builtin_trap();
      if (node->Word & CAIMapNode::kRuntimeMask) __builtin_trap();
      if (node->LinkNumber > tile->LinkTable.Count()) __builtin_trap();
    }
    for (const CAIMapLinkEntry& entry : tile->LinkTable) {
      size_t steps = 0;
      for (const CAIMapBridge* b = entry.FirstBridge; b; b = b->Next) {
        if (!Within(tile->Bridges, b) || !known(b->TargetTile)) __builtin_trap();
        if (++steps > tile->Bridges.size()) __builtin_trap();  // a chain in a circle
      }
    }
    for (const CAIMapTileLink& link : tile->TileLinks)
      if (!known(link.OtherTile)) __builtin_trap();
    if (!tile->StoredLinkTiles.empty() || !tile->StoredBridgeTiles.empty()) __builtin_trap();
  }
  for (const CAIMapTile* tile : map.TileIndex)
    if (!known(tile)) __builtin_trap();
  for (int32_t i = 0; i < map.OctreeNodes.Count(); ++i) {
    const CAIMapOctreeNode& node = map.OctreeNodes[i];
    if (node.First < 0 || node.Count < 0 || int64_t{node.First} + node.Count > map.TileIndex.Count())
      __builtin_trap();
    for (int32_t child : node.Children)
      if (child != 0 && (child <= i || child >= map.OctreeNodes.Count())) __builtin_trap();
  }
  if (map.Tiles.empty() && map.TileIndex.Count() == 0 && map.OctreeNodes.Count() == 0) return;
  // The queries on what loaded: the lookup at a few places of the bounds, each candidate's ring search.
  const CBoundingBox& b = map.Bounds;
  const CVector3 places[] = {b.GetCenter(), CVector3(b.min.x, b.min.y, b.min.z),
                             CVector3(b.max.x, b.max.y, b.max.z)};
  for (const CVector3& p : places) {
    for (const CAIMapTile* tile : map.LookupTiles(p)) {
      if (!tile) continue;
      int32_t c = 0, r = 0;
      if (tile->FindNearestNode(p, c, r) && !tile->GetNode(c, r)) __builtin_trap();
    }
  }
}

// Three rows of tiles across 300 units, neighbours joined by bridges and tile links both ways.
void BuildSeedMap(CAIMap& map) {
  map.Clear();
  SetAIMapHeightRange(-10.0f, 60.0f);
  for (int i = 0; i < 12; ++i) {
    auto tile = std::make_unique<CAIMapTile>();
    tile->OriginX = 25.0f * static_cast<float>(i % 4) * 3.0f;
    tile->OriginZ = 100.0f * static_cast<float>(i / 4);
    tile->Columns = 3;
    tile->Rows = 2;
    tile->Nodes.resize(5);
    for (int k = 0; k < 6; ++k)
      tile->Grid.Add(k == 4 ? nullptr : &tile->Nodes[static_cast<size_t>(k < 4 ? k : 4)]);
    for (CAIMapNode& node : tile->Nodes) node.SetHeight(static_cast<float>(i));
    tile->Nodes[0].Word |= CAIMapNode::kBorderBit;
    tile->Nodes[1].WallDistance = 2;
    tile->Bounds.Set(CVector3(tile->OriginX, -1.0f, tile->OriginZ),
                     CVector3(tile->OriginX + 15.0f, 20.0f, tile->OriginZ + 10.0f));
    map.Tiles.push_back(std::move(tile));
  }
  for (size_t i = 0; i + 1 < map.Tiles.size(); ++i) {
    CAIMapTile& a = *map.Tiles[i];
    CAIMapTile& b = *map.Tiles[i + 1];
    a.Bridges.resize(2);
    a.Bridges[0] = {&b, 0, 0, &a.Bridges[1]};
    a.Bridges[1] = {&b, 0, 1, nullptr};
    CAIMapLinkEntry* entry = a.EnsureNodeLink(a.Nodes[2]);
    entry->FirstBridge = &a.Bridges[0];
    entry->Direction = EncodeDirectionByte(1.0f, 0.5f);
    CAIMapTileLink ab;
    ab.OtherTile = &b;
    ab.Group = static_cast<int32_t>(i / 4);
    ab.Reverse = b.TileLinks.Count();
    ab.HereColumn = 2;
    ab.HereRow = 0;
    ab.ThereColumn = 0;
    ab.ThereRow = 0;
    a.TileLinks.Add(ab);
    CAIMapTileLink ba = ab;
    ba.OtherTile = &a;
    ba.Reverse = a.TileLinks.Count() - 1;
    b.TileLinks.Add(ba);
  }
  map.LayerGroupCount = 3;
  map.Bounds.Set(CVector3(-30.0f, -31.0f, -30.0f), CVector3(270.0f, 50.0f, 240.0f));
  map.BuildOctree();
}

void WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("AIMAP_WRITE_SEEDS")) {
    CAIMap& map = Map();
    map.Clear();
    WriteSeed(std::string(folder) + "/empty", map.Serialize());
    BuildSeedMap(map);
    WriteSeed(std::string(folder) + "/joined-tiles", map.Serialize());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAIMap& map = Map();
  map.Deserialize(data, size);
  CheckMap(map);
  // What loaded saves, loads and saves again alike.
  const std::vector<uint8_t> written = map.Serialize();
  map.Deserialize(written.data(), written.size());
  CheckMap(map);
  if (map.Serialize() != written) __builtin_trap();
  map.Clear();
  return 0;
}
