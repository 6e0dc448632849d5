#pragma once
// Raw TCP peers on 127.0.0.1 for the farm's tests: a listening socket on an ephemeral port, clients,
// and frame reading with a time limit, so that a test can play an agent, a server or a hostile client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcProtocol.h"

namespace test {

// A listening socket on 127.0.0.1 with an ephemeral port; -1 on failure.
inline int ListenLoopback(int32_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 80) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(at.sin_port);
  return fd;
}

// A free port (bound once, then given back).
inline int32_t FreePort() {
  int32_t port = 0;
  const int fd = ListenLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

inline int ConnectLoopback(int32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t r = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r <= 0) return false;
    sent += static_cast<size_t>(r);
  }
  return true;
}

inline bool PutFrame(int fd, const CThreadMessage& message) {
  std::vector<uint8_t> frame;
  AppendNetCalcFrame(message, frame);
  return SendAll(fd, frame);
}

// Waits for readable data; false on the time limit.
inline bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Accepts one connection within the time limit; -1 otherwise.
inline int AcceptWithin(int listenFd, int ms) {
  if (!Readable(listenFd, ms)) return -1;
  return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads frames of a socket: Next gives the next decoded message within the time limit. The work
// function runs between reads (the test pumps the local agent thread there).
class CFrameReader {
 public:
  explicit CFrameReader(int fd) : fd_(fd) {}
  // The next message whose code passes the filter (others are skipped); false on the time limit, an
  // end of the stream or a bad frame.
  bool Next(CNetCalcMessage& out, int ms, const std::function<void()>& work = {},
            const std::function<bool(int32_t)>& filter = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (!messages_.empty()) {
        out = messages_.front();
        messages_.erase(messages_.begin());
        if (!filter || filter(out.code)) return true;
      }
      if (closed_ || std::chrono::steady_clock::now() > end) return false;
      if (work) work();
      if (!Readable(fd_, work ? 5 : 20)) continue;
      uint8_t buffer[4096];
      const ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
      if (r <= 0) {
        closed_ = true;
        continue;
      }
      const char* reason = nullptr;
      splitter_.Feed(
          buffer, static_cast<size_t>(r),
          [&](const uint8_t* bytes, int32_t n) {
            CNetCalcMessage m;
            const char* why = nullptr;
            if (!DecodeNetCalcMessage(bytes, n, m, why)) return false;
            messages_.push_back(m);
            return true;
          },
          reason);
    }
  }
  // True when the peer closed the connection within the time limit (messages before are dropped).
  bool ClosedWithin(int ms, const std::function<void()>& work = {}) {
    CNetCalcMessage m;
    while (Next(m, ms, work)) {
    }
    return closed_;
  }

 private:
  int fd_;
  bool closed_ = false;
  CNetCalcFrameSplitter splitter_;
  std::vector<CNetCalcMessage> messages_;
};

// Pumps the local agent thread until the condition holds or the time limit passes.
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    GetLocalAgentThread()->Pump();
  }
  return true;
}

// Waits (without pumping) until the condition holds or the time limit passes.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(1000);
  }
  return true;
}

// Pumps for a while (a check that something does not happen).
inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace test
