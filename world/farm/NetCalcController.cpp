/*
 * Spreads the lightmap baking of a scene over this computer and remote agents, with a shared base
 * under a server role and an agent role. The server builds a task list, gives an active computer
 * one task at a time and books its answer; the agent passes its server's commands to its computing
 * thread and sends the answers back. Messages move a computer from state to state in
 * HandleMessage, and the server's Update acts on those states. tableLock_ guards the computer
 * table against threads that record pings and progress. Shutdown stops the threads first, then
 * judges the pages and builds the pack.
 */
#include "world/farm/NetCalcController.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/settings/MainFeel.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "platform/system/Thread.h"
#include "render/textures/LightmapTexture.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "world/farm/NCComputingThread.h"
#include "world/farm/NCNetThread.h"
#include "world/farm/NetCalcProtocol.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

std::atomic<CNetCalcController*> gNetCalcController{nullptr};

namespace {

// Drops the line while there is no console, so callers need no check of their own.
template <typename... Args>
void Log(int type, const char* format, Args... args) {
  if (gConsole) gConsole->print(type, format, args...);
}

// A page whose file name cannot be formed counts as not existing, so a run for missing pages still
// takes it.
bool PageFileExists(const CLightmapTexture& page) {
  char path[600];
  return page.GetFileName(path, sizeof path) && LightmapPagePictureExists(path);
}

// Whether a mesh of the object draws a lightmap.
bool MeshNeedsLightmap(const CMeshData* mesh) {
  // AddTasks passes the mesh data of a LOD unchecked; a level without data simply asks for no
  // page.
  if (!mesh) return false;
  for (int32_t i = 0; i < mesh->GetMaterialCount(); ++i) {
    if (MaterialNeedsLightmap(mesh->materials[static_cast<size_t>(i)])) return true;
  }
  return false;
}

}  // namespace

// The state's number is the index, so the order of the names must follow the NC_ state constants.
// The eight entries cover 0 to 7; 8 or -1 gives "?".
const char* NetCalcStateName(int32_t state) {
  static const char* const kNames[] = {"disconnected", "idle",    "connecting", "connecting.",
                                       "connected",    "loading", "active",     "working"};
  return state >= 0 && state < 8 ? kNames[state] : "?";
}

// ---- base ------------------------------------------------------------------------------------------

CNetCalcController::CNetCalcController(bool agent) : agent_(agent) {}

// Stops the threads before it takes the lock, because a network thread may be waiting for that
// lock in RecordPing and could then not end. Only when they have stopped are the objects
// destroyed.
CNetCalcController::~CNetCalcController() {
  // The pointer may already name another controller, which must stay registered.
  if (gNetCalcController.load() == this) gNetCalcController.store(nullptr);
  if (computing_) computing_->Stop();
  if (listener_) listener_->Stop();
  for (auto& computer : computers_) {
    if (computer->thread) computer->thread->Stop();
  }
  std::lock_guard lock(tableLock_);
  computing_.reset();
  listener_.reset();
  computers_.clear();
}

CGameTime CNetCalcController::Now() {
  return gGlobalTimer.GetUniversalTime();
}

// The new computer's index is its position in the table, so the caller has to add computers in the
// order of the indices it gave their threads. The table holds pointers, so the returned reference
// stays valid when later entries make it grow.
CNetCalcComputer& CNetCalcController::AddComputer(const char* name, std::unique_ptr<CNCNetThread> thread,
                                                  int32_t state) {
  auto computer = std::make_unique<CNetCalcComputer>();
  computer->name = name ? name : "";
  computer->thread = std::move(thread);
  computer->state = state;
  std::lock_guard lock(tableLock_);
  computers_.push_back(std::move(computer));
  return *computers_.back();
}

// Needs a valid k. The thread is taken out under the lock, stopped without it, and the new one put
// in under a second lock; in between the entry has a null thread, which RecordPing, Disconnect and
// SendTo test for.
void CNetCalcController::ReplaceThread(int32_t k, std::unique_ptr<CNCNetThread> thread) {
  std::unique_ptr<CNCNetThread> old;
  {
    std::lock_guard lock(tableLock_);
    old = std::move(computers_[static_cast<size_t>(k)]->thread);
  }
  if (old) old->Stop();  // outside the lock: the thread may be waiting for it in RecordPing
  old.reset();
  std::lock_guard lock(tableLock_);
  computers_[static_cast<size_t>(k)]->thread = std::move(thread);
}

// Swaps the table out under the lock, so that other threads find it empty at once, and stops the
// threads after the lock is released. The tasks and both counters go with it, so whoever judges
// the run has to do so before.
void CNetCalcController::ClearTables() {
  std::vector<std::unique_ptr<CNetCalcComputer>> gone;
  {
    std::lock_guard lock(tableLock_);
    gone.swap(computers_);
  }
  for (auto& computer : gone) {
    if (computer->thread) computer->thread->Stop();
  }
  gone.clear();
  tasks_.clear();
  unfinished_ = 0;
  pending_ = 0;
}

// Both Start methods call this last, when entry 0 exists to hold the local progress. The lowest
// priority lets the bake give way to the main thread and the network threads.
void CNetCalcController::StartComputingThread() {
  computing_ = std::make_unique<CNCComputingThread>();
  computing_->Start();
  computing_->SetPriority(platform::THREAD_PRIORITY_LOWEST);
}

// Only stops the threads; their objects and the table stay, so that FinishRun can still read the
// tasks.
void CNetCalcController::StopThreads() {
  if (computing_) computing_->Stop();
  if (listener_) listener_->Stop();
  for (auto& computer : computers_) {
    if (computer->thread) computer->thread->Stop();
  }
}

// The order matters: FinishRun looks for pages that the computing thread may write until it has
// stopped, and it reads tasks_ and unfinished_, which ClearTables empties.
void CNetCalcController::Shutdown() {
  StopThreads();
  // The scene is the main thread's again.
  FinishRun();
  Log(0, "NET: Shutdown...");
  running_.store(false);
  {
    std::lock_guard lock(tableLock_);
    listener_.reset();
  }
  computing_.reset();
  ClearTables();
}

