#pragma once
// The savegame driver: one chunk file with the whole state of the running game, written and read by one
// sequence of owner calls in the current-save folder, plain or as a length-prefixed compressed stream.
// Main thread.

#include <string>

#include "app/time/GameTime.h"

// direction 0 saves, 1 loads; `time` is written as "TIME" (on a savegame load it receives the saved
// value). False when the savegame cannot be written or opened, or is damaged; a failed save leaves the
// previous savegame of that name as it was.
bool SaveGame(int direction, CGameTime* time, const char* name);

// The savegame name of a scene path: without its first 7 characters ("scenes" and a separator), every
// backslash and "/" turned into "_".
std::string GetSceneSaveName(const char* scenePath);

// A save name is one plain name: not empty, no separator, not "." or "..".
bool IsValidSaveName(const char* name);

// The scene path the savegame records as "SCEN" (the scene loader's current scene).
const std::string& GetSavegameScenePath();
void SetSavegameScenePath(const std::string& path);
