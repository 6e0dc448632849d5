// "aimap.data": the magic "aimap" with its zero byte, the version 8, the map's bounds and layer group
// count, the tiles (each with its grid of node numbers, bridge records, tile links, nodes and link
// entries), the tile index and the octree nodes. Little-endian, no padding; pointers are stored as
// numbers (a tile's index in the tile list, a node's or a bridge's index in its tile's array; -1 none).
//
// Reading trusts nothing: the whole file is read into tiles of its own and checked before the map takes
// any of it. Every count must fit the bytes left, a grid must hold columns x rows cells, every node,
// bridge, link entry and tile number must name an entry of its array (or be -1 where none is allowed),
// a bridge chain must end, an octree node's entries must lie in the tile index and its children after
// it, and every float must be finite. Anything else is a broken file, and the map stays empty.
// A tile link's reverse index and the cell coordinates of links and bridges are kept as stored: every
// cell operation treats a cell outside the grid as empty.

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"
#include "world/freespace/FSMByteStream.h"

namespace {

constexpr char kMagic[6] = {'a', 'i', 'm', 'a', 'p', '\0'};
constexpr size_t kBoxBytes = 32;
constexpr size_t kBridgeBytes = 16;
constexpr size_t kTileLinkBytes = 44;
constexpr size_t kNodeBytes = 7;
constexpr size_t kLinkEntryBytes = 5;
constexpr size_t kOctreeNodeBytes = 40;

void WriteBox(CFSMByteWriter& out, const CBoundingBox& box) {
  for (const Vector* v : {&box.min, &box.max}) {
    out.F32(v->x);
    out.F32(v->y);
    out.F32(v->z);
    out.F32(v->w);
  }
}

bool ReadFinite(CFSMByteReader& in, float& value) {
  return in.F32(value) && std::isfinite(value);
}

bool ReadVector(CFSMByteReader& in, Vector& v) {
  return ReadFinite(in, v.x) && ReadFinite(in, v.y) && ReadFinite(in, v.z) && ReadFinite(in, v.w);
}

bool ReadBox(CFSMByteReader& in, CBoundingBox& box) {
  return in.Left() >= kBoxBytes && ReadVector(in, box.min) && ReadVector(in, box.max);
}

// A count of records of `size` bytes each that the bytes left can hold.
bool ReadCount(CFSMByteReader& in, int32_t& count, size_t size) {
  return in.I32(count) && in.Holds(count, size);
}

// The index of an element of the array, or -1 for null and an address outside it.
template <typename T>
int32_t IndexIn(const std::vector<T>& array, const T* element) {
  if (!element || array.empty() || element < array.data() || element >= array.data() + array.size())
    return -1;
  return static_cast<int32_t>(element - array.data());
}

void LogBroken() {
  if (gConsole) gConsole->print(1, "Broken AIMap file\n");
}

}  // namespace

// --- One tile -------------------------------------------------------------------------------------------

