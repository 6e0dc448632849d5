#pragma once
// The computation farm's messages: their codes, their layout inside a thread message and on the TCP
// connections, the checks every message from outside passes before use, the frame splitter of a
// connection, the agent list "NetAgents.lst" and the list of the servers an agent obeys, "NetServers.lst".
//
// A TCP frame is a 32-bit little-endian length n and then n bytes: the message's code and payload as
// in the thread message (n is its write length). A frame from a peer is accepted only when
// 4 <= n < 504, its payload has exactly the size of its code (texts bounded by the frame and
// zero-terminated inside it) and every index and range it carries lies in the protocol's bounds
// (computer indexes 0 to kNetCalcMaxAgents, an agent's own index from 1, task indexes from 0, tiles of
// the 64 x 64 grid, rows inside the largest page); anything else is a hostile or broken peer, and its
// connection is closed.
//
// Everything here keeps no state beyond the objects it is given: any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/threads/ThreadMessage.h"

enum ENetCalcCode : int32_t {
  NC_QUIT = 19,
  LOAD_SCENE = 76,
  OBJECT_TASK = 77,
  TILE_TASK = 78,
  NC2_FINISHED = 79,
  NET_CONNECT = 80,
  NET_CONNECTED = 81,
  NET_SEND = 82,
  NET_SENT = 83,
  NET_LISTEN = 84,
  NET_LOST = 85,
  PING = 86,
  CATCH_ID = 87,
  RESET = 88,
  // Rows of a terrain tile's page (task index, tile x, tile z, first row, row count): one part of a tile
  // that several computers bake together. Answered with NC2_FINISHED of this code.
  TILE_PART_TASK = 89,
  // The server to its own computing thread, never over the network: a tile's page is done (tile x, tile
  // z, 1 when it is still to be assembled from its parts): the thread writes it and its compressed cache
  // while the agents bake on, so that the pack at the run's end finds the caches made.
  TILE_PAGE_READY = 90,
  // A command that could not be done (computer index, the command's code 76, 77, 78 or 89, task index;
  // 0 for 76), as NC2_FINISHED tells one that was: from the computing thread to the local agent thread
  // and from an agent to its server (TCP). A task answered so goes back to the pending tasks.
  NC2_FAILED = 91,
};

// The message name of a code ("LOAD_SCENE", ...), "?" for others.
const char* NetCalcCodeName(int32_t code);

// Fixed figures of the protocol.
constexpr int32_t kNetCalcServerPort = 20320;
constexpr int32_t kNetCalcAgentPort = 20321;
constexpr int32_t kNetCalcReadSize = 65536;
// A frame's n is below this (the NET_SEND wrapper holds n + 4 bytes in a 512-byte payload).
constexpr int32_t kNetCalcFrameLimit = 504;
constexpr size_t kNetCalcMaxHostName = 255;
constexpr size_t kNetCalcMaxSceneName = 259;
// The farm's largest computer index: agents are 1 to this (the list's further hosts are left out), 0 is
// the server's own computer.
constexpr int32_t kNetCalcMaxAgents = 1024;
// The terrain grid's side: a tile's x and z lie in 0 to 63.
constexpr int32_t kNetCalcGridSize = 64;
// The largest page side, so the bound of a part's rows (first row + row count).
constexpr int32_t kNetCalcMaxPageSide = 4096;

