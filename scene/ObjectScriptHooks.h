#pragma once
// What the layers above the scene do when a scene object goes away: the interface's radars and
// character windows forget it. The game installs the hooks when it is made; without them an object goes
// without those steps (its timed entries and its script side go in any case). Main thread only.

class CBaseObject;

class CObjectScriptHooks {
 public:
  virtual ~CObjectScriptHooks() = default;
  // The object is being destroyed (its physics and timed entries already gone, scripts not yet told).
  virtual void OnObjectDestroyed(CBaseObject* object) = 0;
};

// Null until the game installs its hooks; the installer keeps ownership.
extern CObjectScriptHooks* gObjectScriptHooks;
// The cutscene's listener, told right after the hooks above: the cutscene lists, the playing
// cutscene's targets and its actions' targets forget the object. Null until the cutscenes install it.
extern CObjectScriptHooks* gCutsceneObjectListener;
