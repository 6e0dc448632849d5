#pragma once
// CMainFeel (gMainFeel): the "Directories" group, the folders of the game data. Relative folder texts
// resolve under Main_data_directory; absolute ones ("\\\\server...", "c:...", "/...") stand as they are.

#include <cstdint>

#include "core/settings/Feel.h"

class CMainFeel : public CFeel {
 public:
  static constexpr int kFolderSize = 260;
  static constexpr int kResultSize = 264;

  CMainFeel(int32_t scope, const char* name);

  const char* GetClassName() const override { return "CMainFeel"; }
  CPropertyList* GetPropertyList() const override;

  // Each resolves one folder into a shared result buffer, valid until the next call that uses the same
  // buffer. The compressed-texture folder (and MakeDataPath with the flag) use a second buffer, so one
  // of those and one other path can be held at once. A joined path that would not fit is refused: the
  // result is empty and the refusal logged.
  const char* GetTemplatesDirectory() const { return Resolve(Templates_directory, false); }
  const char* GetAnimationsDirectory() const { return Resolve(Animations_directory, false); }
  const char* GetScenesDirectory() const { return Resolve(Scenes_directory, false); }
  const char* GetTexturesDirectory() const { return Resolve(Textures_directory, false); }
  const char* GetCompressedTexturesDirectory() const { return Resolve(Compressed_textures_directory, true); }
  const char* GetSoundsDirectory() const { return Resolve(Sounds_directory, false); }
  const char* GetMoviesDirectory() const { return Resolve(Movies_directory, false); }
  const char* GetLightmapSourceDirectory() const { return Resolve(Lightmap_source_directory, false); }
  const char* GetDeletedTemplatesDirectory() const { return Resolve(Deleted_templates_directory, false); }
  const char* GetDeletedTexturesDirectory() const { return Resolve(Deleted_textures_directory, false); }
  const char* GetSoftimageBinDirectory() const { return Resolve(Softimage_bin_directory, false); }
  const char* GetGlobalsDirectory() const { return Resolve(Globals_directory, false); }
  const char* GetImportDirectory() const { return Resolve(Import_directory, false); }
  const char* GetDialogsDirectory() const { return Resolve(Dialogs_directory, false); }
  const char* GetBackupDirectory() const { return Resolve(Backup_directory, false); }
  // The same rule for any name.
  const char* MakeDataPath(const char* name, bool secondBuffer) const { return Resolve(name, secondBuffer); }

  // True for "\\\\..." network paths, drive paths ("c:...") and Linux roots ("/...").
  static bool IsAbsoluteFolder(const char* folder);

  char Main_data_directory[kFolderSize];
  char Templates_directory[kFolderSize];
  char Animations_directory[kFolderSize];
  char Scenes_directory[kFolderSize];
  char Textures_directory[kFolderSize];
  char Compressed_textures_directory[kFolderSize];
  char Terrain_textures_directory[kFolderSize];
  char Compressed_terrain_textures_directory[kFolderSize];
  char Sounds_directory[kFolderSize];
  char Movies_directory[kFolderSize];
  char Lightmap_source_directory[kFolderSize];
  char Deleted_templates_directory[kFolderSize];
  char Deleted_textures_directory[kFolderSize];
  char Deleted_terrain_textures_directory[kFolderSize];
  char Softimage_bin_directory[kFolderSize];
  char Globals_directory[kFolderSize];
  char Import_directory[kFolderSize];
  char Dialogs_directory[kFolderSize];
  char Screenshots_directory[kFolderSize];
  char Backup_directory[kFolderSize];
  char Project_name[kFolderSize];
  int32_t Import_from_current_dir = 0;
  int32_t Scenes_from_current_dir = 0;

 private:
  const char* Resolve(const char* folder, bool secondBuffer) const;
};

extern CMainFeel* gMainFeel;
