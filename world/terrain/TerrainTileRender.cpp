#include "world/terrain/TerrainTileRender.h"

#include "world/terrain/TerrainTile.h"

void CTerrainTileRenderDataDeleter::operator()(CTerrainTileRenderData* data) const {
  delete data;
}

void CTerrainTile::ReleaseRenderData() {
  RenderData.reset();
  RenderDataValid = false;
  NeedsSpecularSource = false;
}

void CTerrainTile::InitTextures() {
  ReleaseRenderData();
  BuildRenderData();
  BuildWireframe();
  RenderDataValid = true;
}

bool CTerrainTile::EnsureRenderData() {
  if (!RenderDataValid) InitTextures();
  return true;
}

void CTerrainTile::BuildRenderData() {}
void CTerrainTile::BuildWireframe() {}

bool CTerrainTile::Render(int32_t pass) {
  (void)pass;
  return false;
}
