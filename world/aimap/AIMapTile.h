#pragma once
// The pieces of the AI navigation map (CAIMap, AIMap.h): a tile (CAIMapTile) is a patch of a staggered
// grid of nodes (CAIMapNode) laid over one walkable surface, a node every 5 units. Tiles that touch are
// joined by bridges between border nodes; the tile link records name the neighbouring tiles. The
// walkable surfaces a tile is built from (CAIMapLayerSource) exist only while the map is generated.
//
// Grid geometry, staggered by column: cell (c, r) lies at x = origin x + 5c + 2.5 and
// z = origin z + 5r + 2.5 (c mod 2), so odd columns sit half a row further towards +z; its y is the
// node's height, or the tile's maximum y for an empty cell. Cell (c, r) is grid entry c + r x columns.
// Every (c, r) operation treats cells outside 0 <= c < columns, 0 <= r < rows as empty.
//
// Neighbour directions 0..5, (dc, dr) for an even / an odd column:
//   0 (0, -1) / (0, -1)   -z         3 (0, +1) / (0, +1)    +z
//   1 (-1, -1) / (-1, 0)  -x, -z     4 (+1, 0) / (+1, +1)   +x, +z
//   2 (-1, 0) / (-1, +1)  -x, +z     5 (+1, -1) / (+1, 0)   +x, -z
// (d + 3) mod 6 is the opposite of d.
//
// Node heights are quantised to 15 bits against one process-wide height range (SetAIMapHeightRange),
// which the map sets from its bounds when it is loaded or generated. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "scene/DynArray.h"

class CAIMap;
class CAIMapTile;
class CBaseObject;
class CFSMByteReader;
class CFSMByteWriter;

// --- Heights and directions ----------------------------------------------------------------------------

// The height range every node height is quantised against.
void SetAIMapHeightRange(float minimum, float maximum);
float GetAIMapHeightMinimum();
float GetAIMapHeightMaximum();

// A horizontal direction as a byte 1..255: e = (atan2(z, x) / pi + 1) x 0.5 x 254 + 0.5, floor(e)
// clamped to 0..254, plus 1. Never 0 (0 means "no direction" where a byte is stored). A direction that
// is no number gives 1.
uint8_t EncodeDirectionByte(float x, float z);

// The direction table: entry 0 is (0, 0), entry k (1..255) is (cos a, sin a) with
// a = ((k - 1) / 254 x 2 - 1) x pi; entry k decodes direction byte k.
struct CAIMapDirection {
  float x;
  float z;
};
const CAIMapDirection* GetAIMapDirectionTable();
inline const CAIMapDirection& DecodeDirectionByte(uint8_t byte) {
  return GetAIMapDirectionTable()[byte];
}

// A debug colour: r, g, b = the runtime generator's next three numbers / its maximum, a = 1.
Vector AIMapRandomColour();

// --- Records -------------------------------------------------------------------------------------------

class CAIMapNode {
 public:
  static constexpr uint32_t kHeightMask = 0x7FFFu;   // bits 0-14: the quantised height
  static constexpr uint32_t kBorderBit = 0x8000u;    // bit 15: fewer than six neighbours in the tile
  static constexpr uint32_t kVisitedBit = 0x10000u;  // bit 16: the pathfinder's and generation's mark
  static constexpr int kWallDirectionShift = 17;     // bits 17-24: a provisional wall direction
  static constexpr uint32_t kWallDirectionMask = 0x1FE0000u;
  static constexpr uint32_t kRuntimeMask = 0xFFFF0000u;  // bits 16-31: never stored across a load
  static constexpr int32_t kHeightLevels = 32767;
  static constexpr uint8_t kNoWallDistance = 255;

  // (1 - t) x minimum + t x maximum of the height range, t = (word & 0x7FFF) / 32767.
  float GetHeight() const;
  // The same against a height range the caller holds (a search reads the range once, not per node).
  float GetHeight(float minimum, float maximum) const {
    const float t = static_cast<float>(Word & kHeightMask) / static_cast<float>(kHeightLevels);
    return (1.0f - t) * minimum + t * maximum;
  }
  // Stores trunc(clamp((h - minimum) / (maximum - minimum), 0, 1) x 32767) into bits 0-14 and keeps
  // the other bits. A height that is no number (or an empty range that makes the ratio none) stores 0.
  void SetHeight(float height);
  bool IsBorder() const { return (Word & kBorderBit) != 0; }

