/*
 * Creates the nine settings groups with plain new and publishes each through its global pointer,
 * then sets those pointers back to null as a separate step. Nothing here deletes a group, so
 * clearing the pointers frees no memory.
 */
#include "core/settings/SettingsGroups.h"

#include "core/settings/EditFeel.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/MainFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/settings/UserInterfaceFeel.h"

void CreateSettingsGroups() {
  gMainFeel = new CMainFeel(FEEL_SCOPE_LOCAL, "Directories");
  gEditFeel = new CEditFeel(FEEL_SCOPE_LOCAL, "Editor");
  gEngineFeel = new CEngineFeel(FEEL_SCOPE_LOCAL, "Engine");
  gGameFeel = new CGameFeel(FEEL_SCOPE_LOCAL, "Game");
  gGameDebugFeel = new CGameDebugFeel(FEEL_SCOPE_LOCAL, "Game debug");
  gGlobalFeel = new CGlobalFeel(FEEL_SCOPE_GLOBAL, "Globals");
  gRenderingFeel = new CRenderingFeel(FEEL_SCOPE_LOCAL, "Rendering");
  gUserInterfaceFeel = new CUserInterfaceFeel(FEEL_SCOPE_GLOBAL, "User interface");
  gSceneFeel = new CSceneMainFeel(FEEL_SCOPE_SCENE, "Current scene");
  // Both scene pointers start on the same object, so readers of the active settings have a valid
  // group before any parameter box takes over.
  gActiveSceneFeel = gSceneFeel;
}

// Covers ten pointers for nine groups, since the scene group has two.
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
