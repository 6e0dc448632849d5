/*
 * Runs one TCP end of the farm: a connection out to a host, or a listener with up to MAX_SOCKETS
 * accepted connections. Posts wake the poll through an eventfd; HandleMessage then connects, sends
 * or listens, and Tick reads the slots, closes idle ones and sends PING. Received bytes go from
 * ReadSlot through the slot's splitter to DeliverFrame, which gives a PING straight to the
 * controller and puts other frames in the local agent's ring. slotLock_ covers what the controller
 * shares of the slots, socketLock_ the outgoing socket and wakeLock_ the eventfd.
 */
#include "world/farm/NCNetThread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"

namespace {

template <typename... Args>
void Log(int type, const char* format, Args... args) {
  if (gConsole) gConsole->print(type, format, args...);
}

// A negative descriptor is ignored, so an empty slot can be passed as it is.
void ShutdownAndClose(int fd) {
  if (fd < 0) return;
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

// The local agent's ring takes a peer's frames while fewer than this many messages wait there.
constexpr int32_t kPeerQueueLimit = 384;

// The steady clock does not follow changes of the system time, so idle times cannot jump.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PostToLocalAgent(CThreadMessage& message) {
  if (CLocalAgentThread* agent = GetLocalAgentThread()) agent->PostMessage(message);
}

}  // namespace

CNCNetThread::CNCNetThread(int32_t computer, const char* host)
    : CMessageThread(GetNetCalcSettings().netThreadWaitMs, true),
      computer_(computer),
      host_(host ? host : "") {
  char name[300];
  std::snprintf(name, sizeof name, "NC_net %s", host ? host : "listen");
  SetName(name);
  // Nonblocking, so that the read in WaitForWork returns at once when nothing was posted. If this
  // fails, the descriptor stays negative and WaitForWork falls back to the base class's wait.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CNCNetThread::~CNCNetThread() {
  // The thread must have ended before its descriptors are closed below.
  Stop();
  {
    // OnPosted may run on a posting thread; under the lock it sees either an open descriptor or
    // -1, not one that was just closed.
    std::lock_guard lock(wakeLock_);
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
  }
  // A thread that never ran (or ended early) still gives its sockets back.
  if (listenSocket_ >= 0) close(listenSocket_);
  for (CSlot& slot : slots_) ShutdownAndClose(slot.fd);
  if (socket_ >= 0) ShutdownAndClose(socket_);
}

void CNCNetThread::PostConnect(int32_t port) {
  CThreadMessage m(NET_CONNECT);
  m << port;
  PostMessage(m);
}

void CNCNetThread::PostListen(int32_t port) {
  CThreadMessage m(NET_LISTEN);
  m << port;
  PostMessage(m);
}

// True means only that the frame was queued. Whether it went out comes later as NET_SENT to the
// local agent.
bool CNCNetThread::PostSend(const CThreadMessage& message) {
  CThreadMessage wrapper;
  if (!WrapSendMessage(message, wrapper)) {
    Log(1, "NET: %s: message %d of %d bytes is too long to send", GetName(), message.Code(), message.length);
    return false;
  }
  PostMessage(wrapper);
  return true;
}

void CNCNetThread::Activate() {
  // The connection starts sending PING; only a connected thread becomes active.
  int32_t expected = STATE_CONNECTED;
  // The exchange does nothing in any other state, so a late call cannot revive a connection that
  // has closed meanwhile.
  state_.compare_exchange_strong(expected, STATE_ACTIVE);
}

// The caller holds socketLock_. closes_ counts only calls that really closed a socket, while the
// state becomes STATE_CLOSED either way.
void CNCNetThread::CloseConnectionLocked() {
  if (socket_ >= 0) {
    ShutdownAndClose(socket_);
    socket_ = -1;
    closes_.fetch_add(1);
  }
  state_.store(STATE_CLOSED);
}

void CNCNetThread::CloseSocket() {
  // SendFrame keeps this lock for a whole frame, so a close from another thread waits for a send
  // in progress.
  std::lock_guard lock(socketLock_);
  CloseConnectionLocked();
}