// Entry 0 is "Local" at the server and "Remote" at an agent, so an agent keeps its own progress in
// the entry of its server. With an empty table the value is dropped.
void CNetCalcController::SetLocalProgress(float progress) {
  std::lock_guard lock(tableLock_);
  if (!computers_.empty()) computers_[0]->progress.store(progress);
}

float CNetCalcController::GetLocalProgress() const {
  std::lock_guard lock(tableLock_);
  return computers_.empty() ? 0.0f : computers_[0]->progress.load();
}

// Runs on a network thread; the lock keeps the entry and its thread object alive while they are
// used. The index comes from the message and is checked against the table. The time stored is that
// of this computer's clock, so the clocks of two computers are not compared.
void CNetCalcController::RecordPing(const CNetCalcMessage& ping) {
  std::lock_guard lock(tableLock_);
  if (ping.computer < 0 || ping.computer >= static_cast<int32_t>(computers_.size())) return;
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(ping.computer)];
  if (!computer.thread) return;
  computer.thread->SetLastPingTicks(Now().Ticks());
  // Only a server takes progress and priority, and only from a ping that an agent sent.
  if (!IsAgent() && ping.agentPing) {
    // A value outside 0 to 1 becomes 0 and is not clamped: 1.7 gives 0, and so does NaN, for which
    // both comparisons are false.
    const float p = ping.progress >= 0.0f && ping.progress <= 1.0f ? ping.progress : 0.0f;
    computer.progress.store(p);
    computer.thread->SetRemotePriorityClass(ping.priorityClass);
  }
}

// The entry and its thread stay, only the socket closes, so that a later PostConnect can use the
// same thread. The time stored here starts the reconnect wait in the server's Update.
void CNetCalcController::Disconnect(int32_t k) {
  if (!ValidComputer(k)) return;
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  computer.state = NC_DISCONNECTED;
  computer.lastDisconnect = Now();
  if (computer.thread) computer.thread->CloseSocket();
}

// An entry without a thread, such as the server's own entry 0, gets nothing. The result of
// PostSend is not looked at, so a message that is too long to be wrapped is dropped silently.
void CNetCalcController::SendTo(int32_t k, const CThreadMessage& message) {
  if (!ValidComputer(k)) return;
  if (CNCNetThread* thread = computers_[static_cast<size_t>(k)]->thread.get()) thread->PostSend(message);
}

// Returns true when the message is used up, so that the server and the agent go on to their own
// codes only on false.
bool CNetCalcController::HandleCommonMessage(const CNetCalcMessage& m) {
  switch (m.code) {
    case NET_SENT:
      Log(0, "NET: [%d] send=%d", m.computer, m.value);
      // A value of 0 reports a failed send, which ends the connection.
      if (m.value == 0) Disconnect(m.computer);
      return true;
    // Only logged, no state changes here: the server drops a silent agent by the ping limit in
    // Update, and an agent tests whether its server's connection still exists when the next
    // CATCH_ID comes.
    case NET_LOST:
      Log(0, "NET: connection lost");
      return true;
    default:
      return false;
  }
}

void CNetCalcController::HandleMessage(int32_t, CThreadMessage& message) {
  CNetCalcMessage m;
  const char* reason = nullptr;
  if (DecodeNetCalcMessage(message, m, reason)) HandleCommonMessage(m);
}

// ---- server ----------------------------------------------------------------------------------------

CNetCalcServer::CNetCalcServer() {
  // At the server flag_ says that computer 0 bakes too; at an agent it means that the next answer
  // is to be dropped.
  flag_ = true;
}

// Mode 1 takes only what lacks a page picture, mode 2 only what is selected, and other modes take
// everything. Tiles are listed before objects, and SendNewTask searches from the front, so tiles
// are handed out first.
void CNetCalcServer::AddTasks(int32_t mode, bool splitTiles) {
  if (!gObjectManager) return;
  CTerrainManager& terrain = gObjectManager->GetTerrain();
  for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
    for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
      CTerrainTile* tile = terrain.GetTile(x, z);
      if (!tile) continue;
      if (mode == 1 && PageFileExists(CTerrainLightmapTexture(x, z))) continue;
      if (mode == 2) {
        const CTerrainTileCell* cell = terrain.GetTileCell(x, z);
        if (!cell || !cell->Selected) continue;
      }
      CNetCalcTask task;
      task.kind = CNetCalcTask::KIND_TILE;
      task.tileX = x;
      task.tileZ = z;
      const std::vector<CTerrainLightmapRows> parts = splitTiles
                                                          ? SplitTerrainLightmapRows(tile->GetLightmapSize())
                                                          : std::vector<CTerrainLightmapRows>();
      // With fewer than two parts the kind is still KIND_TILE and the tile stays one task. A tile
      // in three parts gives three tasks with the same tileX and tileZ, by which PageDone finds
      // them again.
      if (parts.size() < 2) {
        tasks_.push_back(task);
        continue;
      }
      task.kind = CNetCalcTask::KIND_TILE_PART;
      for (const CTerrainLightmapRows& rows : parts) {
        task.firstRow = rows.First;
        task.rowCount = rows.Count;
        tasks_.push_back(task);
      }
    }
  }
  CSceneIterator meshes(3);
  while (CBaseObject* object = meshes.Next()) {
    auto* mesh = dynamic_cast<CMeshObject*>(object);
    // Objects that are no meshes, and meshes marked Optimized, get no task.
    if (!mesh || mesh->Optimized == 1) continue;
    if (mode == 2 && !mesh->IsSelected()) continue;
    // One task stands for the whole object, since it carries only the id. In mode 1 an object
    // whose level 0 page exists but whose level 1 page is missing is therefore taken, once.
    bool take = false;
    for (int32_t level = 0; level < CMeshObject::kLightmapPageCount; ++level) {
      if (!MeshNeedsLightmap(mesh->GetMeshDataOfLod(level))) continue;
      CObjectLightmapTexture* page = mesh->GetLightmapPage(level);
      if (!page) continue;
      if (mode != 1 || !PageFileExists(*page)) take = true;
    }
    if (!take) continue;
    CNetCalcTask task;
    task.kind = CNetCalcTask::KIND_OBJECT;
    task.objectId = mesh->id;
    tasks_.push_back(task);
  }
}

