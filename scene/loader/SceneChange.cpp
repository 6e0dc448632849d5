// The scene changes of a running game (level switch, new game, savegame load), requested by scripts
// and performed by the frame update, and the savegames of slots.

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/save/SavegameNames.h"
#include "core/save/SlotFolder.h"
#include "core/settings/GameFeel.h"
#include "core/settings/MainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/time/GlobalTimer.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneGameHooks.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"

namespace {

// The savegame that holds the whole running game in the working folder. SaveGame writes it there
// and then copies the folder to the slot; LoadGame copies the other way, and PerformSceneChange
// reads it. The file name below must stay this name plus its extension.
constexpr const char* kMainSave = "-(MAIN)-";
constexpr const char* kMainSaveFile = "-(MAIN)-.savegame";

// The game's share of a scene change, through its hooks (nothing without a game).
void PauseGame(int pause) {
  if (CSceneGameHooks* hooks = GetSceneGameHooks()) hooks->PauseGame(pause, 0);
}
void ReinitGame() {
  if (CSceneGameHooks* hooks = GetSceneGameHooks()) hooks->ReinitGame();
}
// One hook serves both directions: MODE_WRITE saves, MODE_READ loads. Without a game it returns
// false, so callers take their failure path. Time goes by pointer because a read hands back the
// savegame's time through it.
bool RunSaveGame(int direction, CGameTime* time, const char* name) {
  CSceneGameHooks* hooks = GetSceneGameHooks();
  return hooks && hooks->SaveGame(direction, time, name);
}
// Without a game it returns false, so LoadGame turns down every named slot before anything has
// changed.
bool CheckSaveGameFile(const std::string& folder, const char* name) {
  CSceneGameHooks* hooks = GetSceneGameHooks();
  return hooks && hooks->CheckSaveGameFile(folder, name);
}
// The format has to hold exactly one %s, since one text is passed in every case; a message without
// a text of its own still needs the placeholder and passes "". A null text is printed as empty.
void Log(int type, const char* format, const char* text) {
  if (gConsole) gConsole->print(type, format, text ? text : "");
}

}  // namespace

// Joins the two parts without adding a separator. LoadGame and SaveGame call it after
// RefusedSlotName has accepted the name, so null and refused names do not get this far.
std::string CSceneLoader::SlotFolder(const char* slot) {
  return GetProgramDirectory() + slot;
}

// Ownership of the ticks passes to the caller, and a second call returns an empty list. The clear
// is needed because a moved-from vector is valid but has no guaranteed content.
std::vector<std::unique_ptr<CTimedEvent>> CSceneLoader::TakeKeptTicks() {
  std::vector<std::unique_ptr<CTimedEvent>> kept = std::move(keptTicks_);
  keptTicks_.clear();
  return kept;
}

void CSceneLoader::SerializePendingFlag() {
  // The value is the pause state noted by SaveGame or BeginSavegameLoad before they paused the
  // game themselves, or 0 once PerformSceneChange has started.
  gChunkSaver.SaveItem("lsGP", wasPaused_);
}

