#pragma once
// The computation farm's controllers. CNetCalcServer turns every terrain tile and mesh object that
// needs lightmaps into a task (a tile into parts of its rows when more than one computer bakes: the
// server assembles the page once all its parts are done), connects to the agents of "NetAgents.lst",
// brings each to the current scene and hands out tasks one at a time, baking on its own computer
// (computer 0, "Local") as well; when every task is done it builds the lightmap pack. CNetCalcAgent waits
// for a server, passes its commands to the computing thread and sends the results back.
//
// A server that cannot listen (its port taken) hears no agent: it bakes alone when it computes
// locally, else its run fails at once. Without local computing the run also fails when no agent has
// been connected for agentWaitSeconds (none came, or every one is gone).
//
// A bake either finishes with every page or says it failed. A task is done only by its holder's answer
// for the very task it holds; any other answer is logged and changes nothing. A task that could not be
// baked (NC2_FAILED) goes back to the pending tasks, for a computer that has not failed it when there is
// one, and its taskFailureLimit-th failure ends the run as failed. At the run's end the server checks
// that every page of its tasks is there and only then builds the pack, written whole beside the old
// one and put in its place in one rename; a run that failed, was stopped or misses a page leaves the
// old pack as it was (GetRunResult, GetMissingPages). An agent never writes the pack: it writes only
// the pages of its tasks.
//
// The controllers run on the main thread, driven by the local agent thread (Pump), which hands them
// every reply of the farm's threads and calls Update. The network threads read the own index, write
// the PING record (RecordPing) and, at an agent, read computer 0's progress; those are atomic or under
// the table lock.
//
// What comes over the network is trusted only as far as it is checked: the server takes connections
// only from the list's addresses and binds a connection to computer k at its acknowledgement (k
// connecting, the peer's address that of k's host); later frames must carry k and come over that
// connection. The agent takes connections only from the servers of "NetServers.lst" (the local host
// when there is none) on the address its settings name, CATCH_ID only when its host resolves to the
// sender's address, and from then on commands only over that connection; a CATCH_ID over another
// connection is refused while the server's connection is open and while the agent still works on a
// command of its server (its scene load or its task). Everything else is logged and dropped.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/ThreadMessage.h"
#include "core/time/GameTime.h"
#include "world/farm/NetCalcProtocol.h"

class CBaseObject;
class CNCComputingThread;
class CNCNetThread;

enum ENetCalcComputerState : int32_t {
  NC_DISCONNECTED = 0,
  NC_IDLE = 1,
  NC_CONNECTING = 2,
  NC_CONNECTING_ID = 3,
  NC_CONNECTED = 4,
  NC_LOADING = 5,
  NC_ACTIVE = 6,
  NC_WORKING = 7,
};
// "disconnected", "idle", "connecting", "connecting.", "connected", "loading", "active", "working".
const char* NetCalcStateName(int32_t state);

struct CNetCalcTask {
  // KIND_TILE_PART: rows firstRow to firstRow + rowCount - 1 of a tile's page, one of the parts that
  // together make the page (a run with more than one computer splits every tile so).
  enum EKind : int32_t { KIND_TILE = 1, KIND_OBJECT = 2, KIND_TILE_PART = 3 };
  enum EState : int32_t { PENDING = 0, ASSIGNED = 1, DONE = 2 };
  int32_t kind = KIND_TILE;
  int32_t objectId = 0;
  int32_t tileX = 0, tileZ = 0;
  int32_t firstRow = 0, rowCount = 0;
  int32_t state = PENDING;
  int32_t failures = 0;           // NC2_FAILED answers for it
  std::vector<int32_t> failedBy;  // the computers that answered them
};

enum ENetCalcRunResult : int32_t {
  NC_RUN_NONE = 0,  // no run yet
  NC_RUN_RUNNING = 1,
  NC_RUN_COMPLETE = 2,  // every task done, every page there, the pack written (when it builds one)
  NC_RUN_FAILED = 3,    // the old pack stays
};