// Ignored while a run is going on. The tasks have to be listed before the listener and the
// computers are made, because an empty list ends the method without any thread.
void CNetCalcServer::Start(int32_t selectionMode) {
  if (running_.load()) return;
  running_.store(true);
  selectionMode_ = selectionMode;
  result_ = NC_RUN_RUNNING;
  failure_.clear();
  missingPages_.clear();
  ClearTables();
  ownIndex_.store(0);
  // Mode 0 bakes everything, so the old pictures go first: one left behind would pass for a baked
  // page in FindMissingPages.
  if (selectionMode == 0) DeleteAllLightmapFiles();
  const std::vector<CNetAgentHost> hosts =
      ReadNetAgentList(!agentListFolder_.empty() ? agentListFolder_.c_str()
                       : gMainFeel               ? gMainFeel->GetGlobalsDirectory()
                                                 : "",
                       ResolveNetCalcHost);
  // The bakes of "Local" run on the computing thread: the scene's objects enter the grid here first.
  PlaceSceneObjectsInGrid();
  // With more than one computer to bake, a tile is baked in parts: one heavy tile would otherwise keep
  // one computer busy long after the others have run out of tasks.
  AddTasks(selectionMode, hosts.size() + (flag_ ? 1 : 0) >= 2);
  // pending_ counts tasks waiting for a computer, unfinished_ those not yet done. With 10 tasks
  // and 3 handed out they are 7 and 10; an answer that a task is done lowers only unfinished_ to
  // 9.
  unfinished_ = pending_ = static_cast<int32_t>(tasks_.size());
  if (tasks_.empty()) {
    Log(0, "NC: No lightmaps to calculate. Exiting...");
    ClearTables();
    return;  // still running: the next update shuts the run down and rebuilds the pack
  }
  Log(0, "NC: %d tasks to calculate", static_cast<int32_t>(tasks_.size()));
  const CNetCalcSettings& settings = GetNetCalcSettings();
  // The wait for a first agent counts from the start of the run.
  agentSeen_ = Now();
  listenReported_ = false;
  {
    auto listener = std::make_unique<CNCNetThread>(0, nullptr);
    std::vector<uint32_t> allowed;
    for (const CNetAgentHost& host : hosts) allowed.push_back(host.address);
    listener->RestrictPeers(std::move(allowed));
    listener->Start();
    listener->PostListen(settings.serverPort);
    std::lock_guard lock(tableLock_);
    listener_ = std::move(listener);
  }
  // Has to be the first entry, since index 0 means this computer throughout. It has no network
  // thread and needs no scene load, so it starts as active.
  AddComputer("Local", nullptr, NC_ACTIVE);
  int32_t index = 1;
  // The index given to a thread must equal the position AddComputer gives its entry: two hosts get
  // 1 and 2, right after "Local". CATCH_ID tells an agent this number, and its answers carry it
  // back.
  for (const CNetAgentHost& host : hosts) {
    auto thread = std::make_unique<CNCNetThread>(index++, host.name.c_str());
    thread->Start();
    // A port of 0 in the agent list stands for the common agent port of the settings.
    const int32_t port = host.port != 0 ? host.port : settings.agentPort;
    thread->PostConnect(port);
    CNetCalcComputer& computer = AddComputer(host.name.c_str(), std::move(thread), NC_CONNECTING);
    computer.address = host.address;
    computer.port = port;
  }
  StartComputingThread();
}

// Called repeatedly from outside while a run goes on; it ends the run itself, in the call after
// the last task is done or a failure is noted.
void CNetCalcServer::Update() {
  if (!running_.load()) return;
  if (unfinished_ == 0 || result_ == NC_RUN_FAILED) {
    Shutdown();
    return;
  }
  CheckReachable();
  if (result_ == NC_RUN_FAILED) return;  // the next update ends the run
  const CNetCalcSettings& settings = GetNetCalcSettings();
  const CGameTime now = Now();
  for (int32_t k = 0; k < GetComputerCount(); ++k) {
    CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
    switch (computer.state) {
      case NC_CONNECTING_ID:
        // The deadline is set when CATCH_ID goes out: sent at 100 s with 5 s allowed, an agent
        // that has not answered is dropped after 105 s. ZERO means no limit.
        if (computer.deadline != CGameTime::ZERO && now > computer.deadline) Disconnect(k);
        break;
      case NC_CONNECTED:
        // With nothing pending the agent stays connected without a scene; if a dropped or failed
        // task becomes pending again, it is told to load then.
        if (pending_ > 0) {
          Log(0, "[NET] Command: %d LOAD_SCENE", k);
          SendTo(k, MakeLoadSceneMessage(SceneNameOfPath(gSceneLoader.GetCurrentScenePath()).c_str()));
          computer.state = NC_LOADING;
        }
        break;
      case NC_DISCONNECTED:
        // An agent cannot answer a server that does not listen: it is not called again.
        if (listenReported_) break;
        // The wait keeps an unreachable agent from being called on every update. Entry 0 has no
        // thread and is passed over.
        if (computer.thread && now.TimeDifference(computer.lastDisconnect) > settings.reconnectSeconds) {
          Log(0, "[NET] Reconnecting: %d", k);
          computer.state = NC_CONNECTING;
          computer.thread->PostConnect(computer.port);
        }
        break;
      case NC_ACTIVE:
        // Computer 0 gets tasks only if flag_ lets it bake; agents get them regardless of it.
        if (pending_ > 0 && (k != 0 || flag_)) {
          Log(0, "[NET] Command: %d NEW_TASK", k);
          SendNewTask(k);
        }
        break;
      default:
        break;
    }
  }
  // Loading and working agents are watched like idle ones, since their states are above
  // NC_CONNECTED. An old PING cannot drop an agent that came back: last heard at 40 s and
  // activated again at 200 s, with a limit of 30 s, it is kept until 230 s.
  for (int32_t k = 1; k < GetComputerCount(); ++k) {
    CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
    if (!computer.thread || computer.state < NC_CONNECTED) continue;
    // The silence counts from the last PING, or from the activation for an agent not heard since.
    const CGameTime ping(std::max(computer.thread->GetLastPingTicks(), computer.deadline.Ticks()));
    if (now.TimeDifference(ping) > settings.pingSeconds) {
      Log(0, "[NET] Disconnecting (no ping): %d", k);
      Disconnect(k);
    }
  }
}