// Records a request; the scene stays as it is until PerformSceneChange runs. While another change
// is pending the call does nothing, so the first request wins and its working folder is not
// cleared under it.
void CSceneLoader::SwitchLevel(const char* scene, const char* destination, bool newGame, bool clearSaves) {
  if (mode_ != MODE_NONE) return;
  NewGame = newGame ? 1 : 0;
  // The working folder holds the savegames of levels already visited. Emptying it makes a later
  // switch to such a level find no savegame and load the scene file instead.
  if (newGame || clearSaves) {
    const std::string folder = GetCurrentSaveDirectory();
    RemoveDirectoryTree(folder.c_str());
    MakeDirectoryPath((folder + "/").c_str());
  }
  transferList_.clear();
  if (!newGame && gObjectManager) {
    // The ids are copied first because OnSwitchLevel may create or delete objects, which would
    // break a walk along Update_next. Looking each id up again skips objects that have gone in the
    // meantime.
    std::vector<int32_t> ids;
    for (CBaseObject* o = gObjectManager->GetUpdateList().GetFirst(); o; o = o->Update_next)
      ids.push_back(o->id);
    for (const int32_t id : ids)
      if (CBaseObject* object = gObjectManager->FindObjectByID(id)) object->OnSwitchLevel(scene);
    for (CBaseObject* c = gObjectManager->GetFirstPlayerCharacter(); c;
         c = c->GetCharacterListLinks()->PlayerCharacters_next) {
      // A character that is already on the list is not added a second time.
      if (std::find(transferList_.begin(), transferList_.end(), c) == transferList_.end())
        transferList_.push_back(c);
    }
    std::vector<CBaseObject*> carried;
    for (CBaseObject* root : transferList_) root->CollectDowntree(carried, true);
    // The origin is set once, on the first transfer. An object carried from A to B and on to C
    // still names A, because its name is no longer empty at the second switch.
    for (CBaseObject* object : carried)
      if (object->OriginalSceneName.IsEmpty()) object->OriginalSceneName.Set(currentScenePath_.c_str());
  }
  // An unset or empty directory setting falls back to "scenes": the scene "harbor" then becomes
  // scenes\harbor.scene.
  const char* scenes = gMainFeel && gMainFeel->Scenes_directory[0] ? gMainFeel->Scenes_directory : "scenes";
  targetScenePath_ = std::string(scenes) + "\\" + (scene ? scene : "") + ".scene";
  destinationPoint_ = destination ? destination : "";
  // From here on SwitchLevel and SaveGame refuse to work, until PerformSceneChange sets the mode
  // back to MODE_NONE.
  mode_ = newGame ? MODE_NEW_GAME : MODE_SWITCH_LEVEL;
  changePending_ = 1;
  gProgressScheme.StartScheme(newGame ? PS_LOAD_SAVEGAME : PS_SWITCH_TO_SAVEGAME);
}

// A load begins: its progress scheme, the loading state, and the game paused (its pause kept to restore).
void CSceneLoader::BeginSavegameLoad() {
  gProgressScheme.StartScheme(PS_LOAD_SAVEGAME);
  GameFrame().SetState(GAME_STATE_LOADING);
  copyBack_ = 0;
  // Has to be read before PauseGame(1), or a load that fails would leave a running game paused.
  wasPaused_ = GameFrame().paused ? 1 : 0;
  PauseGame(1);
}

// True means that a change has been requested; the savegame is read later, in PerformSceneChange.
// An empty name and a null one differ: the empty one reloads the current level, the null one goes
// on to the name check.
bool CSceneLoader::LoadGame(const char* slot) {
  // Without a name the current level is switched to itself: it is saved as its level savegame and
  // restored from it, and the working folder is kept as it is.
  if (slot && !*slot) {
    if (currentScenePath_.empty()) {
      if (gConsole) gConsole->print(1, "LoadGame without a slot name: no level is loaded to switch back to");
      return false;
    }
    BeginSavegameLoad();
    RequestSavegameChange(MODE_SWITCH_LEVEL, currentScenePath_);
    return true;
  }
  // The slot is read whole (into objects of its own, thrown away again) and copied before anything of
  // the running game changes.
  if (const std::string refused = RefusedSlotName(GetProgramDirectory(), slot); !refused.empty()) {
    if (gConsole)
      gConsole->print(1, "Savegame slot name refused: \"%s\" (%s)", slot ? slot : "", refused.c_str());
    return false;
  }
  const std::string source = SlotFolder(slot);
  const std::string working = GetCurrentSaveDirectory();
  // A save that was killed while it replaced the slot left the slot's whole copy beside it.
  ResolveSlotFolder(source, kMainSaveFile);
  // Runs after ResolveSlotFolder has settled which copy counts, and before BeginSavegameLoad, so
  // that a refusal has no pause, state or progress scheme to undo.
  if (!CheckSaveGameFile(source, kMainSave)) {
    Log(1, "Cannot load savegame %s: the slot is missing or damaged; the game goes on", slot);
    return false;
  }
  BeginSavegameLoad();
  if (gConsole) gConsole->print("Copying save dir: %s into: %s\n", source.c_str(), working.c_str());
  const bool copied = CopyIntoSlotFolder(source, working, "");
  if (gConsole) gConsole->print("Status: %d\n", copied ? 1 : 0);
  // Undoes BeginSavegameLoad step by step. No mode has been set yet, so no scene change follows.
  if (!copied) {
    Log(1, "Cannot load savegame %s: the slot could not be copied; the game goes on", slot);
    PauseGame(wasPaused_);
    GameFrame().SetState(GAME_STATE_RUNNING);
    gProgressScheme.EndScheme();
    return false;
  }
  RequestSavegameChange(MODE_LOAD_SAVEGAME, kMainSave);
  return true;
}

