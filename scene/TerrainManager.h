#pragma once
// CTerrainManager: the scene's terrain grid, 64 x 64 slots of 160 x 160 world units covering x and z
// from 0 to 10240, embedded in the object manager and living as long as it does.
//
// Every slot has a cell record (CTerrainTileCell) whether or not it holds a terrain tile; the cells are
// the scene's coarse spatial index: every placed object is listed in the cells its global box covers,
// and the renderer asks the cells near the camera for the objects to draw. Slot (x, z) is cell
// x * 64 + z. A coordinate maps to a slot by truncation toward zero of coordinate / 160; a range's low
// end is clamped to at least 0 and its high end to at most 63, and a high end below the low end is an
// empty range (a box wholly outside the grid is in no cell).
//
// A light record (CLightSource) is listed in the light lists of the slots its influence radius covers
// around its position; its cell range is kept in the record the same way.
//
// An object's cell range (CBaseObject::cellRange: first x, last x, first z, last z) is -1 until the
// object is first placed; only the grid changes it.
//
// A slot may hold a terrain tile (CTerrainTile, of the world layer): the grid owns the tiles and keeps
// the slot bookkeeping; what needs a tile's inside (its vertices, cells, drawing and files) goes through
// CSceneWorldHooks. Without the hooks no tile can be made, and every tile query answers as for an empty
// slot.
//
// The grid keeps the objects' membership in the object manager's sectors (Sector.h) current: a first
// placement updates it in every sector, a move in the sectors whose boxes the cells of the old and the
// new range list, and taking an object off the grid takes it out of every sector. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "scene/DynArray.h"

class CBaseObject;
class CInputFile;
class COutputFile;
class CLightSource;
class CSector;
class CTerrainGridCell;
class CTerrainTile;

// One slot's cell record.
struct CTerrainTileCell {
  // The objects whose cell range contains the slot, each once, in the order they joined the cell.
  CDynArray<CBaseObject*> Objects;
  CDynArray<CLightSource*> Lights;         // the lights whose range contains the slot
  CDynArray<CBaseObject*> TestBoxes;       // the listed objects of kind TYPE_TEST_BOX
  CDynArray<CBaseObject*> PhysicsObjects;  // the listed objects that have a physics instance
  // The box of the listed objects, clipped in x and z to the slot's square (see UpdateObjectCells for
  // when it widens and when it is computed again).
  const Vector& ObjectMin() const {
    if (boundsPending_) SettleObjectBox();
    return objectMin_;
  }
  const Vector& ObjectMax() const {
    if (boundsPending_) SettleObjectBox();
    return objectMax_;
  }
  // The slot's terrain box: one cell (10 units) of margin around the square in x and z; an empty slot
  // has the inverted y range +10240 to -10240.
  Vector TileMin{0.0f, 0.0f, 0.0f, 1.0f};
  Vector TileMax{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t Selected = 0;  // the editor's selection of the slot
  // A slot that a container's terrain is placed against even without a tile: the flagging import of a
  // container sets it where the container's tiles lie; the checking and importing ones anchor on it.
  uint8_t Filled = 0;

 private:
  friend class CTerrainManager;
  // When an object leaves the cell, the box is computed again from the objects that stay, but only
  // when it is next read: until then `pending_` collects every box the cell would have widened by (and
  // the box a listed object had at the leave, before that object moves on), and `leftAt_` is the
  // grid's count at the leave. Settling then gives exactly what a recompute at the leave followed by
  // those widenings gives, however many moves came in between.
  void SettleObjectBox() const;
  // A put-off recompute counts the objects by the running flag of its leave; a change that comes with
  // another flag settles it first.
  void SettleUnlessRunningIs(bool running) {
    if (boundsPending_ && leftWhileRunning_ != running) SettleObjectBox();
  }

  mutable Vector objectMin_{0.0f, 0.0f, 0.0f, 1.0f};
  mutable Vector objectMax_{0.0f, 0.0f, 0.0f, 1.0f};
  mutable bool boundsPending_ = false;
  bool leftWhileRunning_ = false;  // the game's running flag at the leave
  int16_t slotX_ = 0, slotZ_ = 0;
  uint64_t leftAt_ = 0;
  CBoundingBox pending_;
};

class CTerrainManager {
 public:
  static constexpr int kGridSize = 64;
  static constexpr float kSlotSize = 160.0f;
  static constexpr float kWorldSize = 10240.0f;
  // What GetHeightAt answers where no tile is.
  static constexpr float kNoHeight = -2147483648.0f;