// Call it before listening starts: Accept reads these fields without a lock. The addresses are in
// network byte order, as Accept compares them, and an empty list refuses every peer.
void CNCNetThread::RestrictPeers(std::vector<uint32_t> addresses, const char* refusal) {
  restrictPeers_ = true;
  allowedPeers_ = std::move(addresses);
  refusal_ = refusal ? refusal : "";
}

// Looks for the connection's serial, not its slot: a slot that was closed and filled again has a
// new serial, so a late message from the old connection finds nothing here.
bool CNCNetThread::GetConnectionPeer(uint32_t serial, uint32_t& address) {
  std::lock_guard lock(slotLock_);
  for (const CSlot& slot : slots_) {
    if (slot.fd >= 0 && slot.serial == serial) {
      address = slot.peer;
      return true;
    }
  }
  return false;
}

// Binding lets the connection's PINGs through in DeliverFrame and keeps TakeSlot from giving its
// slot away. A serial that is already gone is ignored.
void CNCNetThread::BindConnection(uint32_t serial, int32_t computer) {
  std::lock_guard lock(slotLock_);
  for (CSlot& slot : slots_) {
    if (slot.fd >= 0 && slot.serial == serial) slot.bound = computer;
  }
}

int32_t CNCNetThread::GetAcceptedCount() {
  std::lock_guard lock(slotLock_);
  return static_cast<int32_t>(
      std::count_if(std::begin(slots_), std::end(slots_), [](const CSlot& s) { return s.fd >= 0; }));
}

void CNCNetThread::HandleMessage(int32_t code, CThreadMessage& message) {
  switch (code) {
    case NC_QUIT:
      Log(3, "NET: Thread %s released", GetName());
      Release();
      break;
    case NET_CONNECT: {
      int32_t port = 0;
      message >> port;
      const bool ok = Connect(port);
      CThreadMessage reply(NET_CONNECTED);
      reply << static_cast<int32_t>(ok ? 1 : 0) << computer_;
      PostToLocalAgent(reply);
      break;
    }
    case NET_SEND: {
      int32_t n = 0;
      message >> n;
      int32_t ok = 0;
      // The frame starts at payload byte 8, so a frame of 20 bytes must come in a message of
      // exactly 28. Any mismatch is answered as not sent, without touching the socket.
      if (n >= 4 && n < kNetCalcFrameLimit && message.length == 8 + n)
        ok = SendFrame(message.payload + 8, n) ? 1 : 0;
      CThreadMessage reply(NET_SENT);
      reply << ok << computer_;
      PostToLocalAgent(reply);
      break;
    }
    case NET_LISTEN: {
      int32_t port = 0;
      message >> port;
      // No reply is posted; the outcome is left in listeningPort_ or listenError_.
      Listen(port);
      break;
    }
    default:
      break;
  }
}

void CNCNetThread::Release() {
  Log(0, "NET: Releasing net thread %s", GetName());
  if (listenSocket_ >= 0) {
    Log(0, "NET: Destroying window on %s", GetName());
    close(listenSocket_);
    listenSocket_ = -1;
  } else {
    Log(0, "NET: Post quiting message on %s", GetName());
  }
  {
    std::lock_guard lock(slotLock_);
    for (CSlot& slot : slots_) {
      ShutdownAndClose(slot.fd);
      // A fresh slot also drops the serial, the binding and any half-received frame in the
      // splitter.
      slot = CSlot();
    }
  }
  std::lock_guard lock(socketLock_);
  if (socket_ >= 0) {
    ShutdownAndClose(socket_);
    socket_ = -1;
  }
  state_.store(STATE_CLOSED);
}

