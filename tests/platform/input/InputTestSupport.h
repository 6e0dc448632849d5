/*
 * Brings input collection up and down around a test and builds zero-filled SDL events for it to
 * push. The events go through SDL's real queue, so the platform layer meets them as it would a
 * user's input. The fixture empties the queue before and after the test body, which keeps one
 * test's events out of the next.
 */
#pragma once
// Started input collection on SDL's offscreen video, and builders of the SDL events the tests push.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/InputEvents.h"

namespace test {

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartInput()) << SDL_GetError();
    // Pumping first brings what start-up left pending into the queue, where the flush can drop it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::ResetInput();
  }
  void TearDown() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::StopInput();
  }
};

inline void Push(SDL_Event event) {
  // SDL_PushEvent gives 1 when queued, 0 when a filter drops the event. A failed ASSERT leaves
  // only this helper, so the calling test runs on.
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline SDL_Event KeyEvent(bool down, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return event;
}

inline SDL_Event MotionEvent(int dx, int dy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.xrel = dx;
  event.motion.yrel = dy;
  return event;
}

inline SDL_Event ButtonEvent(bool down, uint8_t button) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  return event;
}

inline SDL_Event WheelEvent(int notches, bool flipped = false) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = notches;
  event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return event;
}

inline SDL_Event FocusEvent(bool gained) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return event;
}

}  // namespace test
