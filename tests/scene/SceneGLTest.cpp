// The scene objects on a real GL context: visibility against the frustum of the current context, the
// cells' visible-object collection for the render passes, the schematic labels, the group's render
// text and the root's fog.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/camera/Camera.h"
#include "render/camera/Picking.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "scene/GroupObject.h"
#include "scene/ObjectManager.h"
#include "scene/PathObject.h"
#include "scene/Scene.h"
#include "tests/render/RenderFixture.h"

namespace {

class SceneGL : public test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterScenePropertyLists();
    InitPropertyLists();
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
    savedFrame_ = gGame.CurrentFrame;
    // A camera at (5000, 0, 5000) looking along -z, with a 90-degree frustum.
    GlSetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 20000.0f);
    view_ = Matrix::Identity();
    view_.m[3][0] = -5000.0f;
    view_.m[3][2] = -5000.0f;
    gRenderingViewMatrix = &view_;
  }
  void TearDown() override {
    gRenderingViewMatrix = nullptr;
    manager_.reset();
    gGame.CurrentFrame = savedFrame_;
    gGameDebugFeel = nullptr;
    RenderFixture::TearDown();
  }
  // An object at (x, y, z), placed in the grid with its cell's object box computed.
  CBaseObject* Placed(float x, float z, CBaseObject* object = nullptr) {
    if (!object) object = new CBaseObject();
    manager_->AddObject(object, nullptr);
    object->SetPosition(x, 0.0f, z);
    object->UpdateSectorPlacement();
    CTerrainManager& grid = manager_->GetTerrain();
    for (int x0 = object->cellRange[0]; x0 <= object->cellRange[1]; ++x0) {
      for (int z0 = object->cellRange[2]; z0 <= object->cellRange[3]; ++z0) grid.ComputeCellBounds(x0, z0);
    }
    return object;
  }
  void NextFrame() {
    ++gGame.CurrentFrame;
    manager_->ClearVisibleList();
    manager_->ClearTemporaryList();
  }

  std::unique_ptr<CObjectManager> manager_;
  Matrix view_;
  uint32_t savedFrame_ = 0;
};

TEST_F(SceneGL, AnObjectOutsideTheFrustumIsNotVisibleUnlessItIsGridGlobal) {
  CBaseObject* ahead = Placed(5000.0f, 4800.0f);
  CBaseObject* behind = Placed(5000.0f, 5200.0f);
  CBaseObject* globalBehind = new CBaseObject();
  globalBehind->stateFlags |= CBaseObject::STATE_GRID_GLOBAL;
  Placed(5000.0f, 5200.0f, globalBehind);
  NextFrame();
  EXPECT_TRUE(ahead->IsVisible(nullptr, 1, 0));
  EXPECT_FALSE(behind->IsVisible(nullptr, 1, 0));
  EXPECT_TRUE(globalBehind->IsVisible(nullptr, 1, 0));
}

TEST_F(SceneGL, TheDistanceFromTheCameraAddsHowFarTheEyeIsOutsideTheBoxOnEachAxis) {
  CBaseObject* around = Placed(5000.0f, 5000.0f);
  EXPECT_EQ(around->OrvansteadDistanceFromCamera(), 0.0f);
  CBaseObject* aside = Placed(5000.0f - 13.0f, 5000.0f);
  aside->SetPosition(5000.0f - 13.0f, -14.0f, 5000.0f);  // its box ends 3 short of the eye in x, 4 in y
  EXPECT_FLOAT_EQ(aside->OrvansteadDistanceFromCamera(), 7.0f);
  // While a camera renders the frame, its eye counts.
  PerspectiveCamera camera(64, 64);
  camera.eyePoint = CVector3(4970.0f, 0.0f, 5000.0f);  // 7 below the box in x, 4 above it in y
  gRenderingCamera = &camera;
  EXPECT_FLOAT_EQ(aside->OrvansteadDistanceFromCamera(), 11.0f);
  gRenderingCamera = nullptr;
}

