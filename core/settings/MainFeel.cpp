/*
 * Fills the folder settings with their defaults and turns a folder text into a usable path. The
 * public getters all go through Resolve, which returns an absolute folder as it is and joins a
 * relative one to Main_data_directory in one of two static buffers.
 */
#include "core/settings/MainFeel.h"

#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "properties/PropertyRegistry.h"

CMainFeel* gMainFeel = nullptr;

namespace {

// Taking the array by reference keeps sizeof at 260; a plain pointer would give the pointer's
// size. Longer text is cut and still terminated.
void SetText(char (&member)[CMainFeel::kFolderSize], const char* text) {
  std::snprintf(member, sizeof member, "%s", text);
}

}  // namespace

// The folder arrays have no initializers, so a new one needs its line here.
CMainFeel::CMainFeel(int32_t scope, const char* name) : CFeel(scope, name) {
  SetText(Main_data_directory, ".");
  SetText(Templates_directory, "Templates");
  SetText(Animations_directory, "Animations");
  SetText(Scenes_directory, "Scenes");
  SetText(Textures_directory, "Textures");
  SetText(Compressed_textures_directory, "Compressed Textures");
  SetText(Terrain_textures_directory, "Terrain textures");
  SetText(Compressed_terrain_textures_directory, "Compressed Terrain Textures");
  SetText(Sounds_directory, "Sounds");
  SetText(Movies_directory, "Video");
  SetText(Lightmap_source_directory, "Lightmaps");
  SetText(Deleted_templates_directory, "Deleted templates");
  SetText(Deleted_textures_directory, "Deleted textures");
  SetText(Deleted_terrain_textures_directory, "Deleted terrain textures");
  SetText(Softimage_bin_directory, ".");
  SetText(Globals_directory, "Globals");
  SetText(Import_directory, "Softimage objects");
  SetText(Dialogs_directory, "Dialogs");
  SetText(Screenshots_directory, "c:\\temp");
  SetText(Backup_directory, "Backup");
  SetText(Project_name, "default");
}

CPropertyList* CMainFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CMainFeel);
}

// The first character is tested before the second is read, so an empty text is never read past its
// end. A single leading backslash counts as relative.
bool CMainFeel::IsAbsoluteFolder(const char* folder) {
  if (!folder || !folder[0]) return false;
  if (folder[0] == '/') return true;
  if (folder[0] == '\\' && folder[1] == '\\') return true;
  return folder[1] == ':';
}

const char* CMainFeel::Resolve(const char* folder, bool secondBuffer) const {
  static char first[kResultSize];
  static char second[kResultSize];
  char* result = secondBuffer ? second : first;
  if (!folder) folder = "";
  // Folder texts filled to their capacity have no terminator: they are read with that bound.
  const int length = static_cast<int>(strnlen(folder, kFolderSize));
  const int mainLength = static_cast<int>(strnlen(Main_data_directory, kFolderSize));
  if (IsAbsoluteFolder(folder)) {
    // A text of 260 characters has no terminator, so it is copied instead of returned.
    if (length < kFolderSize) return folder;
    std::snprintf(result, kResultSize, "%.*s", length, folder);
    return result;
  }
  // "." and "Templates" need 1 + 1 + 9 = 11 characters; 263 is the most that leaves room for the
  // terminator.
  if (mainLength + 1 + length >= kResultSize) {
    if (gConsole) {
      gConsole->print(1, "Path too long, refused: %.*s\\%.*s", mainLength, Main_data_directory, length,
                      folder);
    }
    result[0] = 0;
    return result;
  }
  std::snprintf(result, kResultSize, "%.*s\\%.*s", mainLength, Main_data_directory, length, folder);
  return result;
}
