/*
 * Holds the one pointer to the AI hooks, not owned and null until installed, and sends an object's
 * debug path search through it.
 */
#include "scene/SceneAIHooks.h"

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {
CSceneAIHooks* gHooks = nullptr;
}

CSceneAIHooks* GetSceneAIHooks() {
  return gHooks;
}

void SetSceneAIHooks(CSceneAIHooks* hooks) {
  gHooks = hooks;
}

bool CBaseObject::DBGMoveToTileAt(const CVector3& target, int32_t flags) {
  CObjectManager* manager = gObjectManager;
  if (!gHooks || !manager) return true;
  const CVector3 start(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
  // The search result is dropped; callers get true either way.
  gHooks->FindPathNow(*manager, start, target, flags);
  return true;
}
