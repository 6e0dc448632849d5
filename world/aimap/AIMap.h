#pragma once
// CAIMap: the navigation graph over the walkable ground of a scene, a set of tiles (CAIMapTile,
// AIMapTile.h) of staggered nodes joined by bridges, with an octree over the tiles that finds the tiles
// near a position. It is loaded with the scene and saved with it ("aimap.data", AIMapFile.cpp),
// generated in the editor, drawn for debugging and read by the pathfinder.
//
// There is one map per object manager: the world layer makes it when the manager is made (the manager
// keeps the pointer) and destroys it with the manager, and the manager's scene steps reach it through
// the scene's world hooks (clearing with the scene, the scene file's "AI-map-defined", saving, the AI
// map's debug pass). Other code finds it with GetAIMap.
//
// The pathfinder lives in the characters' layer above: it installs a CAIMapPathfinderFactory, and every
// map made afterwards gets a pathfinder from it. Without one a map has none. Main thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector3.h"
#include "scene/DynArray.h"
#include "world/aimap/AIMapTile.h"

class CAIMap;
class CBaseObject;
class CObjectManager;

// --- The pathfinder's hook ------------------------------------------------------------------------------

// The path search of one map, as the characters' layer makes it; opaque here.
class CAIMapPathfinder {
 public:
  virtual ~CAIMapPathfinder() = default;
};

// Filled in by the characters' layer at start-up.
class CAIMapPathfinderFactory {
 public:
  virtual ~CAIMapPathfinderFactory() = default;
  // A new pathfinder working on the map (null for none); the map keeps it until DestroyPathfinder.
  virtual CAIMapPathfinder* CreatePathfinder(CAIMap& map) = 0;
  // Ends any search in progress: clears the run-time bits of the nodes it flagged and empties its lists.
  virtual void ClearSearch(CAIMapPathfinder& pathfinder) = 0;
  virtual void DestroyPathfinder(CAIMapPathfinder* pathfinder) = 0;
};

// The installed factory, or null; install null before destroying it (maps made by it keep it until
// they go, so destroy them first).
CAIMapPathfinderFactory* GetAIMapPathfinderFactory();
void SetAIMapPathfinderFactory(CAIMapPathfinderFactory* factory);

// --- The octree -----------------------------------------------------------------------------------------

// One flattened octree node, also its file form (40 bytes): its entries first .. first + count - 1 of
// the map's tile index, and the record numbers of its eight children (0 = none; node 0 is the root and
// never a child). Child i covers one half of each axis of its parent's box: bit 0 of i the upper half
// in x, bit 1 in z, bit 2 in y (CBoundingBox::GetOctant).
struct CAIMapOctreeNode {
  int32_t First = 0;
  int32_t Count = 0;
  int32_t Children[8] = {};
};

// A node of the octree while it is built; destroying it destroys its children.
class CAIMapOctreeBuildNode {
 public:
  // A node holds more than this many tiles only where its box is 40 or less across.
  static constexpr int32_t kMaxLeafTiles = 8;
  static constexpr float kSmallestSplitExtent = 40.0f;
  // How far a tile reaches beyond its box when it is sorted into octants: 20 in x and z on both sides,
  // 5 downward, 40 upward.
  static constexpr float kReachXZ = 20.0f;
  static constexpr float kReachDown = 5.0f;
  static constexpr float kReachUp = 40.0f;

  CAIMapOctreeBuildNode();
  ~CAIMapOctreeBuildNode();
  CAIMapOctreeBuildNode(const CAIMapOctreeBuildNode&) = delete;
  CAIMapOctreeBuildNode& operator=(const CAIMapOctreeBuildNode&) = delete;

  // More than 8 tiles in a box whose largest extent is above 40: each octant that a tile's widened box
  // overlaps (strictly, on every axis) gets a child built from those tiles, and the node keeps none.
  // Otherwise the node is a leaf that keeps them all.
  void Build(std::span<CAIMapTile* const> tiles, const CBoundingBox& box);
  // Appends this node and its subtree in pre-order: a record whose entries are the node's tiles
  // appended to `index`, then each existing child in order 0..7. The record number of this node.
  int32_t Flatten(CDynArray<CAIMapOctreeNode>& nodes, CDynArray<CAIMapTile*>& index) const;

  std::unique_ptr<CAIMapOctreeBuildNode> Children[8];
  CDynArray<CAIMapTile*> Tiles;
};

// A pair on the link-group search's stack: a tile and the index of one of its tile links.
struct CAIMapEdge {
  CAIMapTile* Tile = nullptr;
  int32_t Link = 0;
};

// --- The map --------------------------------------------------------------------------------------------

class CAIMap {
 public:
  static constexpr int32_t kFileVersion = 8;
  static constexpr const char* kFileName = "aimap";
  static constexpr const char* kFileExtension = "data";

  // Empty (bounds reset), the direction table filled, a pathfinder from the installed factory (if any).
  CAIMap();
  // Clear, then the pathfinder is destroyed.
  ~CAIMap();
  CAIMap(const CAIMap&) = delete;
  CAIMap& operator=(const CAIMap&) = delete;

  // The pathfinder clears its search; the sources, the tile index, the octree nodes and every tile go;
  // the bounds are reset.
  void Clear();
  // Destroys every source of the map's source list.
  void FreeSources();
  // The index of the tile in the tile list; -1 for null or a tile not in the list.
  int32_t GetTileNumber(const CAIMapTile* tile) const;
  // The tile of a number, or null for -1 or a number outside the list.
  CAIMapTile* GetTile(int32_t number) const;
  int32_t GetTileCount() const { return static_cast<int32_t>(Tiles.size()); }
  // min <= max on x, y and z.
  bool HasValidBounds() const { return Bounds.IsValid(); }

