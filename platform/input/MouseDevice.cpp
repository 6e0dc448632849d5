/*
 * Implements the reader's side of the mouse ring that the event watch fills. Open sizes the ring
 * and claims the single device slot, Acquire lets events in, and GetEvent takes them out oldest
 * first. The object itself holds only open_; everything else lives in the shared state under its
 * lock.
 */
#include "platform/input/MouseDevice.h"

#include <SDL.h>

#include "platform/input/InputEvents.h"
#include "platform/input/InputInternal.h"

namespace platform {

using input_detail::CInputState;

CMouseDevice::~CMouseDevice() {
  Close();
}

bool CMouseDevice::Open(int bufferSize) {
  if (open_ || !IsInputStarted()) return false;
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.mouseOpen) return false;
  // At least one slot, since the ring's size is the divisor when indices wrap.
  state.ring.assign(static_cast<size_t>(bufferSize < 1 ? 1 : bufferSize), CMouseEvent{});
  state.ClearMouseBuffer();
  state.mouseOpen = true;
  state.mouseAcquired = false;
  state.mouseLost = false;
  open_ = true;
  return true;
}

void CMouseDevice::Close() {
  if (!open_) return;
  // Called before locking, because Unacquire takes the same mutex itself.
  Unacquire();
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.mouseOpen = false;
  state.ring.clear();
  state.ClearMouseBuffer();
  open_ = false;
}

bool CMouseDevice::Acquire() {
  if (!open_) return false;
  {
    CInputState& state = input_detail::State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.focused) return false;
    if (state.mouseAcquired) return true;
    state.mouseAcquired = true;
    // Acquiring again before the next read cancels a pending INPUT_LOST report.
    state.mouseLost = false;
  }
  // Relative mode keeps the system cursor still and hidden while the game reads raw motion; drivers
  // without it (offscreen) still deliver the motion.
  SDL_SetRelativeMouseMode(SDL_TRUE);
  return true;
}

void CMouseDevice::Unacquire() {
  if (!open_) return;
  bool release = false;
  {
    CInputState& state = input_detail::State();
    std::lock_guard<std::mutex> guard(state.lock);
    // A lost device counts too: LoseInput clears mouseAcquired but leaves the relative mode that
    // Acquire switched on.
    release = state.mouseAcquired || state.mouseLost;
    state.mouseAcquired = false;
    state.mouseLost = false;
    state.ClearMouseBuffer();
  }
  if (release && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
}

bool CMouseDevice::IsAcquired() const {
  if (!open_) return false;
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.mouseAcquired;
}

EMouseRead CMouseDevice::GetEvent(CMouseEvent& event) {
  if (!open_) return EMouseRead::NOT_ACQUIRED;
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Tested before mouseAcquired, which a loss has also cleared; otherwise the loss would read as
  // NOT_ACQUIRED. It is reported once.
  if (state.mouseLost) {
    state.mouseLost = false;
    return EMouseRead::INPUT_LOST;
  }
  if (!state.mouseAcquired) return EMouseRead::NOT_ACQUIRED;
  if (state.count == 0) return EMouseRead::EMPTY;
  event = state.ring[state.head];
  state.head = (state.head + 1) % state.ring.size();
  --state.count;
  // The event is already filled in here, so callers must use it on BUFFER_OVERFLOW as on OK. With
  // two slots and three events, the first read returns event 1 with BUFFER_OVERFLOW, the second
  // event 2 with OK, and the third EMPTY.
  if (state.mouseOverflow) {
    state.mouseOverflow = false;
    return EMouseRead::BUFFER_OVERFLOW;
  }
  return EMouseRead::OK;
}

bool CMouseDevice::Flush() {
  if (!open_) return false;
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.mouseAcquired) return false;
  state.ClearMouseBuffer();
  return true;
}

}  // namespace platform