  // A range of slots, inclusive at both ends; empty when an end lies below its start.
  struct CRange {
    int32_t firstX, lastX, firstZ, lastZ;
    bool IsEmpty() const { return lastX < firstX || lastZ < firstZ; }
    bool Contains(int x, int z) const { return x >= firstX && x <= lastX && z >= firstZ && z <= lastZ; }
  };

  // Every slot empty; every cell with empty lists, an empty object box and the slot's tile box with the
  // inverted y range.
  CTerrainManager();
  // Logs "removing terrain objects = <seconds> sec." and frees the cells.
  ~CTerrainManager();
  CTerrainManager(const CTerrainManager&) = delete;
  CTerrainManager& operator=(const CTerrainManager&) = delete;

  // The clamped slot range a world box covers (x and z of its corners).
  static CRange RangeOfBox(const CBoundingBox& box);

  // --- Slots ----------------------------------------------------------------------------------------
  // The slot's tile; null outside 0..63 and for an empty slot.
  CTerrainTile* GetTile(int x, int z) const {
    return x >= 0 && x < kGridSize && z >= 0 && z < kGridSize ? tiles_[CellIndex(x, z)] : nullptr;
  }
  // Makes a flat tile in an empty slot: false outside 0..63, for an occupied slot and without the world
  // layer. Deletes the slot's tile (if any): false only outside 0..63.
  bool CreateTile(int x, int z);
  bool DeleteTile(int x, int z);
  // Deletes every tile.
  void DeleteAllTiles();
  // The number of slots that hold a tile.
  int32_t CountTiles() const;
  // The tile under a world point. An empty slot lends a point on its low x or low z edge (the
  // truncated cell number a multiple of 16) to the tile before it: (x-1, z-1) on both edges, else
  // (x-1, z) on the x edge, else (x, z-1) on the z edge.
  CTerrainTile* GetTileAt(float x, float z) const;
  // The terrain height under a world point: kNoHeight where no tile answers.
  float GetHeightAt(float x, float z) const;
  // The slot's cell record; null outside 0..63.
  CTerrainTileCell* GetTileCell(int x, int z);
  const CTerrainTileCell* GetTileCell(int x, int z) const;
  // The cell record under the point's x and z; null outside the grid.
  CTerrainTileCell* GetTileCellAt(const CVector3& point);
  // The scene-wide cell: its object list holds the grid-global objects (state-flag bit 0).
  CTerrainTileCell& GetGlobalObjects() { return globalObjects_; }
  // The tile's bounds, or for an empty slot the square with its margin and the inverted y range.
  void UpdateTileBounds(int x, int z);
  // Rebuilds the render data of every tile (scene load, a change of the rendering settings).
  void InitTextures();
  // Prepares every tile after a scene load inside a loading-progress block (40 + 20 n / count per cent).
  void UpdateAllTiles();
  // Client-side game begin: a loading-progress block of 4096 elements; every tile's visit stamp to 0.
  void ResetTiles();
  // The sector walk collects a slot's tile once per walk: true, and the slot marked with the walk's
  // number, when the slot was not marked with it yet; false outside 0..63.
  bool MarkTileCollected(int x, int z, int32_t walk);
  // Game end: every tile releases its game data.
  void ReleaseTilesGameData();
  // Queues every tile of the grid for a render pass (each tile culls itself against the frustum); in
  // every pass but 11 (the window of slots around the camera) each selected slot's editor overlay is
  // drawn too.
  void RenderTileObjects(int32_t pass);
  // Sets Selected on every slot that holds a tile; clears it everywhere; whether any slot is selected.
  void SelectAllTiles();
  void ClearCellSelection();
  bool AnyTileSelected() const;
  // Whether two world points fall into the same slot.
  static bool IsSameTile(const CVector3& a, const CVector3& b);
  // Whether slot (x, z) lies inside the clamped range of the object's global box.
  bool ObjectCoversTile(const CBaseObject* object, int x, int z) const;
  // Whether any cell lists the object.
  bool IsObjectInAnyCell(const CBaseObject* object) const;

