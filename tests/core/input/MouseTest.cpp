/*
 * Checks how the mouse turns queued device events into cursor moves, button events, double clicks
 * and wheel steps. A test pushes events, calls ReadInput once for each frame and compares the
 * lines a recording handler has gathered. The fixture sets a manual clock, so the time between
 * clicks is exact, and settings reach the mouse through two global pointers that a test aims at
 * its own local objects. The last tests do without that fixture: one has no input layer running,
 * the other reads the console's lines.
 */
#include "core/input/Mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/input/MouseEventHandler.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "platform/input/MouseDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/core/log/ConsoleFixture.h"
#include "tests/platform/input/InputTestSupport.h"

namespace {

using test::ButtonEvent;
using test::MotionEvent;
using test::Push;
using test::WheelEvent;

// Records every event as a line ("down 0 320,240", "move 330,240 10,0").
class CRecorder final : public CMouseEventHandler {
 public:
  // The handlers of the three buttons write the same words, so the number tells them apart: 0 for
  // left, 1 for right and 2 for middle.
  void OnLeftButtonDown(int b, float x, float y) override { Add("down", b, x, y); }
  void OnLeftDoubleClick(int b, float x, float y) override { Add("double", b, x, y); }
  void OnLeftButtonUp(int b, float x, float y) override { Add("up", b, x, y); }
  void OnRightButtonDown(int b, float x, float y) override { Add("down", b, x, y); }
  void OnRightButtonUp(int b, float x, float y) override { Add("up", b, x, y); }
  void OnMiddleButtonDown(int b, float x, float y) override { Add("down", b, x, y); }
  void OnMiddleButtonUp(int b, float x, float y) override { Add("up", b, x, y); }
  void OnMouseMove(int b, float x, float y, float dx, float dy) override {
    char line[96];
    std::snprintf(line, sizeof line, "move %g,%g %g,%g", x, y, dx, dy);
    events.emplace_back(line);
  }
  void OnMouseWheel(int delta) override { events.push_back("wheel " + std::to_string(delta)); }
  // This size sets the numbers in the tests: the centre is 320,240 and the cursor is clamped to 0
  // to 640 across and 0 to 480 down.
  void GetViewSize(int& width, int& height) const override {
    width = 640;
    height = 480;
  }
  // Swapping leaves the list empty, so each check sees only the events since the one before.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }
  std::vector<std::string> events;

 private:
  void Add(const char* what, int b, float x, float y) {
    char line[96];
    // The format %g prints whole floats without decimals, which gives "320,240" and keeps the
    // expected lines short.
    std::snprintf(line, sizeof line, "%s %d %g,%g", what, b, x, y);
    events.emplace_back(line);
  }
};

using Lines = std::vector<std::string>;

class Mouse : public test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    mouse_ = std::make_unique<CMouse>(recorder_);
    ASSERT_TRUE(mouse_->Init());
    // Init reports the centred cursor as a move with no delta. Taking it here lets every test
    // start with an empty record.
    ASSERT_EQ(recorder_.Take(), Lines{"move 320,240 0,0"});
  }
  void TearDown() override {
    // The mouse goes first, while the input layer and the recorder it refers to still exist. The
    // two pointers may hold addresses of objects local to the test body, so they must be null
    // before another test runs.
    mouse_.reset();
    gGlobalFeel = nullptr;
    gGameFeel = nullptr;
    InputFixture::TearDown();
  }
  // The argument is the gap since the click before; press and release fall on the same clock
  // reading.
  void Click(double secondsBefore) {
    clock_.AdvanceSeconds(secondsBefore);
    Push(ButtonEvent(true, SDL_BUTTON_LEFT));
    Push(ButtonEvent(false, SDL_BUTTON_LEFT));
  }

  platform::CManualClock clock_{1'000'000, 10'000'000};
  // This takes the address of clock_ and is declared after it, so it is destroyed first. In the
  // same way recorder_ stands before mouse_, which is built on it.
  platform::CScopedClock scoped_{&clock_};
  CRecorder recorder_;
  std::unique_ptr<CMouse> mouse_;
};

TEST_F(Mouse, QuickPressesAlternateDoubleClicksAndASlowOneIsNone) {
  Click(0);
  Click(0.05);
  Click(0.05);
  Click(0.05);
  Click(0.25);  // past the 200 ms limit
  ASSERT_TRUE(mouse_->ReadInput());
  // A double click comes in addition to its "down", not in place of it. The third press follows
  // the second by only 50 ms and still gives a plain "down", because a double click uses up both
  // of its presses.
  EXPECT_EQ(recorder_.Take(), (Lines{"down 0 320,240", "up 0 320,240",                      //
                                     "down 0 320,240", "double 0 320,240", "up 0 320,240",  //
                                     "down 0 320,240", "up 0 320,240",                      //
                                     "down 0 320,240", "double 0 320,240", "up 0 320,240",  //
                                     "down 0 320,240", "up 0 320,240"}));
}

