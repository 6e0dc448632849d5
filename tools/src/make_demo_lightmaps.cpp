// Bakes the demo level's lightmaps and packs them:
//   make_demo_lightmaps <data folder>
// Opens a small window with a GL context (SDL's offscreen video does), loads scenes/demo.scene with its
// templates and effects, bakes every lightmapped mesh object's pages and every terrain tile's page into
// scenes/demo.scene/Lightmaps ("<object>.tga", "terrain.XX.ZZ.tga") and gathers them into
// scenes/demo.scene/Lightmaps/lightmaps_texture.pak by the engine's own writer. The object ids stay as
// the scene file has them (every object and tile is listed for the pack, none renumbered), so the pack
// matches the scene that the game loads.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderContext.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/terrain/TerrainTile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_lightmaps <data folder>\n");
    return 2;
  }
  const std::filesystem::path data = std::filesystem::absolute(argv[1]);
  platform::SetMessageBoxHandler([](const char* text, const char* caption, uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return platform::IDOK;
  });
  if (!platform::StartVideo()) {
    std::fprintf(stderr, "make_demo_lightmaps: no video: %s\n", platform::GetVideoError());
    return 1;
  }
  platform::CMainWindow window;
  platform::CWindowDesc desc;
  desc.title = "make_demo_lightmaps";
  desc.width = 64;
  desc.height = 64;
  if (!window.Create(desc, nullptr) || CreateGLContext(window.GetSDLWindow(), 0, 0, 0, 0, false) < 0) {
    std::fprintf(stderr, "make_demo_lightmaps: no GL context: %s\n", platform::GetVideoError());
    return 1;
  }
  CConsole console;
  gConsole = &console;
  CFileSystem files;
  gFileSystem = &files;
  // A fresh bake: the pictures and compressed caches of an earlier run go first (the game mode reads a
  // cache without comparing its time with its picture's).
  const std::filesystem::path lightmaps = data / "scenes" / "demo.scene" / "Lightmaps";
  std::error_code error;
  std::filesystem::remove_all(lightmaps, error);
  std::filesystem::create_directories(lightmaps);
  for (const char* mount : {"globals", "scenes", "textures", "animations", "templates", "sounds"})
    files.MountDirectory(mount, (data / mount).c_str());
  // The settings groups take the scene file's "settings" block, so the bake lights with the scene's
  // ambient colour.
  RegisterSettingsPropertyLists();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  RegisterCharacterLayer();
  InitPropertyLists();
  gFeelManager = new CFeelManager();
  CreateSettingsGroups();
  // The game's scene file ("scene.scb") is the one the demo keeps.
  gEngineMode = ENGINE_LOCAL_GAME;
  int status = 0;
  {
    CTextureManager textures;
    gTextureManager = &textures;
    textures.LoadSystemTextures();
    gHardwareShaderManager.Init();
    CTemplateManager templates;
    templates.Init();
    templates.ScanTemplates("templates", false);
    if (!gSceneLoader.LoadScene("scenes\\demo.scene", 0) || !gObjectManager) {
      std::fprintf(stderr, "make_demo_lightmaps: the demo scene could not be loaded\n");
      status = 1;
    } else {
      std::vector<CLightmapUpdate> updates;
      CSceneIterator meshes(3);
      while (CBaseObject* object = meshes.Next()) {
        static_cast<CMeshObject*>(object)->BuildLightmaps();
        CLightmapUpdate update;
        update.object = object;
        updates.push_back(update);
      }
      ComputeTerrainLightmaps(gObjectManager->GetTerrain(), false);
      CSceneIterator tiles(5);
      while (CTerrainTile* tile = tiles.NextTile()) {
        CLightmapUpdate update;
        update.isObject = false;
        update.tileX = tile->TileX;
        update.tileZ = tile->TileZ;
        updates.push_back(update);
      }
      gObjectManager->GenerateLightmapPakFiles(&updates);
      std::printf("make_demo_lightmaps: %d lightmap bytes in the pack\n", gObjectManager->GetLightmapBytes());
      if (gObjectManager->GetLightmapBytes() <= 0) status = 1;
    }
    gSceneLoader.DeleteScene();
    gHardwareShaderManager.Close();
    textures.Release();
    gTextureManager = nullptr;
  }
  ClearSettingsGroupPointers();
  gFeelManager->DeleteAll();
  delete gFeelManager;
  gFeelManager = nullptr;
  gFileSystem = nullptr;
  gConsole = nullptr;
  if (status != 0) std::fprintf(stderr, "make_demo_lightmaps: the lightmaps could not be made\n");
  return status;
}
