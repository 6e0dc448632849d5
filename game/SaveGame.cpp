#include "game/SaveGame.h"

#include <stdlib.h>
#include <unistd.h>

#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "character/GameControl.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/save/SavegameFaults.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/MainFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/ReplaceFile.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsWorld.h"
#include "render/camera/CameraSceneHooks.h"
#include "render/camera/GameCamera.h"
#include "render/lights/LightSource.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"

namespace {

// The console's timing lines: label, " = ", seconds, " sec.".
class CStageTimer {
 public:
  void Stamp() { start_ = gGlobalTimer.GetUniversalTime(); }
  void Line(const char* label) {
    if (gConsole) {
      *gConsole << label << " = " << gGlobalTimer.GetUniversalTime().TimeDifference(start_) << " sec.";
      gConsole->EndStreamLine(0);
    }
  }

 private:
  CGameTime start_;
};

// A new temporary file "fisav..." in the current-save folder, beside the savegame: the folder is
// emptied at every start, so that a file left by a killed game goes with it.
std::string MakeTemporaryFile(const std::string& folder) {
  std::string pattern = folder + "/fisavXXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return std::string();
  close(fd);
  return pattern;
}

enum class EForm { kMissing, kPlain, kCompressed, kUnknown };

// Tells the two forms apart by their first bytes: "SAVE", or an 8-byte length prefix and the gzip magic.
EForm FormOf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return EForm::kMissing;
  unsigned char head[10] = {};
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (n >= 4 && std::memcmp(head, "SAVE", 4) == 0) return EForm::kPlain;
  if (n >= 10 && head[8] == 0x1F && head[9] == 0x8B) return EForm::kCompressed;
  return EForm::kUnknown;
}

// The savegame's own group "INFO", read into a staging copy before anything is applied.
struct CSavedInfo {
  char scene[1024] = "";
  CGameTime time;
  CGameTime previous;
  int32_t idLimit = 0;
};

// A saved clock runs from 0 up to 2^62 ticks (more than 14,000 years at 10 MHz): the clock and the
// game's frame times then still have room for any game's length.
constexpr int64_t kMaxSavedTicks = int64_t{1} << 62;

bool InSavedRange(CGameTime time) {
  return time.Ticks() >= 0 && time.Ticks() <= kMaxSavedTicks;
}

void Fail(const char* format, const std::string& path) {
  if (gConsole) gConsole->print(1, format, path.c_str());
}

void Section(const char* tag, int direction, CStageTimer& timer, const char* label, auto owners) {
  gChunkSaver.BeginChunk(tag);
  if (!(direction == ChunkSaver::MODE_READ && gChunkSaver.IsGroupMissing())) owners();
  gChunkSaver.EndChunk(tag);
  timer.Line(label);
  timer.Stamp();
}

// The object manager that the scene's services reach: what a manager's constructor publishes.
struct CPublishedScene {
  CObjectManager* manager = nullptr;
  CObjectResolver* resolver = nullptr;
  CLightSourceHooks* lights = nullptr;
  CCameraSceneHooks* cameras = nullptr;

  static CPublishedScene Current() {
    return {gObjectManager, gObjectResolver, GetLightSourceHooks(), GetCameraSceneHooks()};
  }
  void Publish() const {
    gObjectManager = manager;
    gObjectResolver = resolver;
    SetLightSourceHooks(lights);
    SetCameraSceneHooks(cameras);
  }
};

// A load in two steps. Stage reads the whole savegame before anything of the running game changes: the
// objects into a manager of their own with their timed calls, the driver's items into a copy, and the
// game-wide owners (the game's group, the template list, the camera and the scene settings) into
// stand-ins. Only when every group read cleanly does Apply put the new scene in place of the running
// one and read the game-wide groups again, the same bytes, into the live owners; otherwise Drop leaves
// the running game as it was.
class CSavegameLoad {
 public:
  CSavegameLoad() = default;
  CSavegameLoad(const CSavegameLoad&) = delete;
  CSavegameLoad& operator=(const CSavegameLoad&) = delete;
  ~CSavegameLoad() { Drop(); }

  // Reads "<folder>/<name>.savegame" whole. `time` gives "TIME" when the savegame holds none. False,
  // logged, when it is missing or damaged: nothing of the running game changed.
  bool Stage(const std::string& folder, const char* name, const CGameTime& time);
  // Replaces the running scene with the staged one and applies the rest; `time` receives "TIME".
  void Apply(CGameTime* time);
  // Throws away what Stage read.
  void Drop();

