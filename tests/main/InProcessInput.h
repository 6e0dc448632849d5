#pragma once
// What the tests that run the game's main in their own process share: keys pushed into SDL's queue and
// waiting for what the game logs.

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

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

// A key that changes after the frame (the game sees the change at the next frame).
struct CKeyStep {
  int frame;
  SDL_Scancode key;
  bool down;
};

// The frames a driver that holds at its key frames (DEMO_HOLD_FUNCTION) holds at: each key frame once,
// then the last frame.
template <size_t N>
std::vector<int> HoldFrames(const CKeyStep (&keys)[N], int lastFrame) {
  std::vector<int> frames;
  for (const CKeyStep& step : keys)
    if (frames.empty() || frames.back() != step.frame) frames.push_back(step.frame);
  frames.push_back(lastFrame);
  return frames;
}

// Polls for the file (the driver's "e2e-at-<frame>") until it exists or the limit has passed.
inline bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace test
