/*
 * Drains the mouse device once per read and turns its events into cursor motion and handler calls.
 * Button events go out at once with the cursor as it stands at that point, while motion and wheel
 * are gathered and sent after the loop, at most one call each. The speed measured at the end of
 * one read sets the acceleration of the next. Init has to succeed before ReadInput or CenterCursor
 * do anything, and recentring or placing the cursor clears the speed record.
 */
#include "core/input/Mouse.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/input/MouseEventHandler.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "platform/input/MouseDevice.h"

namespace {

constexpr uint32_t kDefaultDoubleClickMs = 200;
constexpr float kWheelTolerance = 1e-4f;

// (value - low) / (high - low) clamped to 0..1; equal bounds make a step at the bound, and a value that
// is not a number counts as 0.
float Fraction(float value, float low, float high) {
  if (!(high != low)) return value >= high ? 1.0f : 0.0f;
  const float f = (value - low) / (high - low);
  // The negated test also catches a NaN, which f <= 0 would let through. A value of 30 between 10
  // and 50 gives 0.5.
  if (!(f > 0.0f)) return 0.0f;
  return f > 1.0f ? 1.0f : f;
}

}  // namespace

// With a limit of 200, presses at 1000, 1150, 1300 and 1450 give false, true, false, true: the
// third follows a double click and so begins a new pair.
bool CDoubleClickRule::Press(uint32_t timeStamp, uint32_t limitMs) {
  const uint32_t gap = timeStamp - lastPressTime;  // the stamps wrap as 32-bit counts
  const bool isDouble = hasPress && gap <= limitMs && !lastWasDouble;
  lastPressTime = timeStamp;
  hasPress = true;
  lastWasDouble = isDouble;
  return isDouble;
}

CMouse::CMouse(CMouseEventHandler& handler) : handler_(handler) {}

// Defined here because destroying device_ needs the complete CMouseDevice, which the header only
// declares.
CMouse::~CMouse() {
  Release();
}

void CMouse::Log(const char* format, ...) const {
  if (!logging_ || !gConsole) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in it is not read as a format.
  // Lines over 255 characters were cut above.
  gConsole->print("%s", line);
}

// The next move is then measured from (0, 0) and time 0. A cursor at (300, 400) with the stamp
// 50000 gives 500 pixels over 50 seconds, a speed of 10, so acceleration starts low when the
// stamps are large.
void CMouse::ClearSpeedRecord() {
  latestSpeed_ = 0;
  speedIndex_ = 0;
  lastX_ = lastY_ = 0;
  lastMoveTime_ = 0;
}

void CMouse::ClampCursor() {
  int width = 0, height = 0;
  handler_.GetViewSize(width, height);
  // A negative size counts as 0. The upper bound is inclusive: in a view 800 wide the cursor may
  // stand at 800.
  const float w = static_cast<float>(width > 0 ? width : 0);
  const float h = static_cast<float>(height > 0 ? height : 0);
  cursorX_ = cursorX_ < 0 ? 0 : (cursorX_ > w ? w : cursorX_);
  cursorY_ = cursorY_ < 0 ? 0 : (cursorY_ > h ? h : cursorY_);
}

void CMouse::CenterOnView() {
  int width = 0, height = 0;
  handler_.GetViewSize(width, height);
  cursorX_ = static_cast<float>(width / 2);
  cursorY_ = static_cast<float>(height / 2);
  ClampCursor();
  ClearSpeedRecord();
}

bool CMouse::Init() {
  device_ = std::make_unique<platform::CMouseDevice>();
  if (!device_->Open(kBufferSize)) {
    // An empty device_ is how the other methods know that there is no mouse.
    device_.reset();
    return false;
  }
  CenterOnView();
  // The handler is called from inside Init, so it must be ready for events and give its view size
  // by then.
  handler_.OnMouseMove(0, cursorX_, cursorY_, 0, 0);
  // A program without the focus cannot take the mouse yet; the first read acquires it again.
  device_->Acquire();
  return true;
}

void CMouse::Release() {
  if (!device_) return;
  device_->Unacquire();
  device_.reset();
}

void CMouse::UnacquireDevice() {
  if (device_) device_->Unacquire();
}

bool CMouse::CenterCursor() {
  if (!device_) return false;
  CenterOnView();
  handler_.OnMouseMove(0, cursorX_, cursorY_, 0, 0);
  // Motion still in the buffer would otherwise move the cursor off the centre at the next read.
  return device_->Flush();
}