void CAIMapTile::Write(CFSMByteWriter& out, const CAIMap& map) const {
  // The numbers of the tiles this one names, looked up once each.
  std::unordered_map<const CAIMapTile*, int32_t> numbers;
  const auto tileNumber = [&](const CAIMapTile* tile) {
    if (!tile) return -1;
    const auto found = numbers.find(tile);
    if (found != numbers.end()) return found->second;
    return numbers[tile] = map.GetTileNumber(tile);
  };
  const int32_t columns = Columns > 0 ? Columns : 0;
  const int32_t rows = Rows > 0 ? Rows : 0;
  WriteBox(out, Bounds);
  out.F32(OriginX);
  out.F32(OriginZ);
  out.I32(columns);
  out.I32(rows);
  out.F32(Colour.x);
  out.F32(Colour.y);
  out.F32(Colour.z);
  out.F32(Colour.w);

  // The grid, and what its nodes reach: the node count is one past the highest node number, the bridge
  // count one past the highest bridge number of the chains that start at the grid's nodes.
  const int32_t cells = columns * rows;
  std::vector<int32_t> grid(static_cast<size_t>(cells), -1);
  int32_t nodeCount = 0;
  int32_t bridgeCount = 0;
  for (int32_t i = 0; i < cells && i < Grid.Count(); ++i) {
    const CAIMapNode* node = Grid[i];
    const int32_t number = IndexIn(Nodes, node);
    grid[static_cast<size_t>(i)] = number;
    if (number < 0) continue;
    if (number + 1 > nodeCount) nodeCount = number + 1;
    const CAIMapLinkEntry* link = GetNodeLink(*node);
    if (!link) continue;
    int32_t guard = static_cast<int32_t>(Bridges.size());
    for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0; b = b->Next) {
      const int32_t at = IndexIn(Bridges, b);
      if (at < 0) break;
      if (at + 1 > bridgeCount) bridgeCount = at + 1;
    }
  }
  // A number the reader would refuse (past what is written) is written as none.
  const auto bridgeNumber = [&](const CAIMapBridge* b) {
    const int32_t at = IndexIn(Bridges, b);
    return at < bridgeCount ? at : -1;
  };

  out.I32(cells);
  for (int32_t number : grid) out.I32(number);
  out.I32(bridgeCount);
  for (int32_t i = 0; i < bridgeCount; ++i) {
    const CAIMapBridge& b = Bridges[static_cast<size_t>(i)];
    out.I32(tileNumber(b.TargetTile));
    out.I32(b.TargetColumn);
    out.I32(b.TargetRow);
    out.I32(bridgeNumber(b.Next));
  }
  out.I32(TileLinks.Count());
  for (const CAIMapTileLink& link : TileLinks) {
    out.I32(tileNumber(link.OtherTile));
    out.I32(link.Group);
    out.F32(link.Colour.x);
    out.F32(link.Colour.y);
    out.F32(link.Colour.z);
    out.F32(link.Colour.w);
    out.I32(link.Reverse);
    out.I32(link.HereColumn);
    out.I32(link.HereRow);
    out.I32(link.ThereColumn);
    out.I32(link.ThereRow);
  }
  out.I32(nodeCount);
  for (int32_t i = 0; i < nodeCount; ++i) {
    const CAIMapNode& node = Nodes[static_cast<size_t>(i)];
    out.I32(static_cast<int32_t>(node.Word));
    out.U16(node.LinkNumber);
    out.U8(node.WallDistance);
  }
  out.I32(LinkTable.Count());
  for (const CAIMapLinkEntry& entry : LinkTable) {
    out.I32(bridgeNumber(entry.FirstBridge));
    out.U8(entry.Direction);
  }
}

