/*
 * Holds the engine mode and the program directory, from which the current-save path is built.
 */
#include "app/log/ProcessInfo.h"

int gEngineMode = ENGINE_LOCAL_GAME;

namespace {
std::string& ProgramDirectory() {
  static std::string directory;
  return directory;
}
}  // namespace

const std::string& GetProgramDirectory() {
  return ProgramDirectory();
}

void SetProgramDirectory(const std::string& directory) {
  std::string& stored = ProgramDirectory();
  stored = directory;
  // Adds a missing final separator, so "/opt/game" becomes "/opt/game/"; an empty directory stays
  // empty.
  if (!stored.empty() && stored.back() != '/' && stored.back() != '\\') stored += '/';
}

std::string GetCurrentSaveDirectory() {
  return GetProgramDirectory() + "current-save";
}