// Nothing is carried over here, because the savegame brings its own objects. Unlike SwitchLevel it
// does not test the mode: a load replaces a request that is still pending.
void CSceneLoader::RequestSavegameChange(int32_t mode, const std::string& target) {
  transferList_.clear();
  // Moves the listener, unrotated, to -1000 on all three axes, away from the scene that is about
  // to be replaced.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float far[4] = {-1000.0f, -1000.0f, -1000.0f, 1.0f};
  gSoundEngine.SetListenerTransform(identity, far);
  mode_ = mode;
  targetScenePath_ = target;
  destinationPoint_.clear();
  changePending_ = 1;
  NewGame = 0;
}

bool CSceneLoader::WriteSaveParameters(bool quick) const {
  // The leading :: selects the free function; without it the name would find this member function
  // itself.
  return ::WriteSaveParameters(GetCurrentSaveDirectory() + "/saveparm.txt",
                               SaveParameterTitle(currentScenePath_.c_str(), quick));
}

// Works in three steps, each run after the one before it succeeded: the game into the working
// folder, its parameter file beside it, then the whole folder into the slot. Pause, progress
// scheme and frame state are restored on success and failure alike.
bool CSceneLoader::SaveGame(const char* slot, bool quick) {
  if (const std::string refused = RefusedSlotName(GetProgramDirectory(), slot); !refused.empty()) {
    if (gConsole)
      gConsole->print(1, "Savegame slot name refused: \"%s\" (%s)", slot ? slot : "", refused.c_str());
    return false;
  }
  // A requested change reads the working folder as it stands: a save now would put the game it is about
  // to leave there.
  if (mode_ != MODE_NONE) {
    Log(1, "Saving into %s refused: a scene change is pending", slot);
    return false;
  }
  gProgressScheme.StartScheme(PS_SAVE_GAME);
  GameFrame().SetState(GAME_STATE_SAVING);
  copyBack_ = 1;
  wasPaused_ = GameFrame().paused ? 1 : 0;
  PauseGame(1);
  bool ok = RunSaveGame(ChunkSaver::MODE_WRITE, &GameFrame().pauseTime, kMainSave);
  if (ok && !WriteSaveParameters(quick)) {
    Log(1, "Cannot write %s", "saveparm.txt");
    ok = false;
  }
  if (ok) {
    // The slot is replaced only by a whole copy.
    ok = CopyIntoSlotFolder(GetCurrentSaveDirectory(), SlotFolder(slot), kMainSaveFile);
  }
  if (!ok) Log(1, "Saving the game into %s failed; the previous savegame of the slot is kept", slot);
  copyBack_ = 0;
  PauseGame(wasPaused_);
  gProgressScheme.EndScheme();
  GameFrame().SetState(GAME_STATE_RUNNING);
  return ok;
}

