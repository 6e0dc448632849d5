#pragma once
// CGlobalTimer: the one clock of the engine (gGlobalTimer).
//
// It reads the raw performance counter, keeps a scalable game clock, bounds the step between frames to
// 0.1 s and hands out game time. Read from any thread; only the main thread changes it. Its fields sit
// under one lock, so a reader on another thread (the sound thread) sees one consistent clock. The
// game's hold is asked on the thread that made the clock (the main thread); other threads read the
// copy of it that the main thread takes at every frame step and every change of the clock.

#include <mutex>
#include <thread>

#include "core/time/GameTime.h"

// What the game tells the clock: whether it holds its time (paused, switching levels, loading a
// savegame) and the value it holds. The game object installs one when it starts.
class CGameClockHold {
 public:
  virtual ~CGameClockHold() = default;
  virtual bool HoldsTime() const = 0;
  virtual CGameTime HeldTime() const = 0;
};

class CGlobalTimer {
 public:
  static constexpr int MODE_RUNNING = 0;
  static constexpr int MODE_PAUSED = 1;

  // Reads the counter and its frequency (and stores the process-wide frequency values).
  CGlobalTimer();
  virtual ~CGlobalTimer() = default;
  // Copies the clock's state (tests start from a fresh clock); the copy keeps its own thread.
  CGlobalTimer& operator=(const CGlobalTimer& other);

  // The raw counter, unscaled.
  CGameTime GetUniversalTime();
  // The clock value now (ignores the mode and the frame-step clamp).
  CGameTime GetTime();
  double GetTimeInSeconds();
  // The time the game runs on: held while the game holds it, else the clock clamped to one frame step.
  CGameTime GetGameTime();

  // Re-bases the clock: with relative 0 it reads `time` from now on, else base + `time`.
  void SetTime(CGameTime time, bool relative);
  // The clock continues from `time` at the new rate.
  void SetTimeMultiplier(CGameTime time, float multiplier);
  // The clock continues from `time` at rate 1.
  void Reset(CGameTime time);
  void SetMode(int mode);
  void SetLastFrameTime(CGameTime time);
  // The step in ticks since the previous frame; a step beyond 0.1 s drops the excess real time.
  CGameTime FrameStep(CGameTime now);

  void SetGameHold(const CGameClockHold* hold);

  // A fixed step (ticks; 0 switches it off): the clock then stands still between calls of
  // AdvanceFixedStep, which moves it on by exactly one step, so every frame lasts the same game time
  // whatever the real time (recorded runs, pictures taken at set game times). Universal time stays real.
  void SetFixedStep(CGameTime step);
  void AdvanceFixedStep();
  CGameTime GetFixedStep() const;

  float GetTimeMultiplier() const;
  int GetMode() const;
  CGameTime GetLastFrameTime() const;
  CGameTime GetMaxFrameStep() const;

 private:
  // The helpers below run with lock_ held.
  int64_t ClockAt(int64_t counter) const;
  // The counter the clock runs on: the real one, or the stepped one in fixed-step mode.
  int64_t ReadClockCounter() const;
  void SetTimeLocked(CGameTime time, bool relative);
  CGameTime GetGameTimeLocked() const;
  // The hold as this thread may see it: asked directly on the clock's own thread, else the copy.
  bool HeldLocked(CGameTime& heldTime) const;
  // The main thread takes a fresh copy of the hold for the other threads.
  void CopyHoldLocked();

  mutable std::mutex lock_;
  std::thread::id owner_ = std::this_thread::get_id();

  float multiplier_ = 1.0f;
  int mode_ = MODE_RUNNING;
  int64_t frozenTime_ = 0;
  int64_t base_ = 0;
  int64_t counterAtBase_ = 0;
  int64_t maxFrameStep_ = 0;
  int64_t lastFrameTime_ = 0;
  bool clamp_ = true;
  int64_t fixedStep_ = 0;
  int64_t fixedCounter_ = 0;
  const CGameClockHold* hold_ = nullptr;
  bool heldCopy_ = false;
  int64_t heldTimeCopy_ = 0;
};

extern CGlobalTimer gGlobalTimer;
