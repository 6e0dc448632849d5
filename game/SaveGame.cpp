#include "game/SaveGame.h"

#include <stdlib.h>
#include <unistd.h>

#include <locale.h>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/MainFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/ReplaceFile.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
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

// Reads "INFO" of an open savegame without applying it; false when any of it is damaged.
bool ReadInfoStaged(CSavedInfo& info) {
  gChunkSaver.BeginChunk("SAVE");
  gChunkSaver.BeginChunk("INFO");
  gChunkSaver.SaveRelativePath("SCEN", info.scene, "");
  gChunkSaver.SaveItem("TIME", info.time);
  gChunkSaver.SaveItem("PFTM", info.previous);
  gChunkSaver.SaveItem("MXID", info.idLimit);
  gChunkSaver.EndChunk("INFO");
  gChunkSaver.EndChunk("SAVE");
  return !gChunkSaver.IsDamaged();
}

// Checks the object groups of an open savegame without applying them: every object group of "Objs"
// and every chunk in it must lie inside its group.
bool CheckObjectsStaged() {
  bool sound = true;
  gChunkSaver.BeginChunk("SAVE");
  gChunkSaver.BeginChunk("OBJM");
  if (!gChunkSaver.IsGroupMissing()) {
    int32_t count = 0;
    gChunkSaver.BeginChunkWithInt("Objs", count);
    if (!gChunkSaver.IsGroupMissing()) sound = gChunkSaver.CheckCurrentGroup(1);
    gChunkSaver.EndChunk("Objs");
  }
  gChunkSaver.EndChunk("OBJM");
  gChunkSaver.EndChunk("SAVE");
  return sound && !gChunkSaver.IsDamaged();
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

}  // namespace

bool CheckSaveGameFile(const std::string& folder, const char* name) {
  if (!IsValidSaveName(name)) return false;
  const std::string path = folder + "/" + name + ".savegame";
  const EForm form = FormOf(path);
  if (form == EForm::kMissing) {
    Fail("Savegame %s does not exist", path);
    return false;
  }
  if (form == EForm::kUnknown) {
    Fail("Savegame %s is damaged: neither form", path);
    return false;
  }
  std::string chunkPath = path;
  std::string temporary;
  if (form == EForm::kCompressed) {
    temporary = MakeTemporaryFile(GetCurrentSaveDirectory());
    if (temporary.empty() || !GzipUnpackFile(path.c_str(), temporary.c_str())) {
      if (!temporary.empty()) std::remove(temporary.c_str());
      Fail("Savegame %s is damaged", path);
      return false;
    }
    chunkPath = temporary;
  }
  ChunkSaver check;
  bool sound = check.Open(ChunkSaver::MODE_READ, chunkPath.c_str(), nullptr, nullptr, true);
  if (sound) {
    // The staged readers work on the savegame saver; the check borrows it only when it is closed.
    sound = check.CheckTree(2);
  }
  check.Close();
  if (sound && gChunkSaver.GetMode() == ChunkSaver::MODE_CLOSED &&
      gChunkSaver.Open(ChunkSaver::MODE_READ, chunkPath.c_str(), nullptr, nullptr, true)) {
    CSavedInfo staged;
    sound = ReadInfoStaged(staged) && CheckObjectsStaged();
    gChunkSaver.Close();
  }
  if (!temporary.empty()) std::remove(temporary.c_str());
  if (!sound) Fail("Savegame %s is damaged", path);
  return sound;
}