bool CNCNetThread::Connect(int32_t port) {
  // Counts every try, including those that fail at the name.
  attempts_.fetch_add(1);
  uint32_t address = 0;
  {
    addrinfo hints{};
    // Only IPv4 addresses are asked for, and the first one found is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int error = getaddrinfo(host_.c_str(), nullptr, &hints, &result);
    if (error != 0 || !result) {
      in_addr dotted{};
      // This parse only picks the log text: one line for a name, another for a dotted address.
      if (inet_pton(AF_INET, host_.c_str(), &dotted) != 1) {
        Log(1, "NET: Cannot resolve address [%s]: Error %d\n", host_.c_str(), error);
      } else {
        Log(1, "NET: gethostbyname error (%s)", host_.c_str());
      }
      if (result) freeaddrinfo(result);
      return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log(1, "NET: socket() failed: %d\n", errno);
    return false;
  }
  const int32_t ms = GetNetCalcSettings().sendTimeoutMs;
  // Split into seconds and microseconds: 2500 ms gives 2 s and 500000 us. It is set before
  // connect() because on Linux the send timeout limits the connecting as well.
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    Log(1, "NET: setsockopt() failed: %d\n", errno);
    close(fd);
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = address;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    // Kept at once, since later calls may change errno.
    const int error = errno;
    if (error == ECONNREFUSED) {
      Log(1, "NET: connect() failed: Computer %s is down or not responding\n", host_.c_str());
    } else {
      Log(1, "NET: connect() failed (error %d): computer %s.\n", error, host_.c_str());
    }
    ShutdownAndClose(fd);
    return false;
  }
  // Taken only now, so that a slow name lookup or connect does not hold up CloseSocket on another
  // thread.
  std::lock_guard lock(socketLock_);
  // An older connection is closed first. This must precede the store below, because it sets
  // STATE_CLOSED.
  if (socket_ >= 0) CloseConnectionLocked();
  socket_ = fd;
  failedPings_ = 0;
  // No PING goes out yet: SendPing waits for Activate.
  state_.store(STATE_CONNECTED);
  return true;
}

// Sends a 4-byte length, lowest byte first, and then the n bytes; the length does not count
// itself, so n = 300 starts with 44, 1, 0, 0. The caller keeps n within kNetCalcFrameLimit, the
// room in the buffer.
bool CNCNetThread::SendFrame(const uint8_t* bytes, int32_t n) {
  uint8_t frame[4 + kNetCalcFrameLimit];
  const uint32_t length = static_cast<uint32_t>(n);
  frame[0] = static_cast<uint8_t>(length);
  frame[1] = static_cast<uint8_t>(length >> 8);
  frame[2] = static_cast<uint8_t>(length >> 16);
  frame[3] = static_cast<uint8_t>(length >> 24);
  std::memcpy(frame + 4, bytes, static_cast<size_t>(n));
  // Held until the whole frame is out, so that nothing closes or replaces the socket in the middle
  // of it.
  std::lock_guard lock(socketLock_);
  if (socket_ < 0) return false;
  size_t sent = 0;
  const size_t total = 4 + static_cast<size_t>(n);
  while (sent < total) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the peer into an error return instead of a SIGPIPE that would end the process.
    const ssize_t r = send(socket_, frame + sent, total - sent, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    // A send that runs into the timeout also ends here, as a failure.
    if (r <= 0) {
      Log(1, "NET: %s:send() failed: error %d\n", GetName(), r < 0 ? errno : 0);
      return false;
    }
    sent += static_cast<size_t>(r);
  }
  return true;
}

void CNCNetThread::Listen(int32_t port) {
  Log(3, "NET: Creating listening thread on port %d", port);
  // A thread that already listens keeps its first port.
  if (listenSocket_ >= 0) return;
  // What failed is kept for the controller: a listener without its port takes nothing, ever.
  const auto failed = [this](int error) { listenError_.store(error != 0 ? error : EINVAL); };
  // Nonblocking, because Accept calls accept4 until the queue is empty and must not hang there.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log(1, "NET: WSASocket() failed with error %d\n", errno);
    failed(errno);
    return;
  }
  const int yes = 1;
  // Lets a restarted listener bind its port while connections of the previous run still linger in
  // the system.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = listenAddress_;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    const int error = errno;
    Log(1, "NET: bind() failed with error %d\n", error);
    close(fd);
    failed(error);
    return;
  }
  if (listen(fd, 5) != 0) {
    const int error = errno;
    Log(1, "NET: listen() failed with error %d\n", error);
    close(fd);
    failed(error);
    return;
  }
  // With port 0 the system picks a free one, so the real number is read back before it is
  // published.
  socklen_t size = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  listeningPort_.store(ntohs(at.sin_port));
  // From here on WaitForWork and Tick include the listener and its slots.
  listenSocket_ = fd;
  // ReadSlot needs this size: a recv into an empty buffer would return 0 and look like a closed
  // connection.
  readBuffer_.resize(kNetCalcReadSize);
}

