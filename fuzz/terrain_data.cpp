// The terrain's stored forms read from damaged bytes. The first byte chooses: even, the rest is a
// "terrain.data" read with a position table of three tile templates; odd, the rest is a tile's text
// form. Whatever is accepted must hold only numbers for heights, textures of the table, tile boxes
// that span the heights, and write and read back to the same bytes; a refused text leaves its tile
// flat; and when the tiles go, no template keeps a use.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace {

int32_t gTable[4] = {0, 0, 0, 0};

const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-terrain-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    for (const char* sub : {"/Scenes", "/Scenes/In.scene", "/Scenes/Out.scene", "/Scenes/Again.scene"})
      mkdir((made + sub).c_str(), 0700);
    gFileSystem->MountDirectory("scenes", (made + "/Scenes").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    // An unstarted console keeps the readers' lines to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterWorldLayer();
    InitPropertyLists();
    auto* templates = new CTemplateManager();
    templates->Init();
    for (int i = 1; i <= 3; ++i) {
      const std::string tileName = "Tile" + std::to_string(i);
      auto tmpl = std::make_unique<CTerrainTileTemplate>(0, tileName.c_str(), nullptr);
      tmpl->Type |= TYPE_TERRAIN_TILE;
      gTable[i] = templates->SetTemplateAt(std::move(tmpl), -1);
    }
    auto* manager = new CObjectManager();
    manager->CreateSceneRoot();
    return made;
  }();
  return folder;
}

// A texture of the position table; a text form may name any template there is.
bool IsKnownTexture(uint16_t texture, bool fromTable) {
  if (!fromTable) return texture == 0 || gTemplateManager->GetTemplateName(texture) != nullptr;
  for (int32_t index : gTable)
    if (texture == index) return true;
  return false;
}

// Heights are numbers, textures are known, and every slot's box spans its tile's heights.
void CheckGrid(CTerrainManager& grid, bool fromTable) {
  for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
    for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
      const CTerrainTile* tile = grid.GetTile(x, z);
      if (!tile) continue;
      const CTerrainTileCell& cell = *grid.GetTileCell(x, z);
      for (float height : tile->Heights) {
        if (!std::isfinite(height) || height < cell.TileMin.y || height > cell.TileMax.y) __builtin_trap();
      }
      for (const CTerrainGridCell& gridCell : tile->GridCells) {
        if (!IsKnownTexture(gridCell.Texture0, fromTable) || !IsKnownTexture(gridCell.Texture1, fromTable))
          __builtin_trap();
      }
    }
  }
}

std::string ReadAllOf(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Writes the grid's list and "terrain.data" into the scene directory; the data file's bytes.
std::string SaveInto(CTerrainManager& grid, const char* scene) {
  {
    COutputFile list((std::string(scene) + "\\list.txt").c_str(), 0, nullptr, "scenes");
    if (!grid.SaveTileTemplates(list, (std::string("scenes\\") + scene).c_str())) __builtin_trap();
  }
  return ReadAllOf(Scratch() + "/Scenes/" + scene + "/terrain.data");
}

void ReadDataFile(CTerrainManager& grid, const uint8_t* data, size_t size) {
  fuzz::WriteInput(Scratch() + "/Scenes/In.scene/terrain.data", data, size);
  const int32_t version = grid.LoadTerrainData("scenes\\In.scene", gTable, 4);
  if (version < 0 || version > 10 || version != grid.FileVersion) __builtin_trap();
  CheckGrid(grid, true);
  // What was accepted writes, reads back and writes again to the same bytes.
  const std::string written = SaveInto(grid, "Out.scene");
  CInputFile list("Out.scene\\list.txt", 0, nullptr, "scenes");
  if (grid.Load(list, "scenes\\Out.scene") != 10) __builtin_trap();
  CheckGrid(grid, true);
  if (SaveInto(grid, "Again.scene") != written) __builtin_trap();
}

void ReadText(CTerrainManager& grid, const uint8_t* data, size_t size) {
  fuzz::WriteInput(Scratch() + "/Scenes/In.scene/tile.txt", data, size);
  if (!grid.CreateTile(5, 6) || !grid.CreateTile(7, 8)) __builtin_trap();
  CTerrainTile& tile = *grid.GetTile(5, 6);
  bool read = false;
  {
    CInputFile file("In.scene\\tile.txt", 0, nullptr, "scenes");
    read = tile.LoadText(file, 2);
  }
  if (!read) {
    for (int v = 0; v < CTerrainTile::kVertexCount; ++v) {
      if (tile.Heights[v] != 0.0f || tile.OffsetX[v] != 0 || tile.OffsetZ[v] != 0 ||
          tile.TextureBlend[v] != 128)
        __builtin_trap();
    }
    for (const CTerrainGridCell& cell : tile.GridCells)
      if (cell.Texture0 || cell.Texture1 || cell.Flags || cell.Part0) __builtin_trap();
    return;
  }
  CheckGrid(grid, false);
  // The text of the read tile reads into another tile as the same text.
  const auto textOf = [](const CTerrainTile& from, const char* name) {
    {
      COutputFile out((std::string("Out.scene\\") + name).c_str(), 0, nullptr, "scenes");
      if (!from.SaveText(out)) __builtin_trap();
    }
    return ReadAllOf(Scratch() + "/Scenes/Out.scene/" + name);
  };
  const std::string text = textOf(tile, "first.txt");
  CTerrainTile& copy = *grid.GetTile(7, 8);
  {
    CInputFile file("Out.scene\\first.txt", 0, nullptr, "scenes");
    if (!copy.LoadText(file, 2)) __builtin_trap();
  }
  if (textOf(copy, "second.txt") != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch();
  if (size == 0) return 0;
  CTerrainManager& grid = gObjectManager->GetTerrain();
  grid.DeleteAllTiles();
  grid.FileVersion = 0;
  if (data[0] % 2 == 0) {
    ReadDataFile(grid, data + 1, size - 1);
  } else {
    ReadText(grid, data + 1, size - 1);
  }
  grid.DeleteAllTiles();
  for (int i = 1; i <= 3; ++i)
    if (gTemplateManager->GetTemplate(gTable[i])->GetReferenceCount() != 0) __builtin_trap();
  return 0;
}
