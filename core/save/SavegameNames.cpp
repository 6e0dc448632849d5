#include "core/save/SavegameNames.h"

#include <locale.h>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/settings/MainFeel.h"
#include "core/storage/ReplaceFile.h"

namespace {

std::string& ScenePath() {
  static std::string path;
  return path;
}

// The Scenes_directory text that scene paths start with.
std::string ScenesPrefix() {
  return gMainFeel && gMainFeel->Scenes_directory[0] ? gMainFeel->Scenes_directory : "scenes";
}

// The path without the prefix when it starts with it (without regard to case); null otherwise.
const char* AfterScenesPrefix(const char* path) {
  const std::string prefix = ScenesPrefix();
  if (!path || strncasecmp(path, prefix.c_str(), prefix.size()) != 0) return nullptr;
  return path + prefix.size();
}

}  // namespace

const std::string& GetSavegameScenePath() {
  return ScenePath();
}
void SetSavegameScenePath(const std::string& path) {
  ScenePath() = path;
}

bool IsValidSaveName(const char* name) {
  if (!name || !*name) return false;
  if (std::strpbrk(name, "\\/:")) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string GetSceneSaveName(const char* scenePath) {
  if (!scenePath) return std::string();
  std::string name = scenePath;
  if (const char* rest = AfterScenesPrefix(scenePath); rest && (*rest == '\\' || *rest == '/'))
    name = rest + 1;
  for (char& c : name) {
    if (c == '\\' || c == '/') c = '_';
  }
  return name;
}

std::string PackOriginalSceneName(const char* scenePath) {
  if (!scenePath) return std::string();
  if (const char* rest = AfterScenesPrefix(scenePath); rest && *rest != kWholeSceneNameMarker) return rest;
  return std::string(1, kWholeSceneNameMarker) + scenePath;
}

std::string UnpackOriginalSceneName(const char* stored) {
  if (!stored || !*stored) return std::string();
  if (*stored == kWholeSceneNameMarker) return stored + 1;
  return ScenesPrefix() + stored;
}

std::string SaveParameterTitle(const char* scenePath, bool quick) {
  if (quick) return "Quicksave";
  std::string name = scenePath ? scenePath : "";
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  for (char& c : name)
    if (c == '\n' || c == '\r') c = ' ';
  return name;
}

bool WriteSaveParameters(const std::string& path, const std::string& title) {
  CReplaceFile out;
  if (!out.Open(path, false)) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[128] = "", clock[128] = "";
  // The user's time formats (LC_TIME of the environment), whatever the program's own locale.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (user) {
    strftime_l(date, sizeof date, "%x", &local, user);
    strftime_l(clock, sizeof clock, "%X", &local, user);
    freelocale(user);
  }
  if (std::fprintf(out.GetFile(), "%s\n%s\n%s\n", title.c_str(), date, clock) <= 0) out.SetFailed();
  return out.Commit();
}
