#pragma once
// CSfxSoundElement ("sound"): one positional sound at the element's anchor, through the element's own
// sound stub. The text lists candidate waves grouped by surface material ("material" opens a group,
// "Default" the group every material hears); one wave valid for the hit's material is picked at random
// and plays at once or when the element's delay has passed. Any event sent to the instance cancels a
// sound still waiting. The element ends 0.5 s after its start unless it loops. Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"

class CSfxSoundElement : public CSfxElement {
 public:
  static constexpr int kWaveSize = 200;  // 199 characters and the terminator
  static constexpr int kMaxCandidates = 16;

  void Update(CCombatEffect* instance, CGameTime time) override;
  // Only a looping sound is cut by a stop.
  void Stop(CGameTime time) override;
  void OnEvent(CGameTime time, CPooledStringId event) override;
  bool IsDrawn() const override { return false; }

  // Reads the text (before the element is attached), then attaches it; materialIndex is the hit's
  // index in the material list, any value outside it meaning none.
  void ReadDescription(CCombatEffect* instance, const char* text, CBaseObject* source,
                       CSfxCommonElement* common, int32_t materialIndex);

  uint8_t loop = 0;
  uint8_t pending = 0;
  float volume = 1.0f;
  float frequencyRandomizer = 0.0f;
  float smallRange = 5.0f;
  float range = 200.0f;
  char wave[kWaveSize] = {};

 private:
  void StartSound();
};

// Every "wave" of a "sound" text is collected for the archive and registered, so that it is loaded.
void PreloadSoundDescription(const char* text);
