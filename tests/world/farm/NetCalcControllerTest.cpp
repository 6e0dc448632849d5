// The farm's controllers against peers the test plays over real sockets on 127.0.0.1: the server's
// handshake, its binding of a connection to a computer at the acknowledgement and its refusals, the
// time limits (no acknowledgement, no PING, the retry), the agent's acceptance of a server and its
// refusals, and the computing thread's answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "render/textures/LightmapTexture.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "tests/world/farm/FarmFixture.h"
#include "world/farm/NCComputingThread.h"
#include "world/farm/NCNetThread.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

const auto kPump = [] { GetLocalAgentThread()->Pump(); };

// The file name of a part ("terrain.XX.ZZ.rowsRRR.part").
std::string TerrainPartFile(int32_t x, int32_t z, int32_t first) {
  char name[64];
  std::snprintf(name, sizeof name, "terrain.%02d.%02d.rows%03d.part", x, z, first);
  return name;
}

class Server : public FarmFixture {
 protected:
  void SetUp() override {
    FarmFixture::SetUp();
    agentSocket_ = Keep(ListenLoopback(agentPort_));
    ASSERT_GE(agentSocket_, 0);
    GetNetCalcSettings().agentPort = agentPort_;
    ASSERT_TRUE(objects_->GetTerrain().CreateTile(1, 2));
    ASSERT_TRUE(objects_->GetTerrain().CreateTile(3, 4));
  }
  // A server over the test's scene with the list's hosts; local computing off, so that every task
  // waits for an agent.
  CNetCalcServer& StartServer(const std::string& list) {
    Put("globals/NetAgents.lst", list);
    auto server = std::make_unique<CNetCalcServer>();
    server->SetAgentListFolder(Path("globals"));
    server->SetLocalComputing(false);
    CNetCalcServer& s = Use(std::move(server));
    s.Start(0);
    EXPECT_TRUE(PumpUntil([&] { return s.GetListener() && s.GetListener()->GetListeningPort() != 0; }, 2000));
    return s;
  }
  // Accepts the server's connection for an agent and reads its CATCH_ID.
  int AcceptAgentConnection(CNetCalcMessage& catchId) {
    int fd = -1;
    PumpUntil([&] { return (fd = AcceptWithin(agentSocket_, 5)) >= 0; }, 3000);
    if (fd < 0) return -1;
    Keep(fd);
    readers_.emplace_back(std::make_unique<CFrameReader>(fd));
    if (!readers_.back()->Next(catchId, 2000, kPump)) return -1;
    return fd;
  }
  CFrameReader& ReaderOf(size_t i) { return *readers_[i]; }
  int ConnectToServer(CNetCalcServer& s) {
    return Keep(ConnectLoopback(s.GetListener()->GetListeningPort()));
  }

  // An agent the test plays: the server's connection to it (its commands) and its own connection back
  // (its answers and PINGs).
  struct CPlayed {
    int32_t index = -1;
    CFrameReader* commands = nullptr;
    int answers = -1;
  };
  // Takes the server's next connection to an agent, reads its CATCH_ID, connects back and acknowledges.
  bool Join(CNetCalcServer& s, CPlayed& agent) {
    CNetCalcMessage catchId;
    if (AcceptAgentConnection(catchId) < 0 || catchId.code != CATCH_ID) return false;
    agent.index = catchId.computer;
    agent.commands = readers_.back().get();
    agent.answers = ConnectToServer(s);
    return agent.answers >= 0 && PutFrame(agent.answers, MakeFinishedMessage(agent.index, CATCH_ID, 0));
  }
  // The agent's next command (PINGs skipped); while it waits, every played agent PINGs.
  bool NextCommand(CPlayed& agent, CNetCalcMessage& m) {
    return agent.commands->Next(
        m, 3000, [&] { PingAll(); }, [](int32_t code) { return code != PING; });
  }
  void PingAll() {
    for (CPlayed* p : pinging_)
      if (p->answers >= 0) PutFrame(p->answers, MakeAgentPingMessage(p->index, 0.5f, 0));
    GetLocalAgentThread()->Pump();
  }
  // Writes a tile's page picture as an agent's bake would.
  bool WriteTilePage(int32_t x, int32_t z) {
    const int32_t size = objects_->GetTerrain().GetTile(x, z)->GetLightmapSize();
    std::vector<float> texels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0.5f);
    return CTerrainLightmapTexture(x, z).SaveImage(texels.data(), size, size);
  }

  std::vector<CPlayed*> pinging_;

  int agentSocket_ = -1;
  int32_t agentPort_ = 0;
  std::vector<std::unique_ptr<CFrameReader>> readers_;
};

