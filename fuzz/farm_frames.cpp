// The computation farm's bytes from outside: a connection's stream split into frames (in pieces of
// changing size, as reads cut it), each frame decoded and checked as the network thread and the
// controllers check it, the whole input as one message, and the input as an agent list. A frame that
// is delivered lies wholly inside what was fed, decoded texts end inside their frame, every decoded
// index and range lies in the protocol's bounds, the splitter never holds more than one frame, and a
// list never names more agents than the largest index.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "world/farm/NetCalcProtocol.h"

namespace {

// No name service in a fuzz run: dotted-looking tokens resolve to their length.
bool Resolve(const char* host, uint32_t& address) {
  if (!host || !*host || host[0] < '0' || host[0] > '9') return false;
  address = static_cast<uint32_t>(std::strlen(host));
  return true;
}

void Check(const uint8_t* bytes, int32_t n) {
  CNetCalcMessage m;
  const char* reason = nullptr;
  if (!DecodeNetCalcMessage(bytes, n, m, reason)) {
    if (!reason) __builtin_trap();
    return;
  }
  if (m.text.size() + 4 > static_cast<size_t>(n)) __builtin_trap();
  if (m.code == LOAD_SCENE && IsPlainSceneName(m.text) &&
      (m.text.find("..") != std::string::npos || m.text.find('\\') != std::string::npos))
    __builtin_trap();
  if (m.computer < 0 || m.computer > kNetCalcMaxAgents || m.task < 0) __builtin_trap();
  if (m.code == CATCH_ID && m.computer < 1) __builtin_trap();
  if ((m.code == TILE_TASK || m.code == TILE_PART_TASK) &&
      (m.tileX < 0 || m.tileX >= kNetCalcGridSize || m.tileZ < 0 || m.tileZ >= kNetCalcGridSize))
    __builtin_trap();
  // The rows lie inside the largest page: their end, taken in 64 bits, never passes it.
  if (m.code == TILE_PART_TASK &&
      (m.firstRow < 0 || m.rowCount < 1 ||
       static_cast<int64_t>(m.firstRow) + m.rowCount > static_cast<int64_t>(kNetCalcMaxPageSide)))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CNetCalcFrameSplitter splitter;
  size_t at = 0;
  size_t step = size > 0 ? (data[0] % 37) + 1 : 1;
  const char* reason = nullptr;
  while (at < size) {
    const size_t n = step < size - at ? step : size - at;
    const uint8_t* begin = data + at;
    const bool ok = splitter.Feed(
        begin, n,
        [&](const uint8_t* frame, int32_t length) {
          if (length < 4 || length >= kNetCalcFrameLimit) __builtin_trap();
          Check(frame, length);
          return true;
        },
        reason);
    if (splitter.Pending() > 4 + static_cast<size_t>(kNetCalcFrameLimit)) __builtin_trap();
    if (!ok) break;
    at += n;
    step = (step * 7 + 3) % 61 + 1;
  }
  Check(data, static_cast<int32_t>(size < 600 ? size : 600));
  CThreadMessage message;
  message.AddRaw(data, static_cast<int32_t>(size < 512 ? size : 512));
  CThreadMessage wrapper;
  if (WrapSendMessage(message, wrapper) && wrapper.length != message.length + 8) __builtin_trap();
  const std::vector<CNetAgentHost> hosts =
      ParseNetAgentList(reinterpret_cast<const char*>(data), size, Resolve);
  if (hosts.size() > static_cast<size_t>(kNetCalcMaxAgents)) __builtin_trap();
  for (const CNetAgentHost& host : hosts) {
    if (host.name.empty() || host.name.size() > kNetCalcMaxHostName) __builtin_trap();
  }
  return 0;
}
