/*
 * Holds the single opener table; setting it replaces all of it by copy.
 */
#include "script/ScriptPackageOpeners.h"

namespace {
CScriptPackageOpeners gOpeners;
}  // namespace

const CScriptPackageOpeners& GetScriptPackageOpeners() {
  return gOpeners;
}

void SetScriptPackageOpeners(const CScriptPackageOpeners& openers) {
  gOpeners = openers;
}