// Decides whether the run can still be finished. A listener that failed is fatal only if this
// computer does not bake; otherwise the agents are let go and computer 0 does the work.
void CNetCalcServer::CheckReachable() {
  const CGameTime now = Now();
  const int32_t error = listener_ ? listener_->GetListenError() : 0;
  if (error != 0 && !listenReported_) {
    // Set once, so that the report is not repeated and Update stops calling the agents.
    listenReported_ = true;
    const int32_t port = GetNetCalcSettings().serverPort;
    if (!flag_) {
      char why[200];
      std::snprintf(why, sizeof why, "the server cannot listen on port %d (%s): no agent can answer it", port,
                    std::strerror(error));
      Fail(why);
      return;
    }
    Log(1, "NC: the server cannot listen on port %d (%s): this computer bakes every task", port,
        std::strerror(error));
    // Disconnect returns the tasks these computers held, so computer 0 can take them.
    for (int32_t k = 1; k < GetComputerCount(); ++k) Disconnect(k);
  }
  // With computer 0 baking, the run can end without an agent and needs no time limit.
  if (flag_) return;
  for (int32_t k = 1; k < GetComputerCount(); ++k) {
    if (computers_[static_cast<size_t>(k)]->state >= NC_CONNECTED) {
      agentSeen_ = now;
      return;
    }
  }
  // The time starts again whenever an agent is found connected: last seen at 100 s with a wait of
  // 60 s, the run fails after 160 s. With no agent listed the same wait runs from the start.
  const double wait = GetNetCalcSettings().agentWaitSeconds;
  if (now.TimeDifference(agentSeen_) <= wait) return;
  std::string states;
  for (int32_t k = 1; k < GetComputerCount(); ++k) {
    const CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
    // Stops the list of states early, so that the message mostly fits its 600 bytes; snprintf cuts
    // what does not.
    if (states.size() > 400) {
      states += ", ...";
      break;
    }
    states += (states.empty() ? "" : ", ") + computer.name + " " + NetCalcStateName(computer.state);
  }
  char why[600];
  std::snprintf(why, sizeof why, "no agent has been connected for %g s (%s)", wait,
                states.empty() ? "none is listed" : states.c_str());
  Fail(why);
}

// Keeps a failed task from the computer that failed it as long as another one could do it. If 2
// failed it and 0 is working and has not tried it, 2 is refused; once 0 has failed it as well, or
// no longer takes tasks, 2 may try again.
bool CNetCalcServer::MayTake(const CNetCalcTask& task, int32_t k) const {
  if (task.state != CNetCalcTask::PENDING) return false;
  const auto failed = [&](int32_t j) {
    return std::find(task.failedBy.begin(), task.failedBy.end(), j) != task.failedBy.end();
  };
  if (!failed(k)) return true;
  for (int32_t j = 0; j < GetComputerCount(); ++j) {
    const int32_t state = computers_[static_cast<size_t>(j)]->state;
    const bool takesTasks = (state == NC_ACTIVE || state == NC_WORKING) && (j != 0 || flag_);
    if (j != k && takesTasks && !failed(j)) return false;
  }
  return true;
}

// Takes the first task this computer may have. There can be none although pending_ is above 0,
// when MayTake keeps the rest for others; the computer then stays active and is asked again at the
// next update.
void CNetCalcServer::SendNewTask(int32_t k) {
  if (!ValidComputer(k) || result_ != NC_RUN_RUNNING) return;
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const CNetCalcTask& t) { return MayTake(t, k); });
  if (it == tasks_.end()) return;
  it->state = CNetCalcTask::ASSIGNED;
  // The index travels in the message and comes back in the answer, so tasks_ must not be reordered
  // or shortened during a run.
  const int32_t index = static_cast<int32_t>(it - tasks_.begin());
  CThreadMessage message =
      it->kind == CNetCalcTask::KIND_TILE ? MakeTileTaskMessage(index, it->tileX, it->tileZ)
      : it->kind == CNetCalcTask::KIND_TILE_PART
          ? MakeTilePartTaskMessage(index, it->tileX, it->tileZ, it->firstRow, it->rowCount)
          : MakeObjectTaskMessage(index, it->objectId);
  --pending_;
  // The entry remembers its task, so that HandleTaskAnswer can match the answer and Disconnect can
  // give the task back.
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  computer.task = index;
  computer.taskStart = Now();
  computer.state = NC_WORKING;
  computer.progress.store(0);
  if (k == 0) {
    if (computing_) computing_->PostMessage(message);
  } else {
    SendTo(k, message);
  }
}

// Answers a reply that does not fit the computer's state by starting its connection afresh; Update
// connects it again after the reconnect wait. A state below NC_IDLE is only logged.
void CNetCalcServer::ReportInvalidStatus(int32_t k, int32_t expected) {
  if (!ValidComputer(k)) return;
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  Log(1, "Computer %s/%d has invalid status [is=%s/%d, shall be=%s/%d]. Resetting...", computer.name.c_str(),
      k, NetCalcStateName(computer.state), computer.state, NetCalcStateName(expected), expected);
  if (computer.state >= NC_IDLE) {
    // RESET goes out before the connection closes (posted after the close it could never be sent):
    // the agent then drops the result it may still send for the task it was given.
    SendTo(k, CThreadMessage(RESET));
    if (computer.thread) computer.thread->Flush();
    Disconnect(k);
    ++computer.resets;
  }
}

// Gives the held task back before the connection closes, or it would stay assigned for good and
// the run could not end. This is no failure of the task: pending_ goes up by one, while failures
// and failedBy stay as they are.
void CNetCalcServer::Disconnect(int32_t k) {
  if (!ValidComputer(k)) return;
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  if (computer.task >= 0 && computer.task < static_cast<int32_t>(tasks_.size()) &&
      tasks_[static_cast<size_t>(computer.task)].state == CNetCalcTask::ASSIGNED) {
    tasks_[static_cast<size_t>(computer.task)].state = CNetCalcTask::PENDING;
    ++pending_;
  }
  computer.task = -1;
  computer.taskStart = CGameTime::ZERO;
  computer.progress.store(0);
  // Frames of the old connection no longer count for this computer.
  if (computer.boundConnection != 0 && listener_) listener_->BindConnection(computer.boundConnection, -1);
  computer.boundConnection = 0;
  CNetCalcController::Disconnect(k);
}

