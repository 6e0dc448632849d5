/*
 * Measures busy time with two tools, a counter of nested Begin/End spans and a meter that reports
 * a busy share per period, while the test moves the clock by hand.
 */
#include "core/log/PerfCounter.h"

#include <gtest/gtest.h>

#include "tests/core/time/ClockFixture.h"

namespace {

using PerfCounter = test::ClockFixture;

// The outer span lasts 0.25 + 0.5 + 0.25 = 1 second; counting the inner one as well would give
// 1.5.
TEST_F(PerfCounter, NestedBracketsCountTheOuterSpanOnce) {
  CPerfCounter counter;
  counter.Enable(true);
  counter.Begin();
  clock_.AdvanceSeconds(0.25);
  counter.Begin();
  clock_.AdvanceSeconds(0.5);
  counter.End();
  clock_.AdvanceSeconds(0.25);
  counter.End();
  clock_.AdvanceSeconds(1.0);  // outside the brackets
  EXPECT_NEAR(counter.ReadSeconds(), 1.0, 1e-6);
  EXPECT_EQ(counter.ReadSeconds(), 0.0);  // the read cleared it
}

TEST_F(PerfCounter, DisabledReadReturnsZeroAndKeepsTheAccumulator) {
  CPerfCounter counter;
  counter.Enable(true);
  counter.Begin();
  clock_.AdvanceSeconds(0.5);
  counter.End();
  counter.Enable(false);
  EXPECT_EQ(counter.ReadSeconds(), 0.0);
  counter.Enable(true);
  EXPECT_NEAR(counter.ReadSeconds(), 0.5, 1e-6);
}

TEST_F(PerfCounter, ShareIsTheBusyPartOfTheTimeSinceTheLastRead) {
  CPerfCounter counter;
  counter.Enable(true);
  // This first read starts the interval, so the next one gives 0.1 busy out of 0.3 + 0.1 seconds.
  counter.ReadShare();
  clock_.AdvanceSeconds(0.3);
  counter.Begin();
  clock_.AdvanceSeconds(0.1);
  counter.End();
  EXPECT_NEAR(counter.ReadShare(), 0.25, 1e-6);
}

TEST_F(PerfCounter, MeterReportsTheBusyShareOfEachPeriod) {
  CIntervalTimer meter(kFrequency);  // one second
  meter.Enable(true);
  for (int second = 0; second < 3; ++second) {
    meter.BeginBusy();
    clock_.AdvanceSeconds(0.25);
    meter.EndBusy();
    clock_.AdvanceSeconds(0.75);
  }
  // The share shown is that of the last finished period, and this call makes the meter notice that
  // the third one is over.
  meter.BeginBusy();  // a new period has begun: the last one is finished
  EXPECT_NEAR(meter.GetFraction(), 0.25, 1e-4);
  meter.Enable(false);
  EXPECT_EQ(meter.GetFraction(), 0.0f);
}

TEST_F(PerfCounter, MeterBusyAcrossMoreThanOnePeriodReportsFull) {
  CIntervalTimer meter(kFrequency);
  meter.Enable(true);
  clock_.AdvanceSeconds(0.5);
  meter.BeginBusy();
  // Busy from 0.5 to 3.1 seconds, over whole periods, so no split is reported.
  clock_.AdvanceSeconds(2.6);
  meter.EndBusy();
  EXPECT_EQ(meter.GetFraction(), 1.0f);
}

TEST_F(PerfCounter, MeterBusyIntoTheNextPeriodSplitsTheTime) {
  CIntervalTimer meter(kFrequency);
  meter.Enable(true);
  clock_.AdvanceSeconds(0.5);
  meter.BeginBusy();
  clock_.AdvanceSeconds(0.7);  // 0.5 s in this period, 0.2 s in the next
  meter.EndBusy();
  EXPECT_NEAR(meter.GetFraction(), 0.5, 1e-4);
  // The clock is now at 2.1 seconds, so the second period with its 0.2 busy seconds is finished.
  clock_.AdvanceSeconds(0.9);  // into the period after
  meter.BeginBusy();
  EXPECT_NEAR(meter.GetFraction(), 0.2, 1e-4);
}

}  // namespace