bool CAIMapTile::Read(CFSMByteReader& in, int32_t tileCount) {
  const auto tileNumberOk = [tileCount](int32_t n) { return n >= -1 && n < tileCount; };
  // 1. Bounds, origin, size, colour.
  if (!ReadBox(in, Bounds) || !ReadFinite(in, OriginX) || !ReadFinite(in, OriginZ)) return false;
  if (!in.I32(Columns) || !in.I32(Rows) || Columns < 0 || Rows < 0) return false;
  if (!ReadVector(in, Colour)) return false;
  // 2. The grid's node numbers, kept until the nodes exist.
  int32_t cells = 0;
  if (!ReadCount(in, cells, 4) || int64_t{cells} != int64_t{Columns} * Rows) return false;
  std::vector<int32_t> grid(static_cast<size_t>(cells));
  for (int32_t& number : grid) in.I32(number);
  // 3. The bridge records; the chains become pointers at once, the target tiles stay numbers.
  int32_t bridgeCount = 0;
  if (!ReadCount(in, bridgeCount, kBridgeBytes)) return false;
  Bridges.assign(static_cast<size_t>(bridgeCount), CAIMapBridge{});
  StoredBridgeTiles.assign(static_cast<size_t>(bridgeCount), -1);
  std::vector<int32_t> next(static_cast<size_t>(bridgeCount));
  for (int32_t i = 0; i < bridgeCount; ++i) {
    CAIMapBridge& b = Bridges[static_cast<size_t>(i)];
    int32_t target = 0;
    in.I32(target);
    in.I32(b.TargetColumn);
    in.I32(b.TargetRow);
    in.I32(next[static_cast<size_t>(i)]);
    const int32_t n = next[static_cast<size_t>(i)];
    if (!tileNumberOk(target) || n < -1 || n >= bridgeCount) return false;
    StoredBridgeTiles[static_cast<size_t>(i)] = target;
    b.Next = n < 0 ? nullptr : &Bridges[static_cast<size_t>(n)];
  }
  // Every chain ends: walking the next links from any record never comes back (0 unseen, 1 on the walk
  // in progress, 2 known to end).
  std::vector<uint8_t> state(static_cast<size_t>(bridgeCount), 0);
  std::vector<int32_t> walk;
  for (int32_t start = 0; start < bridgeCount; ++start) {
    walk.clear();
    int32_t at = start;
    while (at >= 0 && state[static_cast<size_t>(at)] == 0) {
      state[static_cast<size_t>(at)] = 1;
      walk.push_back(at);
      at = next[static_cast<size_t>(at)];
    }
    if (at >= 0 && state[static_cast<size_t>(at)] == 1) return false;
    for (int32_t seen : walk) state[static_cast<size_t>(seen)] = 2;
  }
  // 4. The tile links; the other tiles stay numbers.
  int32_t linkCount = 0;
  if (!ReadCount(in, linkCount, kTileLinkBytes)) return false;
  StoredLinkTiles.assign(static_cast<size_t>(linkCount), -1);
  for (int32_t i = 0; i < linkCount; ++i) {
    CAIMapTileLink link;
    int32_t other = 0;
    in.I32(other);
    in.I32(link.Group);
    if (!ReadVector(in, link.Colour) || !tileNumberOk(other)) return false;
    in.I32(link.Reverse);
    in.I32(link.HereColumn);
    in.I32(link.HereRow);
    in.I32(link.ThereColumn);
    in.I32(link.ThereRow);
    StoredLinkTiles[static_cast<size_t>(i)] = other;
    TileLinks.Add(link);
  }
  // 5. The nodes, their run-time bits cleared.
  int32_t nodeCount = 0;
  if (!ReadCount(in, nodeCount, kNodeBytes)) return false;
  Nodes.assign(static_cast<size_t>(nodeCount), CAIMapNode{});
  for (CAIMapNode& node : Nodes) {
    int32_t word = 0;
    in.I32(word);
    in.U16(node.LinkNumber);
    in.U8(node.WallDistance);
    node.Word = static_cast<uint32_t>(word) & ~CAIMapNode::kRuntimeMask;
  }
  // 6. The grid points at the nodes.
  for (int32_t number : grid) {
    if (number < -1 || number >= nodeCount) return false;
    Grid.Add(number < 0 ? nullptr : &Nodes[static_cast<size_t>(number)]);
  }
  // 7. The link entries; their bridge numbers become pointers.
  int32_t entryCount = 0;
  if (!ReadCount(in, entryCount, kLinkEntryBytes)) return false;
  for (int32_t i = 0; i < entryCount; ++i) {
    int32_t first = 0;
    CAIMapLinkEntry entry;
    in.I32(first);
    in.U8(entry.Direction);
    if (first < -1 || first >= bridgeCount) return false;
    entry.FirstBridge = first < 0 ? nullptr : &Bridges[static_cast<size_t>(first)];
    LinkTable.Add(entry);
  }
  for (const CAIMapNode& node : Nodes)
    if (node.LinkNumber > entryCount) return false;
  return true;
}

void CAIMapTile::ResolveTileNumbers(const CAIMap& map) {
  for (int32_t i = 0; i < TileLinks.Count() && static_cast<size_t>(i) < StoredLinkTiles.size(); ++i)
    TileLinks[i].OtherTile = map.GetTile(StoredLinkTiles[static_cast<size_t>(i)]);
  for (size_t i = 0; i < Bridges.size() && i < StoredBridgeTiles.size(); ++i)
    Bridges[i].TargetTile = map.GetTile(StoredBridgeTiles[i]);
  StoredLinkTiles.clear();
  StoredBridgeTiles.clear();
}

// --- The map --------------------------------------------------------------------------------------------

std::vector<uint8_t> CAIMap::Serialize() const {
  CFSMByteWriter out;
  out.Raw(kMagic, sizeof kMagic);
  out.I32(kFileVersion);
  WriteBox(out, Bounds);
  out.I32(LayerGroupCount);
  out.I32(static_cast<int32_t>(Tiles.size()));
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tile->Write(out, *this);
  std::unordered_map<const CAIMapTile*, int32_t> numbers;
  for (size_t i = 0; i < Tiles.size(); ++i) numbers[Tiles[i].get()] = static_cast<int32_t>(i);
  out.I32(TileIndex.Count());
  for (const CAIMapTile* tile : TileIndex) {
    const auto found = numbers.find(tile);
    out.I32(tile && found != numbers.end() ? found->second : -1);
  }
  out.I32(OctreeNodes.Count());
  for (const CAIMapOctreeNode& node : OctreeNodes) {
    out.I32(node.First);
    out.I32(node.Count);
    for (int32_t child : node.Children) out.I32(child);
  }
  return out.Bytes();
}

