/*
 * Turns the farm's messages into bytes and back, and reads the host lists that say who may take
 * part. The Make functions append fields in the order that DecodeNetCalcMessage reads them back at
 * fixed offsets, so the two sides must change together. On the way out AppendNetCalcFrame puts a
 * length before a message; on the way in CNetCalcFrameSplitter cuts the byte stream at those
 * lengths, and the decoder then checks a message's size and ranges. Except for the splitter, which
 * holds an unfinished frame between calls, and the one settings object, nothing here keeps state.
 * Addresses stay in network order throughout, so they can be compared directly.
 */
#include "world/farm/NetCalcProtocol.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/storage/DiskFileUtils.h"

namespace {

// Lowest byte first, whatever the machine's own order: 10 01 00 00 (hex) gives 272. The bytes are
// widened to unsigned before the shift because a top byte of 80 hex or more would not fit a signed
// int; FF FF FF FF comes out as -1.
int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of Read32; going through unsigned keeps the shifts of a negative value well defined.
void Write32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A zero-terminated text at offset, bounded by n; the offset moves behind its zero.
bool ReadText(const uint8_t* bytes, int32_t n, int32_t& offset, size_t limit, std::string& out) {
  // Also keeps the length given to memchr above zero. On any failure offset and out stay as they
  // were.
  if (offset >= n) return false;
  const void* zero = std::memchr(bytes + offset, 0, static_cast<size_t>(n - offset));
  if (!zero) return false;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (bytes + offset));
  // The limit counts the characters without the closing zero.
  if (length > limit) return false;
  out.assign(reinterpret_cast<const char*>(bytes + offset), length);
  offset += static_cast<int32_t>(length) + 1;
  return true;
}

}  // namespace

// One object for the process, built at the first call. Callers get a reference, so a change made
// through it is seen by all of them.
CNetCalcSettings& GetNetCalcSettings() {
  static CNetCalcSettings settings;
  return settings;
}

const char* NetCalcCodeName(int32_t code) {
  switch (code) {
    case NC_QUIT:
      return "QUIT";
    case LOAD_SCENE:
      return "LOAD_SCENE";
    case OBJECT_TASK:
      return "OBJECT_TASK";
    case TILE_TASK:
      return "TILE_TASK";
    case NC2_FINISHED:
      return "NC2_FINISHED";
    case NET_CONNECT:
      return "NET_CONNECT";
    case NET_CONNECTED:
      return "NET_CONNECTED";
    case NET_SEND:
      return "NET_SEND";
    case NET_SENT:
      return "NET_SENT";
    case NET_LISTEN:
      return "NET_LISTEN";
    case NET_LOST:
      return "NET_LOST";
    case PING:
      return "PING";
    case CATCH_ID:
      return "CATCH_ID";
    case RESET:
      return "RESET";
    case TILE_PART_TASK:
      return "TILE_PART_TASK";
    case TILE_PAGE_READY:
      return "TILE_PAGE_READY";
    case NC2_FAILED:
      return "NC2_FAILED";
    default:
      // An unknown code still gives a printable text, so the result can go into a log line without
      // a null check.
      return "?";
  }
}

// The decoder expects the name from byte 4 on, with its closing zero as the message's last byte.
CThreadMessage MakeLoadSceneMessage(const char* sceneName) {
  CThreadMessage m(LOAD_SCENE);
  m << sceneName;
  return m;
}

CThreadMessage MakeObjectTaskMessage(int32_t task, int32_t objectId) {
  CThreadMessage m(OBJECT_TASK);
  m << task << objectId;
  return m;
}

CThreadMessage MakeTileTaskMessage(int32_t task, int32_t tileX, int32_t tileZ) {
  CThreadMessage m(TILE_TASK);
  m << task << tileX << tileZ;
  return m;
}

CThreadMessage MakeTilePartTaskMessage(int32_t task, int32_t tileX, int32_t tileZ, int32_t firstRow,
                                       int32_t rowCount) {
  CThreadMessage m(TILE_PART_TASK);
  m << task << tileX << tileZ << firstRow << rowCount;
  return m;
}

