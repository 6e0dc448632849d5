/*
 * Keeps the start-up values and a mutex-guarded tally of failed writes, which grows only for a
 * path not yet in the set.
 */
#include "core/log/ProcessInfo.h"

#include <mutex>
#include <set>

int gEngineMode = ENGINE_LOCAL_GAME;

namespace {
// The paths that failed; beyond kMaxFailedPaths names every further failure counts as a new one.
constexpr size_t kMaxFailedPaths = 4096;
std::mutex gFailedLock;
std::set<std::string> gFailedPaths;
int gFailedWrites = 0;

// Built on first use, so it is ready even for callers that run during static initialisation.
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
  // An empty name stays empty, because a lone slash would mean the root folder.
  if (!stored.empty() && stored.back() != '/' && stored.back() != '\\') stored += '/';
}

std::string GetCurrentSaveDirectory() {
  return GetProgramDirectory() + "current-save";
}

void NoteFailedWrite(const std::string& path) {
  std::lock_guard<std::mutex> hold(gFailedLock);
  if (gFailedPaths.count(path)) return;
  if (gFailedPaths.size() < kMaxFailedPaths) gFailedPaths.insert(path);
  ++gFailedWrites;
}

int GetFailedWriteCount() {
  std::lock_guard<std::mutex> hold(gFailedLock);
  return gFailedWrites;
}