// Two agents: each tile's page (128 rows) is baked in 8 parts of 16 rows.
TEST_F(Server, HandshakeBindsTheConnectionAndRefusesFramesOfOthers) {
  CNetCalcServer& server = StartServer("127.0.0.1\n127.0.0.1\n");
  ASSERT_EQ(server.GetComputerCount(), 3);
  EXPECT_EQ(server.GetComputer(0).name, "Local");
  ASSERT_EQ(server.GetTasks().size(), 16u);
  EXPECT_EQ(server.GetTasks()[0].kind, CNetCalcTask::KIND_TILE_PART);
  EXPECT_EQ(server.GetTasks()[15].firstRow, 112);
  CNetCalcMessage first, second;
  ASSERT_GE(AcceptAgentConnection(first), 0);
  ASSERT_GE(AcceptAgentConnection(second), 0);
  ASSERT_EQ(first.code, CATCH_ID);
  EXPECT_EQ(first.text, HostName());
  // Work with computer 1; computer 2 never acknowledges.
  CFrameReader& toOne = ReaderOf(first.computer == 1 ? 0 : 1);
  EXPECT_EQ(first.computer + second.computer, 3);
  EXPECT_EQ(server.GetComputer(1).state, NC_CONNECTING_ID);

  // A client from an allowed address but on a connection nobody acknowledged.
  const int hostile = ConnectToServer(server);
  ASSERT_TRUE(PutFrame(hostile, MakeFinishedMessage(1, 76, 0)));
  EXPECT_TRUE(LoggedWithin("NET: NC2_FINISHED for computer 1 refused: connection", 2000));

  const int agent = ConnectToServer(server);
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, CATCH_ID, 0)));
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state >= NC_CONNECTED; }, 2000));
  EXPECT_TRUE(LoggedPart("NET: SERVER. ACTIVATING 1"));
  CNetCalcMessage m;
  ASSERT_TRUE(toOne.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, LOAD_SCENE);
  EXPECT_EQ(server.GetComputer(1).state, NC_LOADING);
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, 76, 0)));
  ASSERT_TRUE(toOne.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  ASSERT_EQ(m.code, TILE_PART_TASK);
  EXPECT_EQ(m.task, 0);
  EXPECT_EQ(m.tileX, 1);
  EXPECT_EQ(m.tileZ, 2);
  EXPECT_EQ(m.firstRow, 0);
  EXPECT_EQ(m.rowCount, 16);
  EXPECT_EQ(server.GetComputer(1).state, NC_WORKING);

  // The hostile client answers the task; the bound connection answers for computer 2.
  ASSERT_TRUE(PutFrame(hostile, MakeFinishedMessage(1, TILE_PART_TASK, 0)));
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(2, TILE_PART_TASK, 0)));
  EXPECT_TRUE(LoggedWithin("NET: NC2_FINISHED for computer 2 refused: connection", 2000));
  PumpFor(50);
  EXPECT_EQ(server.GetTasks()[0].state, CNetCalcTask::ASSIGNED);
  EXPECT_EQ(server.GetUnfinishedCount(), 16);

  // The agent's own answers finish every task, one after the other, and the run ends. This agent
  // wrote no part files: the pages are not assembled, which the log says.
  for (int32_t task = 0; task < 16; ++task) {
    ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, TILE_PART_TASK, task)));
    if (task == 15) break;
    ASSERT_TRUE(toOne.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
    ASSERT_EQ(m.code, TILE_PART_TASK);
    EXPECT_EQ(m.task, task + 1);
    EXPECT_EQ(m.tileX, task + 1 < 8 ? 1 : 3);
    EXPECT_EQ(m.firstRow, (task + 1) % 8 * 16);
    EXPECT_EQ(server.GetComputer(1).finished, task + 1);
  }
  EXPECT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 2000));
  EXPECT_TRUE(LoggedPart("NC: terrain 1:2 not assembled"));
  EXPECT_TRUE(LoggedPart("NC: terrain 3:4 not assembled"));
  EXPECT_TRUE(LoggedPart("NET: Shutdown..."));
  // Without its pages the run is no whole one.
  EXPECT_EQ(server.GetRunResult(), NC_RUN_FAILED);
  EXPECT_EQ(server.GetMissingPages().size(), 2u);
}

TEST_F(Server, AnAgentThatNeverAcknowledgesIsDroppedAndRetried) {
  GetNetCalcSettings().acknowledgeSeconds = 0.4;
  CNetCalcServer& server = StartServer("127.0.0.1\n");
  CNetCalcMessage catchId;
  ASSERT_GE(AcceptAgentConnection(catchId), 0);
  ASSERT_EQ(server.GetComputer(1).state, NC_CONNECTING_ID);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state == NC_DISCONNECTED; }, 3000));
  const double dropped = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(dropped, 0.3);
  // Retried after the reconnect delay: a new connection with a new CATCH_ID.
  CNetCalcMessage again;
  ASSERT_GE(AcceptAgentConnection(again), 0);
  EXPECT_EQ(again.code, CATCH_ID);
  EXPECT_EQ(again.computer, 1);
  EXPECT_TRUE(LoggedPart("[NET] Reconnecting: 1"));
}

TEST_F(Server, AnAgentThatStopsPingingIsDroppedAndItsTaskReturns) {
  GetNetCalcSettings().pingSeconds = 0.5;
  CNetCalcServer& server = StartServer("127.0.0.1\n");
  CNetCalcMessage catchId;
  ASSERT_GE(AcceptAgentConnection(catchId), 0);
  const int agent = ConnectToServer(server);
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, CATCH_ID, 0)));
  // PINGs keep it while it loads and works.
  const auto ping = [&] {
    PutFrame(agent, MakeAgentPingMessage(1, 0.5f, 0));
    GetLocalAgentThread()->Pump();
  };
  CNetCalcMessage m;
  ASSERT_TRUE(ReaderOf(0).Next(m, 2000, ping, [](int32_t code) { return code == LOAD_SCENE; }));
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, 76, 0)));
  ASSERT_TRUE(ReaderOf(0).Next(m, 2000, ping, [](int32_t code) { return code == TILE_TASK; }));
  for (int i = 0; i < 16; ++i) ping();
  EXPECT_EQ(server.GetComputer(1).state, NC_WORKING);
  EXPECT_EQ(server.GetComputer(1).progress.load(), 0.5f);
  EXPECT_EQ(server.GetPendingCount(), 1);
  // Then silence.
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state == NC_DISCONNECTED; }, 3000));
  EXPECT_TRUE(LoggedPart("[NET] Disconnecting (no ping): 1"));
  EXPECT_EQ(server.GetTasks()[0].state, CNetCalcTask::PENDING);
  EXPECT_EQ(server.GetPendingCount(), 2);
  // A late answer over the old connection counts for nothing.
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, 78, 0)));
  PumpFor(60);
  EXPECT_EQ(server.GetUnfinishedCount(), 2);
}

