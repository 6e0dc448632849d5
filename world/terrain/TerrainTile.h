#pragma once
// CTerrainTile: one 160 x 160 tile of the terrain's height field, 16 x 16 cells of 10 units described by
// 17 x 17 vertices. Every vertex has a height, a small horizontal displacement inside its cell (in
// 1/512 of a cell) and the weight of its cells' second texture; every cell has a CTerrainGridCell.
// The grid (CTerrainManager) owns the tiles, up to 64 x 64 of them, with the terrain's origin at world
// (0, 0); tile (x, z) covers world x from 160 x to 160 (x + 1).
//
// Vertex (ix, iz), 0..16, is element ix * 17 + iz of the per-vertex arrays; cell (cx, cz), 0..15, is
// element cx * 16 + cz and has the corners (cx, cz), (cx, cz+1), (cx+1, cz+1) and (cx+1, cz). The
// vertices of index 16 lie on the same places as index 0 of the next tile: both tiles store them.
//
// The tile answers the geometric questions (vertex positions, the height under a point, a segment
// crossing the surface) and owns its render data, built lazily and dropped by every edit
// (TerrainTileRender.cpp). Its slot's tile box (CTerrainTileCell::TileMin / TileMax) spans the lowest
// height - 1 to the highest + 1. Main thread; the geometry queries are read-only and may also run on
// the lightmap baker's thread.

#include <cstdint>
#include <memory>

#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/DecalSet.h"
#include "render/textures/LightmapTexture.h"
#include "scene/DynArray.h"
#include "world/terrain/TerrainGridCell.h"

class CInputFile;
class COutputFile;
class CTerrainManager;
class CTerrainTileTemplate;
struct CTerrainTileCell;

// The GPU side of a tile (TerrainTileRender.h); deleted through this so that users of the tile need not
// see the render objects.
struct CTerrainTileRenderData;
struct CTerrainTileRenderDataDeleter {
  void operator()(CTerrainTileRenderData* data) const;
};

class CTerrainTile {
 public:
  static constexpr int kCellsPerSide = 16;
  static constexpr int kVerticesPerSide = 17;
  static constexpr int kVertexCount = 289;
  static constexpr int kCellCount = 256;
  static constexpr float kCellSize = 10.0f;
  static constexpr float kTileSize = 160.0f;
  static constexpr float kOffsetUnit = 1.0f / 512.0f;  // a displacement step, in cells

  static int VertexIndex(int ix, int iz) { return ix * kVerticesPerSide + iz; }
  static int CellIndex(int cx, int cz) { return cx * kCellsPerSide + cz; }

  // A flat tile of slot (x, z): heights 0, blend weights 128, no displacement, empty grid cells, no
  // selection, no render data. The slot's cell record is the grid's.
  CTerrainTile(CTerrainManager& grid, int x, int z);
  // Releases the render data and gives back every texture use of the grid cells.
  virtual ~CTerrainTile();
  CTerrainTile(const CTerrainTile&) = delete;
  CTerrainTile& operator=(const CTerrainTile&) = delete;

  // --- Geometry -------------------------------------------------------------------------------------
  // World point (x, y, z, 1): x = (ix + OffsetX / 512 + OriginX) * 10, y = the height, z likewise.
  Vector GetVertexPosition(int ix, int iz) const;
  // The same without the tile's origin.
  Vector GetLocalVertexPosition(int ix, int iz) const;
  // The bilinear blend of the cell's four displaced corners at the fractions fx, fz (0..1).
  Vector GetCellPoint(int cx, int cz, float fx, float fz) const;
  // The terrain normal at the vertex, from the grid's normal query.
  CVector3 GetVertexNormal(int ix, int iz) const;
  // The height under the world point, or 0 when no cell of the tile holds it. The cells around the
  // point are searched lower x first, then lower z; the first that holds it answers, split along its
  // (cx, cz)-(cx+1, cz+1) diagonal whatever its own triangulation.
  float GetHeightAt(float x, float z) const;
  // Whether the world point lies in the cell's displaced quadrilateral (its edges count as inside).
  bool IsPointInCell(int cx, int cz, float x, float z) const;
  // Whether the segment from start to start + delta crosses the surface from above: every cell that is
  // no hole, along its own diagonal, one-sided, with 1e-6 < t < 0.999999.
  bool IntersectsSegment(const CVector3& start, const CVector3& delta) const;
  // The sum over the axes of how far the current camera's eye lies outside the tile box (0 inside).
  float DistanceFromCamera() const;

