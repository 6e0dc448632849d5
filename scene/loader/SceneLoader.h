#pragma once
// CSceneLoader (gSceneLoader): replaces the current scene with the one of a scene directory and writes
// a scene back. A scene is a directory ("scenes\\<name>.scene") holding the scene text file "scene.sce"
// (the game reads "scene.scb", engine mode ENGINE_LOCAL_GAME) and its companions. Main thread only.

#include <string>

class CInputFile;

class CSceneLoader {
 public:
  // Deletes the scene and reads the directory's scene text file into a new object manager. True when
  // the file was accepted; otherwise the empty scene with its root stays and the current path is empty.
  // A path with a ".." component or an absolute path is refused (logged) before anything is deleted.
  bool LoadScene(const char* name, int kind);
  // Parses the scene text file into a new object manager; called by LoadScene.
  bool ReadSceneFile(const char* name, int kind);
  // Deletes the object manager and every object; afterwards there is none.
  void DeleteScene();
  // A new empty scene: manager, root, id counter, scene settings defaults. True.
  bool ResetToEmptyScene();
  // Writes the scene text file (kinds 0, 1, 3 "scene.sce", kind 4 "scene.scb"). False, logged, when the
  // file cannot be opened or written; the old file is then left as it was.
  bool SaveScene(const char* path, int kind);

  const std::string& GetCurrentScenePath() const { return currentScenePath_; }

  // True when the path is relative and has no ".." component.
  static bool IsSafeScenePath(const char* path);

 private:
  std::string currentScenePath_;
};

extern CSceneLoader gSceneLoader;
