// Writes the demo level's free-space map and AI map:
//   make_demo_freespacemap <data folder>
// Loads scenes/demo.scene with its templates and builds its free-space map from it (the static obstacle
// meshes, the walkable terrain tiles and the wall paths, with side-by-side boxes joined into element
// groups by the static-model optimiser, whose lines it prints), written as
// scenes/demo.scene/freespacemap.data by the engine's own writer; then generates the AI map over that
// free-space map (the walkable surfaces and terrain, the nodes where a character fits), written as
// scenes/demo.scene/aimap.data. The scene file already says "Freespace-map-defined" and "AI-map-defined". The
// free-space map is the same on every run; the AI map's debug colours are drawn at random.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "character/CharacterLayer.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/aimap/AIMap.h"
#include "world/freespace/FSMBuild.h"
#include "world/freespace/FreeSpaceMap.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_freespacemap <data folder>\n");
    return 2;
  }
  const std::filesystem::path data = std::filesystem::absolute(argv[1]);
  platform::SetMessageBoxHandler([](const char* text, const char* caption, uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return platform::IDOK;
  });
  CConsole console;
  gConsole = &console;
  // Started, so that the optimiser's lines can be read back from it and printed.
  console.Start();
  CFileSystem files;
  gFileSystem = &files;
  for (const char* mount : {"globals", "scenes", "textures", "animations", "templates", "sounds"})
    files.MountDirectory(mount, (data / mount).c_str());
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  RegisterCharacterLayer();
  InitPropertyLists();
  // The game's scene file ("scene.scb") is the one the demo keeps.
  gEngineMode = ENGINE_LOCAL_GAME;
  int status = 0;
  {
    CTemplateManager templates;
    templates.Init();
    templates.ScanTemplates("templates", false);
    if (!gSceneLoader.LoadScene("scenes\\demo.scene", 0) || !gObjectManager) {
      std::fprintf(stderr, "make_demo_freespacemap: the demo scene could not be loaded\n");
      status = 1;
    } else {
      CFreeSpaceMap* map = GetFreeSpaceMap();
      if (!map) {
        std::fprintf(stderr, "make_demo_freespacemap: the scene has no free-space map\n");
        status = 1;
      } else {
        // The build is an editor operation: in the editor's mode the console keeps its lines.
        console.Flush();
        const int32_t seen = console.GetLineCount();
        gEngineMode = ENGINE_LOCAL_EDITOR;
        BuildFreeSpaceMap(*map, *gObjectManager);
        gEngineMode = ENGINE_LOCAL_GAME;
        console.Flush();
        for (int32_t i = seen; i < console.GetLineCount(); ++i) {
          const char* line = console.GetLine(i);
          if (line && std::strncmp(line, "FSM: ", 5) == 0) std::printf("%s\n", line);
        }
        std::printf("make_demo_freespacemap: %d elements, %d element groups\n", map->GetElementCount(),
                    map->GetGroupCount());
        if (!map->Save("scenes\\demo.scene")) status = 1;
        CAIMap* ai = GetAIMap();
        if (!ai) {
          std::fprintf(stderr, "make_demo_freespacemap: the scene has no AI map\n");
          status = 1;
        } else {
          ai->Generate();
          int32_t nodes = 0;
          for (const auto& tile : ai->Tiles) nodes += static_cast<int32_t>(tile->Nodes.size());
          std::printf("make_demo_freespacemap: %d AI map tiles, %d nodes\n", ai->GetTileCount(), nodes);
          if (!ai->Save("scenes\\demo.scene")) status = 1;
        }
      }
    }
    gSceneLoader.DeleteScene();
  }
  gFileSystem = nullptr;
  gConsole = nullptr;
  if (status != 0) std::fprintf(stderr, "make_demo_freespacemap: the map could not be written\n");
  return status;
}