// The farm's ports and time limits. The defaults are the protocol's; tests shorten them. Set before a
// controller starts; the farm's threads only read them.
struct CNetCalcSettings {
  int32_t serverPort = kNetCalcServerPort;
  int32_t agentPort = kNetCalcAgentPort;
  int32_t netThreadWaitMs = 100;  // a network thread's longest wait (its PING period)
  int32_t localAgentWaitMs = 50;  // the local agent thread's longest wait
  int32_t sendTimeoutMs = 100;    // SO_SNDTIMEO of a connection (also bounds connect)
  double acknowledgeSeconds = 2;  // CATCH_ID to its acknowledgement
  double pingSeconds = 5;         // silence after which a computer is dropped
  double reconnectSeconds = 5;    // a dropped computer's wait before it is connected again
  // A server that leaves the tasks to its agents (local computing off) ends its run as failed when no
  // agent has been connected for this long: from the start, or since the last one was lost.
  double agentWaitSeconds = 60;
  int32_t pingFailureLimit = 10;  // failed PING sends in a row that close a connection
  // An accepted connection that sends nothing for this long is closed (every live peer PINGs).
  double idleConnectionSeconds = 10;
  // The failures of one task after which the bake ends as failed (each failure returns it to the
  // pending tasks, for another computer when there is one).
  int32_t taskFailureLimit = 3;
  // The address an agent listens on (dotted IPv4; "0.0.0.0" for every interface). The loopback by
  // default: an agent obeys the local host unless "NetServers.lst" names others, and on other
  // interfaces it would only meet connections it refuses.
  std::string agentListenAddress = "127.0.0.1";
  // The name CATCH_ID gives the agents to connect back to: the system's host name unless set (a
  // server whose host name its agents resolve to another address than they see it from names one).
  std::string serverHostName;
};
CNetCalcSettings& GetNetCalcSettings();

// --- Building messages -----------------------------------------------------------------------------
CThreadMessage MakeLoadSceneMessage(const char* sceneName);
CThreadMessage MakeObjectTaskMessage(int32_t task, int32_t objectId);
CThreadMessage MakeTileTaskMessage(int32_t task, int32_t tileX, int32_t tileZ);
CThreadMessage MakeTilePartTaskMessage(int32_t task, int32_t tileX, int32_t tileZ, int32_t firstRow,
                                       int32_t rowCount);
CThreadMessage MakeFinishedMessage(int32_t computer, int32_t finishedCode, int32_t task);
CThreadMessage MakeFailedMessage(int32_t computer, int32_t command, int32_t task);
CThreadMessage MakeTilePageReadyMessage(int32_t tileX, int32_t tileZ, bool fromParts);
CThreadMessage MakeCatchIdMessage(const char* host, int32_t computer);
// From a server: the index only; from an agent also its progress and priority class.
CThreadMessage MakePingMessage(int32_t computer);
CThreadMessage MakeAgentPingMessage(int32_t computer, float progress, int32_t priorityClass);
// NET_SEND around a message: false (nothing made) when the message is not shorter than 504 bytes.
bool WrapSendMessage(const CThreadMessage& message, CThreadMessage& wrapper);

// --- Reading messages ------------------------------------------------------------------------------
// One decoded message of the farm's set.
struct CNetCalcMessage {
  int32_t code = 0;
  int32_t computer = 0;      // NC2_FINISHED, PING, CATCH_ID; the thread's index for 81 and 83
  int32_t finishedCode = 0;  // NC2_FINISHED; NC2_FAILED: the command that failed
  int32_t task = 0;          // OBJECT_TASK, TILE_TASK, NC2_FINISHED
  int32_t objectId = 0;      // OBJECT_TASK
  int32_t tileX = 0, tileZ = 0;
  int32_t firstRow = 0, rowCount = 0;  // TILE_PART_TASK
  int32_t value = 0;  // NET_CONNECT, NET_LISTEN: the port; NET_CONNECTED, NET_SENT: success; TILE_PAGE_READY:
                      // from parts
  uint32_t address = 0;    // NET_LOST: the peer's IPv4 address in network order
  std::string text;        // LOAD_SCENE: the scene name; CATCH_ID: the host name
  bool agentPing = false;  // PING with progress and priority class
  float progress = 0;
  int32_t priorityClass = 0;
};

// Decodes the n bytes of a message (code and payload). False, with the reason, when n or the payload
// does not fit the code exactly, a text has no zero inside the frame or is too long, an index or range
// lies outside the protocol's bounds, or the code is not one of the set.
bool DecodeNetCalcMessage(const uint8_t* bytes, int32_t n, CNetCalcMessage& out, const char*& reason);
bool DecodeNetCalcMessage(const CThreadMessage& message, CNetCalcMessage& out, const char*& reason);
// Whether a code may arrive over TCP (76 to 79, 86 to 89, 91).
bool IsNetCalcWireCode(int32_t code);

