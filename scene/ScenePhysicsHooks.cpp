/*
 * Holds the installed physics hooks, unowned and null until set.
 */
#include "scene/ScenePhysicsHooks.h"

namespace {
CScenePhysicsHooks* gHooks = nullptr;
}

CScenePhysicsHooks* GetScenePhysicsHooks() {
  return gHooks;
}

void SetScenePhysicsHooks(CScenePhysicsHooks* hooks) {
  gHooks = hooks;
}