void CNCNetThread::OnPosted() {
  std::lock_guard lock(wakeLock_);
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  // A full counter (never reached) or an interrupted write still leaves the descriptor readable.
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void CNCNetThread::WaitForWork() {
  if (wakeFd_ < 0) {
    CMessageThread::WaitForWork();
    return;
  }
  // A post since the last wait: no wait (the descriptor is emptied below). A post after this test makes
  // the descriptor readable, so the poll cannot miss it.
  if (!TakeWakeSignal()) {
    pollfd fds[2 + MAX_SOCKETS];
    nfds_t count = 0;
    fds[count++] = {wakeFd_, POLLIN, 0};
    if (listenSocket_ >= 0) {
      fds[count++] = {listenSocket_, POLLIN, 0};
      for (const CSlot& slot : slots_) {
        if (slot.fd >= 0) fds[count++] = {slot.fd, POLLIN, 0};
      }
    }
    // Ready sockets only end the wait here; their data is read later by PollListener.
    poll(fds, count, GetWaitTime());
    TakeWakeSignal();
  }
  // One read takes the sum of all posts and sets the counter back to 0, so many posts need only
  // one read.
  uint64_t posts = 0;
  [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &posts, sizeof posts);
}

void CNCNetThread::Tick() {
  if (listenSocket_ >= 0) {
    // Reading comes before the idle test, so data that is already waiting renews a slot's time
    // before it could be closed as idle.
    PollListener();
    CloseIdleSlots();
  }
  SendPing();
}

void CNCNetThread::CloseIdleSlots() {
  const double limit = GetNetCalcSettings().idleConnectionSeconds;
  // A limit of 0 or less turns the idle closing off; written this way, the test also catches a
  // NaN.
  if (!(limit > 0)) return;
  const int64_t now = SteadyMs();
  for (int32_t i = 0; i < MAX_SOCKETS; ++i) {
    // With a limit of 30 s a slot silent for 29999 ms stays and one silent for 30000 ms is closed.
    if (slots_[i].fd < 0 || static_cast<double>(now - slots_[i].lastHeardMs) < limit * 1000.0) continue;
    Log(1, "NET: %s: connection from %s closed: nothing received for %.1f s", GetName(),
        FormatIPv4(slots_[i].peer).c_str(), limit);
    CloseSlot(i, true);
  }
}

// Returns a slot that is empty, making one if needed by closing the unbound connection heard from
// longest ago, or -1 when all are bound. The lock is released before CloseSlot, which takes it
// itself. The index stays free for the caller because only this thread fills slots.
int32_t CNCNetThread::TakeSlot() {
  int32_t idlest = -1;
  {
    std::lock_guard lock(slotLock_);  // the bindings are the controller's
    for (int32_t i = 0; i < MAX_SOCKETS; ++i) {
      if (slots_[i].fd < 0) return i;
      if (slots_[i].bound < 0 && (idlest < 0 || slots_[i].lastHeardMs < slots_[idlest].lastHeardMs))
        idlest = i;
    }
  }
  Log(1, "NET: Too many accepted connections. Increase MAX_SOCKETS.");
  if (idlest < 0) return -1;
  // A full listener would otherwise refuse the very computer it serves for as long as others hold on.
  Log(1, "NET: %s: the connection from %s, idle longest and bound to no computer, makes room", GetName(),
      FormatIPv4(slots_[idlest].peer).c_str());
  CloseSlot(idlest, true);
  return idlest;
}

void CNCNetThread::PollListener() {
  pollfd fds[1 + MAX_SOCKETS];
  // Maps each poll entry back to its slot, since empty slots are left out: with only slots 0 and 3
  // in use, entry 2 is slot 3.
  int32_t slotOf[1 + MAX_SOCKETS];
  nfds_t count = 0;
  fds[count] = {listenSocket_, POLLIN, 0};
  slotOf[count++] = -1;
  for (int32_t i = 0; i < MAX_SOCKETS; ++i) {
    if (slots_[i].fd < 0) continue;
    fds[count] = {slots_[i].fd, POLLIN, 0};
    slotOf[count++] = i;
  }
  // The wait was already done in WaitForWork, so this only asks what is ready now.
  if (poll(fds, count, 0) <= 0) return;
  for (nfds_t k = 1; k < count; ++k) {
    if (fds[k].revents == 0) continue;
    const int32_t slot = slotOf[k];
    if (slots_[slot].fd != fds[k].fd) continue;  // closed by an earlier event of this pass
    // Hang-ups and errors are read as well: recv then reports the end or the error, and ReadSlot
    // closes the slot in one place.
    if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ReadSlot(slot);
  }
  // Accepting comes last, so new connections can use the slots that the reads above have closed.
  if (fds[0].revents & POLLIN) Accept();
}

void CNCNetThread::Accept() {
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const int fd =
        accept4(listenSocket_, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // An empty queue is the normal way out of the loop, and after an interruption the next poll
      // reports the listener again.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Log(1, "NET: Socket not accepted.");
      return;
    }
    const uint32_t peer = from.sin_addr.s_addr;
    if (restrictPeers_ &&
        std::find(allowedPeers_.begin(), allowedPeers_.end(), peer) == allowedPeers_.end()) {
      Log(1, "NET: Connection from %s refused: %s", FormatIPv4(peer).c_str(), refusal_.c_str());
      ShutdownAndClose(fd);
      continue;
    }
    const int32_t free = TakeSlot();
    if (free < 0) {
      // Every slot is bound to a computer. Left in the queue it would be reported at every pass: it is
      // refused at once.
      ShutdownAndClose(fd);
      continue;
    }
    {
      std::lock_guard lock(slotLock_);
      slots_[free] = CSlot();
      slots_[free].fd = fd;
      slots_[free].serial = nextSerial_++;
      // 0 is skipped when the counter wraps: after 4294967295 comes 1.
      if (nextSerial_ == 0) nextSerial_ = 1;
      slots_[free].peer = peer;
      slots_[free].lastHeardMs = SteadyMs();
    }
    Log(0, "NET: Connection accepted");
  }
}