void CMouse::CenterCursorQuiet(bool notify) {
  CenterOnView();
  if (notify) handler_.OnMouseMove(0, cursorX_, cursorY_, 0, 0);
}

void CMouse::SetCursorPosition(float x, float y, bool notify) {
  cursorX_ = x;
  cursorY_ = y;
  // Clamped before the log and the event, so that both show the position really taken.
  ClampCursor();
  ClearSpeedRecord();
  Log("Mouse: SetCursor %.2f,%.2f", cursorX_, cursorY_);
  if (notify) handler_.OnMouseMove(0, cursorX_, cursorY_, 0, 0);
}

float CMouse::GetSpeedScale() const {
  if (!gGlobalFeel) return 1.0f;
  const float u =
      Fraction(latestSpeed_, gGlobalFeel->Mouse_cursor_min_speed, gGlobalFeel->Mouse_cursor_max_speed);
  const float minScale = gGlobalFeel->Mouse_sensivity_min_scale;
  const float maxScale = gGlobalFeel->Mouse_sensivity_max_scale;
  // The quarter sine rises fast and flattens towards the maximum speed. With scales 1 and 3, u =
  // 0.5 gives 1 + 0.707 * 2, about 2.41, where a straight line would give 2.
  const float ss = minScale + std::sin(u * static_cast<float>(M_PI) * 0.5f) * (maxScale - minScale);
  if (gGameDebugFeel && gGameDebugFeel->Report_mouse_cursor_debug && gConsole) {
    gConsole->print("AvgCursorSpeed = %6.2f, ss=%2.2f", latestSpeed_, ss);
  }
  return ss;
}

float CMouse::GetSensitivityFactor() const {
  if (!gGlobalFeel || !gGameFeel) return 1.0f;
  const float f = Fraction(gGameFeel->Mouse_sensitivity, gGlobalFeel->Mouse_sensitivity_min,
                           gGlobalFeel->Mouse_sensitivity_max);
  // Blends the same two scales that GetSpeedScale uses, so changing either one shifts both
  // factors. A setting halfway with scales 1 and 3 gives 2 * 5 = 10.
  return ((1.0f - f) * gGlobalFeel->Mouse_sensivity_min_scale + f * gGlobalFeel->Mouse_sensivity_max_scale) *
         5.0f;
}

