// The farm baking the demo level on a copy of the demo data: the server runs here (editor mode, a GL
// context of SDL's offscreen video), agents are real farm_agent processes on 127.0.0.1 that share the
// copy (the protocol carries no pages). A run with no agents bakes everything on "Local" and writes the
// pack; a run that selects only missing pages finds none and rebuilds the pack; a run with an agent
// spreads the tasks and bakes the same pages; an agent that stops (SIGSTOP) is dropped and its task
// moves to "Local"; an agent whose scene does not load is given no task and the run completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SettingsGroups.h"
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
#include "tests/core/storage/StorageFixture.h"
#include "tests/support/TempDir.h"
#include "tests/world/farm/FarmSockets.h"
#include "world/WorldLayer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NCNetThread.h"
#include "world/farm/NetCalcController.h"

extern char** environ;

namespace test {
namespace {

using namespace std::chrono_literals;

// The pictures of the lightmaps folder by name.
std::map<std::string, std::string> Pages(const std::filesystem::path& folder) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".tga") pages[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return pages;
}

class FarmBake : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    data_ = copy_ / "data";
    test::CopyDataTree(ENGINE_DATA_DIR, data_);
    // The editor's and the agent's modes read the scene text file "scene.sce"; the demo keeps the
    // game's "scene.scb" of the same text.
    std::filesystem::copy_file(Scene() / "scene.scb", Scene() / "scene.sce");
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    ASSERT_TRUE(platform::StartVideo());
    platform::CWindowDesc desc;
    desc.title = "farm";
    desc.width = 64;
    desc.height = 64;
    ASSERT_TRUE(window_.Create(desc, nullptr));
    context_ = CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false);
    ASSERT_GE(context_, 0);
    for (const char* mount : {"globals", "scenes", "textures", "animations", "templates", "sounds"})
      ASSERT_TRUE(fs_.MountDirectory(mount, (data_ / mount).c_str()));
    RegisterSettingsPropertyLists();
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterWorldLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    gFeelManager = new CFeelManager();
    CreateSettingsGroups();
    gEngineMode = ENGINE_LOCAL_EDITOR;
    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    gHardwareShaderManager.Init();
    templates_ = std::make_unique<CTemplateManager>();
    templates_->Init();
    templates_->ScanTemplates("templates", false);
    ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\demo.scene", 0));
    saved_ = GetNetCalcSettings();
    CNetCalcSettings& s = GetNetCalcSettings();
    s.serverPort = FreePort();
    s.agentPort = FreePort();
    s.netThreadWaitMs = 10;
    s.reconnectSeconds = 0.3;
    s.serverHostName = "127.0.0.1";
    GetLocalAgentThread()->Start();
  }
  void TearDown() override {
    gNetCalcController.store(nullptr);
    server_.reset();
    while (GetLocalAgentThread()->HasMessages()) GetLocalAgentThread()->Pump();
    GetLocalAgentThread()->Stop();
    for (pid_t pid : agents_) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    GetNetCalcSettings() = saved_;
    gSceneLoader.DeleteScene();
    templates_.reset();
    gHardwareShaderManager.Close();
    if (textures_) textures_->Release();
    textures_.reset();
    gTextureManager = nullptr;
    ClearSettingsGroupPointers();
    if (gFeelManager) {
      gFeelManager->DeleteAll();
      delete gFeelManager;
      gFeelManager = nullptr;
    }
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    platform::SetMessageBoxHandler(nullptr);
    StorageFixture::TearDown();
  }

  // Ends an agent as the system would (SIGTERM); its exit status, or -1 when it did not end in 30 s.
  int StopAgent(pid_t pid) {
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        agents_.erase(std::find(agents_.begin(), agents_.end(), pid));
        return status;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  bool LoggedPart(const std::string& part) {
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  int CountLogged(const std::string& part) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  // The server's farm lines and the agents' logs, for a failure's message.
  std::string Dump() {
    std::string text;
    for (const std::string& line : Lines()) {
      if (line.find("NET") != std::string::npos || line.find("NC") != std::string::npos) text += line + "\n";
    }
    for (const auto& log : agentLogs_) text += "--- " + log.string() + "\n" + ReadFile(log);
    return text;
  }
  std::filesystem::path Scene() const { return data_ / "scenes" / "demo.scene"; }
  std::filesystem::path Lightmaps() const { return Scene() / "Lightmaps"; }
  std::filesystem::path Pack() const { return Lightmaps() / "lightmaps_texture.pak"; }

  // Starts a farm_agent on the data tree with a program folder of its own, listening on the port (the
  // settings' agent port when 0).
  pid_t StartAgent(const std::filesystem::path& data, int32_t port = 0) {
    const std::filesystem::path program = copy_ / ("agent" + std::to_string(agents_.size()));
    std::filesystem::create_directories(program);
    WriteFile(program / "standard.feel", "settings\n    Name Directories\n    Main_data_directory " +
                                             data.string() + "\nend-variables\n\n");
    const CNetCalcSettings& s = GetNetCalcSettings();
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "GAME_PROGRAM_DIR=" + program.string() + "/",
                                    "ALSOFT_DRIVERS=null",
                                    "LIBGL_ALWAYS_SOFTWARE=1",
                                    "GAME_FARM_AGENT_PORT=" + std::to_string(port != 0 ? port : s.agentPort),
                                    "GAME_FARM_SERVER_PORT=" + std::to_string(s.serverPort)};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("GAME_", 0) != 0 &&
          entry.rfind("ALSOFT_DRIVERS=", 0) != 0)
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
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    agents_.push_back(pid);
    agentLogs_.push_back(program / "console_output.html");
    return pid;
  }
  CNetCalcServer& StartServer(const std::string& list, int32_t mode, bool localComputing = true) {
    WriteFile(copy_ / "NetAgents.lst", list);
    server_ = std::make_unique<CNetCalcServer>();
    server_->SetAgentListFolder(copy_.Path().string());
    server_->SetLocalComputing(localComputing);
    gNetCalcController.store(server_.get());
    server_->Start(mode);
    finished_.assign(static_cast<size_t>(server_->GetComputerCount()), 0);
    worked_.assign(finished_.size(), false);
    return *server_;
  }
  bool RunUntilDone(int seconds) {
    return PumpUntil([&] { return !server_->IsRunning(); }, seconds * 1000);
  }
  // Runs to the end, noting for each computer of the run the most tasks it was seen to have finished and
  // whether it was ever seen working (the tables go with the run's end).
  bool RunWatching(int seconds) {
    return PumpUntil(
        [&] {
          if (!server_->IsRunning()) return true;
          const size_t count = std::min(finished_.size(), static_cast<size_t>(server_->GetComputerCount()));
          for (size_t k = 0; k < count; ++k) {
            const CNetCalcComputer& c = server_->GetComputer(static_cast<int32_t>(k));
            finished_[k] = std::max(finished_[k], c.finished);
            worked_[k] = worked_[k] || c.state == NC_WORKING;
          }
          return false;
        },
        seconds * 1000);
  }
  // The pack of a run of "Local" alone.
  std::string LocalPack() {
    StartServer("", 0);
    if (!RunUntilDone(120)) return {};
    return ReadFile(Pack());
  }
  // Two distinct free ports for agents side by side.
  std::pair<int32_t, int32_t> TwoAgentPorts() {
    const int32_t first = FreePort();
    int32_t second = FreePort();
    while (second == first || second == GetNetCalcSettings().serverPort) second = FreePort();
    return {first, second};
  }
  static std::string AgentList(int32_t first, int32_t second) {
    return "127.0.0.1:" + std::to_string(first) + "\n127.0.0.1:" + std::to_string(second) + "\n";
  }

  CTempDir copy_;
  std::filesystem::path data_;
  platform::CMainWindow window_;
  int context_ = -1;
  std::unique_ptr<CTextureManager> textures_;
  std::unique_ptr<CTemplateManager> templates_;
  std::unique_ptr<CNetCalcServer> server_;
  std::vector<pid_t> agents_;
  std::vector<std::filesystem::path> agentLogs_;
  CNetCalcSettings saved_;
  std::vector<int32_t> finished_;
  std::vector<bool> worked_;
};