TEST_F(SceneGL, TheCellsNearTheCameraFillTheVisibleList) {
  CBaseObject* ahead = Placed(5000.0f, 4850.0f);  // slot (31, 30)
  CBaseObject* behind = Placed(5000.0f, 5200.0f);
  CBaseObject* far = Placed(5000.0f, 1700.0f);  // ahead, slot (31, 10)
  CBaseObject* farGlobal = new CBaseObject();
  farGlobal->stateFlags |= CBaseObject::STATE_GRID_GLOBAL;
  Placed(5100.0f, 1700.0f, farGlobal);
  auto* animatedGroup = static_cast<CGroupObject*>(Placed(4990.0f, 4850.0f, new CGroupObject()));
  manager_->AddObjectToAnimatedList(animatedGroup);
  CTerrainManager& grid = manager_->GetTerrain();

  // The passes other than 11 and 12 take every cell in the frustum.
  NextFrame();
  grid.CollectVisibleObjects(1, 0);
  CObjectManager::CVisibleList& visible = manager_->GetVisibleList();
  EXPECT_TRUE(visible.Contains(ahead));
  EXPECT_TRUE(visible.Contains(far));
  EXPECT_TRUE(visible.Contains(farGlobal));
  EXPECT_TRUE(visible.Contains(animatedGroup));
  EXPECT_FALSE(visible.Contains(behind));

  // Passes 11 and 12: the scene-wide objects, then the window of one slot around the camera's slot;
  // an animated object that is not renderable waits on the Temporary list.
  for (int pass : {11, 12}) {
    NextFrame();
    grid.CollectVisibleObjects(pass, 0);
    EXPECT_TRUE(visible.Contains(ahead)) << pass;
    EXPECT_TRUE(visible.Contains(farGlobal)) << pass;
    EXPECT_FALSE(visible.Contains(far)) << pass;
    EXPECT_FALSE(visible.Contains(behind)) << pass;
    EXPECT_FALSE(visible.Contains(animatedGroup)) << pass;
    EXPECT_TRUE(manager_->GetTemporaryList().Contains(animatedGroup)) << pass;
  }
}

// A cell wholly in view passes all its objects; one that the frustum's side cuts has its objects tested
// one by one, in the walk over every cell (pass 1) and in the window near the camera (passes 11, 12).
TEST_F(SceneGL, ACellCutByTheFrustumHasItsObjectsTestedOneByOne) {
  // Slot (31, 30): one object straight ahead, one beside it outside the 90-degree view.
  CBaseObject* ahead = Placed(5000.0f, 4900.0f);
  CBaseObject* beside = Placed(5110.0f, 4950.0f);
  // Slot (30, 30), in the window around the camera of passes 11 and 12: wholly in view.
  CBaseObject* nearLeft = Placed(4900.0f, 4850.0f);
  CBaseObject* nearRight = Placed(4880.0f, 4820.0f);
  ASSERT_NE(nearLeft->cellRange[0], ahead->cellRange[0]);
  // Slot (31, 10), far ahead: both wholly in view.
  CBaseObject* farLeft = Placed(4970.0f, 1700.0f);
  CBaseObject* farRight = Placed(5100.0f, 1650.0f);
  ASSERT_EQ(ahead->cellRange[0], beside->cellRange[0]);
  ASSERT_EQ(ahead->cellRange[2], beside->cellRange[2]);
  CObjectManager::CVisibleList& visible = manager_->GetVisibleList();
  for (int pass : {1, 11, 12}) {
    NextFrame();
    manager_->GetTerrain().CollectVisibleObjects(pass, 0);
    EXPECT_TRUE(visible.Contains(ahead)) << pass;
    EXPECT_FALSE(visible.Contains(beside)) << pass;
    EXPECT_EQ(visible.Contains(nearLeft), 1) << pass;
    EXPECT_EQ(visible.Contains(nearRight), 1) << pass;
    EXPECT_EQ(visible.Contains(farLeft), pass == 1 ? 1 : 0) << pass;
    EXPECT_EQ(visible.Contains(farRight), pass == 1 ? 1 : 0) << pass;
    // The walk leaves the objects' own tests as they were.
    EXPECT_FALSE(gObjectCellInView) << pass;
    NextFrame();
    EXPECT_FALSE(beside->IsVisible(nullptr, pass, 0)) << pass;
  }
}

