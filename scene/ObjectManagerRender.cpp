// The object manager's scene pass: the pass table, the common path (visibility, animation of what is
// seen, drawing in list order), the frame statistics, the debug labels and the camera-position
// indicator.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/Random.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "scene/MountHost.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/SceneAIHooks.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/SceneWorldHooks.h"
#include "scene/Sector.h"
#include "scene/TestBoxObject.h"
#include "scene/loader/SceneGameHooks.h"

namespace {

// The objects that get labels, rebuilt by every pass that takes the common path.
CDynArray<CBaseObject*>& DebugObjects() {
  static CDynArray<CBaseObject*> objects;
  return objects;
}

enum EDescription : int32_t {
  DESCRIPTION_DISABLED = 0,
  DESCRIPTION_DISTANCE = 1,
  DESCRIPTION_ALL = 2,
  DESCRIPTION_CHARACTERS = 3,
  DESCRIPTION_DEBUG_STRING = 4,
  DESCRIPTION_PHYSICS = 5,
};

constexpr int32_t kRootFirstFlag = 0x1000;
constexpr int32_t kTerrainTilesFlag = 0x1;
constexpr int32_t kSectorOutlinesFlag = 0x400;
constexpr int kCameraLineVertices = 2048;
constexpr float kCameraLineHalfLength = 1000.0f;

int32_t DescriptionMode() {
  return gGameDebugFeel ? gGameDebugFeel->Display_description : DESCRIPTION_DISABLED;
}

CVector3 GlobalPosition(const CBaseObject* object) {
  return CVector3(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1], object->renderMatrix.m[3][2]);
}

// The reference point of the distance labels: the first player character's global position, or the
// origin without one.
CVector3 LabelReferencePoint() {
  const CBaseObject* player = gObjectManager ? gObjectManager->GetFirstPlayerCharacter() : nullptr;
  return player ? GlobalPosition(player) : CVector3(0.0f, 0.0f, 0.0f);
}

// The terrain tiles the sector walk of a pass collects, reused by every pass.
std::vector<CTerrainTile*>& SectorTiles() {
  static std::vector<CTerrainTile*> tiles;
  return tiles;
}

// Animation brought up to date at once, and the mounted children aligned to it.
void AnimateNow(CBaseObject* object) {
  object->UpdateAnimationNow();
  object->AlignChildObjectsToMountPositions();
}

}  // namespace

const CDynArray<CBaseObject*>& CObjectManager::GetDebugObjects() {
  return DebugObjects();
}

void CObjectManager::ForgetDebugObject(CBaseObject* object) {
  CDynArray<CBaseObject*>& list = DebugObjects();
  if (!list.IsEmpty()) list.Remove(object);
}

void CObjectManager::FormatDistanceLabel(float distance, char* out, size_t size) {
  const int n = static_cast<int>(distance);
  std::snprintf(out, size, "%d.%dm", n / 10, n % 10);
}