// A TCP client whose own address is 127.0.0.2 (a computer the farm does not know), connected to
// 127.0.0.1's port; -1 on failure.
int ConnectFromStranger(int32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7f000002);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(FarmBake, WithoutAgentsLocalBakesEveryTaskAndAMissingOnlyRunRebuildsThePack) {
  CNetCalcServer& server = StartServer("", 0);
  ASSERT_TRUE(server.IsRunning());
  const size_t tasks = server.GetTasks().size();
  ASSERT_GT(tasks, 1u);
  EXPECT_FALSE(std::filesystem::exists(Pack()));  // a full run empties the folder first
  ASSERT_EQ(server.GetComputerCount(), 1);
  ASSERT_TRUE(RunUntilDone(120));
  EXPECT_TRUE(LoggedPart("NET: Shutdown..."));
  ASSERT_TRUE(std::filesystem::exists(Pack()));
  const std::map<std::string, std::string> pages = Pages(Lightmaps());
  EXPECT_GE(pages.size(), tasks);
  EXPECT_GT(gObjectManager->GetLightmapBytes(), 0);

  std::filesystem::remove(Pack());
  CNetCalcServer& again = StartServer("", 1);
  EXPECT_TRUE(LoggedPart("NC: No lightmaps to calculate. Exiting..."));
  ASSERT_TRUE(RunUntilDone(30));
  EXPECT_TRUE(std::filesystem::exists(Pack()));
  EXPECT_EQ(Pages(Lightmaps()), pages);
  (void)again;
}

