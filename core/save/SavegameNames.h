#pragma once
// The savegame's names and small files: slot names, the save name of a scene path, the scene path a
// savegame records, the original-scene names objects store, and "saveparm.txt". Main thread.

#include <string>

// The savegame name of a scene path: without the Directories group's Scenes_directory and one separator
// when it starts with them (compared without regard to case), else the whole path; every backslash and
// "/" turned into "_".
std::string GetSceneSaveName(const char* scenePath);

// A scene path as an object's "OScN" stores it: without the Scenes_directory text when it starts with
// it; a path that does not is stored whole behind kWholeSceneNameMarker. Unpack reverses it with the
// Scenes_directory current at load time.
constexpr char kWholeSceneNameMarker = '|';
std::string PackOriginalSceneName(const char* scenePath);
std::string UnpackOriginalSceneName(const char* stored);

// A save name is one plain name: not empty, no separator, not "." or "..".
bool IsValidSaveName(const char* name);

// The working savegame folder's name in the program folder.
constexpr const char* kCurrentSaveFolderName = "current-save";
// Why a slot name may not be used in the program folder, or "" when it may. A slot is a folder of its
// own kind: the name must be a plain save name, not the working folder's nor one of the kinds of file
// the program keeps in its folder (".feel", ".bad", ".html", ".bin", ".lock"), and every entry of the
// program folder that the name (or "<name>.new" and "<name>.old", which a save moves the slot through)
// names, in any case, must be a slot folder: a real folder holding only the files the game puts into
// savegame folders.
std::string RefusedSlotName(const std::string& programFolder, const char* slot);

// A real folder (no link) whose entries are all plain files the game writes into savegame folders
// (savegames, their script halves, "saveparm.txt", the save's screenshot, temporary files).
bool IsSlotFolder(const std::string& path);

// The scene path the savegame records as "SCEN" (the scene loader's current scene).
const std::string& GetSavegameScenePath();
void SetSavegameScenePath(const std::string& path);

// "saveparm.txt" of a savegame folder: three lines, the title ("Quicksave" for a quicksave, else the
// file name part of the scene path, without folder and extension; line breaks in it become blanks),
// the local date ("%x") and time ("%X") in the user's time formats (LC_TIME). False when the file
// cannot be written whole.
std::string SaveParameterTitle(const char* scenePath, bool quick);
bool WriteSaveParameters(const std::string& path, const std::string& title);
