/*
 * Moves a manual clock by hand and checks what the global timer makes of it: running time, frame
 * steps, speed changes, holds and pauses. GetTime follows the clock, while GetGameTime also limits
 * the step since the last frame and can be frozen by a hold object or the paused mode.
 */
#include "app/time/GlobalTimer.h"

#include <gtest/gtest.h>

#include "tests/app/time/ClockFixture.h"

namespace {

using GlobalTimer = test::ClockFixture;

TEST_F(GlobalTimer, SetTimeMakesTheClockReadThatTimePlusElapsedTicks) {
  gGlobalTimer.SetTime(Seconds(100), false);
  clock_.Advance(1234);
  EXPECT_EQ(gGlobalTimer.GetTime().Ticks(), Seconds(100).Ticks() + 1234);
  // Universal time is the raw counter, which SetTime leaves alone.
  EXPECT_EQ(gGlobalTimer.GetUniversalTime().Ticks(), clock_.Counter());
}

TEST_F(GlobalTimer, FrameStepIsClampedAndTheExcessRealTimeDropped) {
  const CGameTime start = gGlobalTimer.GetGameTime();
  gGlobalTimer.FrameStep(start);
  clock_.AdvanceSeconds(0.5);
  // Reading the game time already applies the limit: of the 0.5 s only 0.1 s, or 357,954 ticks,
  // counts, and FrameStep then returns that same step.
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
  // The earlier time becomes the new base, so the next step is 0.05 s measured from 9, not from
  // 10.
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
  // 50 + 1 s x 2 = 52; from there, 2 s x 0.5 gives 53.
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
  // hold is a local, so the timer must let go of its pointer before the test returns.
  gGlobalTimer.SetGameHold(nullptr);
}

TEST_F(GlobalTimer, PausedModeFreezesAndUnknownModesReadZero) {
  clock_.AdvanceSeconds(0.05);
  const CGameTime frozen = gGlobalTimer.GetGameTime();
  gGlobalTimer.SetMode(CGlobalTimer::MODE_PAUSED);
  clock_.AdvanceSeconds(0.05);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), frozen);
  gGlobalTimer.SetTime(Seconds(3), false);
  // SetTime moves the frozen value even in paused mode.
  EXPECT_EQ(gGlobalTimer.GetGameTime(), Seconds(3));
  gGlobalTimer.SetMode(7);
  EXPECT_EQ(gGlobalTimer.GetGameTime(), CGameTime::ZERO);
}

}  // namespace