  uint32_t Word = 0;
  uint16_t LinkNumber = 0;                 // 1-based index into the tile's link table; 0 = none
  uint8_t WallDistance = kNoWallDistance;  // grid steps to the nearest wall node; 255 = none reached
};

// One bridge leaving a node: the node (column, row) of the target tile it reaches, and the next bridge
// leaving the same node (null at the end of the chain). The tile owns its bridge records.
struct CAIMapBridge {
  CAIMapTile* TargetTile = nullptr;
  int32_t TargetColumn = 0;
  int32_t TargetRow = 0;
  CAIMapBridge* Next = nullptr;
};

// A node's extras, addressed by its link number: the first bridge of its chain and its wall direction
// (0 = none, 1-255 a direction byte).
struct CAIMapLinkEntry {
  CAIMapBridge* FirstBridge = nullptr;
  uint8_t Direction = 0;
};

// A neighbouring tile joined to this one by bridges.
struct CAIMapTileLink {
  CAIMapTile* OtherTile = nullptr;
  int32_t Group = -1;  // link group number; -1 none
  Vector Colour{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t Reverse = -1;     // index of the matching record in the other tile's list; -1 none
  int32_t HereColumn = -1;  // this tile's node nearest to the crossing point; -1, -1 none
  int32_t HereRow = -1;
  int32_t ThereColumn = -1;  // the other tile's node nearest to the crossing point; -1, -1 none
  int32_t ThereRow = -1;
  CVector3 CrossingPoint{0.0f, 0.0f, 0.0f};  // mean of the bridges' start nodes (not stored)
  float CrossingWeight = 0.0f;               // 1 after generation, 0 without a bridge (not stored)
};

// --- Walkable surfaces (generation only) ---------------------------------------------------------------

// The base of the walkable surfaces collected while the map is generated. Destroying a source frees its
// neighbour list. The map's source list owns the sources until grouping moves them into tiles.
class CAIMapLayerSource {
 public:
  // Walkable kind 0, bounds reset, a random colour (r, g, b = random integer / 32767, a = 1), not
  // visited, no neighbours, tile or object.
  CAIMapLayerSource();
  virtual ~CAIMapLayerSource();
  CAIMapLayerSource(const CAIMapLayerSource&) = delete;
  CAIMapLayerSource& operator=(const CAIMapLayerSource&) = delete;

  // Debug drawing into the batcher primitive the caller has opened.
  virtual void Draw() const = 0;
  // Both surfaces have the same walkable kind.
  virtual bool IsSameKind(const CAIMapLayerSource& other) const;
  // Casts a ray from the point straight down onto the surface; raises bestHeight to the hit height when
  // that is higher; every hit records the source's object in `object`, also when the height does not
  // improve.
  virtual void GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const = 0;

  // The point's x and z lie inside the bounds (inclusive) and the bounds' y range overlaps
  // [lowerHeight, point y].
  bool CoversPoint(const CVector3& point, float lowerHeight) const;
  void AddNeighbour(CAIMapLayerSource* source) { Neighbours.Add(source); }
  void SetTile(CAIMapTile* tile) { Tile = tile; }

  int32_t WalkableKind = 0;  // the object's "Walkable" value
  CBoundingBox Bounds;
  Vector Colour;
  uint8_t Visited = 0;
  CDynArray<CAIMapLayerSource*> Neighbours;  // sources whose boxes overlap this one
  CAIMapTile* Tile = nullptr;
  CBaseObject* Object = nullptr;
};

// --- The tile ------------------------------------------------------------------------------------------

class CAIMapTile {
 public:
  static constexpr float kNodeSpacing = 5.0f;
  static constexpr float kHalfSpacing = 2.5f;
  static constexpr int kDirectionCount = 6;
  // (dc, dr) of the six directions: [c & 1][direction] (the table at the top of this file).
  static constexpr int32_t kNeighbourSteps[2][6][2] = {{{0, -1}, {-1, -1}, {-1, 0}, {0, 1}, {1, 0}, {1, -1}},
                                                       {{0, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}}};

