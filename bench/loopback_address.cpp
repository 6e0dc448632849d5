// A preloaded library that gives a process a loopback address of its own (BENCH_LOOPBACK_ADDRESS, e.g.
// 127.0.0.3): an IPv4 socket bound to any address is bound to it instead, and an unbound IPv4 socket
// that connects to a loopback address is first bound to it. The farm knows its agents by address and
// every agent listens on the one agent port, so several agents on one computer need an address each,
// as they would on computers of their own. bench_farm_bake preloads it into its agents.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace {

// The address in network order, or 0 without one.
in_addr_t OwnAddress() {
  static const in_addr_t address = [] {
    const char* text = std::getenv("BENCH_LOOPBACK_ADDRESS");
    in_addr parsed{};
    return text && inet_pton(AF_INET, text, &parsed) == 1 ? parsed.s_addr : 0;
  }();
  return address;
}

using BindFunction = int (*)(int, const sockaddr*, socklen_t);
using ConnectFunction = int (*)(int, const sockaddr*, socklen_t);

BindFunction RealBind() {
  static const auto real = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
  return real;
}

ConnectFunction RealConnect() {
  static const auto real = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
  return real;
}

}  // namespace

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
  if (OwnAddress() != 0 && address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in at = *reinterpret_cast<const sockaddr_in*>(address);
    if (at.sin_addr.s_addr == htonl(INADDR_ANY)) {
      at.sin_addr.s_addr = OwnAddress();
      return RealBind()(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    }
  }
  return RealBind()(fd, address, length);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  if (OwnAddress() != 0 && address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const sockaddr_in& to = *reinterpret_cast<const sockaddr_in*>(address);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if ((ntohl(to.sin_addr.s_addr) >> 24) == 127 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0 && bound.sin_family == AF_INET &&
        bound.sin_port == 0) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = OwnAddress();
      RealBind()(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  }
  return RealConnect()(fd, address, length);
}
