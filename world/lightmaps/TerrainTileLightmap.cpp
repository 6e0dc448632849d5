// The terrain tile's lightmap page: made at scene loading, baked on request.

#include <memory>

#include "core/settings/SceneMainFeel.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

// Replaces and destroys the page object the tile held before, if there was one.
void CTerrainTile::CreateLightmapTexture() {
  Lightmap = std::make_unique<CTerrainLightmapTexture>(TileX, TileZ);
}

// Without scene settings the side is 128; a low-detail tile takes half, so 64.
int32_t CTerrainTile::GetLightmapSize() const {
  const int32_t size = gSceneFeel ? gSceneFeel->Terrain_lightmap_size : 128;
  return LowDetail ? size / 2 : size;
}

bool CTerrainTile::ComputeLightmap() {
  if (!Lightmap) CreateLightmapTexture();
  const bool written = BakeTerrainLightmap(*Lightmap, *this, GetLightmapSize());
  // Cleared whether or not the bake succeeded.
  RenderDataValid = false;
  return written;
}

// Creates the page object on demand like ComputeLightmap, but leaves RenderDataValid as it is.
bool CTerrainTile::ComputeLightmapPart(int32_t firstRow, int32_t rowCount) {
  if (!Lightmap) CreateLightmapTexture();
  return BakeTerrainLightmapPart(*Lightmap, *this, GetLightmapSize(),
                                 CTerrainLightmapRows{firstRow, rowCount});
}
