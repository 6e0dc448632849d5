#pragma once
// The scene's answers to the layers below it: what the script system asks of scene objects
// (script/LuaObjects.h) and what the sound engine asks of a sound stub's owner (sound/SoundStub.h).
// The object manager installs them when it is made; a program or test that uses objects without one
// installs them itself. They hold no state and stay installed until RemoveSceneHooks. Main thread.

// Installs every hook of the scene; installing again changes nothing.
void InstallSceneHooks();
// Withdraws them (each only where it is still the scene's).
void RemoveSceneHooks();
