/*
 * Pushes SDL motion, button, wheel and focus events and checks what a CMouseDevice hands back
 * through GetEvent. The fixture starts input, then opens the device with room for 8 events and
 * acquires it, and closes it again before input stops. A manual clock makes the time stamps exact.
 */
#include "platform/input/MouseDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/system/PerformanceCounter.h"
#include "tests/platform/input/InputTestSupport.h"

namespace {

using platform::CMouseEvent;
using platform::EMouseRead;
using test::ButtonEvent;
using test::MotionEvent;
using test::Push;
using test::WheelEvent;

class MouseDevice : public test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    ASSERT_TRUE(device_.Open(8));
    ASSERT_TRUE(device_.Acquire());
  }
  void TearDown() override {
    device_.Close();
    InputFixture::TearDown();
  }
  // Every waiting event.
  std::vector<CMouseEvent> Drain() {
    std::vector<CMouseEvent> events;
    CMouseEvent event;
    for (;;) {
      const EMouseRead read = device_.GetEvent(event);
      // An overflow read still carries an event, so it is kept like an OK one; other results end
      // the loop.
      if (read != EMouseRead::OK && read != EMouseRead::BUFFER_OVERFLOW) break;
      events.push_back(event);
    }
    return events;
  }

  // Declared before the members that use it: members are destroyed in reverse order, so the clock
  // outlives the scoped pointer to it.
  platform::CManualClock clock_{1'000'000, 5'000'000};  // 5 s
  platform::CScopedClock scoped_{&clock_};
  platform::CMouseDevice device_;
};

TEST_F(MouseDevice, MotionGivesOneEventPerMovedAxisWithMillisecondStamps) {
  Push(MotionEvent(5, 0));
  // 5 s plus 12.5 ms is cut to 5012 ms. The first event keeps 5000 although it is read later, so
  // the stamp is not taken at the read.
  clock_.AdvanceSeconds(0.0125);
  Push(MotionEvent(-3, 7));
  const std::vector<CMouseEvent> events = Drain();
  // The first motion has no y part and gives one event, the second gives x and then y.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].offset, platform::MOUSE_OFFSET_X);
  EXPECT_EQ(events[0].data, 5);
  EXPECT_EQ(events[0].timeStamp, 5000u);
  EXPECT_EQ(events[1].offset, platform::MOUSE_OFFSET_X);
  EXPECT_EQ(events[1].data, -3);
  EXPECT_EQ(events[1].timeStamp, 5012u);
  EXPECT_EQ(events[2].offset, platform::MOUSE_OFFSET_Y);
  EXPECT_EQ(events[2].data, 7);
  EXPECT_LT(events[0].sequence, events[1].sequence);
}

TEST_F(MouseDevice, ButtonsZeroToTwoAndTheWheelInUnitsOf120) {
  // SDL numbers the middle button 2 and the right one 3, but the game's button 1 is the right one
  // and button 2 the middle one.
  Push(ButtonEvent(true, SDL_BUTTON_LEFT));
  Push(ButtonEvent(true, SDL_BUTTON_RIGHT));
  Push(ButtonEvent(true, SDL_BUTTON_MIDDLE));
  Push(ButtonEvent(true, SDL_BUTTON_X1));  // no such button for the game
  Push(ButtonEvent(false, SDL_BUTTON_LEFT));
  Push(WheelEvent(2));
  Push(WheelEvent(1, true));
  const std::vector<CMouseEvent> events = Drain();
  struct Expected {
    uint32_t offset;
    int32_t data;
  };
  const Expected expected[] = {{platform::MOUSE_OFFSET_BUTTON0, 0x80}, {platform::MOUSE_OFFSET_BUTTON1, 0x80},
                               {platform::MOUSE_OFFSET_BUTTON2, 0x80}, {platform::MOUSE_OFFSET_BUTTON0, 0},
                               {platform::MOUSE_OFFSET_Z, 240},        {platform::MOUSE_OFFSET_Z, -120}};
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].offset, expected[i].offset) << i;
    EXPECT_EQ(events[i].data, expected[i].data) << i;
  }
}

TEST_F(MouseDevice, AFullBufferDropsNewerEventsAndReportsTheOverflowOnce) {
  // Values 1 to 8 fill the buffer and 9 to 11 are dropped. The first read returns the oldest event
  // together with the overflow mark.
  for (int i = 1; i <= 11; ++i) Push(MotionEvent(i, 0));
  CMouseEvent event;
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::BUFFER_OVERFLOW);
  EXPECT_EQ(event.data, 1);
  int read = 1;
  while (device_.GetEvent(event) == EMouseRead::OK) ++read;
  EXPECT_EQ(read, 8);
  // The EMPTY read that ended the loop left the event as it was, so it still holds the last value.
  EXPECT_EQ(event.data, 8);
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::EMPTY);
}

TEST_F(MouseDevice, FocusLossIsInputLostAndAcquiringWaitsForTheFocus) {
  Push(MotionEvent(4, 4));
  Push(test::FocusEvent(false));
  Push(MotionEvent(9, 9));  // not for a program without the focus
  CMouseEvent event;
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::INPUT_LOST);
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::NOT_ACQUIRED);
  EXPECT_FALSE(device_.Acquire());
  Push(test::FocusEvent(true));
  ASSERT_TRUE(device_.Acquire());
  // Neither the motion buffered before the loss nor the one pushed without focus survives the new
  // acquire.
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::EMPTY);
  Push(MotionEvent(1, 0));
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::OK);
}

TEST_F(MouseDevice, NothingIsBufferedWhileUnacquiredAndFlushEmpties) {
  device_.Unacquire();
  Push(ButtonEvent(true, SDL_BUTTON_LEFT));
  CMouseEvent event;
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::NOT_ACQUIRED);
  EXPECT_FALSE(device_.Flush());
  ASSERT_TRUE(device_.Acquire());
  Push(ButtonEvent(true, SDL_BUTTON_LEFT));
  EXPECT_TRUE(device_.Flush());
  EXPECT_EQ(device_.GetEvent(event), EMouseRead::EMPTY);
}

TEST_F(MouseDevice, OnlyOneDeviceOpensAtATime) {
  platform::CMouseDevice second;
  EXPECT_FALSE(second.Open());
  // TearDown closes this device again, so Close has to accept one that is already closed.
  device_.Close();
  EXPECT_TRUE(second.Open());
}

}  // namespace