  // --- Queries across the tiles (global vertices 0..1024, global cells 0..1023 on each axis) --------
  // The vertex from the tile that owns it (tile vx / 16, vz / 16), else from the copy a tile before it
  // keeps on its far edge ((x-1, z-1), then (x-1, z), then (x, z-1)); where no tile has the vertex the
  // flat point (10 vx, 0, 10 vz, 1).
  Vector GetVertexPosition(int vx, int vz) const;
  // The height stored in the owning tile; 0 where there is no tile.
  float GetVertexHeight(int vx, int vz) const;
  // The grid cell of a tile, and that tile: none where there is no tile or outside 0..1023.
  CTerrainGridCell* GetGridCell(int cx, int cz) const;
  // The flag word of a global cell (its triangulation and holes); -1 where there is no cell.
  int32_t GetGridCellFlags(int cx, int cz) const;
  CTerrainTile* GetTileAtCell(int cx, int cz) const;
  // A point of a global cell given by fractions; the flat point (10 (cx + fx), 0, 10 (cz + fz), 1)
  // where there is no tile.
  Vector GetCellPoint(int cx, int cz, float fx, float fz) const;
  // The unit normal at a point of a global cell, from the cell points one cell away on either side
  // along x and z; (1, 0, 0) when they give no direction.
  CVector3 GetNormal(int cx, int cz, float fx, float fz) const;
  // Whether the point lies in one of the 3 x 3 cells around it that is no hole, of a walkable tile.
  bool IsPointOnTerrain(float x, float z) const;
  // Whether the segment from start to start + delta crosses any tile (slot by slot).
  bool IntersectsSegment(const CVector3& start, const CVector3& delta) const;
  // Two-sided ray and triangle: false when the ray runs parallel to the triangle (|det| < 1e-6) or the
  // hit lies outside it; otherwise the ray parameter of the hit goes to `t` (not range-checked).
  static bool IntersectRayTriangle(const CVector3& origin, const CVector3& direction, float& t,
                                   const CVector3& a, const CVector3& b, const CVector3& c);

  // --- Files ----------------------------------------------------------------------------------------
  // The scene file's tile-template list (a count, then one internal name per line after a tab), then
  // "terrain.data" of the directory with the list's positions; answers the file's version. A name that
  // is no terrain tile template logs "Error! Terrain tile definition not found (%s)" and its cells get
  // no texture.
  int32_t Load(CInputFile& file, const std::string& directory);
  // Replaces the terrain by "terrain.data" of the directory; `table` turns the file's texture
  // positions into template indices. Answers the version (0 and an empty terrain without a file).
  int32_t LoadTerrainData(const std::string& directory, const int32_t* table, int32_t tableSize);
  // Writes the tile-template list and, with a directory, "terrain.data" there.
  bool SaveTileTemplates(COutputFile& file, const char* directory);
  // The tile-template list and the selected tiles' text forms ("terrain-object" x z).
  bool ExportText(COutputFile& file);
  // A container's tile: reads its text form into the slot's tile.
  bool LoadTileText(int x, int z, CInputFile& file, int32_t formatVersion);
  // The terrain's savegame chunks (mode 0 writes; 1 reads and reloads the terrain; others only read).
  void TransferSaveGame(int32_t mode);
  // The version of the last "terrain.data" read.
  int32_t FileVersion = 0;

  // --- Objects --------------------------------------------------------------------------------------
  // Places or moves an object. Never placed (range -1): a first placement from the object's global box
  // (grid-global objects also join the scene-wide list). With `rebuild`: off the cells of its old range,
  // then a first placement. Otherwise the new range comes from `box`, and only the cells of the old and
  // of the new range are visited (none between them): the object joins the cells only in the new range and leaves
  // those only in the old one; each cell of the new range widens its object box by `box`, each cell
  // only in the old range recomputes it (while the game runs, only for renderable objects). The
  // recompute takes the boxes the cell's objects were last placed or moved with and is put off until
  // the box is read, so that a move costs only the cells it touches.
  // Sectors: a first placement updates the object's membership in every sector, a move in each sector
  // whose box the cells of the two ranges list.
  void UpdateObjectCells(CBaseObject* object, const CBoundingBox& box, bool rebuild);
  // The move of UpdateObjectCells (no rebuild) for an object its caller knows to be placed.
  void MovePlacedObject(CBaseObject* object, const CBoundingBox& box);
  // Takes the object off the object, test-box and physics lists of every cell of its range, off the
  // scene-wide list and out of every sector; its range becomes -1.
  void UnregisterObject(CBaseObject* object);
  // Takes the object off the physics lists of the cells of its range (its physics instance is going).
  void RemovePhysicsObjectFromCells(CBaseObject* object);
  // The cell's object box from the global boxes of its objects (while the game runs, of its renderable
  // objects only), clipped in x and z to the slot's square.
  void ComputeCellBounds(int x, int z);
  // Widens the cell's object box by the box, clipped the same way.
  void WidenCellBounds(int x, int z, const CBoundingBox& box);
  // Empties and frees the four lists of every cell; the object boxes keep their values.
  void ClearCellObjectLists();
  // Fills the object manager's Visible list for a render pass from the cells whose object box meets the
  // view frustum. Passes 11 and 12 look only at a window of Visible_terrain_size slots around the
  // camera's slot, after the grid-global objects; there an object that is not renderable but animated
  // goes to the Temporary list instead.
  void CollectVisibleObjects(int32_t passType, int32_t passFlags);

