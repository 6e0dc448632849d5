/*
 * Carries out the farm's commands one at a time on the computing thread. HandleMessage decodes a
 * message, refuses a bad one with a log line, then loads a scene, bakes an object, tile or tile
 * part, or builds a tile's page cache. Loads and bakes report through Answer to the local agent's
 * ring, while a refused message or a page cache gets no reply. state_ is atomic so that GetState
 * can follow the work from another thread.
 */
#include "world/farm/NCComputingThread.h"

#include <strings.h>

#include "core/log/Console.h"
#include "mesh/MeshObject.h"
#include "platform/karma/Karma.h"
#include "render/textures/LightmapTexture.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"
#include "world/farm/NetCalcProtocol.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

namespace {

// Without a controller the replies carry index 0.
int32_t OwnIndex() {
  CNetCalcController* controller = gNetCalcController;
  return controller ? controller->GetOwnIndex() : 0;
}

// NC2_FINISHED for a command that was done, NC2_FAILED for one that was not.
void Answer(int32_t command, int32_t task, bool done) {
  CThreadMessage reply =
      done ? MakeFinishedMessage(OwnIndex(), command, task) : MakeFailedMessage(OwnIndex(), command, task);
  if (CLocalAgentThread* agent = GetLocalAgentThread()) agent->PostMessage(reply);
}

template <typename... Args>
void LogError(const char* format, Args... args) {
  if (gConsole) gConsole->print(1, format, args...);
}

CTerrainTile* FindTile(int32_t x, int32_t z) {
  return gObjectManager ? gObjectManager->GetTerrain().GetTile(x, z) : nullptr;
}

}  // namespace

// Takes what follows the last slash of either kind and drops the suffix in any letter case, so
// "scenes\\demo.SCENE" gives "demo". A name that is just ".scene" is kept whole, since only a
// longer one is cut.
std::string SceneNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  constexpr const char kSuffix[] = ".scene";
  // sizeof counts the closing zero too: 7 - 1 = 6 characters.
  constexpr size_t kSuffixLength = sizeof kSuffix - 1;
  if (name.size() > kSuffixLength && strcasecmp(name.c_str() + name.size() - kSuffixLength, kSuffix) == 0)
    name.resize(name.size() - kSuffixLength);
  return name;
}

CNCComputingThread::CNCComputingThread() : CMessageThread(-1, true) {
  SetName("NC_computing");
}

CNCComputingThread::~CNCComputingThread() {
  Stop();
}

bool CNCComputingThread::LoadScene(const std::string& name) {
  state_.store(STATE_LOADING);
  gSceneLoader.DeleteScene();
  const std::string path = "scenes\\" + name + ".scene";
  const bool ok = gSceneLoader.LoadScene(path.c_str(), 0);
  state_.store(STATE_IDLE);
  return ok;
}

void CNCComputingThread::HandleMessage(int32_t code, CThreadMessage& message) {
  if (code == MSG_THREAD_STARTED) {
    // The started message comes without a farm payload, so it is handled before the decoding
    // below.
    KaAttachThread();
    return;
  }
  if (code == NC_QUIT) return;  // the ring ends its loop after this message
  CNetCalcMessage m;
  const char* reason = nullptr;
  if (!DecodeNetCalcMessage(message, m, reason)) {
    if (gConsole) gConsole->print(1, "NC: command %d refused: %s", code, reason);
    return;
  }
  switch (code) {
    case LOAD_SCENE:
      // The name becomes part of a file path in LoadScene, so it is tested before the current
      // scene is deleted.
      if (!IsPlainSceneName(m.text)) {
        LogError("NC: scene name \"%.64s\" refused: not a plain name", m.text.c_str());
        Answer(LOAD_SCENE, 0, false);
        return;
      }
      // A scene that does not load leaves nothing to bake: the server gives no task here.
      if (!LoadScene(m.text)) {
        LogError("NC: scene %s could not be loaded; no tasks are taken", m.text.c_str());
        Answer(LOAD_SCENE, 0, false);
        return;
      }
      Answer(LOAD_SCENE, 0, true);
      return;
    case OBJECT_TASK: {
      state_.store(STATE_BAKING);
      CBaseObject* object = gObjectManager ? gObjectManager->FindObjectByID(m.objectId) : nullptr;
      // A cast of null gives null, so a missing object and an object that is no mesh end in the
      // same refusal.
      auto* mesh = dynamic_cast<CMeshObject*>(object);
      bool done = false;
      if (!mesh) {
        LogError("NC: task %d: the scene has no mesh object %d", m.task, m.objectId);
      } else if (!(done = mesh->BuildLightmaps())) {
        LogError("NC: task %d: a page of object %s was not written", m.task, mesh->Name);
      }
      // The answer is posted before the state goes back to idle, so whoever handles it may still
      // read STATE_BAKING.
      Answer(OBJECT_TASK, m.task, done);
      state_.store(STATE_IDLE);
      return;
    }
    case TILE_TASK: {
      state_.store(STATE_BAKING);
      CTerrainTile* tile = FindTile(m.tileX, m.tileZ);
      bool done = false;
      if (!tile) {
        LogError("NC: task %d: the scene has no terrain tile %d:%d", m.task, m.tileX, m.tileZ);
      } else if (!(done = tile->ComputeLightmap())) {
        LogError("NC: task %d: the page of terrain %d:%d was not written", m.task, m.tileX, m.tileZ);
      }
      Answer(TILE_TASK, m.task, done);
      state_.store(STATE_IDLE);
      return;
    }
    case TILE_PAGE_READY: {
      // At the server, while the agents bake on: the page from its parts, then its compressed cache.
      CTerrainTile* tile = FindTile(m.tileX, m.tileZ);
      if (!tile) return;
      const int32_t size = tile->GetLightmapSize();
      // A nonzero value means the page still lies in parts and must be joined first; if that
      // fails, no cache is made. With 0 the cache is made straight from the page.
      if (m.value && !AssembleTerrainLightmapParts(m.tileX, m.tileZ, size, SplitTerrainLightmapRows(size)))
        return;
      CLightmapPak::MakeTerrainLightmapCache(m.tileX, m.tileZ);
      return;
    }
    case TILE_PART_TASK: {
      state_.store(STATE_BAKING);
      CTerrainTile* tile = FindTile(m.tileX, m.tileZ);
      bool done = false;
      if (!tile) {
        LogError("NC: task %d: the scene has no terrain tile %d:%d", m.task, m.tileX, m.tileZ);
      } else {
        // The rows are checked against the page (without a sum that could overflow) where they are baked.
        done = tile->ComputeLightmapPart(m.firstRow, m.rowCount);
      }
      Answer(TILE_PART_TASK, m.task, done);
      state_.store(STATE_IDLE);
      return;
    }
    default:
      return;
  }
}