struct CNetCalcComputer {
  std::string name;
  std::unique_ptr<CNCNetThread> thread;
  int32_t state = NC_DISCONNECTED;
  int32_t task = -1;
  int32_t finished = 0;
  CGameTime workTime, taskStart, lastDisconnect, deadline;
  std::atomic<float> progress{0};
  int32_t resets = 0;
  uint32_t address = 0;          // the host's IPv4 address (network order); 0 for computer 0
  int32_t port = 0;              // the agent's port
  uint32_t boundConnection = 0;  // the accepted connection acknowledged for this computer
};

class CNetCalcController {
 public:
  // agent: the agent's controller (its PINGs carry its progress).
  explicit CNetCalcController(bool agent = false);
  // Stops what still runs (without building the pack) and frees the tables.
  virtual ~CNetCalcController();
  CNetCalcController(const CNetCalcController&) = delete;
  CNetCalcController& operator=(const CNetCalcController&) = delete;

  virtual void Disconnect(int32_t computer);
  virtual void HandleMessage(int32_t code, CThreadMessage& message);
  virtual void Update() {}
  // Not virtual: the farm's threads ask it while a controller may be in its destructor.
  bool IsAgent() const { return agent_; }

  // Stops every farm thread, ends the run (the server builds the lightmap pack from scratch when its
  // run is whole, FinishRun), logs "NET: Shutdown..." and empties the tables. Main thread.
  void Shutdown();
  void Stop() { Shutdown(); }

  // Computer 0's progress of its current task (0 to 1), when there is a computer 0. Any thread.
  void SetLocalProgress(float progress);
  float GetLocalProgress() const;

  // A PING that a network thread took (checked against its connection's binding): the last-PING time
  // of the computer's network thread, and at a server the agent's progress and priority class.
  void RecordPing(const CNetCalcMessage& ping);

  int32_t GetOwnIndex() const { return ownIndex_.load(); }
  bool IsRunning() const { return running_.load(); }

  // Main thread (tests and the editor).
  int32_t GetComputerCount() const { return static_cast<int32_t>(computers_.size()); }
  const CNetCalcComputer& GetComputer(int32_t k) const { return *computers_[static_cast<size_t>(k)]; }
  const std::vector<CNetCalcTask>& GetTasks() const { return tasks_; }
  int32_t GetUnfinishedCount() const { return unfinished_; }
  int32_t GetPendingCount() const { return pending_; }
  CNCNetThread* GetListener() const { return listener_.get(); }
  CNCComputingThread* GetComputingThread() const { return computing_.get(); }

 protected:
  // Adds a computer record (under the table lock).
  CNetCalcComputer& AddComputer(const char* name, std::unique_ptr<CNCNetThread> thread, int32_t state);
  // Gives computer k a new network thread, stopping the old one first.
  void ReplaceThread(int32_t k, std::unique_ptr<CNCNetThread> thread);
  void ClearTables();
  void StartComputingThread();
  // Every farm thread quit and waited for.
  void StopThreads();
  // What the run leaves behind, after its threads stopped and before the tables go: nothing at an
  // agent (its pages are written as its tasks are done).
  virtual void FinishRun() {}
  // The base's handling of NET_SENT and NET_LOST; false for other codes.
  bool HandleCommonMessage(const CNetCalcMessage& m);
  // Sends a message to computer k through its network thread.
  void SendTo(int32_t k, const CThreadMessage& message);
  bool ValidComputer(int32_t k) const { return k >= 0 && k < GetComputerCount(); }
  static CGameTime Now();

  std::vector<CNetCalcTask> tasks_;
  std::vector<std::unique_ptr<CNetCalcComputer>> computers_;
  mutable std::mutex tableLock_;  // the computer table's shape and threads, against the network threads
  int32_t unfinished_ = 0;
  int32_t pending_ = 0;
  std::atomic<int32_t> ownIndex_{0};
  std::unique_ptr<CNCNetThread> listener_;
  std::unique_ptr<CNCComputingThread> computing_;
  std::atomic<bool> running_{false};
  // The server's local computing flag; the agent's reset-pending flag.
  bool flag_ = false;
  const bool agent_;
};

class CNetCalcServer : public CNetCalcController {
 public:
  // Local computing on.
  CNetCalcServer();

  // Starts a run over the current scene: mode 0 every task (the lightmaps folder emptied first), 1 the
  // pages without a file, 2 the selected tiles and objects.
  void Start(int32_t selectionMode);

