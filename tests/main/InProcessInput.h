#pragma once
// What the tests that run the game's main in their own process share: keys pushed into SDL's queue and
// waiting for what the game logs.

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/Program.h"
#include "tests/support/TempDir.h"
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

// What a step pushes after its frame (the game sees it at the next frame): a key, a mouse button, the
// wheel's notches (up positive) or one character of text input.
enum class EInput { KEY, BUTTON, WHEEL, TEXT };
struct CInputStep {
  int frame;
  EInput input;
  int code;  // the scan code, the SDL button, the wheel's notches, or the text's character
  bool down;
};

inline void PushInput(const CInputStep& step) {
  SDL_Event event{};
  switch (step.input) {
    case EInput::KEY:
      PushKeyState(static_cast<SDL_Scancode>(step.code), step.down);
      return;
    case EInput::BUTTON:
      event.type = step.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      event.button.button = static_cast<Uint8>(step.code);
      event.button.state = step.down ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      break;
    case EInput::WHEEL:
      event.type = SDL_MOUSEWHEEL;
      event.wheel.y = step.code;
      event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case EInput::TEXT:
      event.type = SDL_TEXTINPUT;
      event.text.text[0] = static_cast<char>(step.code);
      break;
  }
  SDL_PushEvent(&event);
}

// The frames the steps change at, in order (the steps come by frame), then the last frame.
template <typename Steps>
std::vector<int> InputFrames(const Steps& steps, int lastFrame) {
  std::vector<int> frames;
  for (const CInputStep& step : steps)
    if (frames.empty() || frames.back() < step.frame) frames.push_back(step.frame);
  frames.push_back(lastFrame);
  return frames;
}

// The frames of a driver's lines "e2e: action <name> at <frame>" (the player actions it logs).
inline std::vector<int> ActionFrames(const std::string& log, const std::string& name) {
  std::vector<int> frames;
  const std::string key = "e2e: action " + name + " at ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    frames.push_back(std::atoi(log.c_str() + at + key.size()));
  return frames;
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

// One frame the game's driver holds at (DEMO_HOLD_FUNCTION writes "e2e-at-<frame>" into the data folder
// and waits for "e2e-go-<frame>"): waits for the hold, runs `change` (the frame's keys), and lets the game
// go on. False when the game ended or the deadline came first.
inline bool AtHeldFrame(const std::filesystem::path& folder, int frame, const std::function<void()>& change) {
  if (!WaitForFile(folder / ("e2e-at-" + std::to_string(frame)))) return false;
  change();
  WriteFile(folder / ("e2e-go-" + std::to_string(frame)), "go");
  return true;
}

// Every held frame in turn, `change(frame)` at each; false at the first one not reached.
inline bool PlayHeldFrames(const std::filesystem::path& folder, const std::vector<int>& frames,
                           const std::function<void(int)>& change) {
  for (int frame : frames)
    if (!AtHeldFrame(folder, frame, [&] { change(frame); })) return false;
  return true;
}

// The key table played at its held frames (HoldFrames), the game asked to quit at the last frame, or
// at once when a hold was not reached; false then.
template <size_t N>
bool PlayKeysThenQuit(const std::filesystem::path& folder, const CKeyStep (&keys)[N], int lastFrame) {
  const bool held = PlayHeldFrames(folder, HoldFrames(keys, lastFrame), [&](int frame) {
    for (const CKeyStep& step : keys)
      if (step.frame == frame) PushKeyState(step.key, step.down);
    if (frame == lastFrame) RequestGameQuit();
  });
  if (!held) RequestGameQuit();
  return held;
}

}  // namespace test
