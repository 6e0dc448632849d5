#pragma once
// What the scene asks of the physics world, which lives in a layer above it: a world exists while a
// scene root does. The physics layer installs the hooks when its world holder is made; without them (the
// scene alone, in tools and tests of the lower layers) no world is made. Main thread.

class CBaseObject;

class CScenePhysicsHooks {
 public:
  virtual ~CScenePhysicsHooks() = default;
  // A scene root was made. Roots made while another one lives (a savegame being read beside the
  // running scene) share the world, which exists from the first root to the last.
  virtual void CreateWorld() = 0;
  // A scene root was deleted, after all its objects.
  virtual void DestroyWorld() = 0;
  // An object is being destroyed: the world forgets it (script calls queued for it).
  virtual void ForgetObject(CBaseObject* object) = 0;
};

// The installed hooks, or null; install null before destroying them.
CScenePhysicsHooks* GetScenePhysicsHooks();
void SetScenePhysicsHooks(CScenePhysicsHooks* hooks);
