#pragma once
// CNCNetThread: one network thread of the farm, "NC_net %s" after its host. It holds either one
// outgoing TCP connection (NET_CONNECT, NET_SEND, PING) or a listening socket with up to 64 accepted
// connections (NET_LISTEN), whose frames it splits, checks and hands on: a PING updates the computer's
// last-PING time here, every other frame goes to the local agent thread with the connection's serial
// in the message's `extra`, so that the controller knows which connection it came over.
//
// A listener closes an accepted connection that sends nothing for idleConnectionSeconds, and when all
// 64 slots are taken a new connection takes the slot of the longest idle one that no computer is bound
// to (only when every slot is bound is it refused): a crowd of idle connections never locks out the
// computer the listener serves.
//
// The sockets are POSIX sockets, non-blocking where they are polled. The thread's wait ends as soon as
// a listened socket has something to read (as a socket event message would end it), a message is
// posted, or netThreadWaitMs passes; then it polls them. Sockets belong to this thread; the controller
// on the main thread calls only CloseSocket, BindConnection, GetConnectionPeer and the readers of the
// PING record, each guarded.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/MessageThread.h"
#include "world/farm/NetCalcProtocol.h"

class CNCNetThread : public CMessageThread {
 public:
  static constexpr int32_t MAX_SOCKETS = 64;
  enum EState : int32_t { STATE_CLOSED = 0, STATE_CONNECTED = 1, STATE_ACTIVE = 2 };

  // computer: the index at the controller that made the thread; host: null for a listener.
  CNCNetThread(int32_t computer, const char* host);
  ~CNCNetThread() override;

  // Main thread.
  void PostConnect(int32_t port);
  void PostListen(int32_t port);
  // Wraps the message into NET_SEND and posts it; false (nothing posted) when it is not shorter than
  // 504 bytes.
  bool PostSend(const CThreadMessage& message);
  // Lets the established connection send PING.
  void Activate();
  // Closes the connection socket (when there is one); state 0 in any case.
  void CloseSocket();

  // A listener that takes connections only from these addresses (network order); the log line of a
  // refusal names them (an agent's listener: "not a server of the list"). Before Start.
  void RestrictPeers(std::vector<uint32_t> addresses, const char* refusal = "not an agent of the list");
  // The address a listener binds (network order; INADDR_ANY unless set). Before Start.
  void SetListenAddress(uint32_t address) { listenAddress_ = address; }
  // The peer address of an accepted connection by its serial; false when it is gone.
  bool GetConnectionPeer(uint32_t serial, uint32_t& address);
  // From now on the connection's PINGs count for this computer (PINGs of other indices, or on
  // connections bound to none, are dropped).
  void BindConnection(uint32_t serial, int32_t computer);

  // The PING record that the frames of the remote side update. Any thread.
  int64_t GetLastPingTicks() const { return lastPingTicks_.load(); }
  void SetLastPingTicks(int64_t ticks) { lastPingTicks_.store(ticks); }
  int32_t GetRemotePriorityClass() const { return remotePriority_.load(); }
  void SetRemotePriorityClass(int32_t value) { remotePriority_.store(value); }

  int32_t GetComputer() const { return computer_; }
  const char* GetHost() const { return host_.c_str(); }
  int32_t GetState() const { return state_.load(); }
  int32_t GetListeningPort() const { return listeningPort_.load(); }
  // The error (errno) of a NET_LISTEN that failed (the socket, its bind or its listen); 0 while none
  // failed. A listener that cannot listen takes no connection, ever. Any thread.
  int32_t GetListenError() const { return listenError_.load(); }
  int32_t GetConnectionAttempts() const { return attempts_.load(); }
  int32_t GetConnectionCloses() const { return closes_.load(); }
  int32_t GetAcceptedCount();

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override;
  // Polls the sockets, then sends PING (SendPing).
  void Tick() override;
  // Waits for the listened sockets and the wake descriptor together.
  void WaitForWork() override;
  // Any thread: makes the wake descriptor readable.
  void OnPosted() override;

 private:
  struct CSlot {
    int fd = -1;
    uint32_t serial = 0;
    uint32_t peer = 0;
    int32_t bound = -1;  // the computer whose connection this is, -1 for none
    bool unboundLogged = false;
    int64_t lastHeardMs = 0;  // when it was accepted or last sent bytes (steady clock)
    CNetCalcFrameSplitter splitter;
  };

  void SendPing();
  bool Connect(int32_t port);
  void Listen(int32_t port);
  void Release();
  // Sends a frame of n + 4 bytes on the connection socket, looping on partial sends.
  bool SendFrame(const uint8_t* bytes, int32_t n);
  void PollListener();
  void Accept();
  // A slot for a new connection: a free one, else the longest idle unbound one (closed here); -1 when
  // every slot is bound.
  int32_t TakeSlot();
  // Closes the connections that have sent nothing for the idle limit.
  void CloseIdleSlots();
  void ReadSlot(int32_t slot);
  // Closes an accepted slot; with lost, NET_LOST goes to the local agent thread.
  void CloseSlot(int32_t slot, bool lost);
  // One frame of an accepted connection; false closes it.
  bool DeliverFrame(int32_t slot, const uint8_t* bytes, int32_t n);
  void CloseConnectionLocked();

  const int32_t computer_;
  const std::string host_;
  std::atomic<int32_t> state_{STATE_CLOSED};
  std::mutex socketLock_;  // the connection socket: this thread and CloseSocket
  int socket_ = -1;
  std::atomic<int32_t> attempts_{0};
  std::atomic<int32_t> closes_{0};
  std::atomic<int64_t> lastPingTicks_{0};
  std::atomic<int32_t> remotePriority_{0};
  int32_t failedPings_ = 0;

  int listenSocket_ = -1;
  std::atomic<int32_t> listeningPort_{0};
  std::atomic<int32_t> listenError_{0};
  std::mutex slotLock_;  // the slots' fd, serial, peer and binding: this thread and the controller
  CSlot slots_[MAX_SOCKETS];
  uint32_t nextSerial_ = 1;
  bool restrictPeers_ = false;
  std::vector<uint32_t> allowedPeers_;
  std::string refusal_ = "not an agent of the list";
  uint32_t listenAddress_ = 0;  // INADDR_ANY
  std::vector<uint8_t> readBuffer_;
  // An eventfd that every post makes readable, so that one poll waits for the sockets and the ring
  // (-1 when none could be made: the ring's own wait then, and the sockets at its pace).
  std::mutex wakeLock_;
  int wakeFd_ = -1;
};
