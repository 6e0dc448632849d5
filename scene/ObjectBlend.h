#pragma once
// CObjectBlend: the two-channel fade record every scene object carries (72 bytes, the layout savegames
// copy). Channel 0 serves blending asked for by scripts, channel 1 automatic blending; a channel's value
// is a fade amount, 0 not faded and 1 fully faded. A new record has both channels inactive with start
// time zero, duration, start and target 0. Main thread.

#include <cstdint>

#include "app/time/GameTime.h"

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

  uint8_t reserved[8] = {};
  CObjectBlendChannel channels[kChannelCount];
};

static_assert(sizeof(CObjectBlendChannel) == 32);
static_assert(sizeof(CObjectBlend) == 72);