bool CAIMap::Save(const char* directory) const {
  const std::vector<uint8_t> bytes = Serialize();
  COutputFile file;
  if (!file.Open(kFileName, 1, kFileExtension, directory)) return false;
  const bool written = file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!file.Close() || !written) {
    if (gConsole) {
      const std::string shown = CFileSystem::MakePath(kFileName, kFileExtension, directory);
      gConsole->print(1, "Error: %s could not be written; the old one is kept.", shown.c_str());
    }
    return false;
  }
  return true;
}

void CAIMap::Load(const char* directory) {
  Clear();
  if (gFileSystem) gFileSystem->CollectFile(kFileName, true, kFileExtension, directory);
  CInputFile file;
  if (!file.Open(kFileName, 1, kFileExtension, directory)) return;
  const uint32_t size = file.GetSize();
  std::vector<uint8_t> bytes(size);
  const bool read = size <= 0x7FFFFFFFu && file.Read(bytes.data(), static_cast<int32_t>(size));
  file.Close();
  if (!read) {
    LogBroken();
    return;
  }
  Deserialize(bytes.data(), bytes.size());
}

void CAIMap::Deserialize(const uint8_t* data, size_t size) {
  Clear();
  CFSMByteReader in(data, size);
  // 1, 2
  uint8_t magic[sizeof kMagic] = {};
  for (uint8_t& byte : magic)
    if (!in.U8(byte)) break;
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    LogBroken();
    return;
  }
  int32_t version = 0;
  if (!in.I32(version)) {
    LogBroken();
    return;
  }
  if (version != kFileVersion) {
    if (gConsole) gConsole->print(1, "Outdatad version of AIMap file, please generate the map again\n");
    return;
  }
  // 3, 4: everything into tiles of the reader's own.
  CBoundingBox bounds;
  int32_t groups = 0;
  int32_t tileCount = 0;
  // A tile record is at least 84 bytes (its fixed fields and five counts).
  constexpr size_t kSmallestTileRecord = kBoxBytes + 8 + 8 + 16 + 5 * 4;
  if (!ReadBox(in, bounds) || !in.I32(groups) || !ReadCount(in, tileCount, kSmallestTileRecord)) {
    LogBroken();
    return;
  }
  std::vector<std::unique_ptr<CAIMapTile>> tiles;
  tiles.reserve(static_cast<size_t>(tileCount));
  for (int32_t i = 0; i < tileCount; ++i) {
    auto tile = std::make_unique<CAIMapTile>();
    if (!tile->Read(in, tileCount)) {
      LogBroken();
      return;
    }
    tiles.push_back(std::move(tile));
  }
  // 5
  int32_t indexCount = 0;
  if (!ReadCount(in, indexCount, 4)) {
    LogBroken();
    return;
  }
  std::vector<int32_t> index(static_cast<size_t>(indexCount));
  for (int32_t& number : index) {
    in.I32(number);
    if (number < -1 || number >= tileCount) {
      LogBroken();
      return;
    }
  }
  // 6
  int32_t nodeCount = 0;
  if (!ReadCount(in, nodeCount, kOctreeNodeBytes)) {
    LogBroken();
    return;
  }
  std::vector<CAIMapOctreeNode> octree(static_cast<size_t>(nodeCount));
  for (int32_t i = 0; i < nodeCount; ++i) {
    CAIMapOctreeNode& node = octree[static_cast<size_t>(i)];
    in.I32(node.First);
    in.I32(node.Count);
    bool ok = node.First >= 0 && node.Count >= 0 && int64_t{node.First} + node.Count <= indexCount;
    for (int32_t& child : node.Children) {
      in.I32(child);
      // Pre-order numbering puts every child after its parent, so a lookup always ends.
      if (child != 0 && (child <= i || child >= nodeCount)) ok = false;
    }
    if (!ok) {
      LogBroken();
      return;
    }
  }

  // The file holds: the map takes it.
  Bounds = bounds;
  SetAIMapHeightRange(bounds.min.y, bounds.max.y);
  LayerGroupCount = groups;
  Tiles = std::move(tiles);
  for (int32_t number : index) TileIndex.Add(GetTile(number));
  for (const CAIMapOctreeNode& node : octree) OctreeNodes.Add(node);
  // 7
  for (const std::unique_ptr<CAIMapTile>& tile : Tiles) tile->ResolveTileNumbers(*this);
}
