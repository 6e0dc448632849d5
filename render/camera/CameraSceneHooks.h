#pragma once
// CCameraSceneHooks: what a camera asks of the scene it draws when it begins a frame, the scene's
// background colour and its fog. The scene installs its implementation while it exists and takes it out
// when it goes; without one there is no scene: the cameras clear to their own colour and turn the fog
// off. Main thread.

#include "math/Vector.h"

class CCameraSceneHooks {
 public:
  virtual ~CCameraSceneHooks() = default;
  // The scene's background colour into `out`; false, `out` untouched, when there is no scene.
  virtual bool GetSceneBackgroundColor(Vector& out) const = 0;
  // Sets the scene's fog in the GL state layer; false, nothing set, when there is no scene.
  virtual bool ApplySceneFog() const = 0;
};

// The installed hooks, or null; install null before destroying them.
CCameraSceneHooks* GetCameraSceneHooks();
void SetCameraSceneHooks(CCameraSceneHooks* hooks);
