#pragma once
// CMouseDevice: the mouse as a buffered input device. While it is open and acquired, every relative
// motion, button change and wheel turn that the input layer collects (InputEvents.h) is buffered as
// events of the form the engine reads: one event per axis that moved (count in mickeys), buttons 0 to 2
// (left, right, middle; data 0x80 when pressed, 0 when released), the wheel in units of 120 per notch,
// each with a millisecond time stamp taken from the performance counter (so a test's manual clock sets
// them) and a sequence number. A full buffer drops newer events and reports the overflow with the next
// event read. Losing the program's focus empties the buffer and unacquires the device: the next read
// reports the input lost, and acquiring fails until the focus comes back. One device is open at a time.
// Main thread only.

#include <cstdint>

namespace platform {

// Offsets of the buffered events, one per axis and button.
enum EMouseOffset : uint32_t {
  MOUSE_OFFSET_X = 0,
  MOUSE_OFFSET_Y = 4,
  MOUSE_OFFSET_Z = 8,  // the wheel
  MOUSE_OFFSET_BUTTON0 = 12,
  MOUSE_OFFSET_BUTTON1 = 13,
  MOUSE_OFFSET_BUTTON2 = 14,
};

// Counts of one wheel notch.
constexpr int32_t kWheelDelta = 120;

struct CMouseEvent {
  uint32_t offset = MOUSE_OFFSET_X;
  int32_t data = 0;        // axis count, or 0x80 / 0 for a button
  uint32_t timeStamp = 0;  // milliseconds
  uint32_t sequence = 0;
};

enum class EMouseRead {
  OK,               // an event was read
  BUFFER_OVERFLOW,  // an event was read; events were dropped before it because the buffer was full
  EMPTY,            // nothing waiting
  INPUT_LOST,       // the focus was lost: the buffer was emptied and the device unacquired
  NOT_ACQUIRED,     // the device is closed or not acquired
};

class CMouseDevice {
 public:
  static constexpr int kDefaultBufferSize = 32;

  CMouseDevice() = default;
  ~CMouseDevice();  // closes
  CMouseDevice(const CMouseDevice&) = delete;
  CMouseDevice& operator=(const CMouseDevice&) = delete;

  // Opens the device with a buffer of that many events (at least 1); false when the input layer is not
  // collecting or another device is open.
  bool Open(int bufferSize = kDefaultBufferSize);
  void Close();
  bool IsOpen() const { return open_; }

  // Starts buffering and takes the mouse for the program (relative mode where the video driver offers
  // it); false when closed or while the program has lost the focus.
  bool Acquire();
  // Stops buffering, empties the buffer and gives the mouse back.
  void Unacquire();
  bool IsAcquired() const;

  // Takes the oldest buffered event.
  EMouseRead GetEvent(CMouseEvent& event);
  // Empties the buffer; false when the device is not acquired.
  bool Flush();

 private:
  bool open_ = false;
};

}  // namespace platform
