/*
 * Turns SDL events, as they are queued, into one mutex-guarded state holding 256 key bytes and a
 * ring of mouse events. StartInput registers WatchEvent and sets collecting; from then on the
 * watch writes key bytes directly and hands mouse changes to BufferMouseEvent, which keeps them
 * only while a device is open and acquired. A focus loss goes through LoseInput, which wipes keys
 * and ring and leaves mouseLost for the device's next read.
 */
#include "platform/input/InputEvents.h"

#include <SDL.h>

#include "platform/input/InputInternal.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/window/Display.h"
#include "platform/window/KeyCodes.h"

namespace platform {
namespace input_detail {

CInputState& State() {
  // Never destroyed: static objects (the game's mouse) may still release their device at exit.
  static CInputState* state = new CInputState;
  return *state;
}

}  // namespace input_detail

namespace {

using input_detail::CInputState;

// Milliseconds of the performance counter, wrapping as a 32-bit count.
uint32_t NowMilliseconds() {
  const int64_t counter = QueryPerformanceCounter();
  const int64_t frequency = QueryPerformanceFrequency();
  if (frequency <= 0) return 0;
  // Whole seconds and the remainder are scaled separately, so a large counter is never multiplied
  // by 1000 and cannot overflow that way: counter 25 at frequency 10 gives 2 * 1000 + 5 * 1000 /
  // 10 = 2500.
  const int64_t ms = counter / frequency * 1000 + counter % frequency * 1000 / frequency;
  return static_cast<uint32_t>(ms);
}

// Appends a mouse event to the ring of an acquired device (the lock is held).
void BufferMouseEvent(CInputState& state, uint32_t offset, int32_t data, uint32_t timeStamp) {
  if (!state.mouseOpen || !state.mouseAcquired || state.ring.empty()) return;
  // A dropped event uses up no sequence number; the flag stays set until GetEvent reports it or
  // the buffer is cleared.
  if (state.count == state.ring.size()) {
    state.mouseOverflow = true;
    return;
  }
  // The free slot lies count places past the oldest event, wrapping at the end: with size 4, head
  // 3 and count 2 it is 5 % 4 = 1.
  CMouseEvent& slot = state.ring[(state.head + state.count) % state.ring.size()];
  slot.offset = offset;
  slot.data = data;
  slot.timeStamp = timeStamp;
  slot.sequence = ++state.sequence;
  ++state.count;
}

// The input is lost: no key is down any more, an acquired mouse loses its buffer and its acquisition.
void LoseInput(CInputState& state) {
  // The caller holds the lock. Key-up events may go to another window after a focus loss, so keys
  // left set here could appear stuck.
  state.keys.fill(0);
  state.ClearMouseBuffer();
  if (state.mouseAcquired) {
    state.mouseAcquired = false;
    state.mouseLost = true;
  }
}

int SDLCALL WatchEvent(void*, SDL_Event* event) {
  // Other event types leave before the mutex is touched. SDL ignores what a watch returns, so
  // returning 1 filters nothing.
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
      break;
    default:
      return 1;
  }
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.collecting) return 1;
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = DirectInputScanCodeFromSDL(event->key.keysym.scancode);
      if (code > 0 && code < 256) state.keys[code] = event->type == SDL_KEYDOWN ? 0x80 : 0;
      break;
    }
    case SDL_MOUSEMOTION: {
      const uint32_t now = NowMilliseconds();
      if (event->motion.xrel != 0) BufferMouseEvent(state, MOUSE_OFFSET_X, event->motion.xrel, now);
      if (event->motion.yrel != 0) BufferMouseEvent(state, MOUSE_OFFSET_Y, event->motion.yrel, now);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32_t offset;
      switch (event->button.button) {
        case SDL_BUTTON_LEFT:
          offset = MOUSE_OFFSET_BUTTON0;
          break;
        case SDL_BUTTON_RIGHT:
          offset = MOUSE_OFFSET_BUTTON1;
          break;
        case SDL_BUTTON_MIDDLE:
          offset = MOUSE_OFFSET_BUTTON2;
          break;
        default:
          return 1;
      }
      BufferMouseEvent(state, offset, event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, NowMilliseconds());
      break;
    }
    case SDL_MOUSEWHEEL: {
      int32_t notches = event->wheel.y;
      if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Two notches towards the user (y = -2) become one event with data -240, not two events.
      if (notches != 0) BufferMouseEvent(state, MOUSE_OFFSET_Z, notches * kWheelDelta, NowMilliseconds());
      break;
    }
    case SDL_WINDOWEVENT:
      if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        state.focused = false;
        LoseInput(state);
      } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        state.focused = true;
      }
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace

bool StartInput() {
  if (!StartVideo()) return false;
  CInputState& state = input_detail::State();
  // SDL forgets its watches when its video stops; removing first keeps exactly one registration.
  SDL_DelEventWatch(WatchEvent, nullptr);
  SDL_AddEventWatch(WatchEvent, nullptr);
  // Locked only after the SDL calls, so this thread never waits inside SDL while holding the mutex
  // WatchEvent needs.
  std::lock_guard<std::mutex> guard(state.lock);
  state.collecting = true;
  return true;
}

void StopInput() {
  SDL_DelEventWatch(WatchEvent, nullptr);
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  // A watch call that gets the lock after this point sees the flag and changes nothing.
  state.collecting = false;
  state.keys.fill(0);
  state.ClearMouseBuffer();
}

bool IsInputStarted() {
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.collecting && IsVideoStarted();
}

void ResetInput() {
  CInputState& state = input_detail::State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.keys.fill(0);
  state.ClearMouseBuffer();
  state.focused = true;
  state.mouseLost = false;
}

}  // namespace platform