// An agent dropped while it bakes task 0 comes back over a new connection, and its answer for task 0
// arrives there late: it changes nothing (the task stays pending, the computer loading); an answer for
// a task it does not hold changes nothing either. Its answers for the tasks it holds finish every page,
// and the run ends whole with the pack.
TEST_F(Server, AStaleAnswerOverTheNewConnectionChangesNothingAndEveryPageIsFinished) {
  GetNetCalcSettings().pingSeconds = 0.5;
  const std::filesystem::path folder = UseLevelFolder();
  CNetCalcServer& server = StartServer("127.0.0.1\n");
  ASSERT_EQ(server.GetTasks().size(), 2u);
  CPlayed agent;
  pinging_ = {&agent};
  ASSERT_TRUE(Join(server, agent));
  CNetCalcMessage m;
  ASSERT_TRUE(NextCommand(agent, m));
  ASSERT_EQ(m.code, LOAD_SCENE);
  ASSERT_TRUE(PutFrame(agent.answers, MakeFinishedMessage(1, LOAD_SCENE, 0)));
  ASSERT_TRUE(NextCommand(agent, m));
  ASSERT_EQ(m.code, TILE_TASK);
  ASSERT_EQ(m.task, 0);
  // It falls silent while it bakes: dropped, its task goes back.
  pinging_.clear();
  ASSERT_TRUE(PumpUntil([&] { return server.GetComputer(1).state == NC_DISCONNECTED; }, 3000));
  EXPECT_EQ(server.GetTasks()[0].state, CNetCalcTask::PENDING);

  CPlayed again;
  pinging_ = {&again};
  ASSERT_TRUE(Join(server, again));
  ASSERT_TRUE(NextCommand(again, m));
  ASSERT_EQ(m.code, LOAD_SCENE);
  // The late answer for task 0, over the new connection, while the computer loads.
  ASSERT_TRUE(WriteTilePage(1, 2));
  ASSERT_TRUE(PutFrame(again.answers, MakeFinishedMessage(1, TILE_TASK, 0)));
  EXPECT_TRUE(LoggedWithin("NET: [1] answer TILE_TASK for task 0 ignored: the computer is loading", 2000));
  EXPECT_EQ(server.GetTasks()[0].state, CNetCalcTask::PENDING);
  EXPECT_EQ(server.GetUnfinishedCount(), 2);
  EXPECT_EQ(server.GetComputer(1).state, NC_LOADING);
  ASSERT_TRUE(PutFrame(again.answers, MakeFinishedMessage(1, LOAD_SCENE, 0)));
  ASSERT_TRUE(NextCommand(again, m));
  ASSERT_EQ(m.code, TILE_TASK);
  ASSERT_EQ(m.task, 0);
  // An answer for a task it does not hold.
  ASSERT_TRUE(PutFrame(again.answers, MakeFinishedMessage(1, TILE_TASK, 1)));
  EXPECT_TRUE(LoggedWithin(
      "NET: [1] answer TILE_TASK for task 1 ignored: the computer is working with task 0", 2000));
  EXPECT_EQ(server.GetComputer(1).state, NC_WORKING);
  EXPECT_EQ(server.GetComputer(1).task, 0);
  EXPECT_EQ(server.GetTasks()[1].state, CNetCalcTask::PENDING);

  ASSERT_TRUE(PutFrame(again.answers, MakeFinishedMessage(1, TILE_TASK, 0)));
  ASSERT_TRUE(NextCommand(again, m));
  ASSERT_EQ(m.code, TILE_TASK);
  ASSERT_EQ(m.task, 1);
  ASSERT_TRUE(WriteTilePage(3, 4));
  ASSERT_TRUE(PutFrame(again.answers, MakeFinishedMessage(1, TILE_TASK, 1)));
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 5000));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure();
  EXPECT_TRUE(server.GetMissingPages().empty());
  CLightmapPak pack;
  EXPECT_GT(pack.Load("level\\Lightmaps\\lightmaps_texture.pak"), 0);
  EXPECT_EQ(pack.entries.size(), 2u);
  EXPECT_NE(pack.FindTerrainPage(1, 2), nullptr);
  EXPECT_NE(pack.FindTerrainPage(3, 4), nullptr);
}

