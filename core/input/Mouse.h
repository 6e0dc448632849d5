#pragma once
// CMouse: the mouse read through the input layer's buffered mouse device, turned into a software cursor
// in window pixels with a speed-dependent acceleration and the user's sensitivity, and into button,
// double-click, move and wheel events for its handler (the game object). The cursor is clamped to the
// view; the game draws its own cursor. With logging on, every event is printed to the console log.
// Main thread only.
//
// Settings read each frame: from the Globals group Mouse_sensitivity_min and _max,
// Mouse_cursor_min_speed and _max_speed, Mouse_sensivity_min_scale and _max_scale, Mouse_dbl_click_time,
// Mouse_axis_units_mult and Mouse_wheel_units_mult; from the Game group Mouse_sensitivity; from the Game
// debug group Report_mouse_cursor_debug. Without the Globals group the multipliers are 1 and 1/120, the
// double-click time 200 ms, and the acceleration and sensitivity factors 1; a minimum equal to its
// maximum counts as a step at the maximum instead of dividing by zero.

#include <cstdint>
#include <memory>

#include "core/input/InputDevice.h"

class CMouseEventHandler;

namespace platform {
class CMouseDevice;
}

// The double-click rule: a press within the limit after the previous press is a double click, unless
// that previous press was one itself. The first press is never one.
struct CDoubleClickRule {
  uint32_t lastPressTime = 0;  // milliseconds
  bool lastWasDouble = false;
  bool hasPress = false;

  // Takes a press at the time stamp; true when it is a double click.
  bool Press(uint32_t timeStamp, uint32_t limitMs);
};

class CMouse final : public CInputDevice {
 public:
  static constexpr int kBufferSize = 32;

  // Cursor (0, 0), wheel 0, speed record cleared, logging off. The handler outlives the mouse.
  explicit CMouse(CMouseEventHandler& handler);
  ~CMouse() override;

  // Opens and acquires the mouse device with a 32-event buffer, centres the cursor and tells the handler
  // (a move with a zero delta); false when the input layer has no mouse.
  bool Init() override;
  // Reads the frame's buffered events and sends their events; false without a device.
  bool ReadInput() override;
  // Cursor to the view's centre, speed record cleared, a move with zero delta, the device's buffer
  // flushed; false without a device or when the flush fails.
  bool CenterCursor() override;
  void Release() override;
  void UnacquireDevice() override;

  // The centring without the flush; the move event only when notify is set.
  void CenterCursorQuiet(bool notify);
  // Cursor to the point clamped to the view, speed record cleared; a move with zero delta when notify.
  void SetCursorPosition(float x, float y, bool notify);
  void GetCursorPosition(float& x, float& y) const {
    x = cursorX_;
    y = cursorY_;
  }
  float GetCursorX() const { return cursorX_; }
  float GetCursorY() const { return cursorY_; }
  // The wheel's accumulated fraction of a step (whole steps were sent already).
  float GetWheel() const { return wheel_; }
  platform::CMouseDevice* GetDevice() const { return device_.get(); }

  // The acceleration factor from the latest cursor speed.
  float GetSpeedScale() const;
  // The factor of the user's sensitivity setting.
  float GetSensitivityFactor() const;

  void SetLogging(bool on) { logging_ = on; }
  bool IsLogging() const { return logging_; }

 private:
  void ClearSpeedRecord();
  void ClampCursor();
  void CenterOnView();
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  CMouseEventHandler& handler_;
  std::unique_ptr<platform::CMouseDevice> device_;
  float cursorX_ = 0;
  float cursorY_ = 0;
  float wheel_ = 0;
  CDoubleClickRule doubleClick_;
  // Speed record: the latest cursor speed (pixels per second), the last position and move time.
  float latestSpeed_ = 0;
  int32_t speedIndex_ = 0;
  float lastX_ = 0;
  float lastY_ = 0;
  uint32_t lastMoveTime_ = 0;
  bool logging_ = false;
};
