#pragma once
// What the tests that run the game's main in their own process share: keys pushed into SDL's queue and
// waiting for what the game logs.

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/support/TestDeadline.h"

namespace test {

// How many runs of the game's main in this process have returned: a wait that sees the count change
// gives up at once (the game ended without what it waits for).
inline std::atomic<int>& FinishedGameRuns() {
  static std::atomic<int> finished{0};
  return finished;
}

// The game's main on this thread, counting its end for the waits of the test's other threads.
inline int RunGameMain(const char* commandLine) {
  const int code = GameMain(commandLine);
  ++FinishedGameRuns();
  return code;
}

// A key goes down (held until it goes up).
inline void PushKeyState(SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&event);
}

// Polls until `done` holds; false once a run of the game's main returns without it, or at the test's
// deadline.
inline bool WaitFor(const std::function<bool()>& done) {
  const int runs = FinishedGameRuns();
  bool ended = false;
  const bool held = WaitUntilDeadline([&] { return done() || (ended = FinishedGameRuns() != runs); });
  return held && (!ended || done());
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

// Polls for the file (the driver's "e2e-at-<frame>") until it exists, as WaitFor does.
inline bool WaitForFile(const std::filesystem::path& path) {
  const auto exists = [&] {
    std::error_code error;
    return std::filesystem::exists(path, error);
  };
  const int runs = FinishedGameRuns();
  bool ended = false;
  const bool held = WaitUntilDeadline([&] { return exists() || (ended = FinishedGameRuns() != runs); },
                                      std::chrono::milliseconds(5));
  return held && (!ended || exists());
}

}  // namespace test
