/*
 * Keeps one unowned pointer to the game's hooks, null until installed.
 */
#include "scene/loader/SceneGameHooks.h"

namespace {
CSceneGameHooks* gHooks = nullptr;
}  // namespace

CSceneGameHooks* GetSceneGameHooks() {
  return gHooks;
}

void SetSceneGameHooks(CSceneGameHooks* hooks) {
  gHooks = hooks;
}
