// Animation event keys: firing the events and script calls of the keys that a played time window
// crosses. The waves of the same keys are played by the sound engine on its own thread.
#include <algorithm>

#include "core/value/Value.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"
#include "sound/SoundMaterial.h"

bool CSoundKey::Fire(CBaseObject* object) const {
  if (event != EventNone) NotifyObjectEvent(event, object, MakeObjectValue(object), MakeObjectValue(object));
  if (!scriptMethod.empty()) gLua.CallObjectMethod(object, scriptMethod.c_str());
  // The first wave's play belongs to the sound engine's key pass.
  return waves[0].enabled;
}

void CSoundMaterialBlockList::FireKeysInWindow(CBaseObject* object, float from, float to, float rangeStart,
                                               float rangeEnd) const {
  if (blocks.empty()) return;
  struct CWindow {
    float begin, end;
    bool Holds(float t) const { return t >= begin && t < end; }
  };
  CWindow windows[2] = {{0, 0}, {0, 0}};
  if (from <= to) {
    windows[0] = {std::max(from, rangeStart), std::min(to, rangeEnd)};
  } else {
    windows[0] = {rangeStart, to};
    windows[1] = {from, rangeEnd};
  }
  for (const auto& key : blocks.front()->keys) {
    if (!windows[0].Holds(key->time) && !windows[1].Holds(key->time)) continue;
    if (key->event != EventNone)
      NotifyObjectEvent(key->event, object, MakeObjectValue(object), MakeObjectValue(object));
    if (!key->scriptMethod.empty()) gLua.CallObjectMethod(object, key->scriptMethod.c_str());
  }
}
