#pragma once
// Volumes: the engine's 0..1 volumes become hundredths of a decibel (the scale its sources were made
// for), and those become the linear gains of the output library.

#include <cmath>

// clamp(v, 0, 1); -10000 below 0.001, else 10000 x log10(v) / 3 truncated toward zero.
int VolumeToMillibels(float volume);

// 10^(mB / 2000).
inline float MillibelsToGain(int millibels) {
  return std::pow(10.0f, static_cast<float>(millibels) / 2000.0f);
}