// A task answered as failed goes back and, while another computer can take it, to that one; its
// failure at the limit ends the run as failed, and the old pack stays.
TEST_F(Server, AFailedTaskGoesToAnotherComputerAndItsLastFailureFailsTheBake) {
  GetNetCalcSettings().taskFailureLimit = 2;
  const std::filesystem::path folder = UseLevelFolder();
  WriteFile(folder / "lightmaps_texture.pak", "the old pack");
  CNetCalcServer& server = StartServer("127.0.0.1\n127.0.0.1\n");
  ASSERT_EQ(server.GetTasks().size(), 16u);
  EXPECT_EQ(ReadFile(folder / "lightmaps_texture.pak"), "the old pack");
  CPlayed first, second;
  pinging_ = {&first, &second};
  ASSERT_TRUE(Join(server, first));
  ASSERT_TRUE(Join(server, second));
  CPlayed& one = first.index == 1 ? first : second;
  CPlayed& two = first.index == 1 ? second : first;
  CNetCalcMessage m;
  for (CPlayed* a : {&one, &two}) {
    ASSERT_TRUE(NextCommand(*a, m));
    ASSERT_EQ(m.code, LOAD_SCENE);
    ASSERT_TRUE(PutFrame(a->answers, MakeFinishedMessage(a->index, LOAD_SCENE, 0)));
  }
  ASSERT_TRUE(NextCommand(one, m));
  ASSERT_EQ(m.code, TILE_PART_TASK);
  const int32_t failing = m.task;
  ASSERT_TRUE(NextCommand(two, m));
  const int32_t other = m.task;
  ASSERT_NE(other, failing);
  ASSERT_TRUE(PutFrame(one.answers, MakeFailedMessage(1, TILE_PART_TASK, failing)));
  EXPECT_TRUE(LoggedWithin("failed on computer 1 (failure 1 of 2)", 2000));
  // Computer 1 is given another task; computer 2 takes the failed one once it is free.
  ASSERT_TRUE(NextCommand(one, m));
  EXPECT_NE(m.task, failing);
  EXPECT_EQ(server.GetTasks()[static_cast<size_t>(failing)].state, CNetCalcTask::PENDING);
  EXPECT_EQ(server.GetTasks()[static_cast<size_t>(failing)].failures, 1);
  ASSERT_TRUE(PutFrame(two.answers, MakeFinishedMessage(2, TILE_PART_TASK, other)));
  ASSERT_TRUE(NextCommand(two, m));
  ASSERT_EQ(m.task, failing);
  ASSERT_TRUE(PutFrame(two.answers, MakeFailedMessage(2, TILE_PART_TASK, failing)));
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 3000));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_FAILED);
  EXPECT_NE(server.GetFailure().find("task " + std::to_string(failing) + " (terrain 1:2 rows"),
            std::string::npos)
      << server.GetFailure();
  EXPECT_NE(server.GetFailure().find("failed 2 times"), std::string::npos);
  EXPECT_TRUE(LoggedPart("NC: no new lightmap pack: the old one stays"));
  // The pages of the run are named: neither tile's page was made.
  EXPECT_EQ(server.GetMissingPages(), (std::vector<std::string>{"level\\Lightmaps\\terrain.01.02.tga",
                                                                "level\\Lightmaps\\terrain.03.04.tga"}));
  EXPECT_EQ(ReadFile(folder / "lightmaps_texture.pak"), "the old pack");
}

// The rows of a part are checked against the page without a sum that could overflow.
TEST_F(Server, RowsOfAPartBeyondThePageAreRefusedWithoutOverflow) {
  const std::filesystem::path folder = UseLevelFolder();
  CTerrainTile* tile = objects_->GetTerrain().GetTile(1, 2);
  ASSERT_EQ(tile->GetLightmapSize(), 128);
  const std::vector<float> texels(static_cast<size_t>(128) * 16 * 4, 0.5f);
  struct Case {
    int32_t first, count;
    bool taken;
  };
  const Case cases[] = {{2147483600, 1000, false},
                        {120, 16, false},
                        {128, 1, false},
                        {-1, 16, false},
                        {0, 0, false},
                        {127, 1, true},
                        {0, 16, true}};
  for (const Case& c : cases) {
    const bool written = WriteTerrainLightmapPart(1, 2, 128, {c.first, c.count}, texels.data());
    EXPECT_EQ(written, c.taken) << c.first << "+" << c.count;
    EXPECT_EQ(tile->ComputeLightmapPart(c.first, c.count), c.taken) << c.first << "+" << c.count;
    EXPECT_EQ(std::filesystem::exists(folder / TerrainPartFile(1, 2, c.first)), c.taken)
        << c.first << "+" << c.count;
  }
}

TEST_F(Server, ACompletionInTheWrongStateResetsTheAgentAndItsTaskReturns) {
  CNetCalcServer& server = StartServer("127.0.0.1\n");
  CNetCalcMessage catchId;
  ASSERT_GE(AcceptAgentConnection(catchId), 0);
  const int agent = ConnectToServer(server);
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, CATCH_ID, 0)));
  CNetCalcMessage m;
  ASSERT_TRUE(ReaderOf(0).Next(m, 2000, kPump, [](int32_t code) { return code == LOAD_SCENE; }));
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, 76, 0)));
  ASSERT_TRUE(ReaderOf(0).Next(m, 2000, kPump, [](int32_t code) { return code == TILE_TASK; }));
  // A second scene-load completion while it works.
  ASSERT_TRUE(PutFrame(agent, MakeFinishedMessage(1, 76, 0)));
  ASSERT_TRUE(ReaderOf(0).Next(m, 2000, kPump, [](int32_t code) { return code == RESET; }));
  EXPECT_TRUE(LoggedWithin(
      "Computer 127.0.0.1/1 has invalid status [is=working/7, shall be=loading/5]. Resetting...", 2000));
  EXPECT_EQ(server.GetComputer(1).state, NC_DISCONNECTED);
  EXPECT_EQ(server.GetComputer(1).resets, 1);
  EXPECT_EQ(server.GetTasks()[0].state, CNetCalcTask::PENDING);
  EXPECT_EQ(server.GetPendingCount(), 2);
  EXPECT_TRUE(ReaderOf(0).ClosedWithin(2000, kPump));
}

