#pragma once
// The savegame driver: one chunk file with the whole state of the running game, written and read by one
// sequence of owner calls in the current-save folder, plain or as a length-prefixed compressed stream.
// Main thread.

#include <string>

#include "core/save/SavegameNames.h"
#include "core/time/GameTime.h"

// direction 0 saves, 1 loads; `time` is written as "TIME" (on a savegame load it receives the saved
// value). False when the savegame cannot be written or opened, or is damaged; a failed save leaves the
// previous savegame of that name as it was. A load reads the whole savegame (and checks its script
// globals file) before it replaces anything: a failed load leaves the running game as it was.
bool SaveGame(int direction, CGameTime* time, const char* name);

// Reads the savegame "<name>.savegame" in the folder whole as a load would, into objects of its own
// that are thrown away again, and checks its script globals file; nothing of the running game changes.
// False, logged, when it is missing or damaged.
bool CheckSaveGameFile(const std::string& folder, const char* name);
