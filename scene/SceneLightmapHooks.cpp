/*
 * Keeps the installed lightmap hooks in a file-local pointer and forwards the object manager's
 * load and build calls to them, doing nothing while it is null.
 */
#include "scene/SceneLightmapHooks.h"

#include "scene/ObjectManager.h"

namespace {
CSceneLightmapHooks* gHooks = nullptr;
}  // namespace

CSceneLightmapHooks* GetSceneLightmapHooks() {
  return gHooks;
}
void SetSceneLightmapHooks(CSceneLightmapHooks* hooks) {
  gHooks = hooks;
}

void CObjectManager::LoadLightmaps() {
  if (gHooks) gHooks->LoadLightmaps(*this);
}

void CObjectManager::GenerateLightmapPakFiles(const std::vector<CLightmapUpdate>* updates) {
  if (gHooks) gHooks->GenerateLightmapPakFiles(*this, updates);
}
