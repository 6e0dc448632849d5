/*
 * Checks the tick counter against real time passed in a sleep, then against a manual clock that
 * replaces the source for one scope.
 */
#include "platform/system/PerformanceCounter.h"

#include <gtest/gtest.h>

#include "platform/system/Thread.h"

namespace {

TEST(PerformanceCounter, MonotonicSourceAdvancesAtItsFrequency) {
  EXPECT_EQ(platform::QueryPerformanceFrequency(), platform::kMonotonicFrequency);
  const int64_t before = platform::QueryPerformanceCounter();
  platform::Sleep(20);
  const int64_t elapsed = platform::QueryPerformanceCounter() - before;
  EXPECT_GE(elapsed, platform::kMonotonicFrequency / 50);  // at least 20 ms
  EXPECT_LT(elapsed, platform::kMonotonicFrequency);       // well under a second
}

TEST(PerformanceCounter, InstalledClockReplacesTheSourceUntilRemoved) {
  // Declared outside the inner scope so that it outlives the installation that points to it.
  platform::CManualClock clock(3'579'545, 1000);
  {
    platform::CScopedClock installed(&clock);
    EXPECT_EQ(platform::QueryPerformanceFrequency(), 3'579'545);
    EXPECT_EQ(platform::QueryPerformanceCounter(), 1000);
    // One second adds one frequency's worth of ticks, so 1000 becomes 3,580,545.
    clock.AdvanceSeconds(1.0);
    EXPECT_EQ(platform::QueryPerformanceCounter(), 1000 + 3'579'545);
  }
  EXPECT_EQ(platform::QueryPerformanceFrequency(), platform::kMonotonicFrequency);
}

}  // namespace
