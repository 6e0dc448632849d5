#pragma once
// CSceneLoader (gSceneLoader): replaces the current scene with the one of a scene directory and writes
// a scene back. A scene is a directory ("scenes\\<name>.scene") holding the scene text file "scene.sce"
// (the game reads "scene.scb", engine mode ENGINE_LOCAL_GAME), the extra-data chunk file "scene.dat",
// the scene's own templates in "objlst_templates", "lightmaps", "cutscenes" and "_local.lua". Main
// thread only.
//
// Scene paths come from settings, scripts and the scene files themselves: a path that is absolute,
// names a drive or holds a ".." component is refused (logged) before anything changes.

#include <memory>
#include <string>
#include <vector>

#include "math/Vector3.h"

class CBaseObject;
class CBaseTemplate;
class CTerrainManager;
class CTimedEvent;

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
  // The steps every load ends with: the terrain tiles prepared, the scene settings applied when the
  // scene was accepted, the tiles' render data built.
  void FinishLoad(bool accepted);

  // Writes the selected objects (with their descendants, group-template members left out) to a
  // container file "objcnt" inside the mounts: ids, templates, parents inside the selection (0
  // otherwise, with the object's world matrix as "Location-matrix"), properties, then the selected
  // terrain tiles in their text form after the first one's slot. False, logged, for an empty, unsafe or
  // unmounted path or a file that cannot be opened or written.
  bool ExportContainer(const char* path);
  // Reads a container into the current scene under ids offset by the id counter; top objects keep their
  // world placement under the root. Mode 0 objects only; the terrain modes also read the container's
  // tiles: 1 flags the slots they name (CTerrainTileCell::Filled), 2 checks that they match the scene's
  // filled slots (a slot holding a tile or flagged), 3 imports them. Modes 2 and 3 place the
  // container's first tile on the scene's first filled slot (slots z outer, x inner) and return false
  // at once without one; mode 3 logs a tile that would overlap a tile of the scene and leaves it out.
  // True when the whole file was read (in mode 2: and the tiles matched); a damaged file keeps what was
  // imported, with a logged line.
  bool ImportContainer(const char* path, int mode);

  const std::string& GetCurrentScenePath() const { return currentScenePath_; }

  // --- Scene changes and savegames --------------------------------------------------------------------
  // Modes of a requested change.
  enum EMode : int32_t { MODE_NONE = 0, MODE_LOAD_SAVEGAME = 1, MODE_NEW_GAME = 2, MODE_SWITCH_LEVEL = 3 };
  // Requests a level switch to "<Scenes_directory>\\<scene>.scene" (or, with newGame, a new game there);
  // newGame or clearSaves empty the working savegame folder first. A level switch carries the player
  // characters with their subtrees. Ignored while another change is requested.
  void SwitchLevel(const char* scene, const char* destination, bool newGame, bool clearSaves);
  // Requests the loading of the slot folder ("savegame-<n>", or a name that RefusedSlotName accepts):
  // the slot's savegame is read whole into objects of its own and thrown away again, and the slot is
  // copied into the working folder, before anything changes. False, logged, and the running game and
  // the working folder kept, for a refused name, a missing or damaged slot, or a failed copy. An empty
  // name requests the switch of the current level to itself (false without a current level).
  bool LoadGame(const char* slot);
  // Saves the running game into the working folder ("-(MAIN)-" and "saveparm.txt", "Quicksave" as its
  // first line when quick) and then into the slot folder, which a finished copy replaces whole. False,
  // logged, for a refused slot name, while a change is pending, or when anything fails; the previous
  // slot is then kept as it was.
  bool SaveGame(const char* slot, bool quick);
  // Performs the requested change (called by the game's frame update, which has set change running).
  void PerformSceneChange();
  // The savegame item "lsGP": the was-paused byte.
  void SerializePendingFlag();

  bool IsChangePending() const { return changePending_ != 0; }
  bool IsChangeRunning() const { return changeRunning_ != 0; }
  // The frame update's hand-over: change running set, change pending cleared.
  void BeginChange() {
    changeRunning_ = 1;
    changePending_ = 0;
  }
  void ClearChangePending() { changePending_ = 0; }
  // Forgets the scene it loaded and any requested change that was not performed (no mode, nothing
  // pending), for a caller that deletes the scene's objects itself.
  void ForgetScene() {
    changePending_ = 0;
    mode_ = MODE_NONE;
    currentScenePath_.clear();
  }
  int32_t GetMode() const { return mode_; }
  const std::string& GetTargetScenePath() const { return targetScenePath_; }
  const std::string& GetDestinationPoint() const { return destinationPoint_; }
  bool IsRelativeDestination() const { return anyObjectDestination_ != 0; }
  const CVector3& GetRelativeOffset() const { return relativeOffset_; }
  // The carried roots of a level switch (the game begin moves them into the new level).
  std::vector<CBaseObject*>& GetTransferList() { return transferList_; }
  // The timed events kept across the change; the game begin takes them back.
  std::vector<std::unique_ptr<CTimedEvent>> TakeKeptTicks();
  uint8_t GetWasPaused() const { return wasPaused_; }

  // Script variable NewGame: 1 when the running game was started fresh.
  int32_t NewGame = 1;

  // True when the path is relative, names no drive and has no ".." component.
  static bool IsSafeScenePath(const char* path);

 private:
  // Writes every temporary template in use into the "objlst_templates" folder of the scene being saved
  // under its internal name, and takes that file as the template's from now on. Kind 1 leaves a file
  // that exists and is up to date. A name that cannot be a file name, or a write that fails, is logged
  // and the template keeps its file.
  void WriteOwnTemplates(const char* path, int kind, const std::vector<CBaseTemplate*>& used,
                         int32_t objectCount);
  // A template name that can stand as a file name inside the folder: no separator, no wildcard, not "."
  // or "..".
  static bool IsPlainFileName(const char* name);
  // Deletes the files of the scene's "objlst_templates" that no loaded template of that folder uses
  // (its own file, its group file and every file of its name), and removes the unloaded templates
  // whose files went.
  void RemoveUnusedTemplateFiles(const char* path);

  // Every slot's tile box, then its object box: after a scene load and after a container's tiles.
  static void UpdateTerrainBounds(CTerrainManager& terrain);

  // The working folder and a slot folder of the program folder.
  static std::string SlotFolder(const char* slot);
  // The end of a savegame load request: the change of the mode to the target, set pending.
  void RequestSavegameChange(int32_t mode, const std::string& target);
  void BeginSavegameLoad();
  bool WriteSaveParameters(bool quick) const;

  std::string targetScenePath_;
  std::string destinationPoint_;
  uint8_t anyObjectDestination_ = 0;
  CVector3 relativeOffset_{0.0f, 0.0f, 0.0f};
  uint8_t changePending_ = 0;
  uint8_t changeRunning_ = 0;
  int32_t mode_ = MODE_NONE;
  std::vector<CBaseObject*> transferList_;
  std::vector<std::unique_ptr<CTimedEvent>> keptTicks_;
  uint8_t copyBack_ = 0;
  uint8_t wasPaused_ = 0;
  std::string currentScenePath_;
};

extern CSceneLoader gSceneLoader;

// a·e·i + b·f·g + c·d·h − c·e·g − b·d·i − a·f·h: the determinant of the rows (a, b, c), (d, e, f), (g, h, i).
float Determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i);
