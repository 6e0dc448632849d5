#pragma once
// What the script side does when a scene object goes away. The script system installs its hooks when
// the program starts; without them (a program without scripts) an object goes without a script step.
// Main thread only.

class CBaseObject;

class CObjectScriptHooks {
 public:
  virtual ~CObjectScriptHooks() = default;
  // The object is being destroyed (its physics already gone): its scheduled script calls and events go,
  // and scripts forget it.
  virtual void OnObjectDestroyed(CBaseObject* object) = 0;
};

// Null until the script system installs its hooks; the installer keeps ownership.
extern CObjectScriptHooks* gObjectScriptHooks;