// A server whose port another process holds hears no agent: without local computing its run fails at
// its next update, naming the port; its agents are not called again.
TEST_F(Server, AServerThatCannotListenFailsItsRunAtOnceWithoutLocalComputing) {
  int32_t taken = 0;
  ASSERT_GE(Keep(ListenLoopback(taken)), 0);
  GetNetCalcSettings().serverPort = taken;
  Put("globals/NetAgents.lst", "127.0.0.1\n");
  auto owned = std::make_unique<CNetCalcServer>();
  owned->SetAgentListFolder(Path("globals"));
  owned->SetLocalComputing(false);
  CNetCalcServer& server = Use(std::move(owned));
  server.Start(0);
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 3000));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_FAILED);
  EXPECT_EQ(server.GetFailure(), "the server cannot listen on port " + std::to_string(taken) +
                                     " (Address already in use): no agent can answer it");
  EXPECT_TRUE(LoggedPart("NET: bind() failed with error 98"));
}

// Without local computing a run whose agents stay away fails after the agent wait: here the agent is
// connected and baking, then goes silent, is dropped and never comes back.
TEST_F(Server, WithoutLocalComputingARunWhoseAgentsAreGoneFailsAfterTheAgentWait) {
  CNetCalcSettings& settings = GetNetCalcSettings();
  settings.pingSeconds = 0.3;
  settings.agentWaitSeconds = 0.5;
  settings.reconnectSeconds = 60;
  CNetCalcServer& server = StartServer("127.0.0.1\n");
  CPlayed agent;
  ASSERT_TRUE(Join(server, agent));
  pinging_.push_back(&agent);
  CNetCalcMessage m;
  ASSERT_TRUE(NextCommand(agent, m));
  ASSERT_EQ(m.code, LOAD_SCENE);
  ASSERT_TRUE(PutFrame(agent.answers, MakeFinishedMessage(agent.index, LOAD_SCENE, 0)));
  ASSERT_TRUE(NextCommand(agent, m));
  ASSERT_EQ(m.code, TILE_TASK);
  // Connected for longer than the wait: the run goes on.
  const auto connected = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  while (std::chrono::steady_clock::now() < connected) PingAll();
  EXPECT_TRUE(server.IsRunning());
  pinging_.clear();
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 5000));
  EXPECT_TRUE(LoggedPart("[NET] Disconnecting (no ping): 1"));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_FAILED);
  EXPECT_EQ(server.GetFailure(), "no agent has been connected for 0.5 s (127.0.0.1 disconnected)");
}

TEST_F(Server, AServerWhoseListLacksTheAddressRefusesItsConnection) {
  CNetCalcServer& server = StartServer("127.0.0.2\n");
  const int client = ConnectToServer(server);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(PutFrame(client, MakeFinishedMessage(1, CATCH_ID, 0)));
  CFrameReader reader(client);
  EXPECT_TRUE(reader.ClosedWithin(2000, kPump));
  EXPECT_TRUE(LoggedPart("NET: Connection from 127.0.0.1 refused: not an agent of the list"));
  EXPECT_NE(server.GetComputer(1).state, NC_CONNECTED);
}

TEST_F(Server, WithoutTasksTheRunEndsAtTheNextUpdate) {
  objects_->GetTerrain().DeleteAllTiles();
  CNetCalcServer& server = Use(std::make_unique<CNetCalcServer>());
  server.Start(1);
  EXPECT_TRUE(LoggedPart("NC: No lightmaps to calculate. Exiting..."));
  EXPECT_TRUE(server.IsRunning());
  EXPECT_EQ(server.GetComputerCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 2000));
  EXPECT_TRUE(LoggedPart("NET: Shutdown..."));
}

// Only files directly in the scene's lightmaps folder go, and not the pack (it stays until a whole new one
// replaces it): its folders stay, a link is removed without touching its target, and a lightmaps folder
// that is a link to elsewhere is left alone.
TEST_F(Server, DeletingTheLightmapsTakesOnlyTheFolderOwnFiles) {
  Put("level/Lightmaps/a.tga", "a");
  Put("level/Lightmaps/lightmaps_texture.pak", "p");
  Put("level/Lightmaps/sub/c.tga", "c");
  Put("outside/canary.tga", "canary");
  std::filesystem::create_symlink(dir_ / "outside" / "canary.tga", dir_ / "level" / "Lightmaps" / "link.tga");
  ASSERT_TRUE(fs_.MountDirectory("level", Path("level").c_str()));
  SetCurrentSceneFolder("level");
  DeleteAllLightmapFiles();
  EXPECT_TRUE(LoggedPart("Deleting lightmaps from level\\Lightmaps"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "level" / "Lightmaps" / "a.tga"));
  EXPECT_EQ(ReadFile(dir_ / "level" / "Lightmaps" / "lightmaps_texture.pak"), "p");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "level" / "Lightmaps" / "link.tga"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "level" / "Lightmaps" / "sub" / "c.tga"));
  EXPECT_EQ(ReadFile(dir_ / "outside" / "canary.tga"), "canary");

  std::filesystem::remove_all(dir_ / "level" / "Lightmaps");
  std::filesystem::create_symlink(dir_ / "outside", dir_ / "level" / "Lightmaps");
  DeleteAllLightmapFiles();
  EXPECT_EQ(ReadFile(dir_ / "outside" / "canary.tga"), "canary");
  SetCurrentSceneFolder(nullptr);
}

