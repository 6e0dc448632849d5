/*
 * Creates the settings groups and publishes them through global pointers, which other code tests
 * for null before use; a second function resets those pointers.
 */
#include "app/settings/SettingsGroups.h"

#include "app/settings/EditFeel.h"
#include "app/settings/EngineFeel.h"
#include "app/settings/GameDebugFeel.h"
#include "app/settings/GameFeel.h"
#include "app/settings/GlobalFeel.h"
#include "app/settings/MainFeel.h"
#include "app/settings/RenderingFeel.h"
#include "app/settings/SceneMainFeel.h"
#include "app/settings/UserInterfaceFeel.h"

void CreateSettingsGroups() {
  gMainFeel = new CMainFeel(FEEL_SCOPE_LOCAL, "Directories");
  gEditFeel = new CEditFeel(FEEL_SCOPE_LOCAL, "Editor");
  // Constructing this named group also installs the log settings, if none are installed yet.
  gEngineFeel = new CEngineFeel(FEEL_SCOPE_LOCAL, "Engine");
  gGameFeel = new CGameFeel(FEEL_SCOPE_LOCAL, "Game");
  gGameDebugFeel = new CGameDebugFeel(FEEL_SCOPE_LOCAL, "Game debug");
  gGlobalFeel = new CGlobalFeel(FEEL_SCOPE_GLOBAL, "Globals");
  gRenderingFeel = new CRenderingFeel(FEEL_SCOPE_LOCAL, "Rendering");
  gUserInterfaceFeel = new CUserInterfaceFeel(FEEL_SCOPE_GLOBAL, "User interface");
  gSceneFeel = new CSceneMainFeel(FEEL_SCOPE_SCENE, "Current scene");
  // Both pointers refer to the same object at first; no second scene group is made.
  gActiveSceneFeel = gSceneFeel;
}

// Clears the pointers only and deletes no group, so the objects' lifetime must be handled
// elsewhere.
void ClearSettingsGroupPointers() {
  gMainFeel = nullptr;
  gEditFeel = nullptr;
  gEngineFeel = nullptr;
  gGameFeel = nullptr;
  gGameDebugFeel = nullptr;
  gGlobalFeel = nullptr;
  gRenderingFeel = nullptr;
  gUserInterfaceFeel = nullptr;
  gSceneFeel = nullptr;
  gActiveSceneFeel = nullptr;
}
