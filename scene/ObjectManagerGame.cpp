// The object manager's game: the begin on a loaded scene (the game-start phases, the scripts and the
// init calls), the render side's begin, the frame update and the end.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/save/SavegameNames.h"
#include "core/settings/GameFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/Matrix.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/SceneAIHooks.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/SceneWorldHooks.h"
#include "scene/StepTimer.h"
#include "scene/loader/SceneGameHooks.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"
#include "script/ScriptEvents.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"

namespace {

// The wall-clock milliseconds a frame gives the AI's path searches.
constexpr float kPathRequestBudget = 5.0f;

// The ids of the Update list's members, first to last. A walk that runs scripts resolves each id again
// before its call, so a script that deletes a later member (or itself) never hands on a freed object.
std::vector<int32_t> UpdateListIds(const CObjectManager::CUpdateList& list) {
  std::vector<int32_t> ids;
  for (CBaseObject* o = list.GetFirst(); o; o = o->Update_next) ids.push_back(o->id);
  return ids;
}

int32_t CountUpdateList(const CObjectManager::CUpdateList& list) {
  int32_t count = 0;
  for (CBaseObject* o = list.GetFirst(); o; o = o->Update_next) ++count;
  return count;
}

}  // namespace

bool CObjectManager::sBeginGame(CGameTime startTime, int32_t kind) {
  // The phases and scripts below walk the scene: what they delete is freed when the begin is over.
  const CDeletionScope deletions;
  beginningGame_ = 1;
  beginKind_ = kind;
  const CGameTime begun = gGlobalTimer.GetUniversalTime();
  CStepTimer timer;
  if (gConsole) gConsole->print("Starting game... (sBeginGame)");
  gProgressScheme.StartBlock(25, root_ ? 2 * root_->CountAllDowntree() : 0);

  // The editor's objects and the objects not meant for the difficulty level.
  if (root_ && (kind == 0 || kind == 2)) {
    RemoveEditorObjects();
    const uint32_t level = gGameFeel ? gGameFeel->Difficulty_level : 0;
    const char digit = static_cast<char>('0' + level);
    std::vector<CBaseObject*> unused;
    for (CBaseObject* child = root_->objfirst; child; child = child->next) {
      const size_t length = strnlen(child->Difficulty_levels, sizeof child->Difficulty_levels);
      if (!std::memchr(child->Difficulty_levels, digit, length)) unused.push_back(child);
    }
    for (CBaseObject* object : unused) {
      object->DeleteChildrenAndUnlink();
      delete object;
    }
  }
  timer.Line("removing unused objects");
  CompileSectors(true);
  timer.Line("build sectors");
  gProgressScheme.StartBlock(27, 0);
  selectedObject_ = nullptr;
  selectedItem_ = nullptr;
  pick_ = CPickRecord();
  // The objects the scene loader carries over from the previous level, with their descendants.
  std::vector<CBaseObject*> carried;
  for (CBaseObject* root : gSceneLoader.GetTransferList())
    if (root) root->CollectDowntree(carried, false);
  const auto isCarried = [&carried](const CBaseObject* object) {
    return std::find(carried.begin(), carried.end(), object) != carried.end();
  };
  ClearVisibleList();
  if (kind != 0) gTickScheduler.AppendPending(gSceneLoader.TakeKeptTicks());
  if (gConsole) {
    gConsole->AutoShow(true);
    gConsole->PushStateString("START GAME");
  }
  if (kind == 0) ClearPlayerCharactersList();
  ClearBlendedList();
  ClearUpdateList();
  gProgressScheme.StartBlock(28, 0);
  gProgressScheme.StartBlock(29, 0);
  terrain_.BeginGame();
  gProgressScheme.StartBlock(30, 0);

  std::vector<CBaseObject*> all;
  CollectAll(all);
  for (CBaseObject* object : all) {
    if (!object->deleted) object->GameStart(startTime, -3, false);
    gProgressScheme.NextElement();
  }
  gProgressScheme.StartBlock(31, 0);
  if (kind <= 2) {
    for (CBaseObject* o = update_.GetFirst(); o; o = o->Update_next)
      if (!o->deleted) o->GameStart(startTime, -2, kind == 1);
  }
  gProgressScheme.StartBlock(32, 0);
  if (kind == 0 || kind == 2) {
    for (CBaseObject* o = update_.GetFirst(); o; o = o->Update_next)
      if (!o->deleted) o->GameStart(startTime, -1, false);
  }
  gProgressScheme.StartBlock(33, 0);
  // The listener waits far below the scene until the game camera places it: no scene sound that the
  // start-up phases set off is heard from wherever the listener was left.
  {
    const Matrix identity = Matrix::Identity();
    const float parked[4] = {-1000.0f, -1000.0f, -1000.0f, 1.0f};
    gSoundEngine.SetListenerTransform(&identity.m[0][0], parked);
  }
  timer.Line("init sound sources");
  gProgressScheme.StartBlock(34, 0);

  gTickScheduler.BeginGame(kind != 0);
  if (kind == 0) gLua.Start(0);
  gProgressScheme.StartBlock(35, 0);
  gLua.PlayFile("global", 1);
  timer.Line("load global scripts");
  gProgressScheme.StartBlock(36, 0);

  char savegame[600];
  if (kind == 1) {
    std::snprintf(savegame, sizeof savegame, "%s\\-(MAIN)-.savegame", GetCurrentSaveDirectory().c_str());
  } else {
    std::snprintf(savegame, sizeof savegame, "%s\\%s.savegame", GetCurrentSaveDirectory().c_str(),
                  GetSceneSaveName(GetSavegameScenePath().c_str()).c_str());
  }
  // The saved script globals come back once the global scripts have run, before the objects start and
  // the scene's own script runs; carried objects keep their live fields.
  if (kind == 1 || kind == 3) gLua.LoadGlobals(savegame, carried);
  if (kind == 2 || kind == 3)
    TransferObjects(gSceneLoader.GetDestinationPoint().c_str(), gSceneLoader.IsRelativeDestination(),
                    gSceneLoader.GetRelativeOffset());
  gProgressScheme.StartBlock(38, 0);

  // A phase on the Update list: kinds 0 and 2 start every object, kind 3 only the carried ones, kind 1
  // none. The walk resolves ids, as phase 0 runs the script method "GameStart".
  const auto phase = [&](int32_t number, bool logCarried) {
    if (kind == 1) return;
    for (const int32_t id : UpdateListIds(update_)) {
      CBaseObject* object = FindObjectByID(id);
      if (!object || !update_.Contains(object)) continue;
      const bool isCarriedObject = isCarried(object);
      if (kind == 3) {
        if (!isCarriedObject) continue;
        object->GameStart(startTime, number, true);
        if (logCarried && gConsole) gConsole->print("sBeginGame to %s\n", object->Name);
      } else {
        object->GameStart(startTime, number, isCarriedObject);
      }
    }
  };
  gProgressScheme.StartBlock(5, CountUpdateList(update_));
  for (const CBaseObject* object : carried)
    if (gConsole) gConsole->print("-> %s\n", object->Name);
  phase(0, true);
  gProgressScheme.StartBlock(6, CountUpdateList(update_));
  if (gConsole) gConsole->print("Initializing active objects data (pass 1)");
  phase(1, false);
  gProgressScheme.StartBlock(37, 0);
  // Every character not carried over starts its running damage effect again with the start time.
  for (CBaseObject* character = characters_.GetFirst(); character;
       character = CCharactersListLinks::Next(character))
    if (!isCarried(character)) character->RestartDamageEffect(startTime);
  timer.Line("init dmgsfx");
  // The key bindings are the game object's. The camera goes behind the player, but for a loaded savegame
  // (kind 1), whose camera keeps the direction and mode it was saved with.
  if (CSceneGameHooks* game = GetSceneGameHooks(); game && kind != 1) game->ResetCameraToPlayer();
  timer.Line("init camera");
  gProgressScheme.StartBlock(39, 0);
  gLua.PlayFile("_local", 0);
  timer.Line("load local scripts");
  if (kind == 1 || kind == 3) {
    gProgressScheme.StartBlock(40, 0);
    gLua.PlayFile(savegame, 2);
    timer.Line("load lua ui");
  }

  // The init calls, in Update-list order, each resolved before its call.
  const auto callAll = [this](auto&& call) {
    for (const int32_t id : UpdateListIds(update_)) {
      CBaseObject* object = FindObjectByID(id);
      if (object && update_.Contains(object)) call(object);
    }
  };
  gProgressScheme.StartBlock(7, 2 * CountUpdateList(update_));
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  if (kind == 0 || kind == 2) {
    if (gConsole) gConsole->print("Playing INIT scripts");
    callAll([&](CBaseObject* object) {
      if (!isCarried(object)) RaiseObjectEvent<SCRIPT_EVENT_ON_INIT>(object);
    });
  }
  if (kind != 1) {
    if (gConsole) gConsole->print("Playing INIT-LEVEL scripts");
    callAll([](CBaseObject* object) { RaiseObjectEvent<SCRIPT_EVENT_ON_INIT_LEVEL>(object); });
  }
  timer.Line("play init scripts");
  gProgressScheme.StartBlock(41, CountUpdateList(update_));
  if (gConsole) gConsole->print("Playing LEVEL-RELOADED scripts");
  callAll([](CBaseObject* object) { RaiseObjectEvent<SCRIPT_EVENT_ON_LEVEL_RELOADED>(object); });
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
  timer.Line("play lvlrld scripts");

  if (gConsole) gConsole->print("Initializing active objects data (pass 2)");
  gProgressScheme.StartBlock(8, CountUpdateList(update_));
  phase(2, false);
  timer.Line("obj init 2");
  gProgressScheme.StartBlock(42, 0);
  gProgressScheme.StartBlock(43, 0);
  gProgressScheme.StartBlock(44, 0);
  if (root_) root_->UpdateLocation(true, true);
  // Every object enters the terrain grid's cells of its box, which the scene pass walks for what the
  // camera sees when the eye stands in no sector.
  all.clear();
  CollectAll(all);
  for (CBaseObject* object : all)
    if (!object->deleted) object->UpdateSectorPlacement();
  gProgressScheme.StartBlock(45, 0);
  for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
    for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
      terrain_.UpdateTileBounds(x, z);
      terrain_.ComputeCellBounds(x, z);
    }
  }
  if (gConsole) gConsole->print("LOAD terrain BBs");
  // Again, now that every object stands where the game starts it.
  CompileSectors(true);
  timer.Line("build sectors");

  if (gConsole) {
    gConsole->print("Starting game");
    gConsole->PopStateString();
    gConsole->AutoShow(false);
    gConsole->print("om:sbegingame = %.3f", gGlobalTimer.GetUniversalTime().TimeDifference(begun));
  }
  beginningGame_ = 0;
  ClearTemporaryList();
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->ResolveFreeSpaceLinks(*this);
  return true;
}