TEST_F(Mouse, TheDoubleClickTimeComesFromTheGlobalsGroup) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  globals.Mouse_dbl_click_time = 0.5f;
  gGlobalFeel = &globals;
  Click(0);
  // A gap of 0.4 s is beyond the 200 ms that hold without settings but within the 0.5 s set here.
  Click(0.4);
  ASSERT_TRUE(mouse_->ReadInput());
  const Lines events = recorder_.Take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "double 0 320,240"), 1);
}

TEST_F(Mouse, RightAndMiddleButtonsGiveTheirOwnEvents) {
  Push(ButtonEvent(true, SDL_BUTTON_RIGHT));
  Push(ButtonEvent(true, SDL_BUTTON_MIDDLE));
  Push(ButtonEvent(false, SDL_BUTTON_RIGHT));
  Push(ButtonEvent(false, SDL_BUTTON_MIDDLE));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_EQ(recorder_.Take(), (Lines{"down 1 320,240", "down 2 320,240", "up 1 320,240", "up 2 320,240"}));
}

TEST_F(Mouse, WheelNotchesGiveWholeStepsAndFractionsCarryOver) {
  Push(WheelEvent(1));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_EQ(recorder_.Take(), Lines{"wheel 1"});
  Push(WheelEvent(-3));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_EQ(recorder_.Take(), Lines{"wheel -3"});

  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  // A notch is 120 units, so it adds 120 / 240 = 0.5. The first notch sends nothing and leaves 0.5
  // in GetWheel; the second makes 1, which goes out as one step and leaves 0.
  globals.Mouse_wheel_units_mult = 1.0f / 240.0f;  // a notch is half a step
  gGlobalFeel = &globals;
  Push(WheelEvent(1));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_NEAR(mouse_->GetWheel(), 0.5f, 1e-5f);
  Push(WheelEvent(1));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_EQ(recorder_.Take(), Lines{"wheel 1"});
  EXPECT_NEAR(mouse_->GetWheel(), 0.0f, 1e-5f);
}

// The settings file writes the multiplier 1/120 with six decimals (0.008333): a notch is a hair short
// of a step. Every notch still gives its step, one frame at a time, up and down in any order.
TEST_F(Mouse, EveryNotchCountsWithTheMultiplierTheSettingsFileWrites) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  // A notch now adds 120 * 0.008333 = 0.99996, and plain truncation would give no step for the
  // first one. The 50 rounds of 17 notches let the small shortfalls add up, so a drift in the
  // carried part would show as a missing or doubled step.
  globals.Mouse_wheel_units_mult = 0.008333f;
  gGlobalFeel = &globals;
  const int notches[] = {1, 1, 1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, -1, -1, -1, 1};
  for (int round = 0; round < 50; ++round) {
    for (int notch : notches) {
      Push(WheelEvent(notch));
      ASSERT_TRUE(mouse_->ReadInput());
      ASSERT_EQ(recorder_.Take(), Lines{"wheel " + std::to_string(notch)}) << round;
    }
  }
}

TEST_F(Mouse, MovesAreSummedPerFrameAndTheCursorIsClampedToTheView) {
  Push(MotionEvent(50, 0));
  Push(MotionEvent(0, 30));
  ASSERT_TRUE(mouse_->ReadInput());
  // Both motions are added into one event: 320 + 50 and 240 + 30.
  EXPECT_EQ(recorder_.Take(), Lines{"move 370,270 50,30"});
  Push(MotionEvent(1000, -1000));
  ASSERT_TRUE(mouse_->ReadInput());
  // Only the position is clamped. The delta keeps the full 1000,-1000, so a handler still learns
  // how far the mouse went once the cursor is at the edge.
  EXPECT_EQ(recorder_.Take(), Lines{"move 640,0 1000,-1000"});
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_TRUE(recorder_.Take().empty());  // no move, no event
}

TEST_F(Mouse, AccelerationAndSensitivityScaleTheMove) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, nullptr);
  CGameFeel game(FEEL_SCOPE_LOCAL, nullptr);
  gGlobalFeel = &globals;
  gGameFeel = &game;
  // At rest the speed scale is the minimum scale; the sensitivity factor mixes the scales by the
  // sensitivity's place between its bounds.
  EXPECT_FLOAT_EQ(mouse_->GetSpeedScale(), globals.Mouse_sensivity_min_scale);
  // f runs from 0 at the lowest sensitivity to 1 at the highest. Halfway, at 0.5, the factor is
  // the mean of the two scales times 5.
  const float f = (game.Mouse_sensitivity - globals.Mouse_sensitivity_min) /
                  (globals.Mouse_sensitivity_max - globals.Mouse_sensitivity_min);
  const float k = ((1 - f) * globals.Mouse_sensivity_min_scale + f * globals.Mouse_sensivity_max_scale) * 5;
  EXPECT_FLOAT_EQ(mouse_->GetSensitivityFactor(), k);

  Push(MotionEvent(10, 0));
  ASSERT_TRUE(mouse_->ReadInput());
  float x = 0, y = 0;
  mouse_->GetCursorPosition(x, y);
  // The 10 units moved are multiplied by 0.2 and by k before they reach the cursor; the other axis
  // had no motion and stays.
  EXPECT_FLOAT_EQ(x, 320 + 10 * 0.2f * k);
  EXPECT_FLOAT_EQ(y, 240);

  // A fast move reaches the maximum scale on the next frame.
  clock_.AdvanceSeconds(0.1);
  Push(MotionEvent(100, 0));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_FLOAT_EQ(mouse_->GetSpeedScale(), globals.Mouse_sensivity_max_scale);

  // Equal speed bounds make a step, not a division by zero.
  globals.Mouse_cursor_min_speed = globals.Mouse_cursor_max_speed = 50;
  // With both bounds at 50 there is no range to interpolate over; the last move's speed lies above
  // them and takes the maximum scale.
  EXPECT_FLOAT_EQ(mouse_->GetSpeedScale(), globals.Mouse_sensivity_max_scale);
  // Equal sensitivity bounds would make the divisor in f zero, so the factor needs a case of its
  // own to stay finite.
  globals.Mouse_sensitivity_min = globals.Mouse_sensitivity_max = 100;
  EXPECT_TRUE(std::isfinite(mouse_->GetSensitivityFactor()));
}