// One agent listed (it never answers) and "Local": two computers, so each tile is baked in 8 parts, here
// all by "Local". The server's computing thread assembles a tile's page and makes its compressed cache
// as soon as its last part is done, before it bakes the next tile's first part; the pack at the end
// takes them.
TEST_F(Server, ATilesPageAndCacheAreMadeWhenItsLastPartIsDoneWhileTheRunGoesOn) {
  std::filesystem::create_directories(dir_ / "level" / "Lightmaps");
  ASSERT_TRUE(fs_.MountDirectory("level", Path("level").c_str()));
  SetCurrentSceneFolder("level");
  Put("globals/NetAgents.lst", "127.0.0.1\n");
  auto owned = std::make_unique<CNetCalcServer>();
  owned->SetAgentListFolder(Path("globals"));
  CNetCalcServer& server = Use(std::move(owned));
  server.Start(0);
  ASSERT_EQ(server.GetTasks().size(), 16u);
  const std::filesystem::path folder = dir_ / "level" / "Lightmaps";
  // Task 8 is tile 3:4's first part: once "Local" has finished it, tile 1:2's page is made.
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning() || server.GetComputer(0).finished >= 9; }, 20000));
  ASSERT_TRUE(server.IsRunning());
  EXPECT_TRUE(std::filesystem::exists(folder / "terrain.01.02.tga"));
  EXPECT_TRUE(std::filesystem::exists(folder / "terrain.01.02.texture"));
  EXPECT_FALSE(std::filesystem::exists(folder / "terrain.01.02.rows000.part"));
  EXPECT_FALSE(std::filesystem::exists(folder / "terrain.03.04.tga"));
  EXPECT_FALSE(std::filesystem::exists(folder / "lightmaps_texture.pak"));
  ASSERT_TRUE(PumpUntil([&] { return !server.IsRunning(); }, 20000));
  EXPECT_TRUE(std::filesystem::exists(folder / "terrain.03.04.texture"));
  EXPECT_TRUE(std::filesystem::exists(folder / "lightmaps_texture.pak"));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  EXPECT_FALSE(LoggedPart("not assembled"));
  EXPECT_EQ(server.GetRunResult(), NC_RUN_COMPLETE) << server.GetFailure();
  SetCurrentSceneFolder(nullptr);
}

class Agent : public FarmFixture {
 protected:
  void SetUp() override {
    FarmFixture::SetUp();
    serverSocket_ = Keep(ListenLoopback(serverPort_));
    ASSERT_GE(serverSocket_, 0);
    GetNetCalcSettings().serverPort = serverPort_;
  }
  CNetCalcAgent& StartAgent() {
    CNetCalcAgent& agent = Use(std::make_unique<CNetCalcAgent>());
    agent.Start();
    EXPECT_TRUE(PumpUntil([&] { return agent.GetListener()->GetListeningPort() != 0; }, 2000));
    return agent;
  }

  int serverSocket_ = -1;
  int32_t serverPort_ = 0;
};

TEST_F(Agent, ObeysOnlyTheServerWhoseCatchIdNamesItsOwnAddress) {
  CNetCalcAgent& agent = StartAgent();
  const int32_t port = agent.GetListener()->GetListeningPort();
  EXPECT_EQ(agent.GetComputer(0).name, "Remote");
  const int hostile = Keep(ConnectLoopback(port));
  ASSERT_TRUE(PutFrame(hostile, MakeLoadSceneMessage("demo")));
  EXPECT_TRUE(LoggedWithin("NET: LOAD_SCENE from connection", 2000));
  ASSERT_TRUE(PutFrame(hostile, MakeCatchIdMessage("127.0.0.2", 3)));
  EXPECT_TRUE(LoggedWithin("NET: CATCH_ID naming 127.0.0.2 refused: it came from 127.0.0.1", 2000));
  EXPECT_EQ(agent.GetServerConnection(), 0u);

  const int server = Keep(ConnectLoopback(port));
  ASSERT_TRUE(PutFrame(server, MakeCatchIdMessage("127.0.0.1", 3)));
  int back = -1;
  ASSERT_TRUE(PumpUntil([&] { return (back = AcceptWithin(serverSocket_, 5)) >= 0; }, 3000));
  Keep(back);
  EXPECT_EQ(agent.GetOwnIndex(), 3);
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, NC2_FINISHED);
  EXPECT_EQ(m.computer, 3);
  EXPECT_EQ(m.finishedCode, CATCH_ID);
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code == PING; }));
  EXPECT_TRUE(m.agentPing);  // the agent's 16-byte PING
  EXPECT_EQ(m.computer, 3);

  ASSERT_TRUE(PutFrame(server, MakeLoadSceneMessage("..\\x")));
  EXPECT_TRUE(LoggedWithin("refused: a scene name is a plain name", 2000));
  ASSERT_TRUE(PutFrame(hostile, MakeTileTaskMessage(5, 9, 9)));
  EXPECT_TRUE(LoggedWithin("NET: TILE_TASK from connection", 2000));
  // A task for a tile that is not there is answered as failed, so that the task goes back.
  ASSERT_TRUE(PutFrame(server, MakeTileTaskMessage(6, 9, 9)));
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, NC2_FAILED);
  EXPECT_EQ(m.finishedCode, TILE_TASK);
  EXPECT_TRUE(LoggedPart("NC: task 6: the scene has no terrain tile 9:9"));
  EXPECT_EQ(m.task, 6);
  EXPECT_EQ(m.computer, 3);
  // A RESET right behind a task drops that task's result; the next command clears it.
  std::vector<uint8_t> both;
  AppendNetCalcFrame(MakeTileTaskMessage(7, 9, 9), both);
  AppendNetCalcFrame(CThreadMessage(RESET), both);
  ASSERT_TRUE(SendAll(server, both));
  EXPECT_FALSE(fromAgent.Next(m, 300, kPump, [](int32_t code) { return code != PING; }));
  ASSERT_TRUE(PutFrame(server, MakeTileTaskMessage(8, 9, 9)));
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.task, 8);
}

