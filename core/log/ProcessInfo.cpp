#include "core/log/ProcessInfo.h"

#include <atomic>

int gEngineMode = ENGINE_LOCAL_GAME;

namespace {
std::atomic<int> gFailedWrites{0};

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
  if (!stored.empty() && stored.back() != '/' && stored.back() != '\\') stored += '/';
}

std::string GetCurrentSaveDirectory() {
  return GetProgramDirectory() + "current-save";
}

void NoteFailedWrite() {
  gFailedWrites.fetch_add(1, std::memory_order_relaxed);
}

int GetFailedWriteCount() {
  return gFailedWrites.load(std::memory_order_relaxed);
}
