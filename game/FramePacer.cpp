#include "game/FramePacer.h"

#include <cmath>

void CFramePacer::SetRate(int interval, int refreshHz) {
  if (interval <= 0) {
    slot_ = 0.0;
    return;
  }
  const int hz = refreshHz > 0 ? refreshHz : kAssumedRefreshHz;
  // Displays report their rate rounded to whole hertz: a rate one above keeps the slot within the true
  // period of any display that reports this one.
  slot_ = static_cast<double>(interval) / static_cast<double>(hz + 1);
}

void CFramePacer::FrameDrawn(double now) {
  lastFrame_ = now;
  drawn_ = true;
}

int32_t CFramePacer::WaitMs(double now) const {
  if (!drawn_ || slot_ <= 0.0) return 0;
  const double left = lastFrame_ + slot_ - now;
  // Below one millisecond the wait would overshoot the slot: the frame is due.
  if (left < 0.001) return 0;
  return static_cast<int32_t>(std::floor(left * 1000.0));
}