  // Replaces the map by "aimap.data" of the directory. The map is cleared first; a missing file leaves
  // it empty without a message. The whole file is checked before any of it is taken: a wrong magic, a
  // count the bytes left cannot hold, a grid whose count is not columns x rows, a node, bridge, link
  // entry, tile or octree number outside its array, a bridge chain that runs in a circle or a number
  // that is no finite float logs "Broken AIMap file" (error) and leaves the map empty; another version
  // logs "Outdatad version of AIMap file, please generate the map again" (error). The height range is
  // set from the bounds of a file that is taken. Node words load with bits 16-31 clear.
  void Load(const char* directory);
  // Writes "aimap.data" into the directory: magic, version 8, bounds, layer group count, the tiles, the
  // tile index and the octree nodes. False (nothing written, nothing logged) when the file cannot be
  // opened; false (logged; the old file is kept) when it could not be written whole.
  bool Save(const char* directory) const;
  // The file's bytes (what Save writes).
  std::vector<uint8_t> Serialize() const;
  // Replaces the map by the bytes of an "aimap.data" (as Load does after opening the file).
  void Deserialize(const uint8_t* data, size_t size);

  // When the bounds are valid: builds the octree over every tile with the bounds as root box, flattens
  // it into the octree nodes and the tile index (replacing what they held) and logs "Octree stats: %d
  // nodes, %d layer pointers". Otherwise the octree stays empty.
  void BuildOctree();
  // The octree's candidate tiles at a position: from the root with the bounds as box, descend into the
  // first existing child (0..7) whose octant contains the position (faces included) until none does;
  // that node's entries of the tile index (null entries included). Empty without octree nodes.
  std::span<CAIMapTile* const> LookupTiles(const CVector3& position) const;

  // The debug view: every tile's sources inside one batcher primitive, every tile, the debug path.
  void Render() const;

  // --- Generation (AIMapGenerate.cpp, AIMapLinks.cpp): an editor operation on the current scene ---
  // Clears the map and builds it from the scene's walkable objects and the terrain: surfaces, tiles,
  // nodes, validation by the free-space test, splitting, links, bridges, groups, walls, the octree.
  void Generate();
  // Mesh objects of "Collision_Type" 5 or 6 get their physics for the free-space tests.
  void CollectGenerationObjects();
  // The object's walkable surface as a source, by its "Collision_Type".
  void AddObjectSurfaces(CBaseObject* object);
  // The generation objects' physics goes; the physics normal buffer is reset.
  void ReleaseGenerationObjects();
  // The upward face of the box (the face whose normal has the largest positive y) as a quad source;
  // nothing when no face points up.
  void AddBoxTopSource(int32_t walkableKind, const CBoundingBox& localBox, const Matrix& world,
                       CBaseObject* object);
  void AddMeshSource(int32_t walkableKind, CBaseObject* object);
  // Sources whose boxes (widened by 0.2) overlap become each other's neighbours (sweep and prune).
  void FindOverlappingSources();
  // Touching sources of one kind form one tile each; the source list is emptied into the tiles.
  void GroupSourcesIntoTiles();
  // Tiles whose nodes fell apart are replaced by one tile per part.
  void SplitDisconnectedTiles();
  // Tiles close to each other get tile link records in both.
  void LinkOverlappingTiles();
  // Numbers the link groups (biconnected components of the tile graph) and logs their count.
  void FindLinkGroups();
  void NumberLinkGroups(CAIMapTile* tile, CAIMapTile* parent);
  // Every node's grid distance to the nearest wall node, across bridges.
  void ComputeWallDistances();
  // The share of grid cells left without a node, in whole percent: (cells + removed - sampled) x 100 /
  // cells, 0 for no cells.
  static int32_t TileSlackPercent(int64_t cells, int32_t removed, int32_t sampled);

  // --- Fields, in this order ---
  CDynArray<CVector3> DebugPath;                            // points drawn by the pathfinder's debug view
  std::vector<std::unique_ptr<CAIMapLayerSource>> Sources;  // generation only
  std::vector<std::unique_ptr<CAIMapTile>> Tiles;           // owned; a tile's number is its index
  CDynArray<CAIMapTile*> TileIndex;                         // the octree leaves' lists, concatenated
  CDynArray<CAIMapOctreeNode> OctreeNodes;                  // node 0 is the root
  CDynArray<CBaseObject*> GenerationObjects;  // objects whose physics exists only for generation
  CBoundingBox Bounds;                        // the whole map; the octree's root box
  int32_t LayerGroupCount = 0;
  CAIMapPathfinder* Pathfinder = nullptr;  // owned, made and destroyed by PathfinderFactory
  int32_t SearchCounter = 0;               // the link-group search (generation only)
  CDynArray<CAIMapEdge> EdgeStack;         // the link-group search (generation only)

  CAIMapPathfinderFactory* PathfinderFactory = nullptr;  // the factory that made Pathfinder
};

// The map of the object manager, or null (no manager, or the world layer not registered when it was
// made).
CAIMap* GetAIMap(const CObjectManager* manager);
CAIMap* GetAIMap();
// The world layer's scene steps: the manager's map is made and destroyed.
void CreateAIMap(CObjectManager& manager);
void DestroyAIMap(CObjectManager& manager);