TEST_F(SceneGL, ACollapsedObjectDrawsItsLabelWithBracketsAndNoneOfItsSubtree) {
  CBaseObject* leaf = manager_->AddObject(new CBaseObject(), nullptr);
  leaf->Rename("Leaf");
  leaf->drawColour = Vector(0.25f, 0.5f, 0.75f, 1.0f);
  gRenderStatistics.BeginFrame();
  leaf->RenderSchematic();
  const int label = gRenderStatistics.primitives;
  ASSERT_GT(label, 0);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  CBaseObject* parent = manager_->AddObject(new CBaseObject(), nullptr);
  CBaseObject* child = manager_->AddObject(new CBaseObject(), parent);
  CBaseObject* part = manager_->AddObject(new CBaseObject(), parent);
  part->stateFlags |= CBaseObject::STATE_GROUP_MEMBER;
  manager_->AddObject(new CBaseObject(), child);
  struct Case {
    bool collapsed;
    int primitives;
  } cases[] = {
      {true, label + 4},           // the label and two bracket marks
      {false, 3 * label + 2 * 1},  // and the callouts (label and line) of the child and its child
  };
  for (const Case& c : cases) {
    parent->Schematic_collapsed = c.collapsed ? 1 : 0;
    gRenderStatistics.BeginFrame();
    parent->RenderSchematic();
    EXPECT_EQ(gRenderStatistics.primitives, c.primitives) << c.collapsed;
  }
  // The root draws no label of its own.
  parent->Schematic_collapsed = 0;
  gRenderStatistics.BeginFrame();
  manager_->GetRoot()->RenderSchematic();
  EXPECT_EQ(gRenderStatistics.primitives, label + 3 * label + 2);
}

TEST_F(SceneGL, PickingTheSchematicNamesEachLabelByItsObjectsId) {
  CBaseObject* parent = manager_->AddObject(new CBaseObject(), nullptr);
  parent->Rename("Parent");
  CBaseObject* child = manager_->AddObject(new CBaseObject(), parent);
  child->Rename("Child");
  CBaseObject* part = manager_->AddObject(new CBaseObject(), parent);
  part->stateFlags |= CBaseObject::STATE_GROUP_MEMBER;
  // A flat view over the schematic places.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-400.0, 400.0, -300.0, 300.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  BeginPickInRect(0, 0, kWidth, kHeight);
  manager_->GetRoot()->RenderSchematic();
  GLuint names[8] = {};
  const int count = EndPickList(8, names);
  std::vector<GLuint> picked(names, names + count);
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  // The root and the group part draw no label of their own.
  EXPECT_EQ(picked,
            (std::vector<GLuint>{static_cast<GLuint>(parent->GetId()), static_cast<GLuint>(child->GetId())}));
  EXPECT_EQ(manager_->FindObjectByID(static_cast<int32_t>(picked.back())), child);
}

TEST_F(SceneGL, AGroupDrawsItsRenderTextWhenTheDebugSettingAsks) {
  CGameDebugFeel debug(FEEL_SCOPE_GLOBAL, nullptr);
  gGameDebugFeel = &debug;
  auto* group = static_cast<CGroupObject*>(manager_->AddObject(new CGroupObject(), nullptr));
  group->Render_text.Set("Door");
  for (int setting : {0, 1}) {
    debug.Display_Null_render_names = setting;
    gRenderStatistics.BeginFrame();
    group->Render(1, 0, 0);
    EXPECT_EQ(gRenderStatistics.primitives > 0, setting == 1) << setting;
  }
}

