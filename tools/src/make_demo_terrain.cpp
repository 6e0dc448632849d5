// Writes the demo level's terrain:
//   make_demo_terrain <data folder>
// - templates/Terrain_tiles/grass.tmpdata and rock.tmpdata: the "Grass" and "Rock" tile templates
//   (textures\terrain\grass.tga and rock.tga, one repeat over 4 x 4 cells);
// - scenes/demo.scene/terrain.data: 3 x 2 tiles (slots 23 to 25 on x, 24 and 25 on z; x 3680..4160,
//   z 3840..4160) around the level: a flat floor 1.5 units below the level's own floor out to 70 units
//   from its centre (4000, 4000), then a valley side rising with the square of the distance; beside the
//   flat floor a pond dug into the valley side to the west (centre 3870, 4010, its bottom 14 units
//   down; the water's box, "Pond" in the scene, has its surface at -2) and a straight slope to the
//   south (x 3960..4040, from z 3910 rising 0.4 a unit to the south end); the valley side levels off at 60
//   units. Every cell has Grass as its first texture and Rock as its second, the second's weight
//   growing with the steepness of the slope and full on the pond's banks;
// - the tile-template list between "terrain" and "end-terrain" of scenes/demo.scene/scene.scb.
// The terrain is written by the engine's own terrain writer; the output is the same on every run.
#include <algorithm>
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

std::string TileTemplate(const char* name, const char* texture) {
  return std::string("template\n"
                     "    Type 32\n"
                     "    Name ") +
         name +
         "\n"
         "    Version 1\n"
         "    Format_version 3\n"
         "    Texture terrain\\" +
         texture +
         "\n"
         "    Size_x 4\n"
         "    Size_y 4\n"
         "  end-variables\n";
}

// The pond's centre and the height of its water (the "Pond" object's place).
constexpr float kPondX = 3870.0f, kPondZ = 4010.0f;

// The valley: flat to 70 units from the level's centre, then rising with the square of the distance.
float Valley(float x, float z) {
  const float r = std::hypot(x - 4000.0f, z - 4000.0f);
  return r <= 70.0f ? -1.5f : std::min(60.0f, -1.5f + 0.0025f * (r - 70.0f) * (r - 70.0f));
}

// The slope's ramp, with steep sides; it stands out of the valley where it is higher.
float Ramp(float x, float z) {
  return -1.5f + 0.4f * (3910.0f - z) - std::max(0.0f, std::fabs(x - 4000.0f) - 40.0f);
}

// The valley with the pond's bowl cut into it and the ramp raised out of it.
float HeightAt(float x, float z) {
  const float pond = std::hypot(x - kPondX, z - kPondZ);
  return std::max(std::min(Valley(x, z), -14.0f + 0.03f * pond * pond), Ramp(x, z));
}

// The second texture's weight: rock on the pond's banks and where the slope is steeper than 0.3, grass
// elsewhere (the valley's sides too).
uint8_t RockWeight(float x, float z) {
  if (std::hypot(x - kPondX, z - kPondZ) < 28.0f) return 255;
  if (Ramp(x, z) < Valley(x, z)) return 0;
  constexpr float d = 5.0f;
  const float gx = (HeightAt(x + d, z) - HeightAt(x - d, z)) / (2 * d);
  const float gz = (HeightAt(x, z + d) - HeightAt(x, z - d)) / (2 * d);
  return static_cast<uint8_t>(std::clamp((std::hypot(gx, gz) - 0.3f) * 600.0f, 0.0f, 255.0f));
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
  if (!WriteText(data / "templates" / "Terrain_tiles" / "grass.tmpdata", TileTemplate("Grass", "grass.tga")) ||
      !WriteText(data / "templates" / "Terrain_tiles" / "rock.tmpdata", TileTemplate("Rock", "rock.tga"))) {
    std::fprintf(stderr, "make_demo_terrain: cannot write the tile templates\n");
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
    const int32_t rock = templates.FindTemplateByName("Rock");
    if (grass <= 0 || rock <= 0)
      std::fprintf(stderr, "make_demo_terrain: no Grass or Rock template in the templates folder\n");
    CTerrainManager& grid = objects.GetTerrain();
    for (int x = 23; x <= 25; ++x) {
      for (int z = 24; z <= 25; ++z) {
        grid.CreateTile(x, z);
        CTerrainTile& tile = *grid.GetTile(x, z);
        for (int ix = 0; ix < CTerrainTile::kVerticesPerSide; ++ix) {
          for (int iz = 0; iz < CTerrainTile::kVerticesPerSide; ++iz) {
            const Vector at = tile.GetVertexPosition(ix, iz);
            tile.SetHeight(ix, iz, HeightAt(at.x, at.z));
            tile.SetTextureBlend(ix, iz, RockWeight(at.x, at.z));
          }
        }
        // Each cell shows its part of the texture's 4 x 4 repeat.
        for (int cx = 0; cx < CTerrainTile::kCellsPerSide; ++cx) {
          for (int cz = 0; cz < CTerrainTile::kCellsPerSide; ++cz) {
            CTerrainGridCell& cell = tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
            cell.SetTexture0(grass > 0 ? grass : 0);
            cell.SetTexture1(rock > 0 ? rock : 0);
            cell.Part0 = static_cast<uint8_t>((cx % 4) | ((cz % 4) << 4));
            cell.Part1 = cell.Part0;
          }
        }
      }
    }
    const std::filesystem::path listPath = data / "scenes" / "demo.scene" / "terrain.list";
    {
      COutputFile list(listPath.c_str(), 0);
      if (grass <= 0 || rock <= 0 || !grid.SaveTileTemplates(list, "scenes\\demo.scene") || !list.Close()) {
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