 private:
  bool ReadStaged();
  void BackToTheRunningGame();

  std::string path_;
  std::string temporary_;
  bool open_ = false;
  CSavedInfo info_;
  CPublishedScene published_;        // the running game's
  CPublishedScene stagedPublished_;  // the staged scene's, as its manager published itself
  std::string remembered_;           // the savegame scene path before the load
  bool sceneChanged_ = false;
  CObjectManager* running_ = nullptr;
  int32_t runningCounter_ = 0;
  CObjectManager* staged_ = nullptr;
  CTickScheduler ticks_;
  std::vector<int32_t> addedTemplates_;  // slots the savegame's scene templates were registered in
  float schematicX_ = 0.0f;
  float schematicY_ = 0.0f;
  CStageTimer timer_;
};

bool CSavegameLoad::Stage(const std::string& folder, const char* name, const CGameTime& time) {
  path_ = folder + "/" + name + ".savegame";
  info_.time = time;
  if (gConsole) gConsole->print(3, "%s %s '%s'", "Loading", "from", path_.c_str());
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INIT, 0);
  const EForm form = FormOf(path_);
  if (form == EForm::kMissing) return false;
  if (form == EForm::kUnknown) {
    Fail("Savegame %s is damaged: neither form", path_);
    return false;
  }
  std::string chunkPath = path_;
  if (form == EForm::kCompressed) {
    // The plain copy goes to the current-save folder, which every start empties.
    const std::string working = GetCurrentSaveDirectory();
    MakeDirectoryPath((working + "/").c_str());
    temporary_ = MakeTemporaryFile(working);
    if (temporary_.empty()) {
      Fail("Cannot make a temporary file for %s", path_);
      return false;
    }
    chunkPath = temporary_;
    if (!GzipUnpackFile(path_.c_str(), temporary_.c_str())) {
      Fail("Savegame %s is damaged", path_);
      Drop();
      return false;
    }
  }
  if (!gChunkSaver.Open(ChunkSaver::MODE_READ, chunkPath.c_str(), nullptr, nullptr, true)) {
    Drop();
    return false;
  }
  open_ = true;
  // The script globals beside it are read when the game begins: they must be whole too.
  const std::string globals = path_ + ".lb";
  const bool globalsSound = !DiskFileExists(globals.c_str()) || CLuaSystem::CheckGlobals(path_.c_str());
  if (!gChunkSaver.CheckTree(2) || !globalsSound || !ReadStaged()) {
    Fail("Savegame %s is damaged; nothing of the game was changed", path_);
    Drop();
    return false;
  }
  return true;
}

