#include "game/FramePacer.h"

#include <gtest/gtest.h>

namespace {

TEST(FramePacer, WaitsUntilTheSlotOfTheNextFrameAndNeverPastIt) {
  CFramePacer pacer;
  pacer.SetRate(1, 60);
  EXPECT_EQ(pacer.WaitMs(5.0), 0);  // nothing drawn yet
  pacer.FrameDrawn(10.0);
  const double slot = pacer.Slot();
  ASSERT_GT(slot, 0.0);
  EXPECT_LT(slot, 1.0 / 60.0);

  struct Case {
    const char* name;
    double after;  // seconds since the frame began
    int32_t wait;  // -1: between 1 ms and the rest of the slot
  };
  const Case cases[] = {
      {"right after the frame", 0.0, -1},
      {"a frame that took 5 ms", 0.005, -1},
      {"less than a millisecond before the slot", slot - 0.0005, 0},
      {"at the slot", slot, 0},
      {"a late frame", 0.1, 0},
  };
  for (const Case& c : cases) {
    const int32_t wait = pacer.WaitMs(10.0 + c.after);
    if (c.wait >= 0) {
      EXPECT_EQ(wait, c.wait) << c.name;
    } else {
      EXPECT_GE(wait, 1) << c.name;
      EXPECT_LE(wait, static_cast<int32_t>((slot - c.after) * 1000.0)) << c.name;
    }
  }
}

// A display that holds every swap until its refresh draws a frame each period: the loop must never add a
// wait of its own, also when the display's true rate is a little above the whole hertz it reports.
TEST(FramePacer, FramesPacedByTheDisplayNeverWait) {
  const struct {
    int reported;
    double actual;
  } displays[] = {{60, 60.0}, {60, 59.94}, {59, 59.94}, {60, 60.4}, {144, 143.9}, {75, 75.0}};
  for (const auto& display : displays) {
    CFramePacer pacer;
    pacer.SetRate(1, display.reported);
    for (int frame = 0; frame < 200; ++frame) {
      const double now = frame / display.actual;
      ASSERT_EQ(pacer.WaitMs(now), 0) << display.reported << " Hz reported, frame " << frame;
      pacer.FrameDrawn(now);
    }
  }
}

TEST(FramePacer, RateSettings) {
  CFramePacer pacer;
  pacer.SetRate(0, 60);
  pacer.FrameDrawn(1.0);
  EXPECT_EQ(pacer.WaitMs(1.0), 0);  // no interval: unpaced

  CFramePacer unknown, sixty, twice;
  unknown.SetRate(1, 0);
  sixty.SetRate(1, 60);
  twice.SetRate(2, 60);
  EXPECT_DOUBLE_EQ(unknown.Slot(), sixty.Slot());  // an unknown rate counts as 60 Hz
  EXPECT_DOUBLE_EQ(twice.Slot(), 2 * sixty.Slot());
}

}  // namespace
