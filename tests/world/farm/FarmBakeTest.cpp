// The farm baking the demo level on a copy of the demo data: the server runs here (editor mode, a GL
// context of SDL's offscreen video), agents are real farm_agent processes on 127.0.0.1 that share the
// copy (the protocol carries no pages). A run with no agents bakes everything on "Local" and writes the
// pack; a run that selects only missing pages finds none and rebuilds the pack; a run with an agent
// spreads the tasks and bakes the same pages; an agent that stops (SIGSTOP) is dropped and its task
// moves to "Local"; one that comes back finishes the run with every page; an agent whose scene does
// not load is given no task and the run completes; an agent's shutdown leaves the scene's pack alone;
// the bake tool (make_demo_lightmaps) fails with a page it cannot write, and leaves the old pack when
// it fails or is killed.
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
#include "tests/support/TestDeadline.h"
#include "tests/world/farm/FarmSockets.h"
#include "world/WorldLayer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NCNetThread.h"
#include "world/farm/NetCalcController.h"
#include "world/terrain/TerrainTile.h"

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
  // settings' agent port when 0); what it prints goes to "terminal.txt" in its program folder.
  pid_t StartAgent(const std::filesystem::path& data, int32_t port = 0) {
    const std::filesystem::path program = copy_ / ("agent" + std::to_string(agentCount_++));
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
    const std::filesystem::path terminal = program / "terminal.txt";
    const pid_t pid = Spawn(argv, envp, data, terminal);
    if (pid < 0) return -1;
    agents_.push_back(pid);
    agentLogs_.push_back(program / "console_output.html");
    agentTerminals_.push_back(terminal);
    return pid;
  }
  // Starts a program in the folder, its stdout and stderr into the file.
  static pid_t Spawn(char** argv, std::vector<char*>& envp, const std::filesystem::path& folder,
                     const std::filesystem::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
  }
  // Starts make_demo_lightmaps on the data tree, its output into "tool.txt": without an agent list
  // "Local" bakes every task; with one (written into the copy's folder) the agents do, the server
  // listening on the port (a free one when 0) and giving up on its agents after the wait (seconds).
  pid_t StartTool(const std::string& agentList = "", int32_t serverPort = 0,
                  const char* agentWait = nullptr) {
    const std::filesystem::path program = copy_ / "tool";
    std::filesystem::create_directories(program);
    std::vector<std::string> env = {
        "SDL_VIDEODRIVER=offscreen",
        "GAME_PROGRAM_DIR=" + program.string() + "/",
        "ALSOFT_DRIVERS=null",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "GAME_FARM_AGENT_PORT=" + std::to_string(FreePort()),
        "GAME_FARM_SERVER_PORT=" + std::to_string(serverPort != 0 ? serverPort : FreePort())};
    if (agentWait) env.push_back(std::string("GAME_FARM_AGENT_WAIT=") + agentWait);
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("GAME_", 0) != 0 &&
          entry.rfind("ALSOFT_DRIVERS=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = MAKE_DEMO_LIGHTMAPS_BINARY;
    std::string folder = data_.string();
    std::string listFolder = copy_.Path().string();
    char* argv[] = {binary.data(), folder.data(), agentList.empty() ? nullptr : listFolder.data(), nullptr};
    if (!agentList.empty()) WriteFile(copy_ / "NetAgents.lst", agentList);
    toolOutput_ = program / "tool.txt";
    return Spawn(argv, envp, copy_.Path(), toolOutput_);
  }
  // The exit status of a process, or -1 (the process killed) when the test's budget ends first.
  static int WaitFor(pid_t pid) {
    int status = 0;
    if (WaitUntilDeadline([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10ms)) return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // What is left of the test's budget, in milliseconds (for the socket readers' waits).
  static int BudgetMs() {
    const auto left = TestDeadline() - std::chrono::steady_clock::now();
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
  }
  // The names of the files in a folder, sorted.
  static std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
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
  int agentCount_ = 0;
  std::vector<std::filesystem::path> agentLogs_;
  std::vector<std::filesystem::path> agentTerminals_;
  std::filesystem::path toolOutput_;
  CNetCalcSettings saved_;
  std::vector<int32_t> finished_;
  std::vector<bool> worked_;
};

// A socket closed when it goes.
struct CSocket {
  explicit CSocket(int descriptor = -1) : fd(descriptor) {}
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;
  ~CSocket() {
    if (fd >= 0) close(fd);
  }
  int fd;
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
  // A full run empties the folder first, but for the pack: it stays until the new one is whole.
  EXPECT_EQ(FileNames(Lightmaps()), std::vector<std::string>{"lightmaps_texture.pak"});
  ASSERT_EQ(server.GetComputerCount(), 1);
  ASSERT_TRUE(RunUntilDone(120));
  EXPECT_TRUE(LoggedPart("NET: Shutdown..."));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure();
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

  // It reaches the agent: a computer not among the servers the agent obeys (the local host) has its
  // connection closed, its CATCH_ID naming itself and its task unread and answered by nothing.
  const int toAgent = ConnectFromStranger(port);
  ASSERT_GE(toAgent, 0) << errno;
  PutFrame(toAgent, MakeCatchIdMessage("127.0.0.2", 1));  // may meet the closed connection already
  PutFrame(toAgent, MakeTileTaskMessage(0, 0, 0));
  CFrameReader agentSide(toAgent);
  EXPECT_TRUE(agentSide.ClosedWithin(5000, [] { GetLocalAgentThread()->Pump(); }));
  EXPECT_TRUE(PumpUntil(
      [&] {
        return ReadFile(agentLogs_[0])
                   .find("NET: Connection from 127.0.0.2 refused: not a server of the list") !=
               std::string::npos;
      },
      20000))
      << Dump();
  EXPECT_EQ(ReadFile(agentLogs_[0]).find("CATCH_ID SERVER 127.0.0.2"), std::string::npos);
  close(toAgent);

  // The run goes on (or has gone on) with the listed agent alone and completes.
  ASSERT_TRUE(RunUntilDone(180)) << Dump();
  EXPECT_GT(CountLogged("[NET] Command: 1 NEW_TASK"), 0) << Dump();
  EXPECT_EQ(CountLogged("[NET] Command: 0 NEW_TASK"), 0) << Dump();
  EXPECT_EQ(CountLogged("Disconnecting"), 0) << Dump();
  EXPECT_TRUE(std::filesystem::exists(Pack()));
}

// An agent dropped for its silence while it bakes (SIGSTOP past the PING limit) comes back (SIGCONT): its
// late answer for the task it held changes nothing, it is given the work again, and the run ends with
// every page and the pack "Local" alone makes.
TEST_F(FarmBake, AnAgentDroppedWhileItBakesComesBackAndTheRunFinishesEveryPage) {
  const std::string local = LocalPack();
  ASSERT_FALSE(local.empty());
  const std::map<std::string, std::string> pages = Pages(Lightmaps());

  GetNetCalcSettings().pingSeconds = 1.5;
  const pid_t agent = StartAgent(data_);
  ASSERT_GT(agent, 0);
  CNetCalcServer& server = StartServer("127.0.0.1\n", 0, false);
  ASSERT_TRUE(
      PumpUntil([&] { return !server.IsRunning() || server.GetComputer(1).state == NC_WORKING; }, BudgetMs()))
      << Dump();
  kill(agent, SIGSTOP);
  int32_t held = -1;
  const bool dropped = PumpUntil(
      [&] {
        const CNetCalcComputer& c = server.GetComputer(1);
        if (c.state == NC_WORKING) held = c.task;
        return c.state == NC_DISCONNECTED;
      },
      BudgetMs());
  kill(agent, SIGCONT);
  ASSERT_TRUE(dropped) << Dump();
  ASSERT_GE(held, 0);
  EXPECT_EQ(server.GetTasks()[static_cast<size_t>(held)].state, CNetCalcTask::PENDING);
  ASSERT_TRUE(RunWatching(BudgetMs() / 1000)) << Dump();
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure() << Dump();
  // Its answer for the task of before came to nothing: over the old connection, or as one for a task it
  // did not hold.
  EXPECT_GT(CountLogged("for task " + std::to_string(held) + " ignored") +
                CountLogged("NC2_FINISHED for computer 1 refused: connection"),
            0)
      << Dump();
  EXPECT_EQ(Pages(Lightmaps()), pages);
  EXPECT_TRUE(ReadFile(Pack()) == local) << "the packs differ";
}

// An agent that has loaded the scene writes nothing into the scene's folder when it is ended: on the
// shipped data (the pack, no pictures) the pack stays byte for byte. Its console lines reach its
// terminal as well as its log file.
TEST_F(FarmBake, AnAgentsShutdownLeavesTheScenesPackByteForByte) {
  const std::string pack = ReadFile(Pack());
  ASSERT_FALSE(pack.empty());
  const std::vector<std::string> before = FileNames(Lightmaps());
  // This test plays the server: the agent connects back to its port.
  const int32_t serverPort = GetNetCalcSettings().serverPort;
  const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(serverPort));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listening, 4), 0);
  const pid_t agent = StartAgent(data_);
  ASSERT_GT(agent, 0);
  // Once the agent listens, this server's CATCH_ID; the agent connects back.
  int toAgent = -1;
  ASSERT_TRUE(WaitUntilDeadline(
      [&] { return (toAgent = ConnectLoopback(GetNetCalcSettings().agentPort)) >= 0; }, 20ms));
  ASSERT_TRUE(PutFrame(toAgent, MakeCatchIdMessage("127.0.0.1", 1)));
  const int back = AcceptWithin(listening, BudgetMs());
  ASSERT_GE(back, 0) << Dump();
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, BudgetMs(), {}, [](int32_t code) { return code != PING; })) << Dump();
  ASSERT_EQ(m.finishedCode, CATCH_ID);
  ASSERT_TRUE(PutFrame(toAgent, MakeLoadSceneMessage("demo")));
  ASSERT_TRUE(fromAgent.Next(
      m, BudgetMs(), [&] { PutFrame(toAgent, MakePingMessage(0)); },
      [](int32_t code) { return code != PING; }))
      << Dump();
  EXPECT_EQ(m.code, NC2_FINISHED);
  EXPECT_EQ(m.finishedCode, LOAD_SCENE);
  const int status = StopAgent(agent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(toAgent);
  close(back);
  close(listening);
  EXPECT_EQ(FileNames(Lightmaps()), before);
  EXPECT_TRUE(ReadFile(Pack()) == pack) << "the pack changed";
  const std::string terminal = ReadFile(agentTerminals_[0]);
  EXPECT_NE(terminal.find("Farm agent running"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("NET: CATCH_ID SERVER 127.0.0.1 MY_ID 1"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("NET: Shutdown..."), std::string::npos) << terminal;
}

// The bake tool with a page it cannot write (a folder stands at its name): the task fails on every try,
// the bake fails naming the page, the tool exits with status 1, and the old pack is as it was. The
// server's console lines are on the tool's stderr.
// The bake tool makes every object of the demo scene, its particle systems (smoke, fire) too, as the
// agents do: no object is reported missing, and the bake ends whole.
TEST_F(FarmBake, TheToolMakesEveryObjectOfTheSceneAndBakesWhole) {
  const pid_t tool = StartTool();
  ASSERT_GT(tool, 0);
  const int status = WaitFor(tool);
  const std::string output = ReadFile(toolOutput_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
  EXPECT_NE(output.find("Loading template smoke (internal name: Smoke)"), std::string::npos) << output;
  for (const char* missing : {"could not be created", "Cannot load template file"})
    EXPECT_EQ(output.find(missing), std::string::npos) << missing << "\n" << output;
  EXPECT_NE(output.find("make_demo_lightmaps: every page baked by this computer"), std::string::npos)
      << output;
}

TEST_F(FarmBake, ThePageTheToolCannotWriteFailsTheBakeAndTheOldPackStays) {
  const std::string pack = ReadFile(Pack());
  ASSERT_FALSE(pack.empty());
  CTerrainTile* tile = nullptr;
  for (int z = 0; z < 64 && !tile; ++z)
    for (int x = 0; x < 64 && !tile; ++x) tile = gObjectManager->GetTerrain().GetTile(x, z);
  ASSERT_NE(tile, nullptr);
  char name[32];
  std::snprintf(name, sizeof name, "terrain.%02d.%02d.tga", tile->TileX, tile->TileZ);
  std::filesystem::create_directories(Lightmaps() / name);
  const pid_t tool = StartTool();
  ASSERT_GT(tool, 0);
  const int status = WaitFor(tool);
  const std::string output = ReadFile(toolOutput_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
  EXPECT_NE(
      output.find(std::string("make_demo_lightmaps: missing page scenes\\demo.scene\\Lightmaps\\") + name),
      std::string::npos)
      << output;
  EXPECT_NE(output.find("failed 3 times"), std::string::npos) << output;
  // The server's own console lines reach the tool's stderr.
  EXPECT_NE(output.find("failed on computer 0 (failure 1 of 3)"), std::string::npos) << output;
  EXPECT_NE(output.find("NC: no new lightmap pack: the old one stays"), std::string::npos) << output;
  EXPECT_EQ(output.find("every page baked"), std::string::npos) << output;
  EXPECT_TRUE(ReadFile(Pack()) == pack) << "the pack changed";
}

// The bake tool with agents listed ends without them, non-zero and naming why: at once when another
// process holds its port, after the agent wait when no agent comes. Its own console says the bake
// failed, and the old pack stays.
TEST_F(FarmBake, TheToolEndsNamingWhyWhenItCannotListenOrNoAgentComes) {
  const std::string pack = ReadFile(Pack());
  ASSERT_FALSE(pack.empty());
  int32_t taken = 0;
  const CSocket holder(ListenLoopback(taken));
  ASSERT_GE(holder.fd, 0);
  const std::string nobody = "127.0.0.1:" + std::to_string(FreePort()) + "\n";
  const struct {
    const char* what;
    int32_t port;
    std::string why;
  } cases[] = {
      {"its port taken", taken,
       "the bake failed: the server cannot listen on port " + std::to_string(taken) +
           " (Address already in use): no agent can answer it"},
      {"no agent", 0, "the bake failed: no agent has been connected for 1 s (127.0.0.1 "},
  };
  for (const auto& c : cases) {
    const pid_t tool = StartTool(nobody, c.port, "1");
    ASSERT_GT(tool, 0) << c.what;
    const int status = WaitFor(tool);
    const std::string output = ReadFile(toolOutput_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << status << "\n" << output;
    EXPECT_NE(output.find("make_demo_lightmaps: " + c.why), std::string::npos) << c.what << "\n" << output;
    EXPECT_NE(output.find("the old one stays"), std::string::npos) << c.what << "\n" << output;
    EXPECT_TRUE(ReadFile(Pack()) == pack) << c.what << ": the pack changed";
  }
}

// A server that computes locally and cannot listen bakes every task itself: its agents are not
// called again, and the run ends whole with the pack.
TEST_F(FarmBake, AServerThatCannotListenBakesEveryTaskItselfWhenItComputesLocally) {
  int32_t taken = 0;
  const CSocket holder(ListenLoopback(taken));
  ASSERT_GE(holder.fd, 0);
  GetNetCalcSettings().serverPort = taken;
  std::filesystem::remove(Pack());
  CNetCalcServer& server = StartServer("127.0.0.1:" + std::to_string(FreePort()) + "\n", 0, true);
  const int tasks = static_cast<int>(server.GetTasks().size());
  ASSERT_GT(tasks, 0);
  ASSERT_TRUE(RunUntilDone(120)) << Dump();
  EXPECT_TRUE(LoggedPart("this computer bakes every task")) << Dump();
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure();
  EXPECT_EQ(CountLogged("[NET] Command: 0 NEW_TASK"), tasks);
  EXPECT_EQ(CountLogged("[NET] Command: 1"), 0);
  EXPECT_TRUE(std::filesystem::exists(Pack()));
}

// An agent whose port another process holds can never be reached: it ends with status 1, naming the
// port.
TEST_F(FarmBake, AnAgentThatCannotListenEnds) {
  int32_t taken = 0;
  const CSocket holder(ListenLoopback(taken));
  ASSERT_GE(holder.fd, 0);
  const pid_t agent = StartAgent(data_, taken);
  ASSERT_GT(agent, 0);
  const int status = WaitFor(agent);
  agents_.erase(std::find(agents_.begin(), agents_.end(), agent));
  const std::string terminal = ReadFile(agentTerminals_[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << terminal;
  EXPECT_NE(terminal.find("Farm agent: cannot listen on port " + std::to_string(taken) +
                          " (Address already in use); it ends"),
            std::string::npos)
      << terminal;
}

// Another process of the server's computer sends the working agent a CATCH_ID every 50 ms through the
// whole bake: the agent refuses each and keeps its server, which is never without it; the agent bakes
// every task and the run ends whole.
TEST_F(FarmBake, CatchIdsFromAnotherProcessDoNotTakeTheAgentFromItsBake) {
  ASSERT_GT(StartAgent(data_), 0);
  CNetCalcServer& server = StartServer("127.0.0.1\n", 0, false);
  const int tasks = static_cast<int>(server.GetTasks().size());
  const int32_t port = GetNetCalcSettings().agentPort;
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state >= NC_ACTIVE; }, 60000))
      << "agent state " << server.GetComputer(1).state << "\n"
      << Dump();
  CSocket other;
  int sent = 0;
  auto last = std::chrono::steady_clock::now();
  const bool ended = PumpUntil(
      [&] {
        if (!server.IsRunning()) return true;
        if (std::chrono::steady_clock::now() - last < 50ms) return false;
        last = std::chrono::steady_clock::now();
        if (other.fd < 0) other.fd = ConnectLoopback(port);
        if (other.fd >= 0 && PutFrame(other.fd, MakeCatchIdMessage("127.0.0.1", 1))) ++sent;
        return false;
      },
      120000);
  ASSERT_TRUE(ended) << Dump();
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure() << "\n" << Dump();
  EXPECT_GT(sent, 0);
  // Its acknowledgement, its scene load and every task, over its one connection.
  EXPECT_EQ(CountLogged("NET: [1] finished"), 2 + tasks) << Dump();
  EXPECT_EQ(CountLogged("Disconnecting"), 0) << Dump();
  EXPECT_EQ(CountLogged("refused"), 0) << Dump();
  const std::string agentLog = ReadFile(agentLogs_[0]);
  EXPECT_NE(agentLog.find("refused: the server's connection"), std::string::npos) << Dump();
  size_t catches = 0;
  for (size_t at = agentLog.find("CATCH_ID SERVER"); at != std::string::npos;
       at = agentLog.find("CATCH_ID SERVER", at + 1))
    ++catches;
  EXPECT_EQ(catches, 1u) << "the agent took its server's CATCH_ID only";
}

// The bake tool ended while it bakes: by SIGTERM it stops, says so and exits with status 1; by SIGKILL
// it just dies. Either way the old pack is as it was.
TEST_F(FarmBake, AToolEndedWhileItBakesLeavesTheOldPack) {
  const std::string pack = ReadFile(Pack());
  ASSERT_FALSE(pack.empty());
  for (const int signal : {SIGTERM, SIGKILL}) {
    const pid_t tool = StartTool();
    ASSERT_GT(tool, 0);
    // Once its first page is there it bakes.
    ASSERT_TRUE(WaitUntilDeadline([&] { return !Pages(Lightmaps()).empty(); }, 5ms)) << ReadFile(toolOutput_);
    kill(tool, signal);
    const int status = WaitFor(tool);
    const std::string output = ReadFile(toolOutput_);
    if (signal == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
      EXPECT_NE(output.find("make_demo_lightmaps: stopped by a signal"), std::string::npos) << output;
      EXPECT_NE(output.find("the old one stays"), std::string::npos) << output;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    EXPECT_TRUE(ReadFile(Pack()) == pack) << "the pack changed after signal " << signal;
  }
}

}  // namespace
}  // namespace test
