#pragma once
// CObjectBlend: the two-channel fade record every scene object carries (72 bytes, the layout savegames
// copy). Channel 0 serves blending asked for by scripts, channel 1 automatic blending; a channel's value
// is a fade amount, 0 not faded and 1 fully faded. A new record has both channels inactive with start
// time zero, duration, start and target 0. Main thread.

#include <cstdint>

#include "core/time/GameTime.h"

struct CObjectBlendChannel {
  uint8_t active = 0;
  CGameTime start;
  float duration = 0.0f;
  float startValue = 0.0f;
  float targetValue = 0.0f;
};

class CObjectBlend {
 public:
  static constexpr int kChannelCount = 2;
  // The channel that combines both: the visibility the two fades leave.
  static constexpr int kCombinedChannel = 2;

  // Channel 0 or 1: the fade amount at `time`, moving from the start value to the target over the
  // duration (a duration of 0.01 seconds or less is at the target at once). Channel 2: the product of
  // (1 - value) over the active channels, 1 when none is active.
  float GetValue(CGameTime time, int channel) const {
    if (channel == kCombinedChannel) {
      float visibility = 1.0f;
      for (int i = 0; i < kChannelCount; ++i) {
        if (channels[i].active) visibility *= 1.0f - GetValue(time, i);
      }
      return visibility;
    }
    const CObjectBlendChannel& c = channels[channel & 1];
    if (!(c.duration > 0.01f)) return c.targetValue;
    float t = static_cast<float>(time.TimeDifference(c.start)) / c.duration;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return c.startValue + t * (c.targetValue - c.startValue);
  }

  uint8_t reserved[8] = {};
  CObjectBlendChannel channels[kChannelCount];
};

static_assert(sizeof(CObjectBlendChannel) == 32);
static_assert(sizeof(CObjectBlend) == 72);