// message.extra is the serial of the connection a frame came over, 0 for messages of the server's
// own threads. The origin is checked before HandleCommonMessage, so that a NET_SENT out of the
// network cannot disconnect a computer.
void CNetCalcServer::HandleMessage(int32_t code, CThreadMessage& message) {
  CNetCalcMessage m;
  const char* reason = nullptr;
  const uint32_t connection = message.extra;
  if (!DecodeNetCalcMessage(message, m, reason)) {
    Log(1, "NET: message %d refused: %s", code, reason);
    return;
  }
  // Over the network a server takes only the agents' NC2_FINISHED and NC2_FAILED; the replies of its
  // own threads carry no connection.
  if (connection != 0 && m.code != NC2_FINISHED && m.code != NC2_FAILED) {
    Log(1, "NET: %s from connection %u refused: not a message for the server", NetCalcCodeName(m.code),
        connection);
    return;
  }
  if (HandleCommonMessage(m)) return;
  switch (m.code) {
    case NET_CONNECTED: {
      Log(0, "NET: [%d] connected=%d", m.computer, m.value);
      if (!ValidComputer(m.computer) || m.computer == 0) return;
      CNetCalcComputer& computer = *computers_[static_cast<size_t>(m.computer)];
      // The call to the agent failed; the stored time starts the wait for the next attempt.
      if (m.value == 0) {
        computer.state = NC_DISCONNECTED;
        computer.lastDisconnect = Now();
        return;
      }
      // The server has reached the agent and now tells it the server's name and the agent's index.
      // The agent connects back on a second connection and answers there with NC2_FINISHED for
      // CATCH_ID, which HandleFinished waits for.
      computer.state = NC_CONNECTING_ID;
      char host[256] = {};
      const std::string& named = GetNetCalcSettings().serverHostName;
      if (!named.empty()) {
        std::snprintf(host, sizeof host, "%s", named.c_str());
      } else {
        // One byte less than the zeroed buffer, so the name is terminated even if it is cut.
        gethostname(host, sizeof host - 1);
      }
      SendTo(m.computer, MakeCatchIdMessage(host, m.computer));
      computer.deadline = Now() + CGameTime::FromSeconds(GetNetCalcSettings().acknowledgeSeconds);
      return;
    }
    case NC2_FINISHED:
    case NC2_FAILED:
      HandleFinished(m, connection);
      return;
    default:
      return;
  }
}

// Checks first who is answering, then what. The computer index is the sender's claim, so it counts
// only with the right origin: the server's own thread for 0, the bound connection for an agent.
void CNetCalcServer::HandleFinished(const CNetCalcMessage& m, uint32_t connection) {
  const int32_t k = m.computer;
  if (!ValidComputer(k)) {
    Log(1, "NET: NC2_FINISHED for computer %d refused: no such computer", k);
    return;
  }
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  if (connection == 0) {
    // The server's own computing thread answers only for computer 0.
    if (k != 0) {
      Log(1, "NET: NC2_FINISHED for computer %d refused: not from the network", k);
      return;
    }
  } else if (m.code == NC2_FINISHED && m.finishedCode == CATCH_ID) {
    uint32_t peer = 0;
    const bool known = listener_ && listener_->GetConnectionPeer(connection, peer);
    // No connection is bound yet at this point, so the acknowledgement is judged by the computer's
    // state and by the peer address, which must be that of the listed host.
    if (k == 0 || computer.state != NC_CONNECTING_ID || !known || peer != computer.address) {
      Log(1, "NET: acknowledgement for computer %d from %s refused (state %s)", k,
          known ? FormatIPv4(peer).c_str() : "a closed connection", NetCalcStateName(computer.state));
      return;
    }
    // From here on, answers for this computer have to come over this connection, until Disconnect
    // clears the binding.
    computer.boundConnection = connection;
    listener_->BindConnection(connection, k);
  } else if (computer.boundConnection == 0 || computer.boundConnection != connection) {
    Log(1, "NET: %s for computer %d refused: connection %u is not bound to it", NetCalcCodeName(m.code), k,
        connection);
    return;
  }
  if (m.code == NC2_FAILED) {
    Log(1, "NET: [%d] failed %s", k, NetCalcCodeName(m.finishedCode));
    switch (m.finishedCode) {
      case LOAD_SCENE:
        // A computer without the scene takes no task; it stays loading till the run ends.
        if (computer.state == NC_LOADING) {
          Log(1, "NET: [%d] could not load the scene: it takes no tasks", k);
        } else {
          Log(1, "NET: [%d] scene load failure ignored: the computer is %s", k,
              NetCalcStateName(computer.state));
        }
        return;
      case OBJECT_TASK:
      case TILE_TASK:
      case TILE_PART_TASK:
        HandleTaskAnswer(k, m, false);
        return;
      default:
        return;
    }
  }
  Log(0, "NET: [%d] finished", k);
  switch (m.finishedCode) {
    case LOAD_SCENE:
      if (computer.state == NC_LOADING) {
        // The next update finds the computer active and gives it a task.
        computer.state = NC_ACTIVE;
      } else {
        ReportInvalidStatus(k, NC_LOADING);
      }
      return;
    case OBJECT_TASK:
    case TILE_TASK:
    case TILE_PART_TASK:
      HandleTaskAnswer(k, m, true);
      return;
    case CATCH_ID:
      if (computer.state == NC_CONNECTING_ID) {
        Log(0, "NET: SERVER. ACTIVATING %d", k);
        // The deadline changes its meaning here: it is now the moment of activation, from which
        // Update counts the silence until a PING arrives.
        computer.deadline = Now();
        computer.state = NC_CONNECTED;
        if (computer.thread) computer.thread->Activate();
      } else {
        ReportInvalidStatus(k, NC_CONNECTING_ID);
      }
      return;
    default:
      return;
  }
}

