#pragma once
// What the terrain grid (CTerrainManager, here in the scene) asks of its tiles, which live in the world
// layer above it: making and deleting a tile, the tile's geometry, bounds and drawing, and the terrain's
// files and savegame chunks; and the object manager's steps of its free-space map and AI map, which
// live there too. The world layer installs the hooks when it is registered; without them (the scene alone, in
// tools and tests of the lower layers) no tile can be made, every tile query answers as for an empty
// slot and there is no free-space map. Main thread, except the read-only geometry queries, which the
// lightmap baking also asks from its computing thread.

#include <cstdint>

#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
class CInputFile;
class CObjectManager;
class COutputFile;
class CTerrainGridCell;
class CTerrainManager;
class CTerrainTile;

class CSceneWorldHooks {
 public:
  virtual ~CSceneWorldHooks() = default;

  // --- Tiles ------------------------------------------------------------------------------------------
  // A new, flat tile for slot (x, z) of the grid; the grid owns it and gives it back to DeleteTile.
  virtual CTerrainTile* MakeTile(CTerrainManager& grid, int x, int z) = 0;
  virtual void DeleteTile(CTerrainTile* tile) = 0;
  // The tile's height range into its slot's tile box.
  virtual void UpdateTileBounds(CTerrainTile& tile) = 0;
  // Local vertex (ix, iz), 0..16, as a world point; local grid cell (cx, cz), 0..15; a point of a local
  // cell at the fractions fx, fz; the height under a world point (0 where no cell of the tile holds it).
  virtual Vector GetVertexPosition(const CTerrainTile& tile, int ix, int iz) = 0;
  virtual CTerrainGridCell* GetGridCell(CTerrainTile& tile, int cx, int cz) = 0;
  // The flag word of local grid cell (cx, cz) (triangulation and holes); -1 when unknown.
  virtual int32_t GetGridCellFlags(const CTerrainTile& tile, int cx, int cz) { return -1; }
  virtual Vector GetCellPoint(const CTerrainTile& tile, int cx, int cz, float fx, float fz) = 0;
  virtual float GetHeightAt(const CTerrainTile& tile, float x, float z) = 0;
  // Whether the world point lies in local cell (cx, cz) of a walkable tile and the cell is no hole.
  virtual bool IsPointOnTile(const CTerrainTile& tile, int cx, int cz, float x, float z) = 0;
  virtual bool IntersectsSegment(const CTerrainTile& tile, const CVector3& start, const CVector3& delta) = 0;
  // Rebuilds the tile's render data now.
  virtual void InitTextures(CTerrainTile& tile) = 0;
  // Gives the tile its lightmap page (scene loading, before the lightmaps are loaded).
  virtual void CreateLightmapTexture(CTerrainTile& tile) = 0;
  // Queues the tile's items for a render pass; false when the tile was culled.
  virtual bool RenderTile(CTerrainTile& tile, int32_t pass) = 0;
  // The editor's overlay of a selected slot (x, z), drawn now.
  virtual void DrawSelectedSlot(const CTerrainManager& grid, int x, int z) = 0;
  // Game begin (the visit stamp back to 0) and game end (the tile's game data released).
  virtual void ResetTile(CTerrainTile& tile) = 0;
  virtual void ReleaseGameData(CTerrainTile& tile) = 0;

  // --- Files --------------------------------------------------------------------------------------------
  // Reads "terrain.data" of the directory into the grid (replacing every tile), the file's texture
  // positions turned into template indices by `table` (table[0] is 0); answers the file's version.
  virtual int32_t LoadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table,
                                  int32_t tableSize) = 0;
  // Writes the tile-template list to the text file and, with a directory, "terrain.data" there.
  virtual bool SaveTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory) = 0;
  // The tile-template list, then every selected tile in its text form.
  virtual bool ExportText(CTerrainManager& grid, COutputFile& file) = 0;
  // One tile's text form, as a container carries it.
  virtual bool LoadTileText(CTerrainTile& tile, CInputFile& file, int32_t formatVersion) = 0;
  // The terrain's chunks inside the object manager's "TMap" group: mode 0 writes, any other reads, and
  // mode 1 then reloads the terrain from the scene's "terrain.data".
  virtual void TransferSaveGame(CTerrainManager& grid, int32_t mode) = 0;

  // --- The free-space map ---------------------------------------------------------------------------
  // The manager's map of static obstacles, made with the manager and destroyed with it.
  virtual void CreateFreeSpaceMap(CObjectManager& manager) = 0;
  virtual void DestroyFreeSpaceMap(CObjectManager& manager) = 0;
  // The scene is deleted: the map's elements leave the physics world (before the world goes) and the
  // map is empty.
  virtual void ClearFreeSpaceMap(CObjectManager& manager) = 0;
  // Replaces the map by "freespacemap.data" of the scene directory (the scene file says
  // "Freespace-map-defined"); writes it there (the scene is saved; nothing without a map).
  virtual void LoadFreeSpaceMap(CObjectManager& manager, const char* directory) = 0;
  virtual bool SaveFreeSpaceMap(CObjectManager& manager, const char* directory) = 0;
  // Inside the savegame group "FMap", which holds nothing: mode 1 reloads the map from the current
  // scene's folder, other modes do nothing.
  virtual void TransferFreeSpaceSaveGame(CObjectManager& manager, int32_t mode) = 0;
  // Game begin: the elements find their objects by id.
  virtual void ResolveFreeSpaceLinks(CObjectManager& manager) = 0;
  // The free-space pass of the scene renderer draws the elements.
  virtual void RenderFreeSpaceMap(CObjectManager& manager) = 0;
  // The objects were numbered anew: a map that exists (it has a list) is built again, since its
  // elements name their objects by id.
  virtual void RebuildFreeSpaceMap(CObjectManager& manager) = 0;

  // --- The AI map --------------------------------------------------------------------------------------
  // The manager's navigation map, made with the manager (its pointer kept there) and destroyed with it.
  virtual void CreateAIMap(CObjectManager& manager) = 0;
  virtual void DestroyAIMap(CObjectManager& manager) = 0;
  // The scene is deleted: the map is empty.
  virtual void ClearAIMap(CObjectManager& manager) = 0;
  // Replaces the map by "aimap.data" of the scene directory (the scene file says "AI-map-defined");
  // writes it there (the scene is saved; nothing without a map).
  virtual void LoadAIMap(CObjectManager& manager, const char* directory) = 0;
  virtual bool SaveAIMap(CObjectManager& manager, const char* directory) = 0;
  // The AI-map pass of the scene renderer draws every tile.
  virtual void RenderAIMap(CObjectManager& manager) = 0;

  // --- Queries ------------------------------------------------------------------------------------------
  // The world's line-of-sight query from start to end (game units) by the flags, never hitting the two
  // ignored objects: the hit's type (0 nothing, 1 a static element, 2 terrain, 3 an object) and, into
  // `target` when given, the object hit (null for none or a static hit).
  virtual int32_t LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                              CBaseObject* ignore2, CBaseObject** target) = 0;
};

// The installed hooks, or null; install null before destroying them.
CSceneWorldHooks* GetSceneWorldHooks();
void SetSceneWorldHooks(CSceneWorldHooks* hooks);
