/*
 * Keeps one unowned pointer to the installed scene hooks, null at first, without locking.
 */
#include "core/settings/SettingsSceneHooks.h"

namespace {

CSettingsSceneHooks* gSettingsSceneHooks = nullptr;

}  // namespace

CSettingsSceneHooks* GetSettingsSceneHooks() {
  return gSettingsSceneHooks;
}
void SetSettingsSceneHooks(CSettingsSceneHooks* hooks) {
  gSettingsSceneHooks = hooks;
}
