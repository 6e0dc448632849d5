#pragma once
// Terrain tiles in the scene's tests: the world layer registered before a fixture makes its template
// manager, withdrawn again after the test, so that the other tests of the executable keep a grid that
// cannot make tiles. Tile templates are built by code and put into the manager.

#include <memory>

#include "scene/ObjectTypes.h"
#include "scene/SceneWorldHooks.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace test {

inline void UseTerrainTiles() {
  RegisterWorldLayer();
}

inline void DropTerrainTiles() {
  SetSceneWorldHooks(nullptr);
  CTemplateManager::RegisterTemplateBuilder(TYPE_TERRAIN_TILE, nullptr);
}

// A terrain tile template of the name in a slot of its own; the slot.
inline int32_t AddTileTemplate(CTemplateManager& manager, const char* name) {
  auto tmpl = std::make_unique<CTerrainTileTemplate>(0, name, nullptr);
  tmpl->Type |= TYPE_TERRAIN_TILE;
  return manager.SetTemplateAt(std::move(tmpl), -1);
}

}  // namespace test
