/*
 * Forwards script text and the run flag to the one installed hooks object; with none installed it
 * logs a type 3 notice, or does nothing when there is no console either.
 */
#include "core/input/ScriptText.h"

#include "core/log/Console.h"

namespace {

CScriptTextHooks* gHooks = nullptr;

}  // namespace

void SetScriptTextHooks(CScriptTextHooks* hooks) {
  gHooks = hooks;
}

CScriptTextHooks* GetScriptTextHooks() {
  return gHooks;
}

int RunScriptText(const char* text) {
  if (!text) return 0;
  if (gHooks) return gHooks->DoString(text);
  if (gConsole) gConsole->print(3, "No script system: '%s' not run", text);
  return 0;
}

void SetScriptRunFlag(bool run) {
  if (gHooks) {
    gHooks->SetRunFlag(run);
    return;
  }
  if (gConsole) gConsole->print(3, "No script system: run flag not changed");
}