namespace {

// The answer code of a task's kind.
int32_t TaskCommand(const CNetCalcTask& task) {
  // Must name the same command that SendNewTask builds for the kind, or HandleTaskAnswer would
  // ignore the answer. A new kind needs a case in both places.
  switch (task.kind) {
    case CNetCalcTask::KIND_OBJECT:
      return OBJECT_TASK;
    case CNetCalcTask::KIND_TILE_PART:
      return TILE_PART_TASK;
    default:
      return TILE_TASK;
  }
}

// Rows are given as first row and count: "terrain 3:5 rows 64+32" is the part with rows 64 to 95.
std::string DescribeTask(const CNetCalcTask& task) {
  char text[96];
  if (task.kind == CNetCalcTask::KIND_OBJECT) {
    std::snprintf(text, sizeof text, "object %d", task.objectId);
  } else if (task.kind == CNetCalcTask::KIND_TILE_PART) {
    std::snprintf(text, sizeof text, "terrain %d:%d rows %d+%d", task.tileX, task.tileZ, task.firstRow,
                  task.rowCount);
  } else {
    std::snprintf(text, sizeof text, "terrain %d:%d", task.tileX, task.tileZ);
  }
  return text;
}

}  // namespace

// Books the answer of a task, done or failed. Either way the computer is active again, so that the
// next update can give it more work.
void CNetCalcServer::HandleTaskAnswer(int32_t k, const CNetCalcMessage& m, bool done) {
  CNetCalcComputer& computer = *computers_[static_cast<size_t>(k)];
  // Only the holder's answer for the very task it holds counts: an answer of an earlier assignment (a
  // computer dropped and given other work since) or for another task changes nothing.
  const bool holds = computer.state == NC_WORKING && computer.task >= 0 && computer.task == m.task &&
                     static_cast<size_t>(computer.task) < tasks_.size() &&
                     tasks_[static_cast<size_t>(computer.task)].state == CNetCalcTask::ASSIGNED &&
                     TaskCommand(tasks_[static_cast<size_t>(computer.task)]) == m.finishedCode;
  if (!holds) {
    Log(1, "NET: [%d] answer %s for task %d ignored: the computer is %s with task %d", k,
        NetCalcCodeName(m.finishedCode), m.task, NetCalcStateName(computer.state), computer.task);
    return;
  }
  // Taken before computer.task is reset, since the index is lost after that.
  CNetCalcTask& task = tasks_[static_cast<size_t>(computer.task)];
  computer.task = -1;
  const CGameTime now = Now();
  // Only answered tasks add to the work time; Disconnect throws the start time away.
  computer.workTime += now - computer.taskStart;
  computer.taskStart = CGameTime::ZERO;
  computer.progress.store(0);
  computer.state = NC_ACTIVE;
  if (done) {
    // Has to be set before PageDone, which looks for parts of the tile that are not done and would
    // otherwise find this one.
    task.state = CNetCalcTask::DONE;
    --unfinished_;
    ++computer.finished;
    PageDone(task);
    return;
  }
  // The task waits again and unfinished_ is unchanged, as the task had not been counted as done.
  task.state = CNetCalcTask::PENDING;
  ++pending_;
  ++task.failures;
  task.failedBy.push_back(k);
  // Failures are counted per task over all computers, and a limit of 0 or less acts as 1. With a
  // limit of 3, the third failure ends the run, whoever caused it.
  const int32_t limit = std::max(1, GetNetCalcSettings().taskFailureLimit);
  Log(1, "NC: task %d (%s) failed on computer %d (failure %d of %d)", m.task, DescribeTask(task).c_str(), k,
      task.failures, limit);
  if (task.failures >= limit) {
    char why[160];
    std::snprintf(why, sizeof why, "task %d (%s) failed %d times", m.task, DescribeTask(task).c_str(),
                  task.failures);
    Fail(why);
  }
}

// The first reason is kept, later ones are ignored. This only marks the run: SendNewTask gives out
// nothing more, and the next update shuts it down.
void CNetCalcServer::Fail(const std::string& why) {
  if (result_ == NC_RUN_FAILED) return;
  result_ = NC_RUN_FAILED;
  failure_ = why;
  Log(1, "NC: the bake failed: %s", why.c_str());
}

// Looks at the pictures on disk and not at the task states, so a task reported as done whose page
// was not written is found. The parts of a tile lead to the same path, which is listed once.
std::vector<std::string> CNetCalcServer::FindMissingPages() const {
  std::vector<std::string> missing;
  const auto need = [&](const std::string& path) {
    if (!LightmapPagePictureExists(path.c_str()) &&
        std::find(missing.begin(), missing.end(), path) == missing.end())
      missing.push_back(path);
  };
  for (const CNetCalcTask& task : tasks_) {
    if (task.kind == CNetCalcTask::KIND_OBJECT) {
      CBaseObject* object = gObjectManager ? gObjectManager->FindObjectByID(task.objectId) : nullptr;
      auto* mesh = dynamic_cast<CMeshObject*>(object);
      if (!mesh) continue;  // gone from the scene: no page of it is wanted
      for (const std::string& path : GetObjectLightmapPagePaths(*mesh)) need(path);
      continue;
    }
    CTerrainTile* tile =
        gObjectManager ? gObjectManager->GetTerrain().GetTile(task.tileX, task.tileZ) : nullptr;
    // A tile that is gone or has a lightmap size below 2 wants no page.
    if (!tile || tile->GetLightmapSize() < 2) continue;
    char path[600];
    const CTerrainLightmapTexture page(task.tileX, task.tileZ);
    if (page.GetFileName(path, sizeof path)) {
      need(path);
    } else {
      // Without a folder there is no path to test; this text stands in for it, so that the tile is
      // named among the missing pages.
      std::snprintf(path, sizeof path, "terrain.%02d.%02d.tga (no lightmaps folder)", task.tileX, task.tileZ);
      need(path);
    }
  }
  return missing;
}