// The flag travels as a full 32-bit number, which makes the 16 bytes the decoder insists on; it
// arrives there as value.
CThreadMessage MakeTilePageReadyMessage(int32_t tileX, int32_t tileZ, bool fromParts) {
  CThreadMessage m(TILE_PAGE_READY);
  m << tileX << tileZ << static_cast<int32_t>(fromParts ? 1 : 0);
  return m;
}

// finishedCode is the code of the command being answered, not of this message. MakeFailedMessage
// has the same layout, which lets the decoder treat both answers in one case.
CThreadMessage MakeFinishedMessage(int32_t computer, int32_t finishedCode, int32_t task) {
  CThreadMessage m(NC2_FINISHED);
  m << computer << finishedCode << task;
  return m;
}

CThreadMessage MakeFailedMessage(int32_t computer, int32_t command, int32_t task) {
  CThreadMessage m(NC2_FAILED);
  m << computer << command << task;
  return m;
}

CThreadMessage MakeCatchIdMessage(const char* host, int32_t computer) {
  CThreadMessage m(CATCH_ID);
  m << host << computer;
  return m;
}

CThreadMessage MakePingMessage(int32_t computer) {
  CThreadMessage m(PING);
  m << computer;
  return m;
}

// Shares its code with the plain PING. The decoder tells them apart by length alone: 8 bytes for
// the plain one, 16 with progress and priority class.
CThreadMessage MakeAgentPingMessage(int32_t computer, float progress, int32_t priorityClass) {
  CThreadMessage m(PING);
  m << computer << progress << priorityClass;
  return m;
}

// Packs a whole message, code included, as the payload of a NET_SEND: code, length, then the
// bytes, so a 12-byte message makes a 20-byte wrapper. Use the wrapper only on true: a length out
// of range leaves it untouched, but when AddRaw fails it already holds the new code and length.
bool WrapSendMessage(const CThreadMessage& message, CThreadMessage& wrapper) {
  if (message.length < 4 || message.length >= kNetCalcFrameLimit) return false;
  wrapper = CThreadMessage(NET_SEND);
  wrapper << message.length;
  return wrapper.AddRaw(message.payload, message.length);
}

// The codes that may cross the network, as opposed to those between local threads. The first two
// tests are numeric ranges, so a new code numbered inside one of them is accepted here without
// further change.
bool IsNetCalcWireCode(int32_t code) {
  return (code >= LOAD_SCENE && code <= NC2_FINISHED) || (code >= PING && code <= TILE_PART_TASK) ||
         code == NC2_FAILED;
}

