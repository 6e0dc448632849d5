// The object manager's scene pass on a real GL context: the render flag, the passes that draw only
// themselves, the animation of invisible animated parents, the statistics and the debug labels, and
// screenshots of the clear colour, a group's render text and the sky, read back from the frame.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "render/camera/Camera.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"
#include "render/textures/GLTexture.h"
#include "scene/GroupObject.h"
#include "scene/MountHost.h"
#include "scene/Scene.h"
#include "tests/render/lights/LightFixture.h"

namespace {

// An object that counts its animation updates.
class CAnimatedObject final : public CBaseObject {
 public:
  void UpdateAnimation(CGameTime, int32_t) override { ++updates; }
  int updates = 0;
};

// A mount host that counts its animation updates.
class CAnimatedHost final : public CMountHost {
 public:
  void UpdateAnimation(CGameTime, int32_t) override { ++updates; }
  bool UnmountFromHierarchy(CBaseObject* object, int32_t) override { return object->mountHierarchy == this; }
  int updates = 0;
};

class SceneRender : public test::LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    if (HasFatalFailure()) return;
    savedFrame_ = gGame.CurrentFrame;
    sceneFeel_ = std::make_unique<CSceneMainFeel>(FEEL_SCOPE_SCENE, nullptr);
    gActiveSceneFeel = sceneFeel_.get();
    gGameDebugFeel = &debug_;
    debug_.Display_Null_render_names = 0;
    gRenderQueueCounters.objectCount = &objectCount_;
    gRenderQueueCounters.visibleCount = &visibleCount_;
    // A camera at (5000, 0, 5000) looking along -z, with a 90-degree frustum.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GlSetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 20000.0f);
    glMatrixMode(GL_MODELVIEW);
    view_ = Matrix::Identity();
    view_.m[3][0] = -5000.0f;
    view_.m[3][2] = -5000.0f;
    glLoadMatrixf(&view_.m[0][0]);
    gRenderingViewMatrix = &view_;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    SetOverlayFontTexture(0);
    if (fontTexture_) DeleteGLTexture(fontTexture_);
    gRenderingViewMatrix = nullptr;
    manager_.reset();
    gGame.CurrentFrame = savedFrame_;
    gGameDebugFeel = nullptr;
    gActiveSceneFeel = nullptr;
    LightFixture::TearDown();
  }
  // An object placed in the grid at (x, y, z) under the parent, its cells' boxes computed.
  template <typename T = CBaseObject>
  T* Placed(float x, float y, float z, CBaseObject* parent = nullptr) {
    auto* object = static_cast<T*>(manager_->AddObject(new T(), parent));
    object->SetPosition(x, y, z);
    object->UpdateSectorPlacement();
    CTerrainManager& grid = manager_->GetTerrain();
    for (int cx = object->cellRange[0]; cx <= object->cellRange[1]; ++cx) {
      for (int cz = object->cellRange[2]; cz <= object->cellRange[3]; ++cz) grid.ComputeCellBounds(cx, cz);
    }
    return object;
  }
  std::vector<CBaseObject*> Visible() {
    std::vector<CBaseObject*> objects;
    for (CBaseObject* o = manager_->GetVisibleList().GetFirst(); o; o = o->Visible_next) objects.push_back(o);
    return objects;
  }
  std::vector<CBaseObject*> Labels() {
    const CDynArray<CBaseObject*>& list = CObjectManager::GetDebugObjects();
    return std::vector<CBaseObject*>(list.begin(), list.end());
  }
  void Frame(int32_t pass, int32_t flags = 0) {
    ++gGame.CurrentFrame;
    manager_->RenderScene(pass, flags);
  }
  std::array<int, 3> Pixel(int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(const std::array<int, 3>& pixel, std::array<int, 3> expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], expected[i], 3) << what << " channel " << i;
  }

  std::unique_ptr<CSceneMainFeel> sceneFeel_;
  CGameDebugFeel debug_{FEEL_SCOPE_GLOBAL, nullptr};
  Matrix view_;
  float objectCount_ = -1.0f;
  float visibleCount_ = -1.0f;
  uint32_t savedFrame_ = 0;
  GLuint fontTexture_ = 0;
};

