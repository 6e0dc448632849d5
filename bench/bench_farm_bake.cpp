// The demo level's lightmaps baked by the computation farm with several agents against one: the server
// runs here (editor mode, a GL context of SDL's offscreen video, a copy of data/), the agents are real
// farm_agent processes on this computer that share the copy, each with a loopback address of its own
// (127.0.0.2, 127.0.0.3, ...: the farm knows its agents by address, and every agent listens on the one
// agent port, on its own address), given by the preloaded libbench_loopback_address.so. The server computes
// nothing itself, so the count of agents is the count of computing threads. Each round bakes once with one
// agent and once with all of them (fresh agents each time, started and waiting before the server starts); the
// better time of each over the rounds, from the server's start to the written pack (the agents' scene
// load included) and from the first task handed out to the pack; the pages of both bakes must match.
//   SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 bench_farm_bake [--agents=4] [--rounds=2] [--keep=1]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/log/Console.h"
#include "core/log/LogSettings.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderContext.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"
#include "world/farm/NetCalcProtocol.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int Option(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::atoi(argv[i] + length + 1);
  }
  return fallback;
}

// A free TCP port (bound once on 127.0.0.1, then given back).
int32_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  int32_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
    port = ntohs(at.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

std::string AgentAddress(int k) {
  return "127.0.0." + std::to_string(2 + k);
}

// The pictures of the lightmaps folder by name.
std::map<std::string, std::string> Pages(const fs::path& folder) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tga") pages[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return pages;
}

struct CAgent {
  pid_t pid = -1;
  fs::path log;
};

// Starts a farm_agent on the data tree with a program folder of its own and its own loopback address.
CAgent StartAgent(const fs::path& root, const fs::path& data, int k, int run) {
  const fs::path program = root / ("agent" + std::to_string(run) + "-" + std::to_string(k));
  fs::create_directories(program);
  WriteFile(program / "standard.feel", "settings\n    Name Directories\n    Main_data_directory " +
                                           data.string() + "\nend-variables\n\n");
  const CNetCalcSettings& s = GetNetCalcSettings();
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                  "GAME_PROGRAM_DIR=" + program.string() + "/",
                                  "ALSOFT_DRIVERS=null",
                                  "LIBGL_ALWAYS_SOFTWARE=1",
                                  "GAME_FARM_AGENT_PORT=" + std::to_string(s.agentPort),
                                  "GAME_FARM_SERVER_PORT=" + std::to_string(s.serverPort),
                                  "GAME_FARM_LISTEN_ADDRESS=" + AgentAddress(k),
                                  "GAME_CONSOLE_STDERR=0",  // the agents' lines stay in their logs
                                  "BENCH_LOOPBACK_ADDRESS=" + AgentAddress(k),
                                  std::string("LD_PRELOAD=") + BENCH_LOOPBACK_LIBRARY};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("GAME_", 0) != 0 &&
        entry.rfind("ALSOFT_DRIVERS=", 0) != 0 && entry.rfind("LD_PRELOAD=", 0) != 0 &&
        entry.rfind("BENCH_", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = FARM_AGENT_BINARY;
  char* argv[] = {binary.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, data.c_str());
  CAgent agent;
  if (posix_spawn(&agent.pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) agent.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  agent.log = program / "console_output.html";
  return agent;
}

void StopAgent(CAgent& agent) {
  if (agent.pid <= 0) return;
  kill(agent.pid, SIGTERM);
  int status = 0;
  waitpid(agent.pid, &status, 0);
  agent.pid = -1;
}

// Pumps the local agent thread until the condition holds or the time limit passes.
template <typename F>
bool PumpUntil(F done, double seconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (Seconds(start) > seconds) return false;
    GetLocalAgentThread()->Pump();
  }
  return true;
}

struct CBake {
  double total = -1;   // the server's start to the pack
  double baking = -1;  // the first task handed out to the pack
  std::map<std::string, std::string> pages;
  std::string pack;
  std::vector<int> tasksOf;  // tasks each agent finished
};