bool CSavegameLoad::ReadStaged() {
  timer_.Line("SAVE init ");
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUAENV, 0);
  timer_.Line("SAVE lua environment ");
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUABIN, 0);
  timer_.Line("SAVE lua binary ");

  ResetSavegameFaults();
  gChunkSaver.ClearLoadedObjects();
  published_ = CPublishedScene::Current();
  running_ = gObjectManager;
  runningCounter_ = CObjectManager::GetObjectIdCounter();
  remembered_ = GetSavegameScenePath();
  // The new scene: a manager with its root, whose indexes are built once every object is read. It is
  // the published one while it is read, so that what the objects register goes to it.
  staged_ = new CObjectManager();
  stagedPublished_ = CPublishedScene::Current();
  staged_->CreateSceneRoot();
  staged_->ClearIdIndex();
  staged_->ClearNameIndex();
  gChunkSaver.RegisterLoadedObject(staged_->GetRoot());
  // Stand-ins for the game-wide owners; the scene settings stand-in also takes what new objects change
  // in the scene settings.
  CSceneMainFeel* liveFeel = gSceneFeel;
  std::unique_ptr<CSceneMainFeel> feel;
  if (liveFeel) {
    feel = std::make_unique<CSceneMainFeel>(2, nullptr);
    feel->Initial_X_position_on_Schematic_View = liveFeel->Initial_X_position_on_Schematic_View;
    feel->Initial_Y_position_on_Schematic_View = liveFeel->Initial_Y_position_on_Schematic_View;
    gSceneFeel = feel.get();
  }
  // The camera a load reads into: the game camera, which a playing cutscene keeps aside (it ends, and
  // gives it back, before the scene changes).
  const CCamera* live = gGame.savedGameCamera ? gGame.savedGameCamera.get() : gCurrentCamera.get();
  std::unique_ptr<CCamera> camera;
  if (live && live->IsGameCamera()) camera = live->Clone();
  if (camera && !camera->IsGameCamera()) camera.reset();
  // Every loaded template that the template list could unload is held while the list is read, so that
  // its unloading of unused templates leaves the running game's alone; it runs for real when the load
  // is applied.
  std::vector<CBaseTemplate*> pinned;
  if (gTemplateManager) {
    for (int32_t i = 0; i < gTemplateManager->GetSlotCount(); ++i) {
      if (!gTemplateManager->IsTemplateReady(i)) continue;
      CBaseTemplate* tmpl = gTemplateManager->GetTemplate(i);
      if (tmpl->IsTemporary()) continue;
      tmpl->AddReference();
      pinned.push_back(tmpl);
    }
  }

  gChunkSaver.BeginChunk("SAVE");
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INFO, 9);
  info_.previous = gGame.previousGameTime;
  std::snprintf(info_.scene, sizeof info_.scene, "%s", remembered_.c_str());
  gChunkSaver.BeginChunk("INFO");
  gChunkSaver.SaveRelativePath("SCEN", info_.scene, "");
  gProgressScheme.NextElement();
  gChunkSaver.SaveItem("TIME", info_.time);
  gChunkSaver.SaveItem("PFTM", info_.previous);
  gChunkSaver.SaveItem("MXID", info_.idLimit);
  gChunkSaver.EndChunk("INFO");
  if (!InSavedRange(info_.time) || !InSavedRange(info_.previous) || info_.idLimit < 0) {
    ReportSavegameFault("Savegame clock or id limit out of range: TIME %lld, PFTM %lld, MXID %d",
                        static_cast<long long>(info_.time.Ticks()),
                        static_cast<long long>(info_.previous.Ticks()), info_.idLimit);
  }
  if (info_.scene[0] && !CSceneLoader::IsSafeScenePath(info_.scene))
    ReportSavegameFault("Savegame scene path '%s' refused (absolute or with '..')", info_.scene);
  if (gConsole)
    gConsole->print("SAVE time1 pt/gt: %f/%f", info_.time.Seconds(), gGame.CurrentFrameTime.Seconds());
  gProgressScheme.NextElement();
  // The savegame's scene names its own templates. Without a running scene the previous scene's go
  // first; beside a running scene they join the registered ones, as that scene's objects use theirs
  // until the load is applied (a name both scenes' own templates carry then finds the running scene's).
  sceneChanged_ = strcasecmp(remembered_.c_str(), info_.scene) != 0;
  if (sceneChanged_ && gTemplateManager && GetSavegameFaultCount() == 0) {
    if (!running_) gTemplateManager->UnloadTemporaryTemplates();
    if (gConsole) gConsole->print("Loading XSI/XS/OBJLST templates");
    std::vector<CTemplatePlug*> before;
    for (int32_t i = 0; i < gTemplateManager->GetSlotCount(); ++i)
      before.push_back(gTemplateManager->GetOccupant(i));
    gTemplateManager->ScanTemplates((std::string(info_.scene) + "\\objlst_templates").c_str(), true, true);
    for (int32_t i = 0; i < gTemplateManager->GetSlotCount(); ++i) {
      CTemplatePlug* occupant = gTemplateManager->GetOccupant(i);
      if (occupant && (static_cast<size_t>(i) >= before.size() || before[static_cast<size_t>(i)] != occupant))
        addedTemplates_.push_back(i);
    }
  }
  gProgressScheme.NextElement();
  if (gConsole)
    gConsole->print("SAVE time2 pt/gt: %f/%f", info_.time.Seconds(), gGame.CurrentFrameTime.Seconds());
  gProgressScheme.NextElement();
  gChunkSaver.SetIdLimit(info_.idLimit);
  timer_.Line("SAVE INFO");
  timer_.Stamp();
  // The objects read their scene's companion file.
  SetSavegameScenePath(info_.scene);

  const int direction = ChunkSaver::MODE_READ;
  Section("GAME", direction, timer_, "SAVE Game ", [] {
    // The group holds the player control's section and the loader's paused byte; both are read into the
    // live owners when the savegame is applied (the control's section is not read here).
    uint8_t paused = 0;
    gChunkSaver.SaveItem("lsGP", paused);
    gProgressScheme.NextElement();
    gProgressScheme.NextElement();
  });
  Section("SCRT", direction, timer_, "SAVE Scriptcontainer ", [this] {
    ticks_.Serialize(gChunkSaver);
    gProgressScheme.NextElement();
  });
  gProgressScheme.StartBlock(PB_SAVE_TPLS, 0);
  Section("TPLM", direction, timer_, "SAVE templates", [] {
    if (gTemplateManager) gTemplateManager->SerializeSavegame(ChunkSaver::MODE_READ);
  });
  gProgressScheme.StartBlock(PB_SAVE_OBJS, 0);
  Section("OBJM", direction, timer_, "SAVE objects ",
          [this] { staged_->SerializeSavegame(ChunkSaver::MODE_READ); });
  Section("PHIS", direction, timer_, "SAVE physics ",
          [] { CPhysicsWorld::GetDetail()->SerializeSavegame(ChunkSaver::MODE_READ); });
  Section("ADDS", direction, timer_, "SAVE camera/feel ", [&] {
    if (camera) static_cast<GameCamera&>(*camera).SaveChunks(ChunkSaver::MODE_READ);
    if (feel) feel->SaveLoad(ChunkSaver::MODE_READ);
  });
  gChunkSaver.EndChunk("SAVE");
  const bool damaged = gChunkSaver.IsDamaged();
  staged_->BuildIdIndex();
  staged_->BuildNameIndex();
  // The physics names bodies and models by the ids the objects were saved with: before renumbering.
  CPhysicsWorld::GetDetail()->RestoreAfterLoad();

  timer_.Stamp();
  staged_->GenerateObjectId();
  timer_.Line("LOAD renum");
  gProgressScheme.StartBlock(PB_SAVE_SET_PTRTABLE, 0);
  gProgressScheme.StartBlock(PB_POINTERS_CONVERSION, static_cast<int32_t>(gChunkSaver.GetFixUps().size()));
  gChunkSaver.ResolveFixUps([](void*) { gProgressScheme.NextElement(); });
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_UPDATE_AL, 0);
  staged_->RepairAfterLoad(gChunkSaver.GetLoadedObjects());
  const bool wasRunning = gLua.IsStarted();
  gLua.SetRunFlag(false);
  for (CBaseObject* object : gChunkSaver.GetLoadedObjects()) object->RestoreListsAfterLoad();
  gLua.SetRunFlag(wasRunning);
  timer_.Line("LOAD update a.l.");
  gChunkSaver.ClearPassState();

  // Back to the running game: what was read into the stand-ins has been checked.
  if (feel) {
    schematicX_ = feel->Initial_X_position_on_Schematic_View;
    schematicY_ = feel->Initial_Y_position_on_Schematic_View;
    gSceneFeel = liveFeel;
  }
  for (CBaseTemplate* tmpl : pinned) tmpl->ReleaseReference();
  BackToTheRunningGame();
  return !damaged && GetSavegameFaultCount() == 0;
}