void CObjectManager::RenderScene(int32_t passType, int32_t flags) {
  if (!renderEnable_) return;
  gObjectRenderCalls = 0;
  gObjectVisibilityTests = 0;
  for (int32_t& value : frameRandom_) value = RandomInt(0);
  if (gGameDebugFeel && gGameDebugFeel->Display_collision_boxes) {
    if (CScenePhysicsHooks* physics = GetScenePhysicsHooks()) {
      for (CTestBoxObject* box = testBoxes_.GetFirst(); box; box = CTestBoxesListLinks::Next(box))
        if (box->physicsInst) physics->DrawCollisionGeometry(box);
    }
  }
  if (allowRenderCameraPosition_) RenderCameraPosition();

  switch (passType) {
    case 3:
    case 4:
    case 7:
      if ((flags & kRootFirstFlag) && root_) root_->Render(passType, 0, 0);
      break;
    case 8:
      if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->RenderFreeSpaceMap(*this);
      return;
    case 9:
      if (CSceneAIHooks* ai = GetSceneAIHooks())
        ai->RenderPathDebug(*this);
      else if (CSceneWorldHooks* world = GetSceneWorldHooks())
        world->RenderAIMap(*this);
      return;
    case 10:
      if (root_) root_->RenderSchematic();
      return;
    case 11:
      if (root_) root_->Render(passType, 0, 0);
      break;
    default:
      break;
  }

  // The common path.
  if (root_) root_->ApplyMaterialAndLight();
  visible_.Clear();
  // Passes 11 and 12 walk the sectors from the one that holds the eye (of the camera that began the
  // frame; without a current camera, tools and tests, of the view the box tests read). Without one (no
  // sectors, a camera that cannot render, an eye outside every sector) the terrain grid fills the
  // Visible list, and with flag bit 0 its tiles queue their items for the pass.
  CSector* start = nullptr;
  if ((passType == 11 || passType == 12) && sectorChain_ && (!gCurrentCamera || gCurrentCamera->CanRender()))
    start = sectorChain_->FindSectorAtPoint(RenderingEyePosition());
  if (start) {
    std::vector<CTerrainTile*>& tiles = SectorTiles();
    tiles.clear();
    start->Visit(passType, flags, tiles);
    if (CSceneWorldHooks* hooks = GetSceneWorldHooks())
      for (CTerrainTile* tile : tiles) hooks->RenderTile(*tile, passType);
  } else {
    terrain_.CollectVisibleObjects(passType, flags);
    if (flags & kTerrainTilesFlag) terrain_.RenderTileObjects(passType);
  }

  // Animation of what is seen, and once each of the invisible animated parents and mounts it hangs on.
  const auto queue = [this](CBaseObject* other) {
    if (other && other->IsOnAnimatedList && !visible_.Contains(other) && !other->IsOnTemporaryList)
      temporary_.Add(other);
  };
  // Without animated objects there is nothing to bring up to date: the walk is left out.
  if (!animated_.IsEmpty()) {
    visible_.ForEach(
        [&](CBaseObject* object) {
          if (object->IsOnAnimatedList) AnimateNow(object);
          queue(object->belongsTo);
          queue(static_cast<CBaseObject*>(object->mountHierarchy));
        },
        [](const CBaseObject* ahead) {
          __builtin_prefetch(&ahead->IsOnAnimatedList);
          __builtin_prefetch(&ahead->belongsTo);
        });
    for (CBaseObject* object = temporary_.GetFirst(); object; object = object->Temporary_next) {
      if (object->IsOnAnimatedList && !visible_.Contains(object)) AnimateNow(object);
    }
    temporary_.Clear();
  }

  visible_.ForEach([&](CBaseObject* object) { object->Render(passType, 0, 0); },
                   [](const CBaseObject* ahead) { ahead->PrefetchRender(); });

  CollectDebugObjects();
  // Pass 11: the combat effects, the characters' damage effects, then the special effects.
  if (passType == 11) {
    CSceneEffectsHooks* effects = GetSceneEffectsHooks();
    if (effects) effects->RenderCombatEffects();
    for (CBaseObject* character = characters_.GetFirst(); character;
         character = CCharactersListLinks::Next(character))
      character->RenderDamageEffect(false);
    if (effects) effects->RenderSpecialEffects();
  }
  if (sectorChain_) {
    const bool outlines = passType == 11 ? gRenderingFeel && gRenderingFeel->Draw_compiled_sector_box
                                         : (flags & kSectorOutlinesFlag) && !GameFrame().running;
    if (outlines) sectorChain_->DrawPortals();
  }

  renderedStatistic_ = static_cast<float>(gObjectRenderCalls);
  visibilityStatistic_ = static_cast<float>(gObjectVisibilityTests);
  if (gRenderQueueCounters.objectCount) *gRenderQueueCounters.objectCount = renderedStatistic_;
  if (gRenderQueueCounters.visibleCount) *gRenderQueueCounters.visibleCount = visibilityStatistic_;
}