// One bake by the first `count` agents (started fresh); a negative total when it did not complete.
CBake Bake(const fs::path& root, const fs::path& data, int count, int run) {
  CBake bake;
  std::vector<CAgent> agents;
  for (int k = 0; k < count; ++k) agents.push_back(StartAgent(root, data, k, run));
  bool ready = true;
  for (const CAgent& agent : agents) {
    const auto start = Clock::now();
    while (ReadFile(agent.log).find("Farm agent running") == std::string::npos && Seconds(start) < 60)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready = ready && agent.pid > 0 && ReadFile(agent.log).find("Farm agent running") != std::string::npos;
  }
  if (ready) {
    std::string list;
    for (int k = 0; k < count; ++k) list += AgentAddress(k) + "\n";
    WriteFile(root / "NetAgents.lst", list);
    auto server = std::make_unique<CNetCalcServer>();
    server->SetAgentListFolder(root.string());
    server->SetLocalComputing(false);
    gNetCalcController.store(server.get());
    const fs::path serverLog = root / "server" / "console_output.html";
    const size_t logBefore = ReadFile(serverLog).size();
    const auto start = Clock::now();
    server->Start(0);
    double firstTask = -1;
    const bool done = PumpUntil(
        [&] {
          if (!server->IsRunning()) return true;
          for (int32_t k = 1; k < server->GetComputerCount() && firstTask < 0; ++k) {
            if (server->GetComputer(k).state == NC_WORKING) firstTask = Seconds(start);
          }
          return false;
        },
        600);
    const double total = Seconds(start);
    const fs::path lightmaps = data / "scenes" / "demo.scene" / "Lightmaps";
    // A run that failed leaves the old pack: only a whole run counts.
    if (done && server->GetRunResult() == NC_RUN_COMPLETE &&
        fs::exists(lightmaps / "lightmaps_texture.pak")) {
      bake.total = total;
      bake.baking = firstTask >= 0 ? total - firstTask : -1;
      bake.pages = Pages(lightmaps);
      bake.pack = ReadFile(lightmaps / "lightmaps_texture.pak");
    }
    gNetCalcController.store(nullptr);
    server.reset();
    // The tasks each agent was given, from the server's log of this run.
    const std::string log = ReadFile(serverLog).substr(logBefore);
    for (int k = 1; k <= count; ++k) {
      const std::string line = "[NET] Command: " + std::to_string(k) + " NEW_TASK";
      int tasks = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++tasks;
      bake.tasksOf.push_back(tasks);
    }
    while (GetLocalAgentThread()->HasMessages()) GetLocalAgentThread()->Pump();
  }
  for (CAgent& agent : agents) StopAgent(agent);
  return bake;
}

}  // namespace

