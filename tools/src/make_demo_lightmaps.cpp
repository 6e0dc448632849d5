// Bakes the demo level's lightmaps through the computation farm and packs them:
//   make_demo_lightmaps <data folder> [<folder of NetAgents.lst>]
// Opens a small window with a GL context (SDL's offscreen video does), loads scenes/demo.scene with its
// templates and effects as the editor does, and runs a farm server over it: every lightmapped mesh
// object and every terrain tile is a task, handed to the agents of the list (farm_agent processes that
// share the data folder); this computer ("Local") bakes none of them then.
// The pages land in scenes/demo.scene/Lightmaps ("<object>.tga", "terrain.XX.ZZ.tga"), beside the old
// pack, which stays as it is until the new one is whole. Only when the run ends with every page there is
// the pack gathered, with the object ids as the scene file has them (every object and tile listed, none
// renumbered: the pack matches the scene that the game loads), and put in place of the old one in one
// rename. A run that fails (a task that could not be baked, a page missing, no agent, SIGTERM or SIGINT)
// names why and what is missing, leaves the old pack and exits with status 1. With agents listed the
// run fails at once when this program cannot listen on its port (another process holds it), and when
// no agent has been connected for GAME_FARM_AGENT_WAIT seconds (60 unless set): none came, or all are
// gone. Without a list "Local" bakes every task. The console's lines go to stderr and to its log file
// in GAME_PROGRAM_DIR (else the working folder).
//
// The agents and this program read the editor's scene file "scene.sce"; the demo keeps the game's
// "scene.scb" of the same text, so a missing "scene.sce" is made from it and removed at the end.
// The farm's ports come from GAME_FARM_AGENT_PORT and GAME_FARM_SERVER_PORT as for farm_agent; the
// agents are told to connect back to 127.0.0.1.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/FileSystem.h"
#include "effects/EffectsLayer.h"
#include "effects/vis/VisEffectLibrary.h"
#include "mesh/MeshLayer.h"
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
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"
#include "world/farm/NetCalcProtocol.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/terrain/TerrainTile.h"

namespace {

// How long the whole bake may take.
constexpr auto kBakeWait = std::chrono::minutes(20);

std::atomic<bool> gStopRequested{false};

void OnSignal(int) {
  gStopRequested.store(true);
}

// GAME_FARM_AGENT_WAIT: seconds from 0.1 to a day; false (named) for anything else.
bool AgentWaitFromEnvironment(double& out) {
  const char* text = std::getenv("GAME_FARM_AGENT_WAIT");
  if (!text || !*text) return true;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0.1 && value <= 86400.0)) {
    std::fprintf(stderr, "make_demo_lightmaps: GAME_FARM_AGENT_WAIT \"%s\" is not 0.1 to 86400 seconds\n",
                 text);
    return false;
  }
  out = value;
  return true;
}