TEST_F(SceneRender, TheCommonPathDrawsTheVisibleObjectsAndPublishesTheStatistics) {
  CBaseObject* a = Placed(5000.0f, 0.0f, 4850.0f);
  CBaseObject* b = Placed(5020.0f, 0.0f, 4850.0f);
  Placed(5000.0f, 0.0f, 5200.0f);  // behind the camera
  Frame(1);
  EXPECT_EQ(Visible(), (std::vector<CBaseObject*>{a, b}));
  EXPECT_EQ(manager_->GetRenderedObjectStatistic(), 2.0f);
  EXPECT_EQ(objectCount_, 2.0f);
  EXPECT_GE(visibleCount_, 2.0f);
  // A pass type the table does not know takes the common path too.
  b->Hidden = 1;
  Frame(99);
  EXPECT_EQ(Visible(), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(objectCount_, 1.0f);
}

TEST_F(SceneRender, WithTheRenderFlagOffNothingIsDrawnAndTheStatisticsStay) {
  CBaseObject* a = Placed(5000.0f, 0.0f, 4850.0f);
  Frame(1);
  ASSERT_EQ(objectCount_, 1.0f);
  Placed(5020.0f, 0.0f, 4850.0f);
  manager_->SetRenderEnableFlag(false);
  Frame(1);
  EXPECT_EQ(Visible(), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(objectCount_, 1.0f);
  EXPECT_EQ(manager_->GetRenderedObjectStatistic(), 1.0f);
  manager_->SetRenderEnableFlag(true);
  Frame(1);
  EXPECT_EQ(objectCount_, 2.0f);
}

TEST_F(SceneRender, TheMapAndSchematicPassesLeaveTheListsAndStatisticsAsTheyWere) {
  debug_.Display_description = 2;  // "All objects"
  CBaseObject* a = Placed(5000.0f, 0.0f, 4850.0f);
  CBaseObject* b = Placed(5020.0f, 0.0f, 4850.0f);
  for (int32_t pass : {8, 9, 10}) {
    b->Hidden = 0;
    Frame(1);
    ASSERT_EQ(Visible(), (std::vector<CBaseObject*>{a, b}));
    ASSERT_EQ(Labels(), (std::vector<CBaseObject*>{a, b}));
    b->Hidden = 1;  // the common path would now drop it
    Frame(pass);
    EXPECT_EQ(Visible(), (std::vector<CBaseObject*>{a, b})) << pass;
    EXPECT_EQ(Labels(), (std::vector<CBaseObject*>{a, b})) << pass;
    EXPECT_EQ(objectCount_, 2.0f) << pass;
    EXPECT_EQ(manager_->GetRenderedObjectStatistic(), 2.0f) << pass;
  }
}

TEST_F(SceneRender, AnInvisibleAnimatedParentOfTwoVisibleChildrenIsAnimatedOnce) {
  auto* parent = Placed<CAnimatedObject>(5000.0f, 0.0f, 4850.0f);
  parent->Hidden = 1;
  manager_->AddObjectToAnimatedList(parent);
  auto* first = Placed<CAnimatedObject>(0.0f, 0.0f, 0.0f, parent);
  auto* second = Placed<CAnimatedObject>(20.0f, 0.0f, 0.0f, parent);
  manager_->AddObjectToAnimatedList(second);
  Frame(1);
  ASSERT_EQ(Visible(), (std::vector<CBaseObject*>{first, second}));
  EXPECT_EQ(parent->updates, 1);
  EXPECT_EQ(first->updates, 0) << "not animated";
  EXPECT_EQ(second->updates, 1);
  EXPECT_TRUE(manager_->GetTemporaryList().IsEmpty());
}

// Two visible objects mounted on a hidden animated host (a weapon on a character the camera does not see)
// make it animated once in the pass, before anything is drawn, so that they follow a fresh pose.
TEST_F(SceneRender, AHiddenAnimatedMountHostOfTwoVisibleObjectsIsAnimatedOnce) {
  auto* host = Placed<CAnimatedHost>(5000.0f, 0.0f, 4500.0f);
  host->Hidden = 1;
  manager_->AddObjectToAnimatedList(host);
  auto* sword = Placed<CAnimatedObject>(5000.0f, 0.0f, 4850.0f);
  auto* shield = Placed<CAnimatedObject>(5020.0f, 0.0f, 4850.0f);
  ASSERT_TRUE(sword->SetMountHierarchy(host));
  ASSERT_TRUE(shield->SetMountHierarchy(host));
  Frame(1);
  ASSERT_EQ(Visible(), (std::vector<CBaseObject*>{sword, shield}));
  EXPECT_EQ(host->updates, 1);
  EXPECT_TRUE(manager_->GetTemporaryList().IsEmpty());
  sword->ClearMountHierarchy(host);
  shield->ClearMountHierarchy(host);
}

// The screen rectangle and the target point through the current camera (0..1, y down): an object the
// camera looks at is centred, one to the right and above lies right of and above the centre; without a
// camera both corners are (0, 0).
TEST_F(SceneRender, TheScreenRectangleAndTargetPointFollowTheCurrentCamera) {
  CBaseObject* centre = Placed(4000.0f, 0.0f, 4000.0f);
  CBaseObject* aside = Placed(4030.0f, 20.0f, 4000.0f);
  CVector2 low, high, target;
  centre->Get2DRect(low, high);
  EXPECT_EQ(low.x, 0.0f);
  EXPECT_EQ(high.x, 0.0f);
  auto camera = std::make_unique<PerspectiveCamera>(kWidth, kHeight);
  camera->aspect = static_cast<float>(kWidth) / kHeight;
  camera->camPosition = Vector(4000.0f, 0.0f, 4000.0f, 1.0f);
  camera->camZoom = 50.0f;
  camera->UpdateViewMatrix();
  gCurrentCamera = std::move(camera);
  centre->Get2DRect(low, high);
  EXPECT_GT(low.x, 0.0f);
  EXPECT_GT(low.y, 0.0f);
  EXPECT_LT(high.x, 1.0f);
  EXPECT_LT(high.y, 1.0f);
  EXPECT_LT(low.x, 0.5f);
  EXPECT_GT(high.x, 0.5f);
  centre->GetTargetPoint(target);
  EXPECT_NEAR(target.x, 0.5f, 1e-3f);
  EXPECT_NEAR(target.y, 0.5f, 1e-3f);
  aside->GetTargetPoint(target);
  EXPECT_GT(target.x, 0.6f);
  EXPECT_LT(target.y, 0.4f);
  gCurrentCamera.reset();
}

TEST_F(SceneRender, ADeletedObjectLeavesTheVisibleListAndTheLabels) {
  debug_.Display_description = 2;
  CBaseObject* a = Placed(5000.0f, 0.0f, 4850.0f);
  CBaseObject* b = Placed(5020.0f, 0.0f, 4850.0f);
  Frame(1);
  ASSERT_EQ(Labels().size(), 2u);
  Delete(b);
  EXPECT_EQ(Visible(), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(Labels(), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(manager_->RenderDebugInfo(), 0);  // draws the one label left
}

TEST_F(SceneRender, TheLabelListFollowsDisplayDescription) {
  CBaseObject* plain = Placed(5000.0f, 0.0f, 4850.0f);
  CBaseObject* character = Placed(5020.0f, 0.0f, 4850.0f);
  character->typeBits |= TYPE_BASE_CHARACTER;
  CBaseObject* described = Placed(4980.0f, 0.0f, 4850.0f);
  described->debugString.Set("door");
  const struct {
    int32_t mode;
    std::vector<CBaseObject*> labels;
  } rows[] = {
      {0, {}},
      {1, {plain, character, described}},
      {2, {plain, character, described}},
      {3, {character}},
      {4, {described}},
      {5, {}},  // no object has physics
      {6, {}},
  };
  for (const auto& row : rows) {
    debug_.Display_description = row.mode;
    Frame(1);
    EXPECT_EQ(Labels(), row.labels) << row.mode;
  }
}

TEST_F(SceneRender, DistanceLabelsAreMetresWithOneDecimal) {
  char label[32];
  CObjectManager::FormatDistanceLabel(123.7f, label, sizeof label);
  EXPECT_STREQ(label, "12.3m");
  CObjectManager::FormatDistanceLabel(9.0f, label, sizeof label);
  EXPECT_STREQ(label, "0.9m");
}

TEST_F(SceneRender, WithoutLabelsTheDebugInfoLeavesTheDepthStateAlone) {
  debug_.Display_description = 4;  // "Objects with debugstring", and none has one
  Placed(5000.0f, 0.0f, 4850.0f);
  Frame(1);
  ASSERT_TRUE(Labels().empty());
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  EXPECT_EQ(manager_->RenderDebugInfo(), 0);
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(mask, GL_FALSE);
}

TEST_F(SceneRender, TheCameraClearsToTheSceneBackgroundOrTheAlternativeOne) {
  sceneFeel_->Background_color = Vector(0.2f, 0.4f, 0.6f, 1.0f);
  sceneFeel_->Alternative_background_color = Vector(1.0f, 0.0f, 0.0f, 1.0f);
  CScene* scene = manager_->GetRoot();
  scene->UpdateProperties();
  PerspectiveCamera camera(kWidth, kHeight);
  camera.renderMode = 11;
  camera.BeginFrame(nullptr);
  ExpectNear(Pixel(10, 10), {51, 102, 153}, "blend value 1: the background colour");
  // Channel 0 fully faded: the scene's blend value is 0.
  CObjectBlendChannel& channel = scene->blend.channels[0];
  channel.active = 1;
  channel.targetValue = 1.0f;
  camera.BeginFrame(nullptr);
  ExpectNear(Pixel(10, 10), {255, 0, 0}, "blend value 0: the alternative colour");
  gRenderingCamera = nullptr;
}

TEST_F(SceneRender, AGroupShowsItsRenderTextWhenTheSettingIsOn) {
  // A font page whose texels are all glyph: every character cell draws white.
  const uint8_t texel[4] = {255, 255, 255, 0};
  fontTexture_ = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 1, 1, texel, TEX_CLAMP_S | TEX_CLAMP_T);
  SetOverlayFontTexture(fontTexture_);
  auto* group = Placed<CGroupObject>(5000.0f, 0.0f, 4990.0f);  // 10 units ahead, at the centre
  group->Render_text.Set("WWWW");
  for (int setting : {0, 1}) {
    debug_.Display_Null_render_names = setting;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ResetRenderQueue(false);
    Frame(1);
    FlushRenderQueue(-1.0f);
    // The text runs right and down from the object's origin, 2 units (24 pixels) high.
    const std::array<int, 3> expected =
        setting ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 0};
    ExpectNear(Pixel(kWidth / 2 + 6, kHeight / 2 - 6), expected, setting ? "text" : "no text");
    ExpectNear(Pixel(kWidth / 2 - 20, kHeight / 2 + 20), {0, 0, 0}, "outside the text");
  }
}

TEST_F(SceneRender, TheSkyCylinderCoversTheRowsBetweenItsLimits) {
  CRenderEffect* colour = gHardwareShaderManager.GetBuiltInEffect(FX_NO_TEXTURE_CONSTANT_COLOR);
  ASSERT_NE(colour, nullptr);
  CSceneMainFeel& feel = *sceneFeel_;
  feel.Render_sky = 1;
  feel.Sky_cylinder_up_radius = feel.Sky_cylinder_down_radius = 100.0f;
  feel.Sky_cylinder_up_limit = 50.0f;
  feel.Sky_cylinder_down_limit = -50.0f;
  feel.Sky_cylinder_blend = 0;
  feel.Sky_cylinder_basic_shader.effect = colour;
  float* constant = feel.Sky_cylinder_basic_shader.block.values;
  constant[0] = 0.0f, constant[1] = 1.0f, constant[2] = 0.0f, constant[3] = 1.0f;
  CScene* scene = manager_->GetRoot();
  scene->UpdateProperties();
  ASSERT_NE(scene->GetSkyCylinderItem(), nullptr);
  EXPECT_EQ(scene->GetSkyCeilingItem(), nullptr) << "no ceiling shader";
  EXPECT_EQ(scene->GetSkyCylinderItem()->depthFunction, static_cast<GLenum>(CScene::kSkyDepthFunction));
  EXPECT_EQ(scene->GetSkyCylinderItem()->flags & RI_DEPTH_WRITE, 0);

  ResetRenderQueue(false);
  Frame(11);  // the game's pass draws the root first
  FlushRenderQueue(-1.0f);
  // 100 ahead, from 50 below to 50 above the eye: the middle half of the rows (60 .. 180 of 240).
  ExpectNear(Pixel(kWidth / 2, kHeight / 2), {0, 255, 0}, "the horizon");
  ExpectNear(Pixel(kWidth / 2, 70), {0, 255, 0}, "just above the lower limit");
  ExpectNear(Pixel(kWidth / 2, 170), {0, 255, 0}, "just below the upper limit");
  ExpectNear(Pixel(kWidth / 2, 50), {0, 0, 0}, "below the cylinder");
  ExpectNear(Pixel(kWidth / 2, 190), {0, 0, 0}, "above the cylinder");

  // With the sky switch off the root queues nothing.
  scene->SetSkySwitch(false);
  glClear(GL_COLOR_BUFFER_BIT);
  ResetRenderQueue(false);
  Frame(11);
  FlushRenderQueue(-1.0f);
  ExpectNear(Pixel(kWidth / 2, kHeight / 2), {0, 0, 0}, "no sky");
  feel.Sky_cylinder_basic_shader.effect = nullptr;
  gHardwareShaderManager.ReleaseEffect(colour);
}

}  // namespace