int main(int argc, char** argv) {
  const int many = std::max(2, Option(argc, argv, "--agents", 4));
  const int rounds = std::max(1, Option(argc, argv, "--rounds", 2));
  const bool keep = Option(argc, argv, "--keep", 0) != 0;  // the copy and the logs stay
  char pattern[] = "/tmp/bench_farm_bake.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  const fs::path data = root / "data";
  fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
  // The editor's and the agent's modes read the scene text file "scene.sce"; the demo keeps the game's
  // "scene.scb" of the same text.
  fs::copy_file(data / "scenes/demo.scene/scene.scb", data / "scenes/demo.scene/scene.sce");
  // The editor's template manager makes its "Templates\\Terrain_tiles" folder under the working folder:
  // this run's own folder, not the caller's.
  const fs::path caller = fs::current_path();
  fs::current_path(root);

  platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
  const fs::path program = root / "server";
  fs::create_directories(program);
  SetProgramDirectory(program.string() + "/");
  CFixedLogSettings logSettings;
  SetLogSettings(&logSettings);
  CConsole console;
  gConsole = &console;
  console.Start();
  CFileSystem files;
  gFileSystem = &files;
  int status = 0;
  platform::CMainWindow window;
  platform::CWindowDesc desc;
  desc.title = "farm";
  desc.width = 64;
  desc.height = 64;
  if (!platform::StartVideo() || !window.Create(desc, nullptr) ||
      CreateGLContext(window.GetSDLWindow(), 0, 0, 0, 0, false) < 0) {
    std::fprintf(stderr, "bench_farm_bake: no GL context: %s\n", platform::GetVideoError());
    return 1;
  }
  for (const char* mount : {"globals", "scenes", "textures", "animations", "templates", "sounds"})
    files.MountDirectory(mount, (data / mount).c_str());
  RegisterSettingsPropertyLists();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  RegisterCharacterLayer();
  InitPropertyLists();
  gFeelManager = new CFeelManager();
  CreateSettingsGroups();
  gEngineMode = ENGINE_LOCAL_EDITOR;
  {
    CTextureManager textures;
    gTextureManager = &textures;
    textures.LoadSystemTextures();
    gHardwareShaderManager.Init();
    // The templates go before the effects their meshes hold (Close frees them).
    auto templates = std::make_unique<CTemplateManager>();
    templates->Init();
    templates->ScanTemplates("templates", false);
    if (!gSceneLoader.LoadScene("scenes\\demo.scene", 0)) {
      std::fprintf(stderr, "bench_farm_bake: the demo scene could not be loaded\n");
      status = 1;
    } else {
      CNetCalcSettings& s = GetNetCalcSettings();
      s.serverPort = FreePort();
      s.agentPort = FreePort();
      s.netThreadWaitMs = 10;
      s.reconnectSeconds = 0.3;
      s.serverHostName = "127.0.0.1";
      GetLocalAgentThread()->Start();
      CBake one, all;
      int run = 0;
      for (int round = 0; round < rounds && status == 0; ++round) {
        for (int side = 0; side < 2; ++side) {
          const int count = (side + round) % 2 == 0 ? 1 : many;
          const CBake bake = Bake(root, data, count, run++);
          std::printf("round %d: %d agent%s: %.2f s from the start, %.2f s from the first task; tasks",
                      round + 1, count, count == 1 ? "" : "s", bake.total, bake.baking);
          for (int tasks : bake.tasksOf) std::printf(" %d", tasks);
          std::printf("\n");
          std::fflush(stdout);
          if (bake.total < 0) {
            std::fprintf(stderr, "bench_farm_bake: a bake with %d agents did not complete (logs in %s)\n",
                         count, root.c_str());
            status = 1;
            break;
          }
          CBake& best = count == 1 ? one : all;
          if (best.total < 0 || bake.total < best.total) {
            best.total = bake.total;
            best.pages = bake.pages;
            best.pack = bake.pack;
          }
          if (best.baking < 0 || bake.baking < best.baking) best.baking = bake.baking;
        }
      }
      if (status == 0) {
        const bool samePages = one.pages == all.pages;
        std::printf("pages: %zu, the same in both bakes: %s; packs byte for byte the same: %s\n",
                    one.pages.size(), samePages ? "yes" : "NO", one.pack == all.pack ? "yes" : "NO");
        std::printf("1 agent:   %8.2f s from the start, %8.2f s from the first task (best of %d)\n",
                    one.total, one.baking, rounds);
        std::printf("%d agents:  %8.2f s from the start, %8.2f s from the first task (best of %d)\n", many,
                    all.total, all.baking, rounds);
        std::printf("speed-up (1 agent / %d agents): %.2f from the start, %.2f from the first task\n", many,
                    one.total / all.total, one.baking / all.baking);
        std::printf("cores: %u (hardware threads of this computer)\n", std::thread::hardware_concurrency());
        if (!samePages) status = 1;
      }
      GetLocalAgentThread()->Stop();
    }
    gSceneLoader.DeleteScene();
    templates.reset();
    gHardwareShaderManager.Close();
    textures.Release();
    gTextureManager = nullptr;
  }
  ClearSettingsGroupPointers();
  gFeelManager->DeleteAll();
  delete gFeelManager;
  gFeelManager = nullptr;
  for (int i = 0; i < kRenderingContextCount; ++i) {
    int index = i;
    DeleteGLContext(index);
  }
  ShutdownRenderer();
  window.Destroy();
  gFileSystem = nullptr;
  gConsole = nullptr;
  SetLogSettings(nullptr);
  std::error_code ignored;
  fs::current_path(caller, ignored);
  if (status == 0 && !keep) fs::remove_all(root);
  return status;
}