  // --- Editing --------------------------------------------------------------------------------------
  // Each stores the value and drops the render data. SetHeight keeps the tile box current: it is
  // computed again only when the old height lay within 2 units of the box's bottom or top, or the new
  // one lies outside the box.
  void SetHeight(int ix, int iz, float height);
  void SetTextureBlend(int ix, int iz, uint8_t weight);
  void SetVertexOffsets(int ix, int iz, int8_t offsetX, int8_t offsetZ);
  // The tile box's y range from all heights (lowest - 1, highest + 1).
  void UpdateBounds();
  // The vertex selection (ix + 17 iz, each once): added unless present, removed, or toggled; Clear
  // empties the list and frees its storage.
  void SelectVertex(int ix, int iz);
  void DeselectVertex(int ix, int iz);
  void ToggleVertex(int ix, int iz);
  void ClearSelection();

  // --- Lightmap (world/lightmaps) -------------------------------------------------------------------
  // Makes the tile's page (its tile coordinates) and keeps it as Lightmap.
  void CreateLightmapTexture();
  // Bakes the page at the tile's lightmap size and drops the render data, so that the next draw takes
  // the new picture; false when the page was not written.
  bool ComputeLightmap();
  // Bakes rows firstRow to firstRow + rowCount - 1 of the page into their part file (a farm task of part
  // of the tile; the server assembles the page from the parts); false (logged) when not written.
  bool ComputeLightmapPart(int32_t firstRow, int32_t rowCount);
  // Texels a side: the scene's Terrain_lightmap_size, halved for a LowDetail tile.
  int32_t GetLightmapSize() const;

  // --- Game cycle -----------------------------------------------------------------------------------
  void ResetVisitStamp() { VisitStamp = 0; }
  // Game end: the tile's game data (its decals) go.
  void ReleaseGameData() { Decals.Clear(); }

  // --- Rendering (TerrainTileRender.cpp) ------------------------------------------------------------
  // Drops all render data.
  void ReleaseRenderData();
  // Rebuilds all render data now.
  void InitTextures();
  // Rebuilds the render data only when it was dropped; true.
  bool EnsureRenderData();
  // The main geometry (texture batches, their items and buffers) and the editor's wireframe.
  void BuildRenderData();
  void BuildWireframe();
  // Queues the tile's items for one render pass; false when the tile box lies outside the frustum.
  bool Render(int32_t pass);
  // The six coefficients (A, B, E, F, G, H) of the texture mapping u = A xo + B zo + E,
  // v = F xo + G zo + H of a cell that shows part (column, row) of the template with the rotation and
  // the mirror; all 0 without a template.
  static void GetTexturePartMapping(int column, int row, int rotation, int mirror,
                                    const CTerrainTileTemplate* tmpl, float out[6]);
  // The wireframe colour of a height (red, green, blue, alpha in 0..255).
  static uint32_t GetHeightColour(float height);

  // --- Files (TerrainFiles.cpp) -----------------------------------------------------------------
  // One tile body of "terrain.data" (the three flag bytes, offsets, grid cells, heights, blend weights);
  // texture indices go out as positions of `positions`. Read takes the fields of the version and turns
  // the positions into template indices through `table`.
  bool Write(COutputFile& file, const int32_t* positions, int32_t positionsSize) const;
  bool Read(CInputFile& file, int32_t version, const int32_t* table, int32_t tableSize);
  // The text form: displacements, heights with blend weights, then one line per grid cell.
  bool SaveText(COutputFile& file) const;
  bool LoadText(CInputFile& file, int32_t formatVersion);

  // --- State ----------------------------------------------------------------------------------------
  // Selected vertices, each ix + 17 iz (z-major, unlike the per-vertex arrays).
  CDynArray<int32_t> SelectedVertices;
  bool RenderDataValid = false;
  bool NeedsSpecularSource = false;
  std::unique_ptr<CTerrainTileRenderData, CTerrainTileRenderDataDeleter> RenderData;
  float OriginX = 0.0f;  // 16 TileX, in cells
  float OriginZ = 0.0f;
  uint8_t Walkable = 1;   // the point-on-terrain test counts only walkable tiles
  uint8_t AIMapArea = 1;  // part of the AI map's area (with Walkable)
  uint8_t LowDetail = 0;  // drawn and lit at half the detail
  int32_t TileX = 0, TileZ = 0;
  CTerrainManager* Manager = nullptr;
  CTerrainTileCell* Cell = nullptr;
  float Heights[kVertexCount] = {};
  uint8_t TextureBlend[kVertexCount];  // the second texture's weight at the vertex, 0..255
  CTerrainGridCell GridCells[kCellCount];
  int8_t OffsetX[kVertexCount] = {};
  int8_t OffsetZ[kVertexCount] = {};
  int32_t VisitStamp = 0;  // the sector code's once-per-pass mark
  std::unique_ptr<CTerrainLightmapTexture> Lightmap;
  // The hit marks on the tile (world vertices, no owner transform).
  CDecalSet Decals;
};
