#pragma once
// CSettingsSceneHooks: what the settings groups' update passes ask of the scene. The scene installs its
// implementation beside the renderer's hooks and removes it with them; while none is installed those
// steps do nothing. Called on the main thread, never while a frame is drawn.

class CSettingsSceneHooks {
 public:
  virtual ~CSettingsSceneHooks() = default;
  // The Current scene group's update pass: runs the update pass of the scene's root object when a scene
  // exists.
  virtual void UpdateSceneRoot() = 0;
  // The Rendering group's update pass: when a scene exists, every light object of the scene (type bits
  // TYPE_LIGHT, TYPE_LIGHT_POINT or TYPE_LIGHT_SPOT) gets its own scale again (SetScale (GetScale)), so
  // that it picks up the changed lighting options.
  virtual void ReapplyLightScales() = 0;
};

// The installed hooks, or null; install null before destroying them.
CSettingsSceneHooks* GetSettingsSceneHooks();
void SetSettingsSceneHooks(CSettingsSceneHooks* hooks);
