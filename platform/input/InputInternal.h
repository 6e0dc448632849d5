#pragma once
// What the input layer's sources share among themselves; not for callers.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/input/MouseDevice.h"

namespace platform::input_detail {

struct CInputState {
  std::mutex lock;
  bool collecting = false;
  bool focused = true;
  std::array<uint8_t, 256> keys{};
  // The open mouse device's ring of events.
  bool mouseOpen = false;
  bool mouseAcquired = false;
  bool mouseLost = false;
  bool mouseOverflow = false;
  std::vector<CMouseEvent> ring;
  size_t head = 0;
  size_t count = 0;
  uint32_t sequence = 0;

  void ClearMouseBuffer() {
    head = count = 0;
    mouseOverflow = false;
  }
};

CInputState& State();

}  // namespace platform::input_detail