void CNCNetThread::ReadSlot(int32_t slot) {
  const int fd = slots_[slot].fd;
  for (;;) {
    std::fill(readBuffer_.begin(), readBuffer_.end(), 0);
    const ssize_t r = recv(fd, readBuffer_.data(), readBuffer_.size(), 0);
    // The peer closed in an orderly way, so no NET_LOST is posted.
    if (r == 0) {
      Log(0, "NET: Close socket %d", fd);
      CloseSlot(slot, false);
      return;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      Log(1, "NET: recv() failed: error %d on socket %d\n", errno, fd);
      Log(1, "NET: socket event %d, error code %d", 32, errno);
      CloseSlot(slot, true);
      return;
    }
    // Any received bytes count as a sign of life, even part of a frame.
    slots_[slot].lastHeardMs = SteadyMs();
    const char* reason = nullptr;
    // DeliverFrame returns false for a bad frame instead of closing the slot itself, because
    // CloseSlot would replace the splitter while its Feed is still running.
    const bool ok = slots_[slot].splitter.Feed(
        readBuffer_.data(), static_cast<size_t>(r),
        [&](const uint8_t* bytes, int32_t n) { return DeliverFrame(slot, bytes, n); }, reason);
    if (!ok) {
      Log(1, "NET: %s: frame from %s refused (%s): connection closed", GetName(),
          FormatIPv4(slots_[slot].peer).c_str(), reason ? reason : "bad frame");
      CloseSlot(slot, true);
      return;
    }
    // A read that did not fill the buffer has most likely emptied the socket; whatever comes later
    // is reported by the next poll.
    if (static_cast<size_t>(r) < readBuffer_.size()) return;
  }
}

