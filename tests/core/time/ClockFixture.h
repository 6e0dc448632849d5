#pragma once
// Runs the engine clock on a hand-driven counter at the classic 3,579,545 Hz.

#include <gtest/gtest.h>

#include "core/time/GlobalTimer.h"
#include "platform/system/PerformanceCounter.h"

namespace test {

class ClockFixture : public ::testing::Test {
 protected:
  static constexpr int64_t kFrequency = 3'579'545;

  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
  }
  void TearDown() override {
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
  }
  CGameTime Seconds(double s) const { return CGameTime(static_cast<int64_t>(s * kFrequency)); }

  platform::CManualClock clock_{kFrequency, 1'000'000};
};

}  // namespace test
