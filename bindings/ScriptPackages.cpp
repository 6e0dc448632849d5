/*
 * Collects the packages' open functions in one local record and hands it over by a single call, so
 * no Lua state is touched until the script system runs them.
 */
#include "bindings/ScriptPackages.h"

#include "script/ScriptPackageOpeners.h"

namespace {

// The objects package, then the method the script system adds to it.
void OpenObjectsAndTemplateName(lua_State* L) {
  // Must run first: the next call adds its method to CBaseObject, which this package registers.
  OpenObjectsScriptPackage(L);
  OpenTemplateNameBinding(L);
}

}  // namespace

void InstallScriptPackages() {
  CScriptPackageOpeners openers;
  openers.bitLibrary = OpenBitLibrary;
  openers.console = OpenConsoleScriptPackage;
  openers.glue = OpenScriptGlue;
  openers.scriptSystem = OpenScriptSystemPackage;
  openers.objects = OpenObjectsAndTemplateName;
  openers.userInterface = OpenUserInterfaceScriptPackage;
  openers.game = OpenGameScriptPackage;
  openers.editor = OpenEditorScriptModule;
  SetScriptPackageOpeners(openers);
}
