// Writes the demo level's terrain:
//   make_demo_terrain <data folder>
// - templates/Terrain_tiles/grass.tmpdata: the "Grass" tile template (textures\terrain\grass.tga, one repeat
//   over 4 x 4 cells);
// - scenes/demo.scene/terrain.data: 2 x 2 tiles (slots 24 and 25 on both axes, x and z 3840..4160)
//   around the level: a flat floor 1.5 units below the level's own floor out to 70 units from its
//   centre (4000, 4000), then a valley side rising with the square of the distance;
// - the tile-template list between "terrain" and "end-terrain" of scenes/demo.scene/scene.scb.
// The terrain is written by the engine's own terrain writer; the output is the same on every run.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/storage/FileSystem.h"
#include "core/storage/OutputFile.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"

namespace {

constexpr const char* kTemplate =
    "template\n"
    "    Type 32\n"
    "    Name Grass\n"
    "    Version 1\n"
    "    Format_version 3\n"
    "    Texture terrain\\grass.tga\n"
    "    Size_x 4\n"
    "    Size_y 4\n"
    "  end-variables\n";

// The valley: flat to 70 units from the level's centre, then rising with the square of the distance.
float HeightAt(float x, float z) {
  const float r = std::hypot(x - 4000.0f, z - 4000.0f);
  return r <= 70.0f ? -1.5f : -1.5f + 0.0025f * (r - 70.0f) * (r - 70.0f);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_terrain <data folder>\n");
    return 2;
  }
  const std::filesystem::path data = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(data / "templates" / "Terrain_tiles");
  if (!WriteText(data / "templates" / "Terrain_tiles" / "grass.tmpdata", kTemplate)) {
    std::fprintf(stderr, "make_demo_terrain: cannot write the Grass template\n");
    return 1;
  }

  CFileSystem files;
  gFileSystem = &files;
  files.MountDirectory("templates", (data / "templates").c_str());
  files.MountDirectory("scenes", (data / "scenes").c_str());
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  InitPropertyLists();
  int status = 0;
  {
    CTemplateManager templates;
    templates.Init();
    templates.ScanTemplates("templates", false);
    CObjectManager objects;
    objects.CreateSceneRoot();
    const int32_t grass = templates.FindTemplateByName("Grass");
    if (grass <= 0) std::fprintf(stderr, "make_demo_terrain: no Grass template in the templates folder\n");
    CTerrainManager& grid = objects.GetTerrain();
    for (int x = 24; x <= 25; ++x) {
      for (int z = 24; z <= 25; ++z) {
        grid.CreateTile(x, z);
        CTerrainTile& tile = *grid.GetTile(x, z);
        for (int ix = 0; ix < CTerrainTile::kVerticesPerSide; ++ix) {
          for (int iz = 0; iz < CTerrainTile::kVerticesPerSide; ++iz) {
            const Vector at = tile.GetVertexPosition(ix, iz);
            tile.SetHeight(ix, iz, HeightAt(at.x, at.z));
          }
        }
        // Each cell shows its part of the texture's 4 x 4 repeat.
        for (int cx = 0; cx < CTerrainTile::kCellsPerSide; ++cx) {
          for (int cz = 0; cz < CTerrainTile::kCellsPerSide; ++cz) {
            CTerrainGridCell& cell = tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
            cell.SetTexture0(grass > 0 ? grass : 0);
            cell.Part0 = static_cast<uint8_t>((cx % 4) | ((cz % 4) << 4));
          }
        }
      }
    }
    const std::filesystem::path listPath = data / "scenes" / "demo.scene" / "terrain.list";
    {
      COutputFile list(listPath.c_str(), 0);
      if (grass <= 0 || !grid.SaveTileTemplates(list, "scenes\\demo.scene") || !list.Close()) {
        std::fprintf(stderr, "make_demo_terrain: cannot write the tile-template list or terrain.data\n");
        status = 1;
      }
    }
    const std::string block = ReadText(listPath);
    std::filesystem::remove(listPath);
    // The scene file's terrain block takes the list.
    const std::filesystem::path scenePath = data / "scenes" / "demo.scene" / "scene.scb";
    std::string scene = ReadText(scenePath);
    const size_t begin = scene.find("\nterrain\n");
    const size_t end = scene.find("end-terrain\n", begin == std::string::npos ? 0 : begin);
    if (status == 0 && begin != std::string::npos && end != std::string::npos) {
      scene.replace(begin + 9, end - (begin + 9), block);
      if (!WriteText(scenePath, scene)) status = 1;
    } else {
      status = 1;
    }
  }
  gFileSystem = nullptr;
  if (status != 0) std::fprintf(stderr, "make_demo_terrain: the terrain could not be written\n");
  return status;
}