TEST_F(FarmBake, AnAgentProcessTakesTasksAndBakesTheSamePages) {
  StartServer("", 0);
  ASSERT_TRUE(RunUntilDone(120));
  const std::map<std::string, std::string> local = Pages(Lightmaps());
  ASSERT_FALSE(local.empty());

  ASSERT_GT(StartAgent(data_), 0);
  // "Local" waits until the agent has loaded the scene, so that both take tasks.
  CNetCalcServer& server = StartServer("127.0.0.1\n", 0, false);
  ASSERT_EQ(server.GetComputerCount(), 2);
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state >= NC_ACTIVE; }, 60000))
      << "agent state " << server.GetComputer(1).state;
  server.SetLocalComputing(true);
  ASSERT_TRUE(RunUntilDone(120));
  EXPECT_TRUE(LoggedPart("NET: SERVER. ACTIVATING 1"));
  // Both computers took tasks, and the agent answered each of its own (after its acknowledgement and
  // its scene load) without being dropped.
  const int toAgent = CountLogged("[NET] Command: 1 NEW_TASK");
  EXPECT_GT(toAgent, 0) << Dump();
  EXPECT_GT(CountLogged("[NET] Command: 0 NEW_TASK"), 0);
  EXPECT_EQ(CountLogged("NET: [1] finished"), 2 + toAgent) << Dump();
  EXPECT_EQ(CountLogged("Disconnecting"), 0);
  EXPECT_EQ(CountLogged("invalid status"), 0);
  // SIGTERM releases the agent in order.
  const int status = StopAgent(agents_[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(ReadFile(agentLogs_[0]).find("NET: Shutdown..."), std::string::npos);
  EXPECT_EQ(Pages(Lightmaps()), local);
  EXPECT_TRUE(std::filesystem::exists(Pack()));
}

TEST_F(FarmBake, AStoppedAgentIsDroppedAndItsTaskMovesToLocal) {
  GetNetCalcSettings().pingSeconds = 2;
  const pid_t agent = StartAgent(data_);
  ASSERT_GT(agent, 0);
  CNetCalcServer& server = StartServer("127.0.0.1\n", 0, false);
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state == NC_WORKING; }, 60000))
      << "agent state " << server.GetComputer(1).state;
  const int32_t task = server.GetComputer(1).task;
  kill(agent, SIGSTOP);
  server.SetLocalComputing(true);
  ASSERT_TRUE(PumpUntil([&] { return LoggedPart("[NET] Disconnecting (no ping): 1"); }, 10000));
  // The task went back and is done by "Local" at the end.
  EXPECT_TRUE(server.GetTasks()[static_cast<size_t>(task)].state == CNetCalcTask::PENDING ||
              server.GetComputer(0).task == task)
      << Dump();
  ASSERT_TRUE(RunUntilDone(120));
  // The agent answered only its acknowledgement and its scene load: "Local" did the moved task.
  EXPECT_EQ(CountLogged("NET: [1] finished"), 2) << Dump();
  EXPECT_TRUE(std::filesystem::exists(Pack()));
}