bool SaveGame(int direction, CGameTime* time, const char* name) {
  const bool saving = direction == ChunkSaver::MODE_WRITE;
  if (!IsValidSaveName(name)) {
    if (gConsole) gConsole->print(1, "Savegame name refused: \"%s\"", name ? name : "");
    return false;
  }
  const std::string folder = GetCurrentSaveDirectory();
  const std::string path = folder + "/" + name + ".savegame";
  if (gConsole)
    gConsole->print(3, "%s %s '%s'", saving ? "Saving" : "Loading", saving ? "to" : "from", path.c_str());
  MakeDirectoryPath((folder + "/").c_str());

  bool compressed = !(gGameDebugFeel && gGameDebugFeel->Use_uncompressed_savegame_format);
  CStageTimer timer;
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INIT, 0);

  // Where the chunk file is written or read: the savegame itself (plain; a new one replaces the old only
  // once it is complete), or a temporary file beside it.
  std::string chunkPath = path;
  std::string temporary;
  if (!saving) {
    const EForm form = FormOf(path);
    if (form == EForm::kMissing) return false;
    if (form == EForm::kUnknown) {
      Fail("Savegame %s is damaged: neither form", path);
      return false;
    }
    compressed = form == EForm::kCompressed;
  }
  if (compressed) {
    temporary = MakeTemporaryFile(folder);
    if (temporary.empty()) {
      Fail("Cannot make a temporary file for %s", path);
      return false;
    }
    chunkPath = temporary;
    if (!saving && !GzipUnpackFile(path.c_str(), temporary.c_str())) {
      std::remove(temporary.c_str());
      Fail("Savegame %s is damaged", path);
      return false;
    }
  }
  const auto dropTemporary = [&] {
    if (!temporary.empty()) std::remove(temporary.c_str());
  };
  // The temporary chunk file of a compressed save is packed at once: no need to wait for the disk.
  if (!gChunkSaver.Open(direction, chunkPath.c_str(), nullptr, nullptr, compressed)) {
    dropTemporary();
    if (saving) Fail("Savegame %s could not be written", path);
    return false;
  }
  if (!saving) {
    // The whole tree and the driver's own items are checked before anything of the game changes.
    CSavedInfo staged;
    if (!gChunkSaver.CheckTree(2) || !ReadInfoStaged(staged) || !CheckObjectsStaged()) {
      gChunkSaver.Close();
      dropTemporary();
      Fail("Savegame %s is damaged", path);
      return false;
    }
  }

  timer.Line("SAVE init ");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUAENV, 0);
  if (saving) {
    gProgressScheme.StartBlock(PB_LUA_SAVE, 1);
    gLua.RunSaveScript(path.c_str());
    gProgressScheme.NextElement();
  }
  timer.Line("SAVE lua environment ");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_LUABIN, 0);
  if (saving) gLua.SaveGlobals(path.c_str());
  timer.Line("SAVE lua binary ");
  if (!saving) {
    gChunkSaver.ClearLoadedObjects();
    // The new scene: a manager with its root, whose indexes are built once every object is read.
    delete gObjectManager;
    auto* manager = new CObjectManager();
    manager->CreateSceneRoot();
    manager->ClearIdIndex();
    manager->ClearNameIndex();
    gChunkSaver.RegisterLoadedObject(manager->GetRoot());
  }

  gChunkSaver.BeginChunk("SAVE");
  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_INFO, 9);
  gChunkSaver.BeginChunk("INFO");
  char scene[1024];
  std::snprintf(scene, sizeof scene, "%s", GetSavegameScenePath().c_str());
  const std::string remembered = scene;
  gChunkSaver.SaveRelativePath("SCEN", scene, "");
  if (!saving) SetSavegameScenePath(scene);
  gProgressScheme.NextElement();
  CGameTime savedTime = *time;
  CGameTime previous = gGame.previousGameTime;
  gChunkSaver.SaveItem("TIME", savedTime);
  gChunkSaver.SaveItem("PFTM", previous);
  if (!saving) {
    *time = savedTime;
    gGame.previousGameTime = previous;
  }
  if (gConsole) gConsole->print("SAVE time1 pt/gt: %f/%f", time->Seconds(), gGame.CurrentFrameTime.Seconds());
  if (!saving) {
    gGlobalTimer.SetTime(*time, false);
    gGame.CurrentFrameTime = *time;
    gGame.CurrentSystemTime = gGlobalTimer.GetUniversalTime();
    gGame.CurrentFrameElapsedTime = 0;
    gGame.CurrentFrame = 0;
  }
  gProgressScheme.NextElement();
  if (!saving && strcasecmp(remembered.c_str(), scene) != 0 && gTemplateManager) {
    gTemplateManager->UnloadTemporaryTemplates();
    if (gConsole) gConsole->print("Loading XSI/XS/OBJLST templates");
    gTemplateManager->ScanTemplates((std::string(scene) + "\\objlst_templates").c_str(), true, true);
  }
  gProgressScheme.NextElement();
  if (gConsole) gConsole->print("SAVE time2 pt/gt: %f/%f", time->Seconds(), gGame.CurrentFrameTime.Seconds());
  int32_t idLimit = 0;
  if (saving && gObjectManager) {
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
  Section("PHIS", direction, timer, "SAVE physics ", [] {});
  Section("ADDS", direction, timer, "SAVE camera/feel ", [&] {
    if (gCurrentCamera && gCurrentCamera->IsGameCamera())
      static_cast<GameCamera&>(*gCurrentCamera).SaveChunks(direction);
    if (gSceneFeel) gSceneFeel->SaveLoad(direction);
  });
  gChunkSaver.EndChunk("SAVE");
  const bool damaged = gChunkSaver.IsDamaged();
  const bool closed = gChunkSaver.Close();
  if (!saving && gObjectManager) {
    gObjectManager->BuildIdIndex();
    gObjectManager->BuildNameIndex();
  }

  timer.Stamp();
  gProgressScheme.StartBlock(PB_SAVE_COMPRESS, 0);
  bool ok = closed && !(damaged && !saving);
  if (saving) {
    if (ok && compressed) ok = GzipPackFile(temporary.c_str(), path.c_str()) == 0;
    dropTemporary();
    if (!ok) Fail("Savegame %s could not be written; the previous one is kept", path);
  } else {
    dropTemporary();
    if (damaged) Fail("Savegame %s is damaged", path);
  }
  timer.Line("SAVE compress");

  if (!saving && ok) {
    timer.Stamp();
    if (gObjectManager) gObjectManager->GenerateObjectId();
    timer.Line("LOAD renum");
    gProgressScheme.StartBlock(PB_SAVE_SET_PTRTABLE, 0);
    gProgressScheme.StartBlock(PB_POINTERS_CONVERSION, static_cast<int32_t>(gChunkSaver.GetFixUps().size()));
    gChunkSaver.ResolveFixUps([](void*) { gProgressScheme.NextElement(); });
    timer.Stamp();
    gProgressScheme.StartBlock(PB_SAVE_UPDATE_AL, 0);
    if (gObjectManager) gObjectManager->RepairAfterLoad(gChunkSaver.GetLoadedObjects());
    const bool wasRunning = gLua.IsStarted();
    gLua.SetRunFlag(false);
    for (CBaseObject* object : gChunkSaver.GetLoadedObjects()) object->RestoreListsAfterLoad();
    gLua.SetRunFlag(wasRunning);
    timer.Line("LOAD update a.l.");
  }
  timer.Stamp();
  gChunkSaver.ClearPassState();
  timer.Line("SAVE finish ");
  return ok;
}
