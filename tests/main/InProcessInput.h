#pragma once
// What the tests that run the game's main in their own process share: keys pushed into SDL's queue and
// waiting for what the game logs.

#include <SDL.h>

#include <chrono>
#include <functional>
#include <thread>

namespace test {

// A key goes down (held until it goes up).
inline void PushKeyState(SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&event);
}

// Polls until `done` holds or the limit has passed.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace test
