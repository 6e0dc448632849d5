#include "bindings/ScriptPackages.h"

#include "script/ScriptPackageOpeners.h"

void InstallScriptPackages() {
  CScriptPackageOpeners openers;
  openers.bitLibrary = OpenBitLibrary;
  openers.console = OpenConsoleScriptPackage;
  openers.glue = OpenScriptGlue;
  openers.scriptSystem = OpenScriptSystemPackage;
  openers.objects = OpenObjectScriptBindings;
  openers.userInterface = OpenUserInterfaceScriptPackage;
  openers.game = OpenGameScriptPackage;
  openers.editor = OpenEditorScriptModule;
  SetScriptPackageOpeners(openers);
}