void CObjectManager::cBeginGame(CGameTime startTime) {
  const CDeletionScope deletions;
  CStepTimer timer;
  std::vector<CBaseObject*> all;
  CollectAll(all);
  gProgressScheme.StartBlock(19, static_cast<int32_t>(all.size()));
  for (CBaseObject* object : all) {
    if (!object->deleted) object->EnsureRenderDataAt(startTime);
    gProgressScheme.NextElement();
  }
  timer.Line("cbegingame for objects");
  terrain_.ResetTiles();
  timer.Line("terrain.cBeginGame");
  // The first update runs in the player control's targeting mode 2.
  CSceneGameHooks* game = GetSceneGameHooks();
  const int32_t targeting = game ? game->SwapTargetingMode(2) : 0;
  cGameUpdate(0.0f, startTime);
  if (game) game->SwapTargetingMode(targeting);
  timer.Line("cgameupdate@0");
}

void CObjectManager::cGameUpdate(float /*step*/, CGameTime now) {
  ProcessDueTicks(now);
  // Every character, found again by id: a character's script may delete characters.
  const CSceneGameHooks* game = GetSceneGameHooks();
  const bool cutscene = game && game->IsCutsceneActive();
  std::vector<int32_t> characters;
  for (CBaseObject* c = characters_.GetFirst(); c; c = c->GetCharacterListLinks()->Characters_next)
    characters.push_back(c->id);
  for (const int32_t id : characters) {
    CBaseObject* character = FindObjectByID(id);
    if (character && characters_.Contains(character)) character->GameUpdate(cutscene);
  }
  std::vector<int32_t> ids;
  for (CBaseObject* o = update_.GetFirst(); o; o = o->Update_next)
    if (o->IsLUAGameUpdateCallbackEnabled()) ids.push_back(o->id);
  if (!ids.empty()) {
    GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
    for (const int32_t id : ids) {
      CBaseObject* object = FindObjectByID(id);
      if (object && update_.Contains(object) && object->IsLUAGameUpdateCallbackEnabled())
        RaiseObjectEvent<SCRIPT_EVENT_GAME_UPDATE_CALLBACK>(object);
    }
    GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
  }
  if (CSceneEffectsHooks* effects = GetSceneEffectsHooks()) {
    GameFrame().BeginCounter(CGameFrame::COUNTER_EFFECTS);
    effects->UpdateEffects();
    GameFrame().EndCounter(CGameFrame::COUNTER_EFFECTS);
  }
  // After the effects: the AI's path requests, 5 ms a frame.
  if (CSceneAIHooks* ai = GetSceneAIHooks()) ai->ProcessPathRequests(*this, kPathRequestBudget);
}

void CObjectManager::ProcessDueTicks(CGameTime now) {
  gTickScheduler.RunDueTicks(now);
}

void CObjectManager::ReleaseTerrainCells() {
  // A playing cutscene ends first, while the objects it gives back are still there.
  if (CSceneGameHooks* hooks = GetSceneGameHooks()) hooks->EndCutscene();
  terrain_.ReleaseTilesGameData();
}

void CObjectManager::EndGame() {
  terrain_.EndGame();
  std::vector<CBaseObject*> all;
  CollectAll(all);
  for (CBaseObject* object : all) object->RemoveFromManager();
}
