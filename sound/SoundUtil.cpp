/*
 * Converts volumes to hundredths of a decibel and derives Ogg file names.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/SoundNames.h"
#include "sound/SoundVolume.h"

int VolumeToMillibels(float volume) {
  const float v = std::clamp(volume, 0.0f, 1.0f);
  // Avoids the logarithm of zero. Above it, 0.5 gives -1003.
  if (v < 0.001f) return -10000;
  return static_cast<int>(10000.0 * std::log10(static_cast<double>(v)) / 3.0);
}

std::string MakeOggVariant(const char* name) {
  std::string result = name ? name : "";
  const size_t separator = result.find_last_of("\\/:");
  const size_t dot = result.rfind('.');
  // A dot inside a folder name does not count: "a.b/c" becomes "a.b/c.ogg".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) result.resize(dot);
  return result + ".ogg";
}