  void Disconnect(int32_t computer) override;
  void HandleMessage(int32_t code, CThreadMessage& message) override;
  void Update() override;
  void SendNewTask(int32_t computer);
  void ReportInvalidStatus(int32_t computer, int32_t expected);

  void SetLocalComputing(bool on) { flag_ = on; }
  // The folder of "NetAgents.lst": the globals folder unless one is set here.
  void SetAgentListFolder(const std::string& folder) { agentListFolder_ = folder; }
  // Off: a whole run writes no pack (the caller writes one of its own, WriteSceneLightmapPack).
  void SetBuildPack(bool on) { buildPack_ = on; }
  int32_t GetSelectionMode() const { return selectionMode_; }

  // How the last run ended; while it runs NC_RUN_RUNNING.
  int32_t GetRunResult() const { return result_; }
  // Why it failed (empty unless it did).
  const std::string& GetFailure() const { return failure_; }
  // The pages of the run's tasks that were not there at its end (their engine paths).
  const std::vector<std::string>& GetMissingPages() const { return missingPages_; }

 protected:
  void FinishRun() override;

 private:
  void HandleFinished(const CNetCalcMessage& m, uint32_t connection);
  // A task answer of computer k (NC2_FINISHED or NC2_FAILED for 77, 78, 89): counted only when k holds
  // that very task.
  void HandleTaskAnswer(int32_t k, const CNetCalcMessage& m, bool done);
  // Ends the run as failed: no more tasks go out and the next update shuts it down.
  void Fail(const std::string& why);
  // Whether computer k may take the pending task: one it failed only when no other computer that
  // takes tasks (active or working) has not failed it.
  bool MayTake(const CNetCalcTask& task, int32_t k) const;
  // The engine paths of the pages the done tasks were to write and that are not there.
  std::vector<std::string> FindMissingPages() const;
  // splitTiles: every terrain tile as parts of its rows, not as one task.
  void AddTasks(int32_t mode, bool splitTiles);
  // A tile's page is done (a whole-tile task, or the last of its parts): the computing thread assembles
  // it when it was baked in parts and makes its compressed cache, while the others bake on.
  void PageDone(const CNetCalcTask& done);

  // At each update: a listener that could not listen leaves the tasks to computer 0, or fails the run
  // when it takes none; without local computing a run whose agents stay away too long fails.
  void CheckReachable();

  int32_t selectionMode_ = 0;
  CGameTime agentSeen_;  // the last update that found an agent connected (or the run's start)
  bool listenReported_ = false;
  std::string agentListFolder_;
  bool buildPack_ = true;
  int32_t result_ = NC_RUN_NONE;
  std::string failure_;
  std::vector<std::string> missingPages_;
};

class CNetCalcAgent : public CNetCalcController {
 public:
  CNetCalcAgent() : CNetCalcController(true) {}
  // Listens on the settings' agent address and port for the servers of "NetServers.lst" (the local host
  // when the file is missing).
  void Start();
  void HandleMessage(int32_t code, CThreadMessage& message) override;

  // The folder of "NetServers.lst": the globals folder unless one is set here.
  void SetServerListFolder(const std::string& folder) { serverListFolder_ = folder; }
  // The connection and address of the server whose CATCH_ID was taken (0 for none).
  uint32_t GetServerConnection() const { return serverConnection_; }
  const std::vector<CNetAgentHost>& GetServers() const { return servers_; }

 private:
  // A command of the server: true when it came over the server's connection.
  bool FromServer(const CNetCalcMessage& m, uint32_t connection);
  // The listed server of that address, or null.
  const CNetAgentHost* ListedServer(uint32_t address) const;

  uint32_t serverConnection_ = 0;
  uint32_t serverAddress_ = 0;
  int32_t commandsHeld_ = 0;  // the server's commands passed to the computing thread and not answered
  std::string serverListFolder_;
  std::vector<CNetAgentHost> servers_;
};

// The active controller: set by the start-up (and tests), read by the farm's threads.
extern std::atomic<CNetCalcController*> gNetCalcController;

// Deletes every file directly in the scene's lightmaps folder after logging "Deleting lightmaps from
// %s", but the pack "lightmaps_texture.pak": it stays until a whole new pack replaces it. Folders
// inside stay, and links are removed, never followed. Main thread.
void DeleteAllLightmapFiles();