// Acts only on a run that is going on or has failed, so a second Shutdown changes nothing. Fail
// keeps an earlier reason, so the checks below can follow one another without hiding the first
// cause.
void CNetCalcServer::FinishRun() {
  if (result_ != NC_RUN_RUNNING && result_ != NC_RUN_FAILED) return;
  if (unfinished_ > 0) Fail(std::to_string(unfinished_) + " of its tasks are unfinished");
  // Named also for a run that failed: what it leaves to bake.
  missingPages_ = FindMissingPages();
  for (const std::string& page : missingPages_) Log(1, "NC: the page %s is missing", page.c_str());
  if (!missingPages_.empty()) Fail(std::to_string(missingPages_.size()) + " pages are missing");
  if (result_ == NC_RUN_FAILED) {
    Log(1, "NC: no new lightmap pack: the old one stays");
    return;
  }
  // Without buildPack_ the run is complete as soon as the pages are there.
  if (buildPack_ && gObjectManager) {
    // Built from every picture there is and put in place in one rename.
    if (!WriteSceneLightmapPack(*gObjectManager, true)) {
      Fail("the lightmap pack could not be written");
      return;
    }
    // Loaded only after the pack was written; on a failed write the scene keeps the lightmaps it
    // has.
    gObjectManager->LoadLightmaps();
  }
  result_ = NC_RUN_COMPLETE;
  Log(0, "NC: every page is baked");
}

// Tells the computing thread that a terrain page has all its rows. For a tile in three parts the
// first two answers return in the loop and the third one posts the message; object pages need
// none.
void CNetCalcServer::PageDone(const CNetCalcTask& done) {
  if (!computing_ || done.kind == CNetCalcTask::KIND_OBJECT) return;
  if (done.kind == CNetCalcTask::KIND_TILE_PART) {
    for (const CNetCalcTask& t : tasks_) {
      if (t.kind == CNetCalcTask::KIND_TILE_PART && t.tileX == done.tileX && t.tileZ == done.tileZ &&
          t.state != CNetCalcTask::DONE)
        return;
    }
  }
  // Shutdown stops the computing thread, which takes its queue first, before the pack is built.
  CThreadMessage ready =
      MakeTilePageReadyMessage(done.tileX, done.tileZ, done.kind == CNetCalcTask::KIND_TILE_PART);
  computing_->PostMessage(ready);
}

// ---- agent -----------------------------------------------------------------------------------------

void CNetCalcAgent::Start() {
  if (running_.load()) return;
  running_.store(true);
  ClearTables();
  ownIndex_.store(0);
  // Forgets the server of an earlier run, so that any server of the list may claim the agent
  // again.
  serverConnection_ = 0;
  serverAddress_ = 0;
  commandsHeld_ = 0;
  const CNetCalcSettings& settings = GetNetCalcSettings();
  bool listed = false;
  servers_ = ReadNetServerList(!serverListFolder_.empty() ? serverListFolder_.c_str()
                               : gMainFeel                ? gMainFeel->GetGlobalsDirectory()
                                                          : "",
                               ResolveNetCalcHost, &listed);
  // The agent still starts and listens, but ListedServer then finds nobody and CATCH_ID is
  // refused.
  if (servers_.empty()) Log(1, "NET: NetServers.lst names no server that resolves: the agent obeys none");
  uint32_t listenAddress = 0;
  if (!ParseIPv4(settings.agentListenAddress.c_str(), listenAddress)) {
    Log(1, "NET: the agent's listening address \"%.64s\" is no IPv4 address: it listens on 127.0.0.1",
        settings.agentListenAddress.c_str());
    // An address that cannot be read narrows the listener to this machine instead of opening it to
    // every interface.
    listenAddress = htonl(INADDR_LOOPBACK);
  }
  std::string names;
  for (const CNetAgentHost& server : servers_)
    names += (names.empty() ? "" : ", ") + FormatIPv4(server.address);
  Log(0, "NET: agent listening on %s, obeying %s%s", FormatIPv4(listenAddress).c_str(), names.c_str(),
      listed ? "" : " (no NetServers.lst: the local host)");
  // Entry 0 stands for the server. It has no thread until an accepted CATCH_ID puts one in, so
  // SendTo(0) does nothing before that.
  AddComputer("Remote", nullptr, NC_IDLE);
  auto listener = std::make_unique<CNCNetThread>(0, nullptr);
  std::vector<uint32_t> allowed;
  for (const CNetAgentHost& server : servers_) allowed.push_back(server.address);
  listener->RestrictPeers(std::move(allowed), "not a server of the list");
  listener->SetListenAddress(listenAddress);
  listener->Start();
  listener->PostListen(settings.agentPort);
  {
    std::lock_guard lock(tableLock_);
    listener_ = std::move(listener);
  }
  StartComputingThread();
}

// The result points into servers_ and holds until the next Start reads the list again.
const CNetAgentHost* CNetCalcAgent::ListedServer(uint32_t address) const {
  for (const CNetAgentHost& server : servers_) {
    if (server.address == address) return &server;
  }
  return nullptr;
}

// The test for 0 comes first because serverConnection_ is 0 too until a CATCH_ID is accepted;
// without it, equal zeros would pass as the server.
bool CNetCalcAgent::FromServer(const CNetCalcMessage& m, uint32_t connection) {
  if (connection != 0 && connection == serverConnection_) return true;
  Log(1, "NET: %s from connection %u refused: not the server's connection", NetCalcCodeName(m.code),
      connection);
  return false;
}

