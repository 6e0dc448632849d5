#pragma once
// CSceneLoader (gSceneLoader): replaces the current scene with the one of a scene directory and writes
// a scene back. A scene is a directory ("scenes\\<name>.scene") holding the scene text file "scene.sce"
// (the game reads "scene.scb", engine mode ENGINE_LOCAL_GAME), the extra-data chunk file "scene.dat",
// the scene's own templates in "objlst_templates", "lightmaps", "cutscenes" and "_local.lua". Main
// thread only.
//
// Scene paths come from settings, scripts and the scene files themselves: a path that is absolute,
// names a drive or holds a ".." component is refused (logged) before anything changes.

#include <string>
#include <vector>

class CBaseTemplate;

class CSceneLoader {
 public:
  // Where an autosave (save kind 3) prepares its directory and backup.
  static constexpr const char* kAutosavePath = "locals\\autosave.scene";

  // Deletes the scene and reads the directory's scene text file into a new object manager (kind 0
  // normal, 2 without the scene's own templates, 3 restore from the autosave). True when the file was
  // accepted; otherwise the empty scene with its root stays and the current path is empty.
  bool LoadScene(const char* name, int kind);
  // Parses the scene text file into a new object manager; called by LoadScene. A damaged file keeps
  // every object read before the damage; an object whose parent is missing hangs under the root.
  bool ReadSceneFile(const char* name, int kind);
  // Deletes the object manager and every object; afterwards there is none.
  void DeleteScene();
  // A new empty scene: manager, root, id counter, scene settings defaults. True.
  bool ResetToEmptyScene();
  // Writes the scene directory (kinds 0 and 1 "scene.sce" with the scene's own templates, 3 the
  // autosave, 4 the game's "scene.scb"). False, logged, when the text file cannot be opened or written;
  // the old file is then left as it was.
  bool SaveScene(const char* path, int kind);
  // Unloads every unreferenced template that has a file, except the listed ones (may be null).
  void UnloadUnusedTemplates(const std::vector<CBaseTemplate*>* keep);
  // The steps every load ends with: the scene settings applied when the scene was accepted.
  void FinishLoad(bool accepted);

  // Writes the selected objects (with their descendants, group-template members left out) to a
  // container file "objcnt" inside the mounts: ids, templates, parents inside the selection (0
  // otherwise, with the object's world matrix as "Location-matrix"), properties. False, logged, for an
  // empty, unsafe or unmounted path or a file that cannot be opened or written.
  bool ExportContainer(const char* path);
  // Reads a container into the current scene under ids offset by the id counter; top objects keep their
  // world placement under the root. Mode 0 objects only; modes 1 to 3 concern terrain tiles, which the
  // engine does not have yet: 2 and 3 find no anchor tile and return false at once, 1 checks the tile
  // lines and reads the objects. True when the whole file was read; a damaged file keeps what was
  // imported, with a logged line.
  bool ImportContainer(const char* path, int mode);

  const std::string& GetCurrentScenePath() const { return currentScenePath_; }

  // True when the path is relative, names no drive and has no ".." component.
  static bool IsSafeScenePath(const char* path);

 private:
  // Deletes the files of the scene's "objlst_templates" that no scene-local template of that folder
  // owns, and removes the unloaded templates whose files went.
  void RemoveUnusedTemplateFiles(const char* path);

  std::string currentScenePath_;
  // The "cameras" section as the file held it; written back unchanged until editor cameras are read.
  std::string camerasText_;
};

extern CSceneLoader gSceneLoader;

// a·e·i + b·f·g + c·d·h − c·e·g − b·d·i − a·f·h: the determinant of the rows (a, b, c), (d, e, f), (g, h, i).
float Determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i);
