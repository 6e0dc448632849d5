#pragma once
// CFramePacer: when the main loop may draw its next frame.
//
// The swap interval makes a display that offers it hold each buffer swap until the next refresh, so
// drawn frames pace themselves. Where the swap returns at once (no display, a driver that ignores the
// interval) the loop instead waits for window events until the next frame's slot: one slot per
// `interval` refreshes. A frame is never held past its slot, and one that comes late is due at once.
// The slot is kept a little shorter than the refresh period, so a display that paces its swaps never
// finds the loop waiting on top of its own wait.

#include <cstdint>

class CFramePacer {
 public:
  static constexpr int kAssumedRefreshHz = 60;

  // One frame per `interval` refreshes of a display refreshing at refreshHz (0 or less: unknown, 60
  // assumed). An interval of 0 or less leaves the frames unpaced.
  void SetRate(int interval, int refreshHz);
  // A frame began to be drawn at `now` (seconds on a monotonic clock).
  void FrameDrawn(double now);
  // Whole milliseconds the loop may wait for events before the next frame is due; 0 when it is due.
  int32_t WaitMs(double now) const;
  // Seconds from the start of one drawn frame to the slot of the next; 0 when unpaced.
  double Slot() const { return slot_; }

 private:
  double slot_ = 0.0;
  double lastFrame_ = 0.0;
  bool drawn_ = false;
};
