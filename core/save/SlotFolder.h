#pragma once
// Savegame folders replaced whole: a slot ("savegame-<n>") by a copy of the working folder, the working
// folder by a copy of a slot. Main thread.
//
// A replacement writes "<folder>.new" completely and syncs it to the disk, then moves the folder aside
// to "<folder>.old", moves "<folder>.new" in, and removes "<folder>.old", syncing the parent folder
// after each rename. A kill at any point leaves a state that ResolveSlotFolder turns back into one whole
// folder: the folder itself when it is there; else, beside a "<folder>.old", the finished
// "<folder>.new"; else "<folder>.old". A "<folder>.new" alone is a first copy that never finished.

#include <string>

// The rename the replacement moves folders with (rename(2) unless replaced; null puts it back). A test
// puts a stand-in here to stop a save between its steps.
using SlotRenameFunction = int (*)(const char* from, const char* to);
void SetSlotRenameFunction(SlotRenameFunction rename);

// Turns what an interrupted replacement left beside the folder into the one whole folder (see above),
// logged, and removes the rest. mainFile names the file a whole copy holds ("" for none). True when the
// folder is there afterwards.
bool ResolveSlotFolder(const std::string& folder, const std::string& mainFile);

// Replaces the folder by a whole copy of the source folder (resolving leftovers first). False, the
// folder as it was, when the copy or a rename fails.
bool CopyIntoSlotFolder(const std::string& source, const std::string& folder, const std::string& mainFile);
