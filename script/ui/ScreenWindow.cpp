/*
 * Tests points against a rectangle and moves a window's offset along a timed straight line.
 * SlideTo records start, destination, duration and start tick, and UpdateSlide works the offset
 * out afresh from the clock, so the speed does not depend on the frame rate. A non-zero
 * slideDuration is what marks a slide as running.
 */
#include "script/ui/ScreenWindow.h"

#include "app/time/GameTime.h"
#include "app/time/GlobalTimer.h"

bool CHotRect::IsInside(float x, float y) const {
  return left <= x && x <= right && top <= y && y <= bottom;
}

void CHotRect::SetRect(int x, int y, int width, int height, int screenWidth, int screenHeight) {
  left = static_cast<float>(x < 0 ? x + screenWidth : x);
  top = static_cast<float>(y < 0 ? y + screenHeight : y);
  right = left + static_cast<float>(width);
  bottom = top + static_cast<float>(height);
}

void CScreenWindow::Reset() {
  const float white[4] = {1, 1, 1, 1};
  SetColor(white);
  slideStartX = slideStartY = slideDestinationX = slideDestinationY = 0;
  slideDuration = 0;
  slideStartTime = 0;
  offsetX = offsetY = 0;
  visible = opaque = disabled = transparent = drawWhenInvisible = takesEscape = false;
  slideFinished = nullptr;
}

void CScreenWindow::SetColor(const float c[4]) {
  for (int i = 0; i < 4; ++i) colour[i] = c[i];
}

void CScreenWindow::SlideTo(float x, float y, float seconds) {
  if (seconds == 0) {
    offsetX = x;
    offsetY = y;
    slideDuration = 0;
    return;
  }
  slideStartX = offsetX;
  slideStartY = offsetY;
  slideDestinationX = x;
  slideDestinationY = y;
  slideDuration = seconds;
  slideStartTime = gGlobalTimer.GetTime().Ticks();
}

void CScreenWindow::UpdateSlide() {
  if (slideDuration == 0) return;
  const int64_t elapsed = gGlobalTimer.GetTime().Ticks() - slideStartTime;
  const double t = static_cast<double>(elapsed) / gCounterFrequencyD / slideDuration;
  if (t >= 1.0) {
    offsetX = slideDestinationX;
    offsetY = slideDestinationY;
    // The duration is cleared before the callback runs, so the callback sees the slide as finished
    // and may call SlideTo to start the next one; clearing it afterwards would cancel that new
    // slide.
    slideDuration = 0;
    if (slideFinished) slideFinished(this);
    return;
  }
  offsetX = static_cast<float>(slideStartX + t * (slideDestinationX - slideStartX));
  offsetY = static_cast<float>(slideStartY + t * (slideDestinationY - slideStartY));
}
