#include "core/time/GlobalTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "tests/core/time/ClockFixture.h"

namespace {

using GlobalTimer = test::ClockFixture;

TEST_F(GlobalTimer, SetTimeMakesTheClockReadThatTimePlusElapsedTicks) {
  gGlobalTimer.SetTime(Seconds(100), false);
  clock_.Advance(1234);
  EXPECT_EQ(gGlobalTimer.GetTime().Ticks(), Seconds(100).Ticks() + 1234);
  EXPECT_EQ(gGlobalTimer.GetUniversalTime().Ticks(), clock_.Counter());
}

TEST_F(GlobalTimer, FrameStepIsClampedAndTheExcessRealTimeDropped) {
  const CGameTime start = gGlobalTimer.GetGameTime();
  gGlobalTimer.FrameStep(start);
  clock_.AdvanceSeconds(0.5);
  const CGameTime now = gGlobalTimer.GetGameTime();
  EXPECT_EQ(now, start + gGlobalTimer.GetMaxFrameStep());
  EXPECT_EQ(gGlobalTimer.FrameStep(now), gGlobalTimer.GetMaxFrameStep());
  EXPECT_EQ(gGlobalTimer.GetMaxFrameStep().Ticks(), 357'954);

  // The clock went on from the limit: it lags the real clock by 0.4 s.
  clock_.AdvanceSeconds(0.01);
  EXPECT_EQ(gGlobalTimer.GetTime(), now + Seconds(0.01));
  EXPECT_EQ(gGlobalTimer.GetGameTime(), now + Seconds(0.01));
}

TEST_F(GlobalTimer, FrameStepBackwardsReturnsZeroAndAcceptsTheTime) {
  gGlobalTimer.SetLastFrameTime(Seconds(10));
  EXPECT_EQ(gGlobalTimer.FrameStep(Seconds(9)), CGameTime::ZERO);
  EXPECT_EQ(gGlobalTimer.GetLastFrameTime(), Seconds(9));
  EXPECT_EQ(gGlobalTimer.FrameStep(Seconds(9.05)), Seconds(9.05) - Seconds(9));
}

TEST_F(GlobalTimer, ResetAndMultiplierContinueFromTheGivenTime) {
  const CGameTime t = Seconds(50);
  gGlobalTimer.Reset(t);
  EXPECT_EQ(gGlobalTimer.GetTime(), t);

  gGlobalTimer.SetTimeMultiplier(t, 2.0f);
  EXPECT_EQ(gGlobalTimer.GetTime(), t);
  clock_.AdvanceSeconds(1.0);
  EXPECT_NEAR(gGlobalTimer.GetTimeInSeconds(), 52.0, 1e-6);

  gGlobalTimer.SetTimeMultiplier(gGlobalTimer.GetTime(), 0.5f);
  clock_.AdvanceSeconds(2.0);
  EXPECT_NEAR(gGlobalTimer.GetTimeInSeconds(), 53.0, 1e-6);
}

TEST_F(GlobalTimer, GameTimeIsHeldWhileTheGameHoldsIt) {
  struct Hold : CGameClockHold {
    bool holds = true;
    CGameTime held{12345};
    bool HoldsTime() const override { return holds; }
    CGameTime HeldTime() const override { return held; }
  } hold;
  gGlobalTimer.SetGameHold(&hold);
  clock_.AdvanceSeconds(0.05);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), CGameTime(12345));
  hold.holds = false;
  EXPECT_EQ(gGlobalTimer.GetGameTime(), gGlobalTimer.GetTime());
  gGlobalTimer.SetGameHold(nullptr);
}

// The sound thread reads the game clock while the main thread steps, re-bases and pauses it every
// frame: it sees one consistent clock, and the game's hold as the main thread last copied it (the hold
// itself is asked on the main thread only).
TEST_F(GlobalTimer, AnotherThreadReadsTheClockWhileTheMainThreadStepsIt) {
  struct Hold : CGameClockHold {
    bool holds = false;
    CGameTime held{0};
    bool HoldsTime() const override { return holds; }
    CGameTime HeldTime() const override { return held; }
  } hold;
  gGlobalTimer.SetGameHold(&hold);
  std::atomic<bool> done{false};
  std::atomic<int64_t> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      gGlobalTimer.GetGameTime();
      gGlobalTimer.GetTime();
      reads.fetch_add(1);
    }
  });
  for (int frame = 0; frame < 2000 || reads.load() < 100; ++frame) {
    clock_.Advance(1000);
    hold.holds = frame % 7 == 0;
    hold.held = Seconds(frame);
    gGlobalTimer.FrameStep(gGlobalTimer.GetGameTime());
    if (frame % 50 == 0) gGlobalTimer.SetTimeMultiplier(gGlobalTimer.GetTime(), frame % 100 ? 2.0f : 1.0f);
    if (frame % 30 == 0) gGlobalTimer.SetTime(Seconds(frame), false);
  }
  done = true;
  reader.join();

  // Held: the other thread reads the time held at the last frame step.
  hold.holds = true;
  hold.held = CGameTime(4242);
  gGlobalTimer.FrameStep(gGlobalTimer.GetGameTime());
  CGameTime seen;
  std::thread([&] { seen = gGlobalTimer.GetGameTime(); }).join();
  EXPECT_EQ(seen, CGameTime(4242));
  // Released: the running clock again, from the next frame step on.
  hold.holds = false;
  gGlobalTimer.FrameStep(gGlobalTimer.GetGameTime());
  std::thread([&] { seen = gGlobalTimer.GetGameTime(); }).join();
  EXPECT_EQ(seen, gGlobalTimer.GetGameTime());
  gGlobalTimer.SetGameHold(nullptr);
}