  // An empty tile: bounds reset, no grid, a random colour (a = 1), search fields 0, -1, -1.
  CAIMapTile();
  // Frees the sources, the grid, the link table, the tile links, the nodes, the bridges and the node
  // sources.
  virtual ~CAIMapTile();
  CAIMapTile(const CAIMapTile&) = delete;
  CAIMapTile& operator=(const CAIMapTile&) = delete;

  bool IsInGrid(int32_t c, int32_t r) const { return c >= 0 && r >= 0 && c < Columns && r < Rows; }
  // The node of a cell, or null (empty or outside).
  CAIMapNode* GetNode(int32_t c, int32_t r) const;
  // The address of a cell's grid entry, or null outside the grid.
  CAIMapNode** GetNodeSlot(int32_t c, int32_t r);
  // The world position of a cell (also of an empty one and one outside the grid).
  CVector3 GetNodePosition(int32_t c, int32_t r) const;
  // The same for a cell whose node the caller has looked up (null: empty), against a height range it
  // holds: no lookup and no call, for the path search's inner loop.
  CVector3 GetNodePosition(int32_t c, int32_t r, const CAIMapNode* node, float minimum, float maximum) const {
    const float x = OriginX + kNodeSpacing * static_cast<float>(c) + kHalfSpacing;
    const float z = OriginZ + kNodeSpacing * static_cast<float>(r) + kHalfSpacing * static_cast<float>(c & 1);
    return CVector3(x, node ? node->GetHeight(minimum, maximum) : Bounds.max.y, z);
  }
  // The cell under a world position: c = trunc((x - origin x) x 0.2); r = trunc((z - origin z + 2.5)
  // x 0.2) in an even column, trunc((z - origin z) x 0.2) in an odd one, both toward zero. Not checked
  // against the grid. A coordinate that is no number, or too far to count, gives -1.
  void PositionToNode(const CVector3& position, int32_t& c, int32_t& r) const;
  // Moves (c, r) one step in direction 0..5 (another direction leaves it as it is).
  static void StepToNeighbour(int32_t& c, int32_t& r, int32_t direction);
  // The node one step away, or null.
  CAIMapNode* GetNeighbourNode(int32_t c, int32_t r, int32_t direction) const;
  // How many of the six neighbours of the cell exist.
  int32_t CountNeighbours(int32_t c, int32_t r) const;
  // The direction 0..5 from the cell towards the position: with dx, dz from the cell to the position,
  // u = atan2(dx, dz) / 2pi + 0.5 + 1/12, trunc(fmod(u, 1) x 6).
  int32_t DirectionToPosition(int32_t c, int32_t r, const CVector3& position) const;
  // A nearby node by the ring search around the cell under the position (squared 3D distance, the first
  // of equal scores wins; the first ring that holds a node ends the search). False (c, r untouched) when
  // no ring holds one.
  bool FindNearestNode(const CVector3& position, int32_t& c, int32_t& r) const;
  // The node's link entry, or null when its link number is 0 (or past the table).
  CAIMapLinkEntry* GetNodeLink(const CAIMapNode& node);
  const CAIMapLinkEntry* GetNodeLink(const CAIMapNode& node) const;
  // Gives a node without a link number the next one (link-table count + 1) with a zeroed entry; the
  // node's entry. Null when the node already numbers past the table or the table is full (65535).
  CAIMapLinkEntry* EnsureNodeLink(CAIMapNode& node);

  // Debug drawing through the batcher (nothing outside the view): the bounds, the nodes, the wall
  // directions, the tile links and the bridges.
  void Render() const;
  // Every source's Draw, into the primitive the caller has opened.
  void RenderSources() const;

