#pragma once
// What the scene fills into the floor's hook tables beside the renderer's (InstallRendererHooks): the
// settings groups' steps on the scene root and on the light objects (CSettingsSceneHooks). Start-up
// installs them with the renderer's hooks, release removes them with those. Main thread.
//
// The object manager installs the renderer's own scene hooks (light records, cameras) itself, while it
// exists.

// Installs the scene's settings steps.
void InstallSceneHooks();
// Takes them out again when they are the installed ones.
void RemoveSceneHooks();