bool CMouse::ReadInput() {
  if (!device_) return false;
  const float axisMultiplier = gGlobalFeel ? gGlobalFeel->Mouse_axis_units_mult : 1.0f;
  const float wheelMultiplier = gGlobalFeel ? gGlobalFeel->Mouse_wheel_units_mult : 1.0f / 120.0f;
  // Both factors are taken once before the loop, so the events of one read are scaled alike.
  const float ss = GetSpeedScale();
  const float k = GetSensitivityFactor();
  // 0.25 seconds become 250 ms. Zero or less becomes 0, which leaves a double click only to
  // presses with equal stamps; a negative value must not reach the unsigned cast.
  const double clickSeconds = gGlobalFeel ? gGlobalFeel->Mouse_dbl_click_time : 0.0;
  const uint32_t doubleClickLimit =
      gGlobalFeel ? (clickSeconds > 0 ? static_cast<uint32_t>(clickSeconds * 1000.0) : 0)
                  : kDefaultDoubleClickMs;

  float deltaX = 0, deltaY = 0;
  bool moved = false;
  uint32_t moveTime = 0;
  platform::CMouseEvent event;
  for (;;) {
    platform::EMouseRead read = device_->GetEvent(event);
    if (read == platform::EMouseRead::INPUT_LOST || read == platform::EMouseRead::NOT_ACQUIRED) {
      // The input was lost (the focus went): back to the centre, and take the device again.
      CenterOnView();
      Log("Mouse: SetCursor %.2f,%.2f", cursorX_, cursorY_);
      // The motion gathered so far led to the position just given up, so its delta is dropped.
      deltaX = deltaY = 0;
      // If the device cannot be taken, the loop ends but the method still returns true, and the
      // next read tries again.
      if (!device_->Acquire()) break;
      read = device_->GetEvent(event);
      if (read != platform::EMouseRead::OK && read != platform::EMouseRead::BUFFER_OVERFLOW) break;
    }
    if (read == platform::EMouseRead::EMPTY) break;

    const bool pressed = (event.data & 0x80) != 0;
    switch (event.offset) {
      case platform::MOUSE_OFFSET_X: {
        // The delta leaves out the sensitivity factor and the clamping. With data 4, ss 1.5,
        // multiplier 1 and k 2, the delta grows by 6 and the cursor by 12; at the view's edge the
        // cursor stops while the delta goes on growing.
        const float d = static_cast<float>(event.data) * ss * axisMultiplier;
        deltaX += d;
        cursorX_ += d * k;
        ClampCursor();
        moved = true;
        moveTime = event.timeStamp;
        break;
      }
      case platform::MOUSE_OFFSET_Y: {
        const float d = static_cast<float>(event.data) * ss * axisMultiplier;
        deltaY += d;
        cursorY_ += d * k;
        ClampCursor();
        moved = true;
        moveTime = event.timeStamp;
        break;
      }
      case platform::MOUSE_OFFSET_Z:
        // The wheel takes neither acceleration nor sensitivity.
        wheel_ += static_cast<float>(event.data) * wheelMultiplier;
        Log("Mouse: wheel delta %d (multipled = %.2f)", event.data,
            static_cast<float>(event.data) * wheelMultiplier);
        break;
      case platform::MOUSE_OFFSET_BUTTON0:
        if (pressed) {
          Log("Mouse: left button down %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnLeftButtonDown(0, cursorX_, cursorY_);
          // Asked at each left press, since the rule measures from the previous one. The second
          // press of a double click thus sends a button down first and then the double click.
          if (doubleClick_.Press(event.timeStamp, doubleClickLimit)) {
            Log("Mouse: double left click %.2f,%.2f", cursorX_, cursorY_);
            handler_.OnLeftDoubleClick(0, cursorX_, cursorY_);
          }
        } else {
          Log("Mouse: left button up %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnLeftButtonUp(0, cursorX_, cursorY_);
        }
        break;
      case platform::MOUSE_OFFSET_BUTTON1:
        if (pressed) {
          Log("Mouse:  right button down %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnRightButtonDown(1, cursorX_, cursorY_);
        } else {
          Log("Mouse: right button up %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnRightButtonUp(1, cursorX_, cursorY_);
        }
        break;
      case platform::MOUSE_OFFSET_BUTTON2:
        if (pressed) {
          Log("Mouse: middle button down %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnMiddleButtonDown(2, cursorX_, cursorY_);
        } else {
          Log("Mouse: middle button up %.2f,%.2f", cursorX_, cursorY_);
          handler_.OnMiddleButtonUp(2, cursorX_, cursorY_);
        }
        break;
      default:
        break;
    }
  }

  if (moved) {
    // Speed comes from the net way of the clamped cursor, so pushing against an edge counts as
    // standing still there. A way of (3, 4) in 10 ms gives 5 / 0.01 = 500 pixels per second.
    const float dx = cursorX_ - lastX_;
    const float dy = cursorY_ - lastY_;
    lastX_ = cursorX_;
    lastY_ = cursorY_;
    const double dt = static_cast<double>(moveTime - lastMoveTime_) * 0.001;
    // Two moves with the same stamp give dt 0; the old speed is kept instead of dividing by it.
    if (dt > 1e-6) {
      latestSpeed_ =
          static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / dt);
    }
    speedIndex_ = 0;
    lastMoveTime_ = moveTime;
    Log("Mouse: move to %.2f,%.2f, delta %.2f,%.2f", cursorX_, cursorY_, deltaX, deltaY);
    handler_.OnMouseMove(0, cursorX_, cursorY_, deltaX, deltaY);
  }

  // Whole steps leave the accumulator (toward zero; the fraction carries over). A hair of tolerance
  // keeps multipliers such as 1/240 from losing a step to rounding, and what is left of a step within
  // that hair is rounding too: it goes, so that a multiplier written a little short (1/120 as 0.008333)
  // does not pile up a shortfall that costs a later notch its step.
  const float nudged = wheel_ + (wheel_ > 0 ? kWheelTolerance : -kWheelTolerance);
  if (nudged >= 1.0f || nudged <= -1.0f) {
    Log(nudged >= 1.0f ? "Mouse: wheel up %.2f" : "Mouse: wheel down %.2f", wheel_);
    // The cast cuts toward zero: a wheel_ of -2.5 sends -2 and keeps -0.5. One notch of 120 at
    // 0.008333 makes 0.99996, which the nudge lifts over 1; the -0.00004 left after the step is
    // then cleared.
    const int steps = static_cast<int>(nudged);
    wheel_ -= static_cast<float>(steps);
    if (std::fabs(wheel_) < kWheelTolerance) wheel_ = 0.0f;
    handler_.OnMouseWheel(steps);
  }
  return true;
}