// Connections come only from the servers of "NetServers.lst": a CATCH_ID from any other host is
// refused with its connection, and the agent makes no connection back.
TEST_F(Agent, ACatchIdFromAHostNotInTheListIsRefused) {
  Put("globals/NetServers.lst", "127.0.0.2\n");
  auto owned = std::make_unique<CNetCalcAgent>();
  owned->SetServerListFolder(Path("globals"));
  CNetCalcAgent& agent = Use(std::move(owned));
  agent.Start();
  ASSERT_TRUE(PumpUntil([&] { return agent.GetListener()->GetListeningPort() != 0; }, 2000));
  ASSERT_EQ(agent.GetServers().size(), 1u);
  const int client = Keep(ConnectLoopback(agent.GetListener()->GetListeningPort()));
  ASSERT_GE(client, 0);
  ASSERT_TRUE(PutFrame(client, MakeCatchIdMessage("127.0.0.1", 1)));
  CFrameReader reader(client);
  EXPECT_TRUE(reader.ClosedWithin(2000, kPump));
  EXPECT_TRUE(LoggedWithin("NET: Connection from 127.0.0.1 refused: not a server of the list", 2000));
  EXPECT_LT(AcceptWithin(serverSocket_, 300), 0);
  EXPECT_EQ(agent.GetServerConnection(), 0u);
  EXPECT_EQ(agent.GetOwnIndex(), 0);
}

// Without "NetServers.lst" the agent obeys the local host alone, listening on the loopback.
TEST_F(Agent, WithoutAServerListTheAgentObeysTheLocalHost) {
  CNetCalcAgent& agent = StartAgent();
  ASSERT_EQ(agent.GetServers().size(), 1u);
  EXPECT_EQ(FormatIPv4(agent.GetServers()[0].address), "127.0.0.1");
  EXPECT_TRUE(
      LoggedPart("NET: agent listening on 127.0.0.1, obeying 127.0.0.1 (no NetServers.lst: the local host)"));
}

// The index a CATCH_ID gives lies in 1 to kNetCalcMaxAgents: any other is refused with its frame.
TEST_F(Agent, ACatchIdWithAnIndexOutOfRangeIsRefused) {
  CNetCalcAgent& agent = StartAgent();
  for (int32_t index : {2147483647, 0, -1, kNetCalcMaxAgents + 1}) {
    const int client = Keep(ConnectLoopback(agent.GetListener()->GetListeningPort()));
    ASSERT_TRUE(PutFrame(client, MakeCatchIdMessage("127.0.0.1", index)));
    CFrameReader reader(client);
    EXPECT_TRUE(reader.ClosedWithin(2000, kPump)) << index;
  }
  EXPECT_TRUE(LoggedPart("computer index out of range"));
  EXPECT_LT(AcceptWithin(serverSocket_, 200), 0);
  EXPECT_EQ(agent.GetOwnIndex(), 0);
}

// 64 idle connections from the server's own address fill the agent's slots: the server still gets in.
TEST_F(Agent, SixtyFourIdleConnectionsDoNotLockOutTheServer) {
  CNetCalcAgent& agent = StartAgent();
  const int32_t port = agent.GetListener()->GetListeningPort();
  for (int i = 0; i < CNCNetThread::MAX_SOCKETS; ++i) {
    ASSERT_GE(Keep(ConnectLoopback(port)), 0);
    ASSERT_TRUE(WaitUntil([&] { return agent.GetListener()->GetAcceptedCount() == i + 1; }, 2000)) << i;
  }
  const int server = Keep(ConnectLoopback(port));
  ASSERT_TRUE(PutFrame(server, MakeCatchIdMessage("127.0.0.1", 2)));
  int back = -1;
  ASSERT_TRUE(PumpUntil([&] { return (back = AcceptWithin(serverSocket_, 5)) >= 0; }, 3000));
  Keep(back);
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.finishedCode, CATCH_ID);
  EXPECT_EQ(agent.GetOwnIndex(), 2);
  ASSERT_TRUE(PutFrame(server, MakeTileTaskMessage(1, 9, 9)));
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.task, 1);
}

// A part task's rows: beyond the page answered as failed without a part file; beyond the protocol's
// bound (a first row near INT_MAX) the frame is refused.
TEST_F(Agent, APartTaskBeyondThePageFailsAndAnOverflowingOneIsRefused) {
  const std::filesystem::path folder = UseLevelFolder();
  ASSERT_TRUE(objects_->GetTerrain().CreateTile(1, 2));
  CNetCalcAgent& agent = StartAgent();
  const int server = Keep(ConnectLoopback(agent.GetListener()->GetListeningPort()));
  ASSERT_TRUE(PutFrame(server, MakeCatchIdMessage("127.0.0.1", 1)));
  int back = -1;
  ASSERT_TRUE(PumpUntil([&] { return (back = AcceptWithin(serverSocket_, 5)) >= 0; }, 3000));
  Keep(back);
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  ASSERT_EQ(m.finishedCode, CATCH_ID);
  ASSERT_TRUE(PutFrame(server, MakeTilePartTaskMessage(3, 1, 2, 120, 16)));
  ASSERT_TRUE(fromAgent.Next(m, 5000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, NC2_FAILED);
  EXPECT_EQ(m.finishedCode, TILE_PART_TASK);
  EXPECT_EQ(m.task, 3);
  EXPECT_TRUE(LoggedPart("NC: terrain 1:2 has no rows 120+16 to bake"));
  ASSERT_TRUE(PutFrame(server, MakeTilePartTaskMessage(4, 1, 2, 112, 16)));
  ASSERT_TRUE(fromAgent.Next(m, 20000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, NC2_FINISHED);
  EXPECT_EQ(m.task, 4);
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{TerrainPartFile(1, 2, 112)}));
  ASSERT_TRUE(PutFrame(server, MakeTilePartTaskMessage(5, 1, 2, 2147483600, 1000)));
  EXPECT_TRUE(LoggedWithin("rows out of range", 2000));
  CFrameReader closed(server);
  EXPECT_TRUE(closed.ClosedWithin(2000, kPump));
  EXPECT_FALSE(fromAgent.Next(m, 200, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{TerrainPartFile(1, 2, 112)}));
  agent.GetComputingThread()->Stop();
}