TEST_F(GlobalTimer, PausedModeFreezesAndUnknownModesReadZero) {
  clock_.AdvanceSeconds(0.05);
  const CGameTime frozen = gGlobalTimer.GetGameTime();
  gGlobalTimer.SetMode(CGlobalTimer::MODE_PAUSED);
  clock_.AdvanceSeconds(0.05);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), frozen);
  gGlobalTimer.SetTime(Seconds(3), false);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), Seconds(3));
  gGlobalTimer.SetMode(7);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), CGameTime::ZERO);
}

// With a fixed step the clock moves only by whole steps, whatever the real time does; switched off, it
// goes on with real time from where it stood.
TEST_F(GlobalTimer, AFixedStepMovesTheClockByExactlyOneStepPerFrame) {
  gGlobalTimer.Reset(Seconds(10));
  gGlobalTimer.SetFixedStep(Seconds(0.1));
  EXPECT_EQ(gGlobalTimer.GetTime(), Seconds(10));
  clock_.AdvanceSeconds(0.7);  // a slow frame: no game time passes for it
  EXPECT_EQ(gGlobalTimer.GetGameTime(), Seconds(10));
  CGameTime last = gGlobalTimer.GetGameTime();
  gGlobalTimer.FrameStep(last);
  for (int frame = 1; frame <= 3; ++frame) {
    gGlobalTimer.AdvanceFixedStep();
    clock_.AdvanceSeconds(frame * 0.013);
    const CGameTime now = gGlobalTimer.GetGameTime();
    EXPECT_EQ(now, Seconds(10) + CGameTime(frame * Seconds(0.1).Ticks())) << frame;
    EXPECT_EQ(gGlobalTimer.FrameStep(now), Seconds(0.1)) << frame;
  }
  // SetTime re-bases the stepped clock as it does the real one.
  gGlobalTimer.SetTime(Seconds(50), false);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), Seconds(50));
  gGlobalTimer.AdvanceFixedStep();
  EXPECT_EQ(gGlobalTimer.GetGameTime(), Seconds(50) + Seconds(0.1));
  // Universal time stays real.
  EXPECT_EQ(gGlobalTimer.GetUniversalTime().Ticks(), clock_.Counter());

  const CGameTime stood = gGlobalTimer.GetTime();
  gGlobalTimer.SetFixedStep(CGameTime::ZERO);
  EXPECT_EQ(gGlobalTimer.GetTime(), stood);
  clock_.Advance(500);
  EXPECT_EQ(gGlobalTimer.GetTime(), stood + CGameTime(500));
  gGlobalTimer.AdvanceFixedStep();  // nothing without a step
  EXPECT_EQ(gGlobalTimer.GetTime(), stood + CGameTime(500));
}

}  // namespace

// Times at the ends of the 64-bit range (a savegame's, a script's) keep the clock at that end as real
// time passes: it neither wraps to the other end nor overflows, at rate 1 and at other rates.
TEST_F(GlobalTimer, ExtremeTimesSaturateInsteadOfWrapping) {
  platform::CManualClock& clock = clock_;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const struct {
    int64_t time;
    float multiplier;
    bool relative;
  } cases[] = {
      {kMax, 1.0f, false},     {kMax - 10, 1.0f, false}, {kMin, 1.0f, false}, {kMin + 10, 1.0f, false},
      {kMax, 1.0f, true},      {kMin, 1.0f, true},       {kMax, 2.0f, false}, {kMin, 2.0f, false},
      {kMax / 2, 4.0f, false}, {-1, 1.0f, false},
  };
  for (const auto& c : cases) {
    gGlobalTimer = CGlobalTimer();
    gGlobalTimer.SetTimeMultiplier(CGameTime(0), c.multiplier);
    gGlobalTimer.SetTime(CGameTime(c.time), c.relative);
    clock.Advance(1000);
    const int64_t now = gGlobalTimer.GetTime().Ticks();
    if (c.time > 0) {
      EXPECT_GT(now, c.time / 2) << c.time << " x" << c.multiplier;
    } else {
      EXPECT_LT(now, 1'000'000) << c.time << " x" << c.multiplier;
    }
    if (c.time == kMax && !c.relative) {
      EXPECT_EQ(now, kMax) << c.multiplier;
    }
    const CGameTime game = gGlobalTimer.GetGameTime();
    gGlobalTimer.FrameStep(game);
    clock.Advance(1000);
    gGlobalTimer.FrameStep(gGlobalTimer.GetGameTime());
    gGlobalTimer.SetFixedStep(CGameTime(100));
    gGlobalTimer.AdvanceFixedStep();
    gGlobalTimer.SetFixedStep(CGameTime(0));
  }
}