TEST_F(Mouse, LostInputPutsTheCursorBackToTheCentre) {
  Push(MotionEvent(40, 40));
  ASSERT_TRUE(mouse_->ReadInput());
  // The record is emptied here, so the check at the end covers every later frame. It holds one
  // move only, which shows that the return to the centre sends no event.
  recorder_.Take();
  Push(test::FocusEvent(false));
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_EQ(mouse_->GetCursorX(), 320);
  EXPECT_EQ(mouse_->GetCursorY(), 240);
  Push(test::FocusEvent(true));
  Push(MotionEvent(5, 0));  // before the device is taken again: not seen
  ASSERT_TRUE(mouse_->ReadInput());
  Push(MotionEvent(7, 0));
  ASSERT_TRUE(mouse_->ReadInput());
  // The cursor starts again from 320, and 7 gives 327; the 5 pushed before is in neither the
  // position nor the delta.
  EXPECT_EQ(recorder_.Take(), Lines{"move 327,240 7,0"});
}

TEST_F(Mouse, CentringFlushesAndSettingTheCursorClamps) {
  Push(ButtonEvent(true, SDL_BUTTON_LEFT));
  // The position is clamped to 640,0 and reported with a zero delta, as the mouse itself did not
  // move. The press pushed before is still unread at this point.
  mouse_->SetCursorPosition(700, -5, true);
  EXPECT_EQ(recorder_.Take(), Lines{"move 640,0 0,0"});
  EXPECT_TRUE(mouse_->CenterCursor());
  EXPECT_EQ(recorder_.Take(), Lines{"move 320,240 0,0"});
  ASSERT_TRUE(mouse_->ReadInput());
  EXPECT_TRUE(recorder_.Take().empty());  // the press was flushed
  // Unlike CenterCursor, this moves the cursor without telling the handler.
  mouse_->CenterCursorQuiet(false);
  EXPECT_TRUE(recorder_.Take().empty());
}

TEST(MouseWithoutInput, InitFailsWhenTheInputLayerDoesNotCollect) {
  // Input is stopped explicitly, so the result does not depend on what ran before. Each call must
  // then report failure by its return value.
  platform::StopInput();
  CRecorder recorder;
  CMouse mouse(recorder);
  EXPECT_FALSE(mouse.Init());
  EXPECT_FALSE(mouse.ReadInput());
  EXPECT_FALSE(mouse.CenterCursor());
}

class MouseLog : public test::ConsoleFixture {};

TEST_F(MouseLog, LoggingPrintsEveryEvent) {
  // This fixture is for the console, so the test starts and stops the input layer itself.
  ASSERT_TRUE(platform::StartInput());
  platform::ResetInput();
  CConsole& console = StartConsole();
  console.SetEchoToStderr(false);
  CRecorder recorder;
  {
    // The block destroys the mouse before the input layer is stopped.
    CMouse mouse(recorder);
    ASSERT_TRUE(mouse.Init());
    mouse.SetLogging(true);
    Push(ButtonEvent(true, SDL_BUTTON_RIGHT));
    Push(MotionEvent(2, 0));
    Push(WheelEvent(1));
    ASSERT_TRUE(mouse.ReadInput());
  }
  platform::StopInput();
  // The lines are read back only after the flush, so that those still pending are counted.
  console.Flush();
  Lines lines;
  for (int i = 0; i < console.GetLineCount(); ++i) lines.emplace_back(console.GetLine(i));
  // The texts must match to the letter, with the double space and the spelling "multipled". The
  // wheel's delta is printed before the move although the motion was pushed first: motion is
  // summed up and reported after the queue is read, and the wheel step follows it.
  const Lines expected = {"Mouse:  right button down 320.00,240.00",
                          "Mouse: wheel delta 120 (multipled = 1.00)",
                          "Mouse: move to 322.00,240.00, delta 2.00,0.00", "Mouse: wheel up 1.00"};
  // Only the last lines are compared, since others may come before them. The size is asserted
  // first, because stepping back from the end of a shorter list would leave its range.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(Lines(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
}

}  // namespace