  // --- Lights ---------------------------------------------------------------------------------------
  // Recomputes the light's cell range from its position and influence radius (clamped to 0..63; an
  // infinite radius covers every slot) and moves it between the cells' light lists: it joins the cells
  // only in the new range and leaves those only in the old one. The first call lists it. A light wholly
  // outside the grid is in no cell (range -1).
  void UpdateLightCells(CLightSource* light);
  // Takes the light off the light lists of its cells; its range becomes -1.
  void RemoveLightFromCells(CLightSource* light);

  // --- Sectors --------------------------------------------------------------------------------------
  // The object manager's sector chain, whose membership the grid keeps (null: none). Set by the
  // manager whenever it compiles or deletes the chain.
  void SetSectorChain(CSector* chain) { sectorChain_ = chain; }
  CSector* GetSectorChain() const { return sectorChain_; }
  // Scratch of a move: the sectors whose boxes the visited cells list, sorted by address, each once.
  std::vector<CSector*> Sectors;

  // --- Game cycle -----------------------------------------------------------------------------------
  void BeginGame() {}
  void EndGame() {}

 private:
  static int CellIndex(int x, int z) { return x * kGridSize + z; }
  CTerrainTileCell& Cell(int x, int z) { return cells_[CellIndex(x, z)]; }
  // Adds the object to the cells of the range.
  void AddToCells(CBaseObject* object, const CRange& range);
  void RemoveFromCells(CBaseObject* object, const CRange& range);
  void FirstPlacement(CBaseObject* object);
  // A move that changes the object's range: the cells of the two ranges (see
  // UpdateObjectCells). Kept out of line, so that the common move stays small.
  [[gnu::noinline]] void MoveBetweenCells(CBaseObject* object, const CBoundingBox& box, const CRange& old,
                                          const CRange& now);
  // A shaping object that stays listed in the cell moved: the box widens by its new box (the cell is
  // settled for the running flag already).
  static void WidenForStay(CTerrainTileCell& cell, const CBaseObject* object, const CBoundingBox& box);
  // An object that shapes the cell's object box left it: the box is computed again when next read.
  void MarkLeft(CTerrainTileCell& cell);
  // The Visible-list rules for one listed object of passes 11 and 12.
  void ConsiderNearObject(CBaseObject* object, int32_t passType, int32_t passFlags);
  // Adds to Sectors the sectors of the sector boxes that the cell lists.
  void CollectSectors(const CTerrainTileCell& cell);
  // A move within the same cells: the membership in the sectors of those cells. Kept out of line, so
  // that the common move stays small without sectors.
  [[gnu::noinline]] void UpdateSectorsOfRange(CBaseObject* object, const CRange& range);
  // Each sector of Sectors updates the object's membership.
  void UpdateCollectedSectors(CBaseObject* object);

  std::unique_ptr<CTerrainTile*[]> tiles_;
  std::unique_ptr<CTerrainTileCell[]> cells_;
  CTerrainTileCell globalObjects_;
  // Counts first placements and leaves, so that a cell can tell which of its objects were listed when
  // an object last left it.
  uint64_t events_ = 0;
  CSector* sectorChain_ = nullptr;
  // Per slot: the number of the last sector walk that collected the slot's tile.
  std::unique_ptr<int32_t[]> tileWalks_;
};