// Checks size before reading any field, then the ranges. out is cleared first, so fields that a
// code does not carry keep their defaults. On false reason is set, and out may be partly filled
// and must not be used; on true reason is left alone.
bool DecodeNetCalcMessage(const uint8_t* bytes, int32_t n, CNetCalcMessage& out, const char*& reason) {
  out = CNetCalcMessage();
  if (!bytes || n < 4) {
    reason = "shorter than its code";
    return false;
  }
  if (n > CThreadMessage::kPayloadSize) {
    reason = "longer than a message";
    return false;
  }
  out.code = Read32(bytes);
  // Demands equality, so trailing bytes are refused as well as missing ones.
  const auto exact = [&](int32_t size) {
    if (n == size) return true;
    reason = "payload size does not match its code";
    return false;
  };
  const auto at = [&](int32_t offset) { return Read32(bytes + offset); };
  // The indexes and ranges a message carries, each against the protocol's bound.
  const auto computerIndex = [&](int32_t k, int32_t lowest) {
    // The upper bound is inclusive because agents count from 1, with 0 for the server's own
    // computer.
    if (k >= lowest && k <= kNetCalcMaxAgents) return true;
    reason = "computer index out of range";
    return false;
  };
  // Only the sign can be judged here; whether the task exists is for the receiver, which knows its
  // table.
  const auto taskIndex = [&](int32_t task) {
    if (task >= 0) return true;
    reason = "task index out of range";
    return false;
  };
  const auto tile = [&](int32_t x, int32_t z) {
    if (x >= 0 && x < kNetCalcGridSize && z >= 0 && z < kNetCalcGridSize) return true;
    reason = "tile out of the grid";
    return false;
  };
  switch (out.code) {
    case NC_QUIT:
    case RESET:
      return exact(4);
    case LOAD_SCENE: {
      int32_t offset = 4;
      if (!ReadText(bytes, n, offset, kNetCalcMaxSceneName, out.text)) {
        reason = "scene name without its zero or too long";
        return false;
      }
      // ReadText left offset behind the zero, so this refuses anything after the name: "abc" needs
      // exactly 4 + 3 + 1 = 8 bytes.
      return exact(offset);
    }
    case OBJECT_TASK:
      if (!exact(12)) return false;
      out.task = at(4);
      out.objectId = at(8);
      return taskIndex(out.task);
    case TILE_TASK:
      if (!exact(16)) return false;
      out.task = at(4);
      out.tileX = at(8);
      out.tileZ = at(12);
      return taskIndex(out.task) && tile(out.tileX, out.tileZ);
    case TILE_PART_TASK:
      if (!exact(24)) return false;
      out.task = at(4);
      out.tileX = at(8);
      out.tileZ = at(12);
      out.firstRow = at(16);
      out.rowCount = at(20);
      if (!taskIndex(out.task) || !tile(out.tileX, out.tileZ)) return false;
      // Compared without a sum that could overflow: first + count <= the largest page side.
      if (out.firstRow < 0 || out.firstRow >= kNetCalcMaxPageSide || out.rowCount < 1 ||
          out.rowCount > kNetCalcMaxPageSide - out.firstRow) {
        // The firstRow tests run first and keep the subtraction within 1 to the full page side.
        // The last row thus passes with a count of 1 and fails with 2.
        reason = "rows out of range";
        return false;
      }
      return true;
    case TILE_PAGE_READY:
      if (!exact(16)) return false;
      out.tileX = at(4);
      out.tileZ = at(8);
      out.value = at(12);
      return tile(out.tileX, out.tileZ);
    case NC2_FINISHED:
    case NC2_FAILED:
      if (!exact(16)) return false;
      out.computer = at(4);
      out.finishedCode = at(8);
      out.task = at(12);
      return computerIndex(out.computer, 0) && taskIndex(out.task);
    case NET_CONNECT:
    case NET_LISTEN:
      if (!exact(8)) return false;
      out.value = at(4);
      return true;
    case NET_CONNECTED:
    case NET_SENT:
      if (!exact(12)) return false;
      out.value = at(4);
      out.computer = at(8);
      return computerIndex(out.computer, 0);
    case NET_LOST:
      if (!exact(8)) return false;
      // Copied byte for byte, not through Read32, so the address keeps the byte order it was
      // stored in.
      std::memcpy(&out.address, bytes + 4, 4);
      return true;
    case PING:
      if (n == 16) {
        out.computer = at(4);
        // The float travels as its 32 bits in Read32's byte order; memcpy turns them back without
        // converting the number.
        int32_t bits = at(8);
        std::memcpy(&out.progress, &bits, 4);
        out.priorityClass = at(12);
        out.agentPing = true;
        return computerIndex(out.computer, 0);
      }
      if (!exact(8)) return false;
      out.computer = at(4);
      return computerIndex(out.computer, 0);
    case CATCH_ID: {
      int32_t offset = 4;
      if (!ReadText(bytes, n, offset, kNetCalcMaxHostName, out.text)) {
        reason = "host name without its zero or too long";
        return false;
      }
      // Must come before the index is read, as it proves that four bytes follow the text. For the
      // host "pc1" the index lies at 8 and the message is 12 bytes long.
      if (!exact(offset + 4)) return false;
      out.computer = at(offset);
      // The index an agent is given: 1 and up (0 is the server's own computer).
      return computerIndex(out.computer, 1);
    }
    case NET_SEND: {
      if (n < 8) {
        reason = "payload size does not match its code";
        return false;
      }
      // Bounded before it is used in the sum below. The wrapped message itself is not decoded
      // here, only its length is checked.
      const int32_t inner = at(4);
      if (inner < 4 || inner >= kNetCalcFrameLimit) {
        reason = "wrapped length out of range";
        return false;
      }
      return exact(8 + inner);
    }
    default:
      reason = "unknown code";
      return false;
  }
}