// Carries out the stored request: saves the level left behind (level switch only), detaches the
// transferred objects, deletes the scene, then reads a savegame or loads a scene file and starts
// the game. The mode doubles as the result of each stage: a level savegame that cannot be read
// turns it into MODE_NEW_GAME, any other failed load into MODE_NONE, which ends in an empty scene.
void CSceneLoader::PerformSceneChange() {
  // Indexed by the mode, so the order has to follow the mode constants; the range test below keeps
  // other values off the table.
  static const char* const kModes[] = {"INVALID", "LOAD SAVEGAME", "NEW GAME", "SWITCH LEVEL"};
  if (gConsole) {
    if (mode_ >= MODE_LOAD_SAVEGAME && mode_ <= MODE_SWITCH_LEVEL) {
      gConsole->print(4, "Scene loader mode: %s", kModes[mode_]);
    } else {
      gConsole->print(1, "Scene loader mode: %s", kModes[0]);
    }
  }
  // Kept now, because the mode may change to MODE_NEW_GAME on the way and is MODE_NONE again when
  // the autosave is decided at the end.
  const bool switched = mode_ == MODE_SWITCH_LEVEL;
  // A playing cutscene ends first: the level left behind is saved, and the new one begins, without it.
  if (CSceneGameHooks* hooks = GetSceneGameHooks()) hooks->EndCutscene();
  GameFrame().SetState(GAME_STATE_LOADING);
  GameFrame().paused = 1;
  gGlobalTimer.SetLastFrameTime(GameFrame().CurrentFrameTime);
  CGameTime pauseTime = GameFrame().CurrentFrameTime;
  GameFrame().pauseTime = pauseTime;
  wasPaused_ = 0;

  gProgressScheme.StartBlock(PB_GAME_REINIT, 0);
  ReinitGame();
  gProgressScheme.StartBlock(PB_SOUNDENGINE_MARK, 0);
  gSoundEngine.SuspendUpdates();
  gSoundEngine.ReleaseSceneSources();
  // The waves are just marked here. They are deleted by DeleteMarkedWaves after the new scene has
  // been loaded.
  gSoundEngine.MarkAllWavesForRelease();

  if (mode_ == MODE_SWITCH_LEVEL)
    RunSaveGame(ChunkSaver::MODE_WRITE, &pauseTime, GetSceneSaveName(currentScenePath_.c_str()).c_str());
  GameFrame().running = false;
  if (mode_ == MODE_SWITCH_LEVEL) {
    gProgressScheme.StartBlock(PB_PLAY_SWITCHLEVEL, 0);
    gLua.DoString("gObjectManager:OnSwitchLevel()");
  }
  if (gObjectManager) gObjectManager->ClearVisibleList();
  // A savegame load keeps no tick of the old game. The other modes hand over the transfer list, so
  // that ticks of travelling objects can survive the switch.
  if (mode_ == MODE_NONE || mode_ == MODE_LOAD_SAVEGAME) {
    gTickScheduler.RemoveAll();
    keptTicks_.clear();
  } else {
    gTickScheduler.RemoveNonSwitchingTicks(transferList_);
  }
  // An entry inside another entry's subtree travels with that one.
  std::vector<CBaseObject*> pruned;
  // With a hero and the sword in his hand both listed, the sword is dropped and travels below the
  // hero. Left in, it would be cut from him in the detaching loop further down, and collected
  // twice.
  for (CBaseObject* object : transferList_) {
    bool inside = false;
    for (CBaseObject* other : transferList_)
      if (other != object && object->IsInSubtreeOf(other)) inside = true;
    if (!inside && std::find(pruned.begin(), pruned.end(), object) == pruned.end()) pruned.push_back(object);
  }
  transferList_ = pruned;
  gProgressScheme.StartBlock(PB_LUA_VALIDATE, 0);
  {
    const auto start = std::chrono::steady_clock::now();
    gLua.ValidateState(transferList_);
    if (gConsole)
      gConsole->print("lua validation  = %.3f sec.",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::vector<CBaseObject*> collected;
  // Cuts each root out of the old hierarchy before DeleteScene runs, so that the deletion does not
  // reach it. Links below the root stay, and its subtree travels whole.
  for (CBaseObject* root : transferList_) {
    if (root->belongsTo) root->belongsTo->RemoveChild(root);
    root->belongsTo = nullptr;
    root->prev = root->next = nullptr;
    root->CollectDowntree(collected, true);
  }
  if (gConsole) gConsole->print("** Switching scene - following objects will be transferred:");
  // The old manager must keep no list or index entry for an object that outlives the scene.
  for (CBaseObject* object : collected) {
    object->RemoveFromManager();
    if (gObjectManager) {
      gObjectManager->RemoveFromIdIndex(object);
      gObjectManager->RemoveFromNameIndex(object);
    }
    if (gConsole) gConsole->print("** -- %s", object->Name);
  }
  if (gObjectManager) {
    // Asks for the first entry again on each pass, since the pass removes it. Unlinking before the
    // delete leaves no parent pointing at freed memory.
    while (CBaseObject* temporary = gObjectManager->GetTemporaryList().GetFirst()) {
      gObjectManager->RemoveObjectFromTemporaryList(temporary);
      temporary->UnlinkFromHierarchy();
      delete temporary;
    }
  }
  // Ticks that survived the filter above are put aside before the scene goes; TakeKeptTicks hands
  // them out later.
  for (auto& tick : gTickScheduler.TakePending()) keptTicks_.push_back(std::move(tick));

  gProgressScheme.StartBlock(PB_DEL_OBJMGR, 0);
  DeleteScene();
  if (gConsole) gConsole->print("Switching scene to %s...", targetScenePath_.c_str());

  if (mode_ == MODE_SWITCH_LEVEL) {
    const std::string name = GetSceneSaveName(targetScenePath_.c_str());
    if (gConsole) gConsole->print("... switching to savegame %s...", name.c_str());
    SetSavegameScenePath(currentScenePath_);
    // A first visit has no savegame. That case, and a savegame that fails to read, continue as
    // MODE_NEW_GAME and load the scene file below.
    const bool exists = IsValidSaveName(name.c_str()) &&
                        DiskFileExists((GetCurrentSaveDirectory() + "/" + name + ".savegame").c_str());
    if (!exists || !RunSaveGame(ChunkSaver::MODE_READ, &pauseTime, name.c_str())) mode_ = MODE_NEW_GAME;
  } else if (mode_ == MODE_LOAD_SAVEGAME) {
    if (gConsole) gConsole->print("... loading savegame %s", kMainSave);
    if (!RunSaveGame(ChunkSaver::MODE_READ, &pauseTime, kMainSave)) mode_ = MODE_NONE;
  }
  // The game resumes from the savegame's time: the pause began at the time of the game left behind.
  if (mode_ == MODE_LOAD_SAVEGAME || mode_ == MODE_SWITCH_LEVEL) GameFrame().pauseTime = pauseTime;
  if (mode_ == MODE_NEW_GAME) {
    if (gConsole) gConsole->print("... loading scene %s...", targetScenePath_.c_str());
    gProgressScheme.ChangeScheme(PS_SWITCH_TO_SCENE);
    if (!LoadScene(targetScenePath_.c_str(), 0)) mode_ = MODE_NONE;
  }
  // For the two failure paths: the detached roots belong to no scene, so they are deleted here
  // with their children. The list is emptied before the scheduler call so that no tick is kept for
  // a deleted object.
  const auto dropCarried = [this] {
    for (CBaseObject* root : transferList_) {
      root->DeleteChildrenAndUnlink();
      delete root;
    }
    transferList_.clear();
    gTickScheduler.RemoveNonSwitchingTicks(transferList_);
    keptTicks_.clear();
  };
  // After a failed load the empty scene goes through the remaining steps as a new game, because
  // they need a mode other than MODE_NONE.
  if (mode_ == MODE_NONE) {
    mode_ = MODE_NEW_GAME;
    Log(1, "Error in switching level to %s", targetScenePath_.c_str());
    dropCarried();
    ResetToEmptyScene();
  }

  gProgressScheme.StartBlock(PB_UNLOAD_UNUSED_TPLS, 0);
  if (mode_ == MODE_NEW_GAME) {
    currentScenePath_ = targetScenePath_;
    SetSavegameScenePath(currentScenePath_);
  } else {
    // A loaded savegame names its scene.
    currentScenePath_ = GetSavegameScenePath();
    FinishLoad(true);
  }
  if (mode_ == MODE_NEW_GAME) gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  if (gObjectManager) gObjectManager->GenerateObjectId();

  // Both frame times are set to the same value, so the first frame measures no elapsed time
  // instead of the length of the load.
  CGameTime now = gGlobalTimer.GetGameTime();
  gGlobalTimer.SetTime(now, false);
  GameFrame().CurrentFrameTime = now;
  GameFrame().previousGameTime = now;

  bool begun = gObjectManager && gObjectManager->sBeginGame(now, mode_);
  if (!begun) {
    Log(1, "Error in switching level (starting game failed)%s", "");
    dropCarried();
    ResetToEmptyScene();
  }
  GameFrame().running = true;
  // Reset after sBeginGame, which still needs the mode. A SwitchLevel call made during that start
  // is therefore ignored; from here on requests count again.
  mode_ = MODE_NONE;
  changeRunning_ = 0;
  if (!begun) FinishLoad(true);
  if (gObjectManager) gObjectManager->ClearTemporaryList();

  gProgressScheme.StartBlock(PB_RESUME_SE, 0);
  if (gTemplateManager) gTemplateManager->PrecacheTemplateEffects(true);
  gSoundEngine.DeleteMarkedWaves();
  gSoundEngine.ResumeUpdates();
  if (gObjectManager) gObjectManager->cBeginGame(now);
  if (CSceneGameHooks* hooks = GetSceneGameHooks()) hooks->SyncPhysicsClock();
  gProgressScheme.StartBlock(PB_GAME_CBEGINGAME, 0);
  if (begun) {
    PauseGame(wasPaused_);
    GameFrame().SetState(GAME_STATE_RUNNING);
    gProgressScheme.EndScheme();
    if (gTextureManager) gTextureManager->ReportStatistics(0);
  }
  // Has to come after the mode was reset, because SaveGame refuses while a change is pending.
  if (switched && gObjectManager) gObjectManager->CallAutoSave();
}