// Returning false closes the connection in ReadSlot, while true also covers a PING that was merely
// dropped. The frame is decoded here first, so that only well-formed messages with a wire code
// reach the controller.
bool CNCNetThread::DeliverFrame(int32_t slot, const uint8_t* bytes, int32_t n) {
  CNetCalcMessage decoded;
  const char* reason = nullptr;
  if (!DecodeNetCalcMessage(bytes, n, decoded, reason)) {
    Log(1, "NET: %s: message %d of %d bytes: %s", GetName(), n >= 4 ? static_cast<int>(bytes[0]) : 0, n,
        reason);
    return false;
  }
  if (!IsNetCalcWireCode(decoded.code)) {
    Log(1, "NET: %s: message %s may not come over the network", GetName(), NetCalcCodeName(decoded.code));
    return false;
  }
  CSlot& s = slots_[slot];
  if (decoded.code == PING) {
    int32_t bound;
    {
      std::lock_guard lock(slotLock_);
      bound = s.bound;
    }
    // A PING counts only for the computer its connection is bound to, so one computer cannot be
    // reported alive over another's connection.
    if (bound < 0 || bound != decoded.computer) {
      // An agent starts pinging before the server has taken its acknowledgement: one line a connection.
      if (!s.unboundLogged) {
        Log(2, "NET: PING for computer %d from %s dropped: the connection is bound to %d", decoded.computer,
            FormatIPv4(s.peer).c_str(), bound);
        s.unboundLogged = true;
      }
      return true;
    }
    // Called directly on this thread, not through the ring, so a PING is recorded even while the
    // main thread is busy.
    if (CNetCalcController* controller = gNetCalcController) controller->RecordPing(decoded);
    return true;
  }
  CThreadMessage message;
  message.AddRaw(bytes, n);
  // The serial tells the controller which connection the frame came from; GetConnectionPeer and
  // BindConnection take the same number.
  message.extra = s.serial;
  // A peer's frames never wait for room in the local agent's ring (the main thread may be waiting for
  // this thread): a flood that fills most of it closes its connection, leaving room for the replies.
  CLocalAgentThread* agent = GetLocalAgentThread();
  if (agent && !agent->TryPostMessage(message, kPeerQueueLimit)) {
    Log(1, "NET: %s: messages from %s come faster than they are handled", GetName(),
        FormatIPv4(s.peer).c_str());
    return false;
  }
  return true;
}

void CNCNetThread::CloseSlot(int32_t slot, bool lost) {
  uint32_t peer;
  {
    std::lock_guard lock(slotLock_);
    // Copied before the slot is reset, because the NET_LOST message below still needs it.
    peer = slots_[slot].peer;
    ShutdownAndClose(slots_[slot].fd);
    slots_[slot] = CSlot();
  }
  if (lost) {
    CThreadMessage message(NET_LOST);
    message.AddRaw(&peer, 4);
    // Only a log line at the controller: dropped rather than waited for when the ring is full.
    if (CLocalAgentThread* agent = GetLocalAgentThread())
      agent->TryPostMessage(message, CMessageThread::kMaxQueued);
  }
}

// Runs on each pass of the thread. An agent's PING also carries its progress and its nice value;
// any other sender's holds just its index.
void CNCNetThread::SendPing() {
  if (state_.load() != STATE_ACTIVE) return;
  CNetCalcController* controller = gNetCalcController;
  const int32_t own = controller ? controller->GetOwnIndex() : 0;
  CThreadMessage ping = MakePingMessage(own);
  if (controller && controller->IsAgent()) {
    ping = MakeAgentPingMessage(own, controller->GetLocalProgress(), getpriority(PRIO_PROCESS, 0));
  }
  if (SendFrame(ping.payload, ping.length)) {
    // Only failures in a row count: with a limit of 3, two failures and a success start again from
    // 0.
    failedPings_ = 0;
    return;
  }
  if (++failedPings_ >= GetNetCalcSettings().pingFailureLimit) {
    // SendFrame has released this lock by now, so it can be taken here.
    std::lock_guard lock(socketLock_);
    CloseConnectionLocked();
  }
}
