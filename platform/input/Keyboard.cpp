/*
 * Serves the collected key bytes as a snapshot copied under the input lock, and answers the
 * modifier queries from such a snapshot.
 */
#include "platform/input/Keyboard.h"

#include <cstring>

#include "platform/input/InputEvents.h"
#include "platform/input/InputInternal.h"

namespace platform {

bool ReadKeyboardState(uint8_t state[256]) {
  std::memset(state, 0, 256);
  if (!IsInputStarted()) return false;
  input_detail::CInputState& input = input_detail::State();
  // Taken only after IsInputStarted has returned, because that call locks the same non-recursive
  // mutex.
  std::lock_guard<std::mutex> guard(input.lock);
  std::memcpy(state, input.keys.data(), 256);
  return true;
}

namespace {

// DirectInput scan codes: left and right Shift, left and right Ctrl.
bool AnyHeld(int first, int second) {
  uint8_t state[256];
  if (!ReadKeyboardState(state)) return false;
  return ((state[first] | state[second]) & 0x80) != 0;
}

}  // namespace

bool IsShiftHeld() {
  return AnyHeld(42, 54);
}

bool IsControlHeld() {
  // 157 is 29 + 128, the extended twin of the left key.
  return AnyHeld(29, 157);
}

}  // namespace platform
