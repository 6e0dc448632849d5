#pragma once
// A started video (SDL's offscreen driver in the tests), an empty message queue and helpers that inject
// SDL events and collect the messages they give.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "platform/window/WindowMessage.h"

namespace test {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    Flush();
  }
  void TearDown() override {
    window_.Destroy();
    Flush();
  }
  // Forgets every waiting SDL event and message.
  static void Flush() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::ClearMessageQueue();
  }
  // Creates the fixture's window with a procedure that records every message and passes it on to the
  // default procedure, then drops what its creation queued.
  void CreateWindow(const platform::CWindowDesc& desc) {
    ASSERT_TRUE(window_.Create(desc, [this](platform::CMainWindow& window,
                                            const platform::CWindowMessage& m) {
      handled_.push_back(m);
      return window.DefaultProcedure(m);
    })) << platform::GetVideoError();
    Flush();
    handled_.clear();
  }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  SDL_Event Key(uint32_t type, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window_.GetWindowId();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
  }
  SDL_Event WindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_.GetWindowId();
    event.window.event = id;
    return event;
  }
  // Every waiting message, in order (not dispatched).
  static std::vector<platform::CWindowMessage> Messages() {
    std::vector<platform::CWindowMessage> messages;
    platform::CWindowMessage message;
    while (platform::PeekMessage(message)) messages.push_back(message);
    return messages;
  }
  // Dispatches every waiting message.
  static void DispatchAll() {
    platform::CWindowMessage message;
    while (platform::PeekMessage(message)) platform::DispatchMessage(message);
  }
  bool Handled(uint32_t message) const {
    for (const auto& m : handled_) {
      if (m.message == message) return true;
    }
    return false;
  }

  platform::CMainWindow window_;
  std::vector<platform::CWindowMessage> handled_;
};

}  // namespace test