void CNetCalcAgent::HandleMessage(int32_t code, CThreadMessage& message) {
  CNetCalcMessage m;
  const char* reason = nullptr;
  const uint32_t connection = message.extra;
  if (!DecodeNetCalcMessage(message, m, reason)) {
    Log(1, "NET: message %d refused: %s", code, reason);
    return;
  }
  // The server's commands; everything else an agent takes comes from its own threads.
  const bool wire = m.code == LOAD_SCENE || m.code == OBJECT_TASK || m.code == TILE_TASK ||
                    m.code == TILE_PART_TASK || m.code == CATCH_ID || m.code == RESET;
  if (connection != 0 && !wire) {
    Log(1, "NET: %s from connection %u refused: not a message for an agent", NetCalcCodeName(m.code),
        connection);
    return;
  }
  if (connection == 0 && wire) return;  // commands come over the network only
  if (HandleCommonMessage(m)) return;
  switch (m.code) {
    case LOAD_SCENE:
    case OBJECT_TASK:
    case TILE_TASK:
    case TILE_PART_TASK:
      if (!FromServer(m, connection)) return;
      if (m.code == LOAD_SCENE && !IsPlainSceneName(m.text)) {
        Log(1, "NET: LOAD_SCENE \"%.64s\" refused: a scene name is a plain name", m.text.c_str());
        return;
      }
      // A new command ends the dropping that an earlier RESET asked for.
      flag_ = false;
      Log(0, "NET: %d PASSING NC2_COMMAND", GetOwnIndex());
      if (computing_) {
        computing_->PostMessage(message);
        // Counts the commands the computing thread still owes an answer for; CATCH_ID uses it to
        // tell whether the agent is busy.
        ++commandsHeld_;
      }
      return;
    case NC2_FINISHED:
    case NC2_FAILED:
      Log(0, "NET: %d PASSING %s", GetOwnIndex(), NetCalcCodeName(m.code));
      // Lowered before the flag_ test, because a dropped answer ends its command too; otherwise
      // the agent would seem busy for good.
      if (commandsHeld_ > 0) --commandsHeld_;
      // RESET drops a single answer: the first one clears the flag, the next goes to the server
      // again.
      if (flag_) {
        flag_ = false;
        return;
      }
      SendTo(0, message);
      return;
    case NET_CONNECTED:
      Log(0, "NET: [%d] connected to server = %d", m.computer, m.value);
      if (!ValidComputer(m.computer)) return;
      // The connection back to the server stands. PING is allowed first, then the acknowledgement
      // goes out with the index the server gave, which completes the server's NC_CONNECTING_ID
      // step.
      if (m.value == 1) {
        CNetCalcComputer& computer = *computers_[static_cast<size_t>(m.computer)];
        computer.state = NC_CONNECTED;
        if (computer.thread) computer.thread->Activate();
        SendTo(m.computer, MakeFinishedMessage(GetOwnIndex(), CATCH_ID, 0));
      } else {
        // The agent does not try again by itself; the server's deadline passes, and its next call
        // brings a new CATCH_ID.
        computers_[static_cast<size_t>(m.computer)]->state = NC_IDLE;
      }
      return;
    case CATCH_ID: {
      uint32_t peer = 0;
      uint32_t named = 0;
      // The address is that of the accepted connection and not one the message claims. A
      // connection that has closed meanwhile is ignored.
      if (!listener_ || !listener_->GetConnectionPeer(connection, peer)) return;
      const CNetAgentHost* listed = ListedServer(peer);
      if (!listed) {
        Log(1, "NET: CATCH_ID from %s refused: not a server of the list", FormatIPv4(peer).c_str());
        return;
      }
      // The name in the message also becomes the host of the new thread, so it must resolve to the
      // address the message came from.
      if (!ResolveNetCalcHost(m.text.c_str(), named) || named != peer) {
        Log(1, "NET: CATCH_ID naming %.64s refused: it came from %s", m.text.c_str(),
            FormatIPv4(peer).c_str());
        return;
      }
      // Once accepted, a server's address holds until the next Start; other servers of the list
      // are refused.
      if (serverAddress_ != 0 && serverAddress_ != peer) {
        Log(1, "NET: CATCH_ID from %s refused: the agent serves %s", FormatIPv4(peer).c_str(),
            FormatIPv4(serverAddress_).c_str());
        return;
      }
      // The server keeps its agent while it is connected and until the work it gave is done: another
      // connection (any process of the server's computer) cannot take the agent from its bake.
      if (serverConnection_ != 0 && connection != serverConnection_) {
        uint32_t serverPeer = 0;
        if (listener_->GetConnectionPeer(serverConnection_, serverPeer)) {
          Log(1, "NET: CATCH_ID from connection %u refused: the server's connection %u is open", connection,
              serverConnection_);
          return;
        }
        // Reached when the server's old connection is gone. With one command still held the new
        // connection is refused; after its answer the count is 0 and the next CATCH_ID is taken.
        if (commandsHeld_ > 0) {
          Log(1,
              "NET: CATCH_ID from connection %u refused: the agent works on a command of its server till it "
              "ends",
              connection);
          return;
        }
      }
      Log(0, "NET: CATCH_ID SERVER %s MY_ID %d", m.text.c_str(), m.computer);
      // Nothing is changed until all checks above have passed, so a refused CATCH_ID leaves the
      // present server in place.
      serverConnection_ = connection;
      serverAddress_ = peer;
      listener_->BindConnection(connection, 0);
      // Two numbers are in use: the server may know this agent as 2, which the acknowledgement
      // carries, while the server is entry 0 here.
      ownIndex_.store(m.computer);
      auto thread = std::make_unique<CNCNetThread>(0, m.text.c_str());
      thread->Start();
      // Taken before the move empties the unique_ptr; the object lives on in entry 0. The connect
      // is posted only after ReplaceThread, when the old thread has stopped and the new one is in
      // the table.
      CNCNetThread* started = thread.get();
      ReplaceThread(0, std::move(thread));
      // The server is reached at the address its CATCH_ID came from, on the port its list entry names.
      started->PostConnect(listed->port != 0 ? listed->port : GetNetCalcSettings().serverPort);
      return;
    }
    case RESET:
      if (!FromServer(m, connection)) return;
      // Nothing is sent to the computing thread: it finishes its work, and only the answer is
      // dropped.
      flag_ = true;
      return;
    default:
      return;
  }
}

// ---- lightmap files --------------------------------------------------------------------------------

void DeleteAllLightmapFiles() {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder || !gFileSystem) return;
  Log(0, "Deleting lightmaps from %s", folder);
  const std::string base = folder;
  // The names are collected first and deleted after the finder has closed, so the folder does not
  // change while it is being read. Subfolders are left alone.
  std::vector<std::string> files;
  {
    CFileFinder finder((base + "\\").c_str(), "*");
    while (const char* name = finder.Next()) {
      if (finder.IsDirectory() || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // The pack stays until a whole new one replaces it.
      if (strcasecmp(name, "lightmaps_texture.pak") == 0) continue;
      files.push_back(base + "\\" + name);
    }
  }
  for (const std::string& file : files) gFileSystem->KillFile(file.c_str(), nullptr, nullptr, false);
}
