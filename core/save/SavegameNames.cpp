#include "core/save/SavegameNames.h"

#include <dirent.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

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

namespace {

bool EndsWithNoCase(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// The files the game writes into a savegame folder: savegames with their script globals and script
// half, the description, the save's screenshot, and the driver's temporary files; also the temporary
// file of one of them that a killed write left.
bool IsSavegameFolderFile(const std::string& name) {
  if (IsTemporaryFileName(name))
    return IsSavegameFolderFile(name.substr(0, name.size() - std::strlen(CReplaceFile::kTemporaryMark) - 6));
  return EndsWithNoCase(name, ".savegame") || EndsWithNoCase(name, ".savegame.lb") ||
         EndsWithNoCase(name, ".savegame.lua") || EndsWithNoCase(name, ".savegame.luc") ||
         strcasecmp(name.c_str(), "saveparm.txt") == 0 || strcasecmp(name.c_str(), "saveScreen.tga") == 0 ||
         strncasecmp(name.c_str(), "fisav", 5) == 0;
}

// The names in a folder, without "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& error) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    error = errno;
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

}  // namespace

bool IsSlotFolder(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::vector<std::string> names;
  int error = 0;
  if (!ListFolder(path, names, error)) return false;
  for (const std::string& name : names) {
    struct stat entry {};
    if (lstat((path + "/" + name).c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) ||
        !IsSavegameFolderFile(name))
      return false;
  }
  return true;
}

namespace {

// The kinds of file the program keeps in its folder (local settings and their kept damaged copies, the
// console log, the key bindings, the lock file), whether or not they exist yet: a slot folder of such a
// name would stand where the game writes the file later.
bool IsProgramFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const char* extension = name.c_str() + dot + 1;
  for (const char* kept : {"feel", "bad", "html", "bin", "lock"})
    if (strcasecmp(extension, kept) == 0) return true;
  return false;
}

}  // namespace

std::string RefusedSlotName(const std::string& programFolder, const char* slot) {
  if (!IsValidSaveName(slot)) return "not a plain name";
  const std::string name = slot;
  const size_t working = std::strlen(kCurrentSaveFolderName);
  if (strncasecmp(name.c_str(), kCurrentSaveFolderName, working) == 0 &&
      (name.size() == working || name[working] == '.'))
    return "the working savegame folder";
  if (IsProgramFileName(name)) return "a name of the program's own files";
  std::string folder = programFolder.empty() ? "." : programFolder;
  if (folder.back() != '/') folder += '/';
  std::vector<std::string> entries;
  int error = 0;
  if (!ListFolder(folder, entries, error) && error != ENOENT) return "the program folder cannot be listed";
  const std::string candidates[] = {name, name + ".new", name + ".old"};
  for (const std::string& entry : entries) {
    for (const std::string& candidate : candidates) {
      if (strcasecmp(entry.c_str(), candidate.c_str()) == 0 && !IsSlotFolder(folder + entry))
        return "\"" + entry + "\" is an entry of the program folder, not a savegame slot";
    }
  }
  return std::string();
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