  // One tile record of "aimap.data" (AIMapFile.cpp). Write converts every pointer into its number (a
  // target tile through the map's GetTileNumber). Read fills an empty tile and checks every count
  // against the bytes left and every number against its array (tile numbers against tileCount);
  // false, with the tile left partly filled, for a record that breaks any of them.
  void Write(CFSMByteWriter& out, const CAIMap& map) const;
  bool Read(CFSMByteReader& in, int32_t tileCount);
  // The stored tile numbers of the links and of the bridges reachable from the grid's nodes become
  // tiles of the map (-1 none; every number was checked when it was read).
  void ResolveTileNumbers(const CAIMap& map);

  // --- Generation (AIMapGenerate.cpp, AIMapLinks.cpp) ---
  // Takes the source (the first gives the tile its colour, later ones take it); the bounds grow.
  void AddSource(std::unique_ptr<CAIMapLayerSource> source);
  // The box of the walkable terrain tiles that belong to the AI map's area (reset without any).
  void SetTerrainBounds();
  // A node every 5 units where a source lies below (nine sample points a cell); the node count.
  int32_t SampleNodes();
  // A node every 5 units where the point lies on the terrain; the node count.
  int32_t SampleTerrainNodes();
  // Nodes where a character does not fit leave the grid; the count taken out.
  int32_t ValidateNodes();
  // One new tile per part when the nodes form more than one; false (nothing made) otherwise.
  bool SplitIntoComponents(std::vector<std::unique_ptr<CAIMapTile>>& out);
  // This tile from the nodes of part `number` of the parent; false when the part is too small.
  bool BuildFromComponent(const CAIMapTile& parent, const std::vector<int32_t>& labels, int32_t number);
  // Flood fill of the node's part: every reachable node's label becomes the number.
  void LabelComponent(int32_t c, int32_t r, std::vector<int32_t>& labels, int32_t number) const;
  // The nodes packed in grid order; the node sources go.
  void CompactNodes();
  // The grid, link table, nodes and bridges go (the tile links stay).
  void FreeGrid();
  void FreeSources();
  // Border bits, bridges to the linked tiles' nearest border nodes, crossing nodes; links without a
  // bridge are dropped. The number of bridges.
  int32_t FindBridges();
  // The "Bridge_restriction" of the node's source object: a "Z aligned" object allows only steps within
  // about 53 degrees of its axis (|dot| >= 0.6).
  bool IsBridgeDirectionAllowed(const CAIMapNode& node, const CVector3& from, const CVector3& to) const;
  // Border nodes against a wall get a wall direction, kept where two neighbours agree.
  void FindWallDirections();
  // The index of the node in Nodes, -1 for none.
  int32_t NodeIndex(const CAIMapNode* node) const;

  // --- Fields, in this order ---
  CBoundingBox Bounds;  // x, z from the nodes, y from the surface
  float OriginX = 0.0f;
  float OriginZ = 0.0f;
  int32_t Columns = 0;
  int32_t Rows = 0;
  Vector Colour;            // debug colour
  uint8_t Highlighted = 0;  // drawn white when set
  uint8_t PassFlag = 0;     // scratch of the generation passes
  float SearchCost = 0.0f;  // the pathfinder's; not stored
  int32_t SearchColumn = -1;
  int32_t SearchRow = -1;
  int32_t Discovery = 0;  // scratch of the link-group search
  int32_t Low = 0;
  std::vector<std::unique_ptr<CAIMapLayerSource>> Sources;  // generation only; owned
  CDynArray<CAIMapNode*> Grid;                              // columns x rows cells into Nodes
  CDynArray<CAIMapLinkEntry> LinkTable;
  CDynArray<CAIMapTileLink> TileLinks;
  // The nodes and bridge records the grid and the chains point into: sized once when a tile is built or
  // read, never grown afterwards (the pointers would move).
  std::vector<CAIMapNode> Nodes;
  std::vector<CAIMapBridge> Bridges;
  std::vector<CBaseObject*> NodeSources;  // per node, the object that gave its height (generation only)

  // The tile numbers of the tile links and of the bridges as a file holds them, until
  // ResolveTileNumbers (empty otherwise).
  std::vector<int32_t> StoredLinkTiles;
  std::vector<int32_t> StoredBridgeTiles;
};