bool PortFromEnvironment(const char* name, int32_t& out) {
  const char* text = std::getenv(name);
  if (!text || !*text) return true;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 65535) {
    std::fprintf(stderr, "make_demo_lightmaps: %s \"%s\" is not a port\n", name, text);
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

// Runs the farm over the loaded scene; false when it did not end with every page (no listed agent came,
// a task failed, a page is missing, it took too long or a signal stopped it): what is missing is named.
bool BakeThroughFarm(const std::string& listFolder) {
  CNetCalcServer server;
  if (!listFolder.empty()) server.SetAgentListFolder(listFolder);
  const bool agents = !listFolder.empty();
  // With agents the bake is theirs alone: the pages are the same whoever bakes them.
  server.SetLocalComputing(!agents);
  // The pack is gathered here, under the scene file's ids.
  server.SetBuildPack(false);
  gNetCalcController.store(&server);
  server.Start(0);
  const int32_t computers = server.GetComputerCount();
  std::printf("make_demo_lightmaps: %zu tasks, %d agent(s)\n", server.GetTasks().size(),
              computers > 0 ? computers - 1 : 0);
  if (agents && computers < 2) {
    std::fprintf(stderr, "make_demo_lightmaps: the agent list %s\\NetAgents.lst names no agent\n",
                 listFolder.c_str());
    server.Shutdown();
    gNetCalcController.store(nullptr);
    return false;
  }
  // The server ends the run itself when it cannot listen or its agents stay away (the agent wait).
  const auto start = std::chrono::steady_clock::now();
  while (server.IsRunning()) {
    GetLocalAgentThread()->Pump();
    if (!server.IsRunning()) break;
    if (gStopRequested.load()) {
      std::fprintf(stderr, "make_demo_lightmaps: stopped by a signal\n");
      break;
    }
    if (std::chrono::steady_clock::now() - start > kBakeWait) {
      std::fprintf(stderr, "make_demo_lightmaps: the bake did not complete\n");
      break;
    }
  }
  // A run stopped here ends as failed, without a pack.
  if (server.IsRunning()) server.Shutdown();
  gNetCalcController.store(nullptr);
  if (server.GetRunResult() != NC_RUN_COMPLETE) {
    std::fprintf(stderr, "make_demo_lightmaps: the bake failed: %s\n", server.GetFailure().c_str());
    for (const std::string& page : server.GetMissingPages())
      std::fprintf(stderr, "make_demo_lightmaps: missing page %s\n", page.c_str());
    return false;
  }
  std::printf("make_demo_lightmaps: every page baked by %s\n", agents ? "the agents" : "this computer");
  return true;
}

// The pack of every page in the lightmaps folder, under the ids of the scene file, in place of the old
// one in one rename.
bool GatherPack() {
  if (!gObjectManager || !WriteSceneLightmapPack(*gObjectManager, false)) return false;
  gObjectManager->LoadLightmaps();
  std::printf("make_demo_lightmaps: %d lightmap bytes in the pack\n", gObjectManager->GetLightmapBytes());
  return gObjectManager->GetLightmapBytes() > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_demo_lightmaps <data folder> [<folder of NetAgents.lst>]\n");
    return 2;
  }
  const std::filesystem::path data = std::filesystem::absolute(argv[1]);
  const std::string listFolder = argc == 3 ? std::filesystem::absolute(argv[2]).string() : std::string();
  CNetCalcSettings& settings = GetNetCalcSettings();
  if (!PortFromEnvironment("GAME_FARM_AGENT_PORT", settings.agentPort) ||
      !PortFromEnvironment("GAME_FARM_SERVER_PORT", settings.serverPort) ||
      !AgentWaitFromEnvironment(settings.agentWaitSeconds))
    return 2;
  settings.serverHostName = "127.0.0.1";
  // The bake stops on SIGTERM and SIGINT, leaving the old pack.
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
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
  const std::filesystem::path scene = data / "scenes" / "demo.scene";
  std::error_code error;
  const bool madeSceneText = !std::filesystem::exists(scene / "scene.sce");
  if (madeSceneText && !std::filesystem::copy_file(scene / "scene.scb", scene / "scene.sce", error)) {
    std::fprintf(stderr, "make_demo_lightmaps: no scene file in %s\n", scene.c_str());
    return 1;
  }
  // The console's log file goes to GAME_PROGRAM_DIR as the game's does (else the working folder).
  if (const char* folder = std::getenv("GAME_PROGRAM_DIR"); folder && *folder) SetProgramDirectory(folder);
  CConsole console;
  console.SetEchoToStderr(true);
  gConsole = &console;
  CFileSystem files;
  gFileSystem = &files;
  // A fresh bake: the server's full run empties the lightmaps folder (pictures and the compressed
  // caches of an earlier run) before it hands out the first task.
  std::filesystem::create_directories(scene / "Lightmaps");
  for (const char* mount : {"globals", "scenes", "textures", "animations", "templates", "sounds"})
    files.MountDirectory(mount, (data / mount).c_str());
  // The settings groups take the scene file's "settings" block, so the bake lights with the scene's
  // ambient colour.
  RegisterSettingsPropertyLists();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  // The scene's particle systems (smoke, fire) are made as the agents make them: every object of the
  // file is there, none reported as missing.
  RegisterEffectsLayer();
  RegisterCharacterLayer();
  InitPropertyLists();
  gFeelManager = new CFeelManager();
  CreateSettingsGroups();
  gEngineMode = ENGINE_LOCAL_EDITOR;
  // Its thread starts once the settings are there (what was printed before waits for it): the farm's
  // lines reach stderr and the log.
  console.Start();
  int status = 0;
  {
    CTextureManager textures;
    gTextureManager = &textures;
    textures.LoadSystemTextures();
    gHardwareShaderManager.Init();
    // The templates go before the effects their meshes hold (Close frees them).
    auto templates = std::make_unique<CTemplateManager>();
    templates->Init();
    templates->ScanTemplates("templates", false);
    GetLocalAgentThread()->Start();
    if (!gSceneLoader.LoadScene("scenes\\demo.scene", 0) || !gObjectManager) {
      std::fprintf(stderr, "make_demo_lightmaps: the demo scene could not be loaded\n");
      status = 1;
    } else if (!BakeThroughFarm(listFolder)) {
      status = 1;
    } else if (gStopRequested.load()) {
      std::fprintf(stderr, "make_demo_lightmaps: stopped by a signal\n");
      status = 1;
    } else if (!GatherPack()) {
      status = 1;
    }
    while (GetLocalAgentThread()->HasMessages()) GetLocalAgentThread()->Pump();
    GetLocalAgentThread()->Stop();
    gSceneLoader.DeleteScene();
    templates.reset();
    // The effects' textures go before the texture manager.
    gVisEffectLibrary.Clear();
    gHardwareShaderManager.Close();
    textures.Release();
    gTextureManager = nullptr;
  }
  console.Stop();
  ClearSettingsGroupPointers();
  gFeelManager->DeleteAll();
  delete gFeelManager;
  gFeelManager = nullptr;
  gFileSystem = nullptr;
  gConsole = nullptr;
  if (madeSceneText) std::filesystem::remove(scene / "scene.sce", error);
  if (status != 0)
    std::fprintf(stderr, "make_demo_lightmaps: the lightmaps could not be made; the old pack stays\n");
  return status;
}
