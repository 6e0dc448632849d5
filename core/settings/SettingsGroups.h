#pragma once
// The nine settings groups of the engine, made in their registration order and scopes ("Directories",
// "Editor", "Engine", "Game", "Game debug", "Globals", "Rendering", "User interface", "Current scene"),
// with their global pointers. Needs gFeelManager. Main thread.

// Makes the nine groups and sets their pointers (gActiveSceneFeel as gSceneFeel).
void CreateSettingsGroups();
// Clears every group pointer (the groups themselves belong to the settings manager).
void ClearSettingsGroupPointers();
