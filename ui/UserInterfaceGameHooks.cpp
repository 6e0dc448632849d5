/*
 * Keeps one unowned pointer to the installed hooks, null until something is installed.
 */
#include "ui/UserInterfaceGameHooks.h"

namespace {
CUserInterfaceGameHooks* gHooks = nullptr;
}  // namespace

CUserInterfaceGameHooks* GetUserInterfaceGameHooks() {
  return gHooks;
}

void SetUserInterfaceGameHooks(CUserInterfaceGameHooks* hooks) {
  gHooks = hooks;
}