// A scene name that LOAD_SCENE may carry: not empty, at most 259 characters, no separator ("\\",
// "/"), no drive (":"), no "..".
bool IsPlainSceneName(const std::string& name);

// --- Frames ----------------------------------------------------------------------------------------
// The frame of a message: n and the n bytes, appended to out.
void AppendNetCalcFrame(const CThreadMessage& message, std::vector<uint8_t>& out);

// Splits a connection's byte stream into frames. A frame cut across reads is kept until the rest
// arrives, so it is delivered once; its bytes stay bounded (at most one frame). A bad length stops the
// splitter for good: the connection is to be closed.
class CNetCalcFrameSplitter {
 public:
  // Feeds a read's bytes; each whole frame's n bytes go to sink in order. False when a length is out
  // of range (reason says so) or the sink refused a frame (it returns false); nothing is delivered
  // after that.
  template <typename Sink>
  bool Feed(const uint8_t* data, size_t size, Sink&& sink, const char*& reason) {
    if (failed_) {
      reason = "connection already refused";
      return false;
    }
    for (;;) {
      const uint8_t* frame = nullptr;
      int32_t n = 0;
      const int step = Next(data, size, frame, n, reason);
      if (step == 0) return true;
      if (step < 0 || !sink(frame, n)) {
        if (step > 0) reason = "message refused";
        failed_ = true;
        return false;
      }
    }
  }
  // Bytes held of a frame not yet whole.
  size_t Pending() const { return pending_.size(); }
  bool Failed() const { return failed_; }

 private:
  // One step: 1 with a whole frame, 0 when the bytes are used up, -1 on a bad length.
  int Next(const uint8_t*& data, size_t& size, const uint8_t*& frame, int32_t& n, const char*& reason);

  std::vector<uint8_t> pending_;
  std::vector<uint8_t> held_;  // the last frame completed from pending_, while the sink reads it
  bool failed_ = false;
};

// --- The agent list --------------------------------------------------------------------------------
struct CNetAgentHost {
  std::string name;      // the host part of the token
  uint32_t address = 0;  // IPv4, network order
  int32_t port = 0;      // the agent's own port ("host:port"), 0 for the settings' agent port
};
// Resolves a host name or dotted address to an IPv4 address (network order); false when it has none.
using NetCalcResolver = bool (*)(const char* host, uint32_t& address);
// getaddrinfo with AF_INET, the first address.
bool ResolveNetCalcHost(const char* host, uint32_t& address);
// The list's hosts from its text: tokens separated by white space, in order; tokens over 255
// characters and tokens that do not resolve are skipped without a message, and hosts beyond the
// kNetCalcMaxAgents-th are left out. A token may end in ":port" (1 to 65535), so that several agents
// can share one computer; a token with any other ending after its last ':' is skipped. The servers an
// agent obeys ("NetServers.lst") are listed in the same form, the port then being the server's.
std::vector<CNetAgentHost> ParseNetAgentList(const char* text, size_t size, NetCalcResolver resolve);
// Reads "<globals folder>\\NetAgents.lst"; no hosts when the file does not open.
std::vector<CNetAgentHost> ReadNetAgentList(const char* globalsFolder, NetCalcResolver resolve);
// Reads "<globals folder>\\NetServers.lst", the servers an agent obeys; when the file does not open,
// the local host (127.0.0.1) alone. found says whether the file was read.
std::vector<CNetAgentHost> ReadNetServerList(const char* globalsFolder, NetCalcResolver resolve,
                                             bool* found = nullptr);
// A dotted IPv4 address (network order); false for anything else.
bool ParseIPv4(const char* text, uint32_t& address);

// The dotted form of an IPv4 address in network order.
std::string FormatIPv4(uint32_t address);