// A negative length is refused by the other overload as shorter than a code.
bool DecodeNetCalcMessage(const CThreadMessage& message, CNetCalcMessage& out, const char*& reason) {
  return DecodeNetCalcMessage(message.payload, message.length, out, reason);
}

// Refuses path separators, a drive colon and "..", so that a name joined to a folder cannot lead
// out of it. The ".." test looks anywhere in the name, so "a..b" is refused too, while "a.b"
// passes.
bool IsPlainSceneName(const std::string& name) {
  if (name.empty() || name.size() > kNetCalcMaxSceneName) return false;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  return name.find("..") == std::string::npos;
}

// Appends behind what out already holds, so several frames can be queued in one buffer. The length
// does not count itself: an 8-byte PING adds 12 bytes.
void AppendNetCalcFrame(const CThreadMessage& message, std::vector<uint8_t>& out) {
  const int32_t n = message.length < 0                              ? 0
                    : message.length > CThreadMessage::kPayloadSize ? CThreadMessage::kPayloadSize
                                                                    : message.length;
  // Kept as an index, not a pointer, because resize may move the buffer.
  const size_t start = out.size();
  out.resize(start + 4 + static_cast<size_t>(n));
  Write32(out.data() + start, n);
  std::memcpy(out.data() + start + 4, message.payload, static_cast<size_t>(n));
}

// Returns 1 with one frame, 0 when more bytes are needed and -1 on a bad length, after which the
// next frame's start is unknown. Call it until it stops returning 1, since one read may hold
// several frames; data and size move past what was used. The frame points into the caller's buffer
// or into held_, so use it before the next call and before that buffer is refilled.
int CNetCalcFrameSplitter::Next(const uint8_t*& data, size_t& size, const uint8_t*& frame, int32_t& n,
                                const char*& reason) {
  // Complete the held part first: up to its length, then up to its end.
  if (!pending_.empty() || size < 4) {
    // Tops pending_ up to want bytes in total and leaves the rest in data. With 2 bytes held, 4
    // wanted and 10 arriving, it takes 2 and leaves 8; when data runs out first, everything is
    // held and the answer is false.
    const auto take = [&](size_t want) {
      const size_t have = pending_.size();
      if (have >= want) return true;
      const size_t part = want - have < size ? want - have : size;
      pending_.insert(pending_.end(), data, data + part);
      data += part;
      size -= part;
      return pending_.size() >= want;
    };
    // The length itself may arrive in pieces. It is read again from pending_ at each call, as
    // nothing else remembers it.
    if (!take(4)) return 0;
    n = Read32(pending_.data());
    if (n < 4 || n >= kNetCalcFrameLimit) {
      reason = "frame length out of range";
      pending_.clear();
      return -1;
    }
    if (!take(4 + static_cast<size_t>(n))) return 0;
    // The whole frame is held: hand it out of a copy, since pending_ is emptied for the next one.
    held_.assign(pending_.begin() + 4, pending_.end());
    pending_.clear();
    frame = held_.data();
    return 1;
  }
  n = Read32(data);
  if (n < 4 || n >= kNetCalcFrameLimit) {
    reason = "frame length out of range";
    return -1;
  }
  if (size < 4 + static_cast<size_t>(n)) {
    // Keeps the length bytes too, so the next call resumes in the branch above. For n = 16 with 12
    // bytes here, it will want 20 and take the missing 8.
    pending_.assign(data, data + size);
    data += size;
    size = 0;
    return 0;
  }
  // A frame that lies whole in the input is handed out without a copy.
  frame = data + 4;
  data += 4 + static_cast<size_t>(n);
  size -= 4 + static_cast<size_t>(n);
  return 1;
}