void CSavegameLoad::BackToTheRunningGame() {
  published_.Publish();
  CObjectManager::SetObjectIdCounter(runningCounter_);
  SetSavegameScenePath(remembered_);
}

void CSavegameLoad::Drop() {
  if (open_) gChunkSaver.Close();
  open_ = false;
  gChunkSaver.SetIdLimit(0);
  gChunkSaver.ClearPassState();
  gChunkSaver.ClearLoadedObjects();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  if (staged_) {
    // Its objects leave the manager they were made in.
    stagedPublished_.Publish();
    delete staged_;
    staged_ = nullptr;
    BackToTheRunningGame();
  }
  ticks_.RemoveAll();
  // The savegame scene's templates go again (no object uses them now).
  if (gTemplateManager) {
    for (auto it = addedTemplates_.rbegin(); it != addedTemplates_.rend(); ++it)
      gTemplateManager->RemoveTemplate(*it);
  }
  addedTemplates_.clear();
}

void CSavegameLoad::Apply(CGameTime* time) {
  *time = info_.time;
  gGame.previousGameTime = info_.previous;
  SetSavegameScenePath(info_.scene);
  gGlobalTimer.SetTime(*time, false);
  gGame.CurrentFrameTime = *time;
  gGame.CurrentSystemTime = gGlobalTimer.GetUniversalTime();
  gGame.CurrentFrameElapsedTime = 0;
  gGame.CurrentFrame = 0;

  // The running scene goes; the savegame's takes its place.
  if (running_ && running_ != staged_) {
    published_.Publish();
    delete running_;
  }
  running_ = nullptr;
  stagedPublished_.Publish();
  staged_ = nullptr;
  // The templates of the scene left behind go unless the new scene uses one of them.
  if (sceneChanged_ && gTemplateManager) {
    if (gConsole) gConsole->print(3, "Unloading temporary templates");
    for (int32_t i = 0; i < gTemplateManager->GetSlotCount(); ++i) {
      CTemplatePlug* occupant = gTemplateManager->GetOccupant(i);
      if (!occupant || !occupant->IsTemplate()) continue;
      const auto* tmpl = static_cast<CBaseTemplate*>(occupant);
      if (tmpl->IsTemporary() && tmpl->GetReferenceCount() == 0 &&
          std::find(addedTemplates_.begin(), addedTemplates_.end(), i) == addedTemplates_.end())
        gTemplateManager->RemoveTemplate(i);
    }
  }
  addedTemplates_.clear();
  gTickScheduler.AppendPending(ticks_.TakePending());

  // The game-wide groups again, into the live owners.
  gChunkSaver.SetIdLimit(info_.idLimit);
  gChunkSaver.BeginChunk("SAVE");
  gChunkSaver.BeginChunk("GAME");
  if (!gChunkSaver.IsGroupMissing()) {
    gGame.SerializeSavegame(ChunkSaver::MODE_READ);
    gSceneLoader.SerializePendingFlag();
  }
  gChunkSaver.EndChunk("GAME");
  gChunkSaver.BeginChunk("TPLM");
  if (!gChunkSaver.IsGroupMissing() && gTemplateManager)
    gTemplateManager->SerializeSavegame(ChunkSaver::MODE_READ);
  gChunkSaver.EndChunk("TPLM");
  gChunkSaver.BeginChunk("ADDS");
  if (!gChunkSaver.IsGroupMissing()) {
    if (gCurrentCamera && gCurrentCamera->IsGameCamera())
      static_cast<GameCamera&>(*gCurrentCamera).SaveChunks(ChunkSaver::MODE_READ);
    if (gSceneFeel) gSceneFeel->SaveLoad(ChunkSaver::MODE_READ);
    // The camera's look-at view is not among its chunks: the control builds it from the loaded pose.
    if (gGameControl) gGameControl->RestoreViewAfterLoad();
  }
  gChunkSaver.EndChunk("ADDS");
  gChunkSaver.EndChunk("SAVE");
  gChunkSaver.ResolveFixUps();
  if (gSceneFeel) {
    gSceneFeel->Initial_X_position_on_Schematic_View = schematicX_;
    gSceneFeel->Initial_Y_position_on_Schematic_View = schematicY_;
  }
  gChunkSaver.Close();
  open_ = false;
  timer_.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_COMPRESS, 0);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  timer_.Line("SAVE compress");
  if (gObjectManager) gObjectManager->GenerateObjectId();
  timer_.Stamp();
  gChunkSaver.ClearPassState();
  timer_.Line("SAVE finish ");
}

}  // namespace