// Another connection's CATCH_ID does not take the agent from its server: while the server's connection
// is open, and while the agent still works on the server's task after that connection closed.
TEST_F(Agent, ACatchIdFromAnotherConnectionIsRefusedWhileTheServerIsConnectedOrItsTaskRuns) {
  ASSERT_TRUE(objects_->GetTerrain().CreateTile(1, 2));
  CNetCalcAgent& agent = StartAgent();
  const int32_t port = agent.GetListener()->GetListeningPort();
  const int server = ConnectLoopback(port);
  ASSERT_GE(server, 0);
  ASSERT_TRUE(PutFrame(server, MakeCatchIdMessage("127.0.0.1", 1)));
  int back = -1;
  ASSERT_TRUE(PumpUntil([&] { return (back = AcceptWithin(serverSocket_, 5)) >= 0; }, 3000));
  Keep(back);
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  ASSERT_EQ(m.finishedCode, CATCH_ID);
  const uint32_t bound = agent.GetServerConnection();
  ASSERT_NE(bound, 0u);

  const int other = Keep(ConnectLoopback(port));
  ASSERT_TRUE(PutFrame(other, MakeCatchIdMessage("127.0.0.1", 2)));
  EXPECT_TRUE(LoggedWithin("refused: the server's connection " + std::to_string(bound) + " is open", 2000));
  // The task is held: the computing thread is stopped, so it never ends.
  agent.GetComputingThread()->Stop();
  ASSERT_TRUE(PutFrame(server, MakeTileTaskMessage(3, 1, 2)));
  ASSERT_TRUE(LoggedWithin("NET: 1 PASSING NC2_COMMAND", 2000));
  close(server);
  ASSERT_TRUE(WaitUntil(
      [&] {
        uint32_t peer = 0;
        return !agent.GetListener()->GetConnectionPeer(bound, peer);
      },
      2000));
  ASSERT_TRUE(PutFrame(other, MakeCatchIdMessage("127.0.0.1", 2)));
  EXPECT_TRUE(LoggedWithin("refused: the agent works on a command of its server till it ends", 2000));
  EXPECT_EQ(agent.GetServerConnection(), bound);
  EXPECT_EQ(agent.GetOwnIndex(), 1);
  EXPECT_LT(AcceptWithin(serverSocket_, 200), 0) << "no connection back to another server";
}

// An agent's shutdown writes nothing into the scene's folder: the pack stays byte for byte.
TEST_F(Agent, AnAgentsShutdownLeavesThePackAsItWas) {
  const std::filesystem::path folder = UseLevelFolder();
  WriteFile(folder / "lightmaps_texture.pak", std::string("\3\0\0\0\0\0\0\0", 8) + "pack");
  ASSERT_TRUE(objects_->GetTerrain().CreateTile(1, 2));
  CNetCalcAgent& agent = StartAgent();
  agent.Shutdown();
  EXPECT_TRUE(LoggedPart("NET: Shutdown..."));
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"lightmaps_texture.pak"}));
  EXPECT_EQ(ReadFile(folder / "lightmaps_texture.pak"), std::string("\3\0\0\0\0\0\0\0", 8) + "pack");
}

TEST_F(Agent, ASceneThatDoesNotLoadIsAnsweredAsFailed) {
  CNetCalcAgent& agent = StartAgent();
  const int server = Keep(ConnectLoopback(agent.GetListener()->GetListeningPort()));
  ASSERT_TRUE(PutFrame(server, MakeCatchIdMessage("127.0.0.1", 1)));
  int back = -1;
  ASSERT_TRUE(PumpUntil([&] { return (back = AcceptWithin(serverSocket_, 5)) >= 0; }, 3000));
  Keep(back);
  CFrameReader fromAgent(back);
  CNetCalcMessage m;
  ASSERT_TRUE(fromAgent.Next(m, 2000, kPump, [](int32_t code) { return code != PING; }));
  ASSERT_EQ(m.finishedCode, CATCH_ID);
  // The computing thread replaces the scene: the object manager is the scene loader's from here on.
  (void)objects_.release();
  ASSERT_TRUE(PutFrame(server, MakeLoadSceneMessage("nosuchscene")));
  ASSERT_TRUE(fromAgent.Next(m, 3000, kPump, [](int32_t code) { return code != PING; }));
  EXPECT_EQ(m.code, NC2_FAILED);
  EXPECT_EQ(m.finishedCode, LOAD_SCENE);
  EXPECT_EQ(m.computer, 1);
  EXPECT_TRUE(LoggedPart("NC: scene nosuchscene could not be loaded; no tasks are taken"));
  agent.GetComputingThread()->Stop();
  gSceneLoader.DeleteScene();
}

}  // namespace
}  // namespace test
