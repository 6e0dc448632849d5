#pragma once
// The end of a game that cannot end in order. Once a quit is asked for (SIGINT, SIGTERM, a quit
// request), the main thread has to show signs of life (MainThreadBeats) while it finishes its frame and
// releases the engine. When it shows none for a while, it is stuck inside a script that no hook can
// break any more, or inside a library: the watchdog first sets the script system's stop hooks again
// (a script that took them off then breaks, and the orderly end runs), and when that does not help it
// logs why and ends the process with kExitStuck, writing nothing (the settings stay as they were).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The exit code of a game that the watchdog ended.
constexpr int kExitStuck = 3;

// Set by the release just before the log goes: from then on the watchdog writes to stderr only.
extern std::atomic<bool> gConsoleReleased;

class CQuitWatchdog {
 public:
  // Seconds without a beat after which the script system's stop hooks are set again, and after which
  // the process ends.
  static constexpr double kRearmSeconds = 1.0;
  static constexpr double kStuckSeconds = 4.0;

  // Watches from now until it is destroyed; `quitRequested` is the program's quit flag.
  explicit CQuitWatchdog(const std::atomic<bool>& quitRequested);
  ~CQuitWatchdog();
  CQuitWatchdog(const CQuitWatchdog&) = delete;
  CQuitWatchdog& operator=(const CQuitWatchdog&) = delete;

 private:
  void Run();

  const std::atomic<bool>& quitRequested_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