TEST_F(FarmBake, AnAgentWhoseSceneDoesNotLoadGetsNoTaskAndTheRunCompletes) {
  CTempDir other;
  const std::filesystem::path broken = other / "data";
  std::filesystem::copy(data_, broken, std::filesystem::copy_options::recursive);
  std::filesystem::remove(broken / "scenes" / "demo.scene" / "scene.sce");
  ASSERT_GT(StartAgent(broken), 0);
  CNetCalcServer& server = StartServer("127.0.0.1\n", 0, false);
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state == NC_LOADING; }, 60000))
      << "agent state " << server.GetComputer(1).state;
  // The load fails: the agent stays loading while "Local" does every task.
  server.SetLocalComputing(true);
  int32_t highest = NC_LOADING;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (!server.IsRunning()) return true;
        highest = std::max(highest, server.GetComputer(1).state);
        return false;
      },
      120000));
  EXPECT_EQ(highest, NC_LOADING);
  EXPECT_TRUE(std::filesystem::exists(Pack()));
  // The run may end before the agent has tried its load: its log says so in time.
  EXPECT_TRUE(PumpUntil(
      [&] { return ReadFile(agentLogs_[0]).find("could not be loaded") != std::string::npos; }, 60000))
      << Dump();
}

TEST_F(FarmBake, TwoAgentsOnOneComputerGiveTheLocalBakesPackByteForByte) {
  const std::string local = LocalPack();
  ASSERT_FALSE(local.empty());
  const std::map<std::string, std::string> pages = Pages(Lightmaps());

  const auto [first, second] = TwoAgentPorts();
  const pid_t one = StartAgent(data_, first);
  ASSERT_GT(one, 0);
  ASSERT_GT(StartAgent(data_, second), 0);
  // "Local" stays out: the agents bake every task. The tasks are few and quick, so that the first agent
  // is held (SIGSTOP) on its first task until the second has finished one: both bake.
  CNetCalcServer& server = StartServer(AgentList(first, second), 0, false);
  ASSERT_EQ(server.GetComputerCount(), 3);
  ASSERT_TRUE(
      PumpUntil([&] { return !server.IsRunning() || server.GetComputer(1).state == NC_WORKING; }, 60000))
      << Dump();
  kill(one, SIGSTOP);
  const bool secondBaked =
      PumpUntil([&] { return !server.IsRunning() || server.GetComputer(2).finished > 0; }, 4000);
  kill(one, SIGCONT);
  ASSERT_TRUE(secondBaked) << Dump();
  ASSERT_TRUE(RunWatching(180)) << Dump();
  EXPECT_FALSE(worked_[0]);
  EXPECT_GT(CountLogged("[NET] Command: 1 NEW_TASK"), 0) << Dump();
  EXPECT_GT(CountLogged("[NET] Command: 2 NEW_TASK"), 0) << Dump();
  EXPECT_EQ(CountLogged("Disconnecting"), 0) << Dump();
  EXPECT_EQ(Pages(Lightmaps()), pages);
  const std::string farmed = ReadFile(Pack());
  EXPECT_EQ(farmed.size(), local.size());
  EXPECT_TRUE(farmed == local) << "the packs differ";
}