void CObjectManager::CollectDebugObjects() {
  CDynArray<CBaseObject*>& list = DebugObjects();
  list.Clear();
  const int32_t mode = DescriptionMode();
  if (mode == DESCRIPTION_DISABLED) return;
  for (CBaseObject* object = visible_.GetFirst(); object; object = object->Visible_next) {
    bool member = false;
    switch (mode) {
      case DESCRIPTION_DISTANCE:
      case DESCRIPTION_ALL:
        member = true;
        break;
      case DESCRIPTION_CHARACTERS:
        member = (object->typeBits & TYPE_BASE_CHARACTER) != 0;
        break;
      case DESCRIPTION_DEBUG_STRING:
        member = !object->debugString.IsEmpty();
        break;
      case DESCRIPTION_PHYSICS:
        // Instances meant to be rag-dolls count only with a doll that is not frozen.
        member = object->physicsInst != nullptr &&
                 !(GetScenePhysicsHooks() && GetScenePhysicsHooks()->IsDollMissingOrFrozen(object));
        break;
      default:
        break;
    }
    if (member) list.Add(object);
  }
}

int32_t CObjectManager::RenderDebugInfo() {
  const CDynArray<CBaseObject*>& list = DebugObjects();
  if (list.IsEmpty()) return 0;
  const int width = GameFrame().displayWidth, height = GameFrame().displayHeight;
  SetDepthTest(false);
  glDepthMask(GL_FALSE);
  // The projection of the frame, read before the overlay mode replaces it.
  Matrix projection;
  GlGetProjectionMatrix(&projection.m[0][0]);
  const Matrix view = gCurrentCamera ? gCurrentCamera->viewMatrix : Matrix::Identity();
  const Matrix viewProjection = camera_math::Multiply(view, projection);
  SetOverlayMode(true, width, height);
  const CVector3 reference = LabelReferencePoint();
  const int32_t mode = DescriptionMode();
  CFont* font = GetSystemFont();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (CBaseObject* object : list) {
    CBoundingBox box;
    object->GetMyBoundingBox(box);
    const Vector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f, 1.0f);
    const Vector clip =
        camera_math::Transform(camera_math::Transform(centre, object->renderMatrix), viewProjection);
    if (clip.w == 0.0f) continue;
    float x = (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(width);
    float y = (1.0f - (clip.y / clip.w + 1.0f) * 0.5f) * static_cast<float>(height);
    char label[64];
    const char* text = label;
    if (mode == DESCRIPTION_DISTANCE) {
      const CVector3 p = GlobalPosition(object);
      const float dx = p.x - reference.x, dy = p.y - reference.y, dz = p.z - reference.z;
      FormatDistanceLabel(std::sqrt(dx * dx + dy * dy + dz * dz), label, sizeof label);
    } else if (mode == DESCRIPTION_PHYSICS) {
      text = object->IsPhysicsActive() ? "ENABLED" : "DISABLED";
    } else {
      text = object->debugString.IsEmpty() ? object->Name : object->debugString.c_str();
    }
    if (font) font->DrawText(text, x, y, true, white, false);
  }
  SetOverlayMode(false, width, height);
  glDepthMask(GL_TRUE);
  SetDepthTest(true);
  return 0;
}

void CObjectManager::RenderCameraPosition() {
  CVector3 eye(0.0f, 0.0f, 0.0f);
  // The game control's camera position while a game runs; outside it the current camera's eye.
  const CSceneGameHooks* game = GetSceneGameHooks();
  if (!(game && game->GetControlCameraPosition(eye)) && gCurrentCamera) gCurrentCamera->GetEyePosition(eye);
  Matrix matrix = Matrix::Identity();
  matrix.m[3][0] = eye.x;
  matrix.m[3][1] = eye.y;
  matrix.m[3][2] = eye.z;
  MeshDataPool& pool = gMeshEffects;
  if (!pool.IsAllocated()) return;
  pool.AddCoordinateFrame(matrix, 1.0f);
  if (!pool.BeginObject(VB_POSITION, kCameraLineVertices)) return;
  *pool.GetCurrentMatrix() = matrix;
  pool.GetCurrentItem()->SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
  if (pool.BeginElement(PRIM_LINES)) {
    pool.AddPosition(0.0f, -kCameraLineHalfLength, 0.0f);
    pool.AddPosition(0.0f, kCameraLineHalfLength, 0.0f);
    pool.EndElement();
  }
  pool.EndObject(false, true);
}
