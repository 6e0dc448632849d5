#include "platform/system/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/system/Thread.h"

namespace platform {
namespace {

// The abstract address of a name: a leading zero byte, then the name without terminator.
bool AbstractAddress(const char* name, sockaddr_un& address, socklen_t& length) {
  const size_t size = name ? std::strlen(name) : 0;
  if (size == 0 || size > sizeof(address.sun_path) - 1) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name, size);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return true;
}

void EncodeAnswer(uint32_t answer, unsigned char bytes[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(answer >> (8 * i));
}

}  // namespace

CSingleInstance::CSingleInstance(const char* name, uint32_t answer) : answer_(answer) {
  // A name that does not fit stays empty, so Listen fails instead of taking a shortened name.
  if (name && std::strlen(name) < sizeof(name_)) std::strcpy(name_, name);
}

CSingleInstance::~CSingleInstance() {
  Stop();
}

bool CSingleInstance::Listen() {
  if (listenSocket_ >= 0) return true;
  sockaddr_un address;
  socklen_t length = 0;
  if (!AbstractAddress(name_, address, length)) {
    error_ = EINVAL;
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
    error_ = errno;
    close(fd);
    return false;
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    error_ = errno;
    close(fd);
    return false;
  }
  listenSocket_ = fd;
  error_ = 0;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void CSingleInstance::Stop() {
  if (listenSocket_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(listenSocket_);
  close(wakeFd_);
  listenSocket_ = -1;
  wakeFd_ = -1;
}

void CSingleInstance::Serve() {
  SetCurrentThreadName("single instance");
  unsigned char bytes[4];
  EncodeAnswer(answer_, bytes);
  pollfd fds[2] = {{listenSocket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // Out of descriptors or memory: wait a little rather than spin on the waiting connection.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) Sleep(10);
      continue;
    }
    // Counted before the answer leaves, so the asker never sees a count without its own answer. Four
    // bytes always fit a fresh socket's buffer; a peer that left early is no error.
    ++answered_;
    [[maybe_unused]] const ssize_t sent = send(client, bytes, sizeof bytes, MSG_NOSIGNAL);
    close(client);
  }
}

bool QuerySingleInstance(const char* name, uint32_t& answer, int timeoutMs) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!AbstractAddress(name, address, length)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return false;
  }
  // Any local user can take an abstract name: only a listener of this user counts.
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != getuid()) {
    close(fd);
    return false;
  }
  unsigned char bytes[4];
  size_t received = 0;
  while (received < sizeof bytes) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = recv(fd, bytes + received, sizeof bytes - received, 0);
    if (got <= 0) break;
    received += static_cast<size_t>(got);
  }
  close(fd);
  if (received != sizeof bytes) return false;
  answer = 0;
  for (int i = 0; i < 4; ++i) answer |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return true;
}

bool IsAnotherInstanceRunning(const char* name, int timeoutMs) {
  uint32_t answer = 0;
  return QuerySingleInstance(name, answer, timeoutMs) && answer == kSingleInstanceAnswer;
}

CInstanceLock::~CInstanceLock() {
  if (fd_ >= 0) close(fd_);
}

bool CInstanceLock::Acquire(const char* path) {
  if (fd_ >= 0) return true;
  heldElsewhere_ = false;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    heldElsewhere_ = errno == EWOULDBLOCK;
    close(fd);
    return false;
  }
  fd_ = fd;
  error_ = 0;
  return true;
}

}  // namespace platform
