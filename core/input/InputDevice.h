#pragma once
// CInputDevice: the base of the engine's buffered input devices (the mouse). A device is made by the
// game's input start-up, initialised once, read once per frame and released at shutdown. Main thread only.

class CInputDevice {
 public:
  virtual ~CInputDevice() = default;

  // Opens and acquires the device; false when it cannot be used (the device is then deleted).
  virtual bool Init() = 0;
  // Reads what the device buffered since the last frame; false without a device.
  virtual bool ReadInput() = 0;
  // Puts a cursor-like device back to the view's centre; false when it has none.
  virtual bool CenterCursor() { return false; }
  // Unacquires and releases the device.
  virtual void Release() {}
  // Stops the device's buffering until it is acquired again.
  virtual void UnacquireDevice() = 0;
};
