/*
 * Holds the installed world hooks, unowned and null until set.
 */
#include "scene/SceneWorldHooks.h"

namespace {
CSceneWorldHooks* gHooks = nullptr;
}

CSceneWorldHooks* GetSceneWorldHooks() {
  return gHooks;
}

void SetSceneWorldHooks(CSceneWorldHooks* hooks) {
  gHooks = hooks;
}