TEST_F(SceneGL, ALongPathDrawsInBatchesThatStayWithinTheirDeclaredVertices) {
  CGameDebugFeel debug(FEEL_SCOPE_GLOBAL, nullptr);
  gGameDebugFeel = &debug;
  debug.Display_paths_objects = 1;
  gMeshEffects.Allocate(30000, 64);
  for (const bool wall : {false, true}) {
    gMeshEffects.Reset();
    auto* path = static_cast<CPathObject*>(manager_->AddObject(new CPathObject(), nullptr));
    path->Path_looped = 1;
    path->Wall_path = wall ? 1 : 0;
    path->SetPosition(5000.0f, 0.0f, 4000.0f);
    for (int i = 0; i < 3000; ++i) {
      CBaseObject* flag = manager_->AddObject(new CFlagObject(), path);
      flag->SetPosition(std::sin(static_cast<float>(i)) * 300.0f, 0.0f, -static_cast<float>(i) * 5.0f);
    }
    const std::vector<CPathObject::CDrawBatch> batches = path->BuildDebugBatches();
    size_t expected = 0;
    for (const CPathObject::CDrawBatch& batch : batches) expected += batch.vertices.size();
    path->Render(11, 0, 0);
    ASSERT_TRUE(gMeshEffects.IsHealthy()) << wall;
    ASSERT_EQ(GetRenderQueueCount(), static_cast<int>(batches.size())) << wall;
    EXPECT_EQ(gMeshEffects.GetVerticesWritten(), static_cast<int>(expected));
    // Each item's vertices run up to the next item's; every index stays inside its own item.
    for (int i = 0; i < GetRenderQueueCount(); ++i) {
      const CRenderItem* item = GetRenderQueueItem(i);
      const int end = i + 1 < GetRenderQueueCount() ? GetRenderQueueItem(i + 1)->rawBase
                                                    : gMeshEffects.GetVertexBytesUsed();
      const int vertices = (end - item->rawBase) / 12;
      EXPECT_LE(vertices, CPathObject::kDrawBatchVertices) << i;
      EXPECT_EQ(vertices, static_cast<int>(batches[static_cast<size_t>(i)].vertices.size())) << i;
      for (const CAGPIndexBufferRange* e = item->primitives; e; e = e->next) {
        if (!e->indexBuffer) continue;
        for (int k = 0; k < e->count; ++k) ASSERT_LT(gMeshEffects.GetIndex(e->start + k), vertices) << i;
      }
    }
    gMeshEffects.EndFrame();
    FlushRenderQueue(-1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    manager_->DeleteObject(path);
  }
  // A path without children draws its axis cross; with the setting off, pass 11 draws nothing.
  gMeshEffects.Reset();
  auto* empty = static_cast<CPathObject*>(manager_->AddObject(new CPathObject(), nullptr));
  empty->Render(1, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  debug.Display_paths_objects = 0;
  empty->Render(11, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 1);
  gNRAFlags |= NRA_NODRAW;
  gMeshEffects.EndFrame();
  FlushRenderQueue(-1);
  gNRAFlags = kDefaultNRAFlags;
  gMeshEffects.Release();
}

TEST_F(SceneGL, TheRootSetsTheBlendedFog) {
  CSceneMainFeel feel(FEEL_SCOPE_SCENE, nullptr);
  gActiveSceneFeel = &feel;
  feel.Fog_mode = 1;
  feel.Fog_color = Vector(0.0f, 0.0f, 1.0f, 1.0f);
  feel.Linear_fog_start = 100.0f;
  feel.Linear_fog_end = 300.0f;
  CScene* scene = manager_->GetRoot();
  scene->SetAlternativeFogParams(0.5f, Vector(1.0f, 0.0f, 0.0f, 1.0f), 0.0f, 100.0f);
  scene->ApplyFog();
  EXPECT_EQ(gFogRecord.enabled, 1);
  EXPECT_FLOAT_EQ(gFogRecord.colour[0], 0.5f);
  EXPECT_FLOAT_EQ(gFogRecord.colour[2], 0.5f);
  GLfloat start = 0, end = 0;
  GLint mode = 0;
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_FLOAT_EQ(start, 50.0f);
  EXPECT_FLOAT_EQ(end, 200.0f);
  EXPECT_EQ(mode, GL_LINEAR);
  feel.Fog_mode = 2;
  feel.Exponential_fog_density = 0.02f;
  scene->ApplyFog();
  GLfloat density = 0;
  glGetFloatv(GL_FOG_DENSITY, &density);
  EXPECT_FLOAT_EQ(density, 0.02f);
  gActiveSceneFeel = nullptr;
}

}  // namespace