TEST_F(FarmBake, AKilledAgentsTaskIsBakedByTheOtherAgent) {
  const std::string local = LocalPack();
  ASSERT_FALSE(local.empty());
  const std::map<std::string, std::string> pages = Pages(Lightmaps());

  GetNetCalcSettings().pingSeconds = 2;
  const auto [first, second] = TwoAgentPorts();
  const pid_t doomed = StartAgent(data_, first);
  ASSERT_GT(doomed, 0);
  // Both agents are listed; the second starts only when the first holds a task (till then the server's
  // connects to it are refused and retried), so that tasks are left for it.
  CNetCalcServer& server = StartServer(AgentList(first, second), 0, false);
  // The first agent is stopped the moment it is seen working: it holds a task it cannot answer (a
  // quicker answer makes the server hand it the next one).
  ASSERT_TRUE(
      PumpUntil([&] { return !server.IsRunning() || server.GetComputer(1).state == NC_WORKING; }, 60000))
      << Dump();
  kill(doomed, SIGSTOP);
  ASSERT_TRUE(server.IsRunning());
  PumpFor(300);
  ASSERT_TRUE(server.IsRunning());
  ASSERT_EQ(server.GetComputer(1).state, NC_WORKING) << Dump();
  const int32_t task = server.GetComputer(1).task;
  ASSERT_GE(task, 0);
  ASSERT_EQ(server.GetTasks()[static_cast<size_t>(task)].state, CNetCalcTask::ASSIGNED);
  kill(doomed, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(doomed, &status, 0), doomed);
  agents_.erase(std::find(agents_.begin(), agents_.end(), doomed));
  ASSERT_GT(StartAgent(data_, second), 0);
  // Its task goes back and the other agent takes and bakes it: "Local" is out of the run.
  bool takenOver = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (!server.IsRunning()) return true;
        takenOver = takenOver || server.GetComputer(2).task == task;
        return server.GetTasks()[static_cast<size_t>(task)].state == CNetCalcTask::DONE;
      },
      60000))
      << Dump();
  EXPECT_TRUE(takenOver) << Dump();
  ASSERT_TRUE(RunWatching(180)) << Dump();
  EXPECT_FALSE(worked_[0]);
  EXPECT_TRUE(LoggedPart("Disconnecting")) << Dump();
  EXPECT_EQ(Pages(Lightmaps()), pages);
  EXPECT_TRUE(ReadFile(Pack()) == local) << "the packs differ";
}

TEST_F(FarmBake, AStrangerIsRefusedByTheServerAndByTheAgentItDoesNotServe) {
  const int32_t port = FreePort();
  ASSERT_GT(StartAgent(data_, port), 0);
  CNetCalcServer& server = StartServer("127.0.0.1:" + std::to_string(port) + "\n", 0, false);
  // The agent serves this server from its first command on (the run may be over before it is seen).
  ASSERT_TRUE(
      PumpUntil([&] { return !server.IsRunning() || server.GetComputer(1).state >= NC_ACTIVE; }, 60000))
      << Dump();

  // A computer off the list reaches the server's port: its connection is closed unread.
  const int toServer = ConnectFromStranger(GetNetCalcSettings().serverPort);
  ASSERT_GE(toServer, 0) << errno;
  PutFrame(toServer, MakeFinishedMessage(1, TILE_TASK, 0));  // may meet the closed connection already
  CFrameReader serverSide(toServer);
  EXPECT_TRUE(serverSide.ClosedWithin(5000, [] { GetLocalAgentThread()->Pump(); }));
  close(toServer);
  EXPECT_TRUE(LoggedPart("NET: Connection from 127.0.0.2 refused: not an agent of the list")) << Dump();

  // It reaches the agent: a CATCH_ID naming itself is refused (the agent serves 127.0.0.1), and a task
  // over its connection is refused and answered by nothing.
  const int toAgent = ConnectFromStranger(port);
  ASSERT_GE(toAgent, 0) << errno;
  ASSERT_TRUE(PutFrame(toAgent, MakeCatchIdMessage("127.0.0.2", 1)));
  ASSERT_TRUE(PutFrame(toAgent, MakeTileTaskMessage(0, 0, 0)));
  CFrameReader agentSide(toAgent);
  CNetCalcMessage answer;
  EXPECT_FALSE(agentSide.Next(
      answer, 1000, [] { GetLocalAgentThread()->Pump(); }, [](int32_t code) { return code != PING; }));
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::string log = ReadFile(agentLogs_[0]);
        return log.find("CATCH_ID from 127.0.0.2 refused: the agent serves 127.0.0.1") != std::string::npos &&
               log.find("TILE_TASK from connection") != std::string::npos;
      },
      20000))
      << Dump();
  close(toAgent);

  // The run goes on (or has gone on) with the listed agent alone and completes.
  ASSERT_TRUE(RunUntilDone(180)) << Dump();
  EXPECT_GT(CountLogged("[NET] Command: 1 NEW_TASK"), 0) << Dump();
  EXPECT_EQ(CountLogged("[NET] Command: 0 NEW_TASK"), 0) << Dump();
  EXPECT_EQ(CountLogged("Disconnecting"), 0) << Dump();
  EXPECT_TRUE(std::filesystem::exists(Pack()));
}

}  // namespace
}  // namespace test
