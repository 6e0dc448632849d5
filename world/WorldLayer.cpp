#include "world/WorldLayer.h"

#include "scene/ObjectTypes.h"
#include "scene/SceneWorldHooks.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/terrain/TerrainFiles.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace {

// The grid's way into its tiles.
class CWorldHooks final : public CSceneWorldHooks {
 public:
  CTerrainTile* MakeTile(CTerrainManager& grid, int x, int z) override { return new CTerrainTile(grid, x, z); }
  void DeleteTile(CTerrainTile* tile) override { delete tile; }
  void UpdateTileBounds(CTerrainTile& tile) override { tile.UpdateBounds(); }
  Vector GetVertexPosition(const CTerrainTile& tile, int ix, int iz) override {
    return tile.GetVertexPosition(ix, iz);
  }
  CTerrainGridCell* GetGridCell(CTerrainTile& tile, int cx, int cz) override {
    return &tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
  }
  Vector GetCellPoint(const CTerrainTile& tile, int cx, int cz, float fx, float fz) override {
    return tile.GetCellPoint(cx, cz, fx, fz);
  }
  float GetHeightAt(const CTerrainTile& tile, float x, float z) override { return tile.GetHeightAt(x, z); }
  bool IsPointOnTile(const CTerrainTile& tile, int cx, int cz, float x, float z) override {
    return tile.Walkable && tile.GridCells[CTerrainTile::CellIndex(cx, cz)].Hole() == 0 &&
           tile.IsPointInCell(cx, cz, x, z);
  }
  bool IntersectsSegment(const CTerrainTile& tile, const CVector3& start, const CVector3& delta) override {
    return tile.IntersectsSegment(start, delta);
  }
  void InitTextures(CTerrainTile& tile) override { tile.InitTextures(); }
  bool RenderTile(CTerrainTile& tile, int32_t pass) override { return tile.Render(pass); }
  void ResetTile(CTerrainTile& tile) override { tile.ResetVisitStamp(); }
  void ReleaseGameData(CTerrainTile& tile) override { tile.ReleaseGameData(); }

  int32_t LoadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table,
                          int32_t tableSize) override {
    return ReadTerrainData(grid, directory, table, tableSize);
  }
  bool SaveTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory) override {
    return WriteTileTemplates(grid, file, directory);
  }
  bool ExportText(CTerrainManager& grid, COutputFile& file) override { return WriteTerrainExport(grid, file); }
  bool LoadTileText(CTerrainTile& tile, CInputFile& file, int32_t formatVersion) override {
    return tile.LoadText(file, formatVersion);
  }
  void TransferSaveGame(CTerrainManager& grid, int32_t mode) override { TransferTerrainSaveGame(grid, mode); }
};

CWorldHooks gWorldHooks;

}  // namespace

void RegisterWorldLayer() {
  RegisterTerrainTileTemplateList();
  CTemplateManager::RegisterTemplateBuilder(TYPE_TERRAIN_TILE, &CTemplateManager::Build<CTerrainTileTemplate>);
  SetSceneWorldHooks(&gWorldHooks);
}
