#pragma once
// Process-wide values fixed at start-up that the low layers read: the engine mode and the program folder.

#include <string>

enum EEngineMode : int {
  ENGINE_LOCAL_EDITOR = 0,
  ENGINE_LOCAL_AGENT = 1,
  ENGINE_LOCAL_GAME = 2,
};

// The start-up mode; the game always runs in ENGINE_LOCAL_GAME.
extern int gEngineMode;

// The program's folder with its trailing separator: the root of the "locals" mount and of the console
// log. Empty means the working folder.
const std::string& GetProgramDirectory();
void SetProgramDirectory(const std::string& directory);

// The folder of the running game's savegame files: the program folder's "current-save".
std::string GetCurrentSaveDirectory();

// Notes a file or folder the program keeps (settings, key bindings, savegames, the log) that could not
// be written; the count of distinct ones decides the exit code (a log whose every line fails is one
// file). Any thread.
void NoteFailedWrite(const std::string& path);
// The number of distinct paths noted.
int GetFailedWriteCount();