bool CheckSaveGameFile(const std::string& folder, const char* name) {
  if (!IsValidSaveName(name)) return false;
  CSavegameLoad load;
  if (!load.Stage(folder, name, gGame.pauseTime)) {
    if (!DiskFileExists((folder + "/" + name + ".savegame").c_str()))
      Fail("Savegame %s does not exist", folder + "/" + name + ".savegame");
    return false;
  }
  return true;
}

bool SaveGame(int direction, CGameTime* time, const char* name) {
  const bool saving = direction == ChunkSaver::MODE_WRITE;
  if (!IsValidSaveName(name)) {
    if (gConsole) gConsole->print(1, "Savegame name refused: \"%s\"", name ? name : "");
    return false;
  }
  if (!saving) {
    CSavegameLoad load;
    if (!load.Stage(GetCurrentSaveDirectory(), name, *time)) return false;
    load.Apply(time);
    return true;
  }
  const std::string folder = GetCurrentSaveDirectory();
  const std::string path = folder + "/" + name + ".savegame";
  if (gConsole) gConsole->print(3, "%s %s '%s'", "Saving", "to", path.c_str());
  MakeDirectoryPath((folder + "/").c_str());

  const bool compressed = !(gGameDebugFeel && gGameDebugFeel->Use_uncompressed_savegame_format);
  CStageTimer timer;
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INIT, 0);

  // Where the chunk file is written: the savegame itself (plain; a new one replaces the old only once
  // it is complete), or a temporary file beside it that is packed into it.
  std::string chunkPath = path;
  std::string temporary;
  if (compressed) {
    temporary = MakeTemporaryFile(folder);
    if (temporary.empty()) {
      Fail("Cannot make a temporary file for %s", path);
      return false;
    }
    chunkPath = temporary;
  }
  const auto dropTemporary = [&] {
    if (!temporary.empty()) std::remove(temporary.c_str());
  };
  // The temporary chunk file of a compressed save is packed at once: no need to wait for the disk.
  if (!gChunkSaver.Open(direction, chunkPath.c_str(), nullptr, nullptr, compressed)) {
    dropTemporary();
    Fail("Savegame %s could not be written", path);
    return false;
  }

  timer.Line("SAVE init ");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUAENV, 0);
  gProgressScheme.StartBlock(PB_LUA_SAVE, 1);
  gLua.RunSaveScript(path.c_str());
  gProgressScheme.NextElement();
  timer.Line("SAVE lua environment ");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUABIN, 0);
  gLua.SaveGlobals(path.c_str());
  timer.Line("SAVE lua binary ");

  gChunkSaver.BeginChunk("SAVE");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INFO, 9);
  gChunkSaver.BeginChunk("INFO");
  char scene[1024];
  std::snprintf(scene, sizeof scene, "%s", GetSavegameScenePath().c_str());
  gChunkSaver.SaveRelativePath("SCEN", scene, "");
  gProgressScheme.NextElement();
  CGameTime savedTime = *time;
  CGameTime previous = gGame.previousGameTime;
  gChunkSaver.SaveItem("TIME", savedTime);
  gChunkSaver.SaveItem("PFTM", previous);
  if (gConsole) gConsole->print("SAVE time1 pt/gt: %f/%f", time->Seconds(), gGame.CurrentFrameTime.Seconds());
  gProgressScheme.NextElement();
  gProgressScheme.NextElement();
  if (gConsole) gConsole->print("SAVE time2 pt/gt: %f/%f", time->Seconds(), gGame.CurrentFrameTime.Seconds());
  int32_t idLimit = 0;
  if (gObjectManager) {
    gObjectManager->GenerateObjectId();
    idLimit = CObjectManager::GetObjectIdCounter();
  }
  gProgressScheme.NextElement();
  gChunkSaver.SaveItem("MXID", idLimit);
  gChunkSaver.SetIdLimit(idLimit);
  gChunkSaver.EndChunk("INFO");
  timer.Line("SAVE INFO");
  timer.Stamp();

  Section("GAME", direction, timer, "SAVE Game ", [&] {
    gGame.SerializeSavegame(direction);
    gProgressScheme.NextElement();
    gSceneLoader.SerializePendingFlag();
    gProgressScheme.NextElement();
  });
  Section("SCRT", direction, timer, "SAVE Scriptcontainer ", [&] {
    gTickScheduler.Serialize(gChunkSaver);
    gProgressScheme.NextElement();
  });
  gProgressScheme.StartBlock(PB_SAVE_TPLS, 0);
  Section("TPLM", direction, timer, "SAVE templates", [&] {
    if (gTemplateManager) gTemplateManager->SerializeSavegame(direction);
  });
  gProgressScheme.StartBlock(PB_SAVE_OBJS, 0);
  Section("OBJM", direction, timer, "SAVE objects ", [&] {
    if (gObjectManager) gObjectManager->SerializeSavegame(direction);
  });
  Section("PHIS", direction, timer, "SAVE physics ",
          [&] { CPhysicsWorld::GetDetail()->SerializeSavegame(direction); });
  Section("ADDS", direction, timer, "SAVE camera/feel ", [&] {
    if (gCurrentCamera && gCurrentCamera->IsGameCamera())
      static_cast<GameCamera&>(*gCurrentCamera).SaveChunks(direction);
    if (gSceneFeel) gSceneFeel->SaveLoad(direction);
  });
  gChunkSaver.EndChunk("SAVE");
  bool ok = gChunkSaver.Close();

  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_COMPRESS, 0);
  if (ok && compressed) ok = GzipPackFile(temporary.c_str(), path.c_str()) == 0;
  dropTemporary();
  if (!ok) Fail("Savegame %s could not be written; the previous one is kept", path);
  timer.Line("SAVE compress");
  timer.Stamp();
  gChunkSaver.ClearPassState();
  timer.Line("SAVE finish ");
  return ok;
}