// Gives the host's first IPv4 address in network order; further addresses of the host are ignored.
// The lookup may wait on a name server. On false address is unchanged.
bool ResolveNetCalcHost(const char* host, uint32_t& address) {
  if (!host || !*host) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
  bool found = false;
  for (addrinfo* a = result; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    found = true;
    break;
  }
  freeaddrinfo(result);
  return found;
}

// Reads entries of the form "name" or "name:port", separated by white space or zero bytes. A
// malformed or unresolvable entry is skipped without stopping the rest; order and duplicates are
// kept.
std::vector<CNetAgentHost> ParseNetAgentList(const char* text, size_t size, NetCalcResolver resolve) {
  std::vector<CNetAgentHost> hosts;
  size_t i = 0;
  while (i < size) {
    while (i < size && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == 0)) ++i;
    const size_t start = i;
    while (i < size && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != 0) ++i;
    // The empty case arises only from blanks at the end of the text. The length limit covers the
    // whole entry, port included.
    if (i == start || i - start > kNetCalcMaxHostName) continue;
    CNetAgentHost host;
    host.name.assign(text + start, i - start);
    const size_t colon = host.name.rfind(':');
    if (colon != std::string::npos) {
      const std::string digits = host.name.substr(colon + 1);
      // At most five digits keeps stoi within range, so it cannot throw: "70000" gets through here
      // and is dropped by the port check below.
      if (digits.empty() || digits.size() > 5 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      host.port = std::stoi(digits);
      if (host.port < 1 || host.port > 65535) continue;
      host.name.resize(colon);
      if (host.name.empty()) continue;
    }
    // The name is resolved after its port was cut off. Without a resolver the list comes out
    // empty.
    if (!resolve || !resolve(host.name.c_str(), host.address)) continue;
    hosts.push_back(std::move(host));
    // Counts accepted hosts, so skipped entries do not use up places.
    if (hosts.size() >= static_cast<size_t>(kNetCalcMaxAgents)) break;
  }
  return hosts;
}

// A missing file and an empty one give the same empty list.
std::vector<CNetAgentHost> ReadNetAgentList(const char* globalsFolder, NetCalcResolver resolve) {
  std::string path = std::string(globalsFolder ? globalsFolder : "") + "\\NetAgents.lst";
  size_t size = 0;
  std::unique_ptr<char[]> text = ReadWholeDiskFile(path.c_str(), "rb", &size);
  if (!text) return {};
  return ParseNetAgentList(text.get(), size, resolve);
}

// Only a missing file falls back to the local host. A file that is there but has no usable entry
// gives an empty list; found, which may be null, tells the two cases apart.
std::vector<CNetAgentHost> ReadNetServerList(const char* globalsFolder, NetCalcResolver resolve,
                                             bool* found) {
  std::string path = std::string(globalsFolder ? globalsFolder : "") + "\\NetServers.lst";
  size_t size = 0;
  std::unique_ptr<char[]> text = ReadWholeDiskFile(path.c_str(), "rb", &size);
  if (found) *found = text != nullptr;
  if (text) return ParseNetAgentList(text.get(), size, resolve);
  CNetAgentHost local;
  local.name = "127.0.0.1";
  // In network order, like the addresses that ResolveNetCalcHost gives.
  local.address = htonl(INADDR_LOOPBACK);
  return {local};
}

// Takes dotted numbers only and looks up no names. On false, which includes a null text, address
// is unchanged.
bool ParseIPv4(const char* text, uint32_t& address) {
  in_addr parsed{};
  if (!text || inet_pton(AF_INET, text, &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

// The inverse of ParseIPv4, so address must be in network order. The returned string is a copy of
// the local buffer.
std::string FormatIPv4(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}
