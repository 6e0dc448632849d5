/*
 * A polling thread compares the main thread's beat count with the last one it saw while the quit
 * flag is set. Each change restarts the silence clock; continued silence leads first to
 * RearmStopHooks, then to LogStuck and _exit. Destroying the object stops and joins the thread, so
 * an orderly end cancels the countdown.
 */
#include "game/QuitWatchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/log/Console.h"
#include "core/threads/MainThreadBeat.h"
#include "script/LuaSystem.h"

std::atomic<bool> gConsoleReleased{false};

namespace {

constexpr char kStuckMessage[] =
    "The game cannot end in order: the main thread has shown no sign of life for %.0f seconds since the "
    "end was asked for (a script or a library that does not return). It ends now; nothing is saved.";

// The line in the log too, when the log still stands and its thread takes it within half a second.
void LogStuck(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  if (gConsoleReleased.load() || !gConsole) return;
  // Static: the helper may still be running when the process ends under it.
  static std::mutex lock;
  static std::condition_variable done;
  static bool written = false;
  static char line[320];
  std::snprintf(line, sizeof line, "%s", text);
  // Printing may block, so a detached helper does it and the caller's wait stays bounded.
  std::thread([] {
    gConsole->print(1, "%s", line);
    gConsole->CopyLines();  // returns once the console thread has written what was posted before
    std::lock_guard<std::mutex> guard(lock);
    written = true;
    done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> wait(lock);
  done.wait_for(wait, std::chrono::milliseconds(500), [] { return written; });
}

}  // namespace

CQuitWatchdog::CQuitWatchdog(const std::atomic<bool>& quitRequested) : quitRequested_(quitRequested) {
  thread_ = std::thread([this] { Run(); });
}

CQuitWatchdog::~CQuitWatchdog() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock, so Run cannot miss the wake-up between testing stop_ and going to sleep.
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CQuitWatchdog::Run() {
  using Clock = std::chrono::steady_clock;
  uint64_t lastBeats = 0;
  Clock::time_point lastChange;
  bool watching = false;
  bool rearmed = false;
  std::unique_lock<std::mutex> guard(lock_);
  while (!wake_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stop_; })) {
    if (!quitRequested_.load()) {
      watching = false;
      continue;
    }
    const Clock::time_point now = Clock::now();
    const uint64_t beats = MainThreadBeats();
    // The first pass after a request only takes a baseline. With beats staying at 7 from then on,
    // the hooks are set at the first poll from 1.0 s and the process ends from 4.0 s; a beat at
    // 3.9 s restarts both.
    if (!watching || beats != lastBeats) {
      watching = true;
      rearmed = false;
      lastBeats = beats;
      lastChange = now;
      continue;
    }
    const double silent = std::chrono::duration<double>(now - lastChange).count();
    if (!rearmed && silent >= kRearmSeconds) {
      rearmed = true;
      CLuaSystem::RearmStopHooks();
    }
    if (silent >= kStuckSeconds) {
      char text[320];
      std::snprintf(text, sizeof text, kStuckMessage, silent);
      LogStuck(text);
      // Skips static destructors and exit handlers, which could wait on the stuck thread.
      _exit(kExitStuck);
    }
  }
}
