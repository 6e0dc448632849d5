#pragma once
// The scene's answers to the layers below it.
//
// InstallSceneObjectHooks: what the script system asks of scene objects (script/LuaObjects.h) and what
// the sound engine asks of a sound stub's owner (sound/SoundStub.h). The object manager installs them
// when it is made; a program or test that uses objects without one installs them itself. They hold no
// state and stay installed until RemoveSceneObjectHooks.
//
// InstallSceneHooks: what the scene fills into the floor's hook tables beside the renderer's
// (InstallRendererHooks): the settings groups' steps on the scene root and on the light objects
// (CSettingsSceneHooks), and the Rendering group's rebuild of the terrain textures (the renderer's
// TerrainTexturesStep). Start-up installs them with the renderer's hooks, release removes them with
// those.
//
// The object manager installs the renderer's own scene hooks (light records, cameras) itself, while it
// exists. Main thread.

// Installs the hooks through which the script system and the sound engine reach scene objects;
// installing again changes nothing.
void InstallSceneObjectHooks();
// Withdraws them (each only where it is still the scene's).
void RemoveSceneObjectHooks();

// Installs the scene's settings steps.
void InstallSceneHooks();
// Takes them out again when they are the installed ones.
void RemoveSceneHooks();
