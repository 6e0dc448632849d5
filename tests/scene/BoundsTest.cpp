// The object towards the renderer and the editor: boxes, the frame-cached visibility, selection,
// freezing and hiding, the draw colour and the render-data hooks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/settings/RenderingFeel.h"
#include "game/Game.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "tests/scene/SceneFixture.h"

namespace {

// Checks what an object reports to the renderer and the editor: world boxes, visibility, selection
// state, colours, render data and screen position. The tests steer it through globals, namely the
// current frame number, the rendering settings and the current camera, which are put back or
// cleared afterwards. Visibility depends on the frame number, because an answer is kept until that
// number changes. A separate test outside the fixture compares the world box function with the two
// Expand variants on random input.
class Bounds : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    savedFrame_ = gGame.CurrentFrame;
    // The global points into this fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    gRenderingFeel = &rendering_;
  }
  void TearDown() override {
    gRenderingFeel = nullptr;
    gGame.CurrentFrame = savedFrame_;
    SceneFixture::TearDown();
  }
  // The bits are added to the type the object already has, so 0 leaves it as it is. The position
  // is relative to the parent.
  CBaseObject* MakeKind(uint32_t bits, CBaseObject* parent, float x, float y, float z) {
    CBaseObject* object = Make(nullptr, parent);
    object->typeBits |= bits;
    object->SetPosition(x, y, z);
    return object;
  }

  // Each test gets a new fixture, so a setting switched on in one test does not reach the next.
  CRenderingFeel rendering_{FEEL_SCOPE_GLOBAL, nullptr};
  uint32_t savedFrame_ = 0;
};

void ExpectBox(const CBoundingBox& box, CVector3 min, CVector3 max, const char* what) {
  EXPECT_NEAR(box.min.x, min.x, 1e-3f) << what;
  EXPECT_NEAR(box.min.y, min.y, 1e-3f) << what;
  EXPECT_NEAR(box.min.z, min.z, 1e-3f) << what;
  EXPECT_NEAR(box.max.x, max.x, 1e-3f) << what;
  EXPECT_NEAR(box.max.y, max.y, 1e-3f) << what;
  EXPECT_NEAR(box.max.z, max.z, 1e-3f) << what;
}

TEST_F(Bounds, TheGlobalBoxHoldsTheTurnedLocalBox) {
  CBaseObject* object = Make();
  object->SetPosition(0.0f, 0.0f, 0.0f);
  CBoundingBox box;
  object->GetGlobalBB(box);
  ExpectBox(box, {-10, -10, -10}, {10, 10, 10}, "unturned");
  object->SetRotation(CVector3(0.0f, 45.0f, 0.0f));
  object->SetPosition(100.0f, 0.0f, 0.0f);
  object->GetGlobalBB(box);
  // A square of half side 10 turned by 45 degrees reaches 10 * cos 45 + 10 * sin 45 = 14.1421
  // along x and z; y keeps its 10.
  ExpectBox(box, {100 - 14.1421f, -10, -14.1421f}, {100 + 14.1421f, 10, 14.1421f},
            "turned 45 degrees about y");
}

TEST_F(Bounds, TheHierarchyBoxTakesTheChildrenTheMasksLetThrough) {
  CBaseObject* parent = Make();
  CBaseObject* mesh = MakeKind(TYPE_MESH, parent, 100, 0, 0);
  MakeKind(TYPE_MESH, mesh, 0, 0, 50);  // the mesh's own child
  MakeKind(TYPE_MESH | TYPE_BASE_CHARACTER, parent, -100, 0, 0);
  MakeKind(TYPE_ITEM, parent, 0, 100, 0);
  // The parent's own box counts whatever the masks say. In the first case the mesh at x = 100
  // gives 110 and its child at z = 50 gives 60, while the character at x = -100 is kept out. An
  // include mask of 0 takes all the children and the exclude mask then has no effect: the second
  // box reaches -110 through that same character. In the last case no child matches, so the
  // parent's box stands alone.
  struct Case {
    uint32_t include, exclude;
    CVector3 min, max;
  } cases[] = {
      {TYPE_MESH, TYPE_BASE_CHARACTER, {-10, -10, -10}, {110, 10, 60}},
      {0, TYPE_BASE_CHARACTER, {-110, -10, -10}, {110, 110, 60}},
      {TYPE_ITEM, 0, {-10, -10, -10}, {10, 110, 10}},
      {TYPE_LIGHT, 0, {-10, -10, -10}, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    CBoundingBox box;
    parent->GetHierarchyBoundingBox(box, c.include, c.exclude);
    ExpectBox(box, c.min, c.max, "masks");
  }
}

TEST_F(Bounds, VisibilityIsTestedOncePerFrame) {
  CBaseObject* object = Make();
  gGame.CurrentFrame = 7;
  // The counter is global and keeps running, so only its growth is checked.
  const int32_t tests = gObjectVisibilityTests;
  EXPECT_TRUE(object->IsVisible(nullptr, 1, 0));
  EXPECT_EQ(gObjectVisibilityTests, tests + 1);
  // Hiding does not drop the answer already kept for frame 7; it shows from frame 8 on.
  object->Hidden = 1;
  EXPECT_TRUE(object->IsVisible(nullptr, 1, 0));  // the frame's answer
  EXPECT_EQ(gObjectVisibilityTests, tests + 1);
  gGame.CurrentFrame = 8;
  EXPECT_FALSE(object->IsVisible(nullptr, 1, 0));
  EXPECT_EQ(gObjectVisibilityTests, tests + 2);

  struct Case {
    const char* what;
    void (*set)(CBaseObject*);
  } cases[] = {
      {"hidden", [](CBaseObject* o) { o->Hidden = 1; }},
      {"merged into an optimisation result", [](CBaseObject* o) { o->Optimized = 1; }},
      {"suppressed by its fade", [](CBaseObject* o) { o->fade.suppressed = 1; }},
  };
  for (const Case& c : cases) {
    CBaseObject* other = Make();
    // Each new frame number forces a real test. The object is first seen as visible, so the later
    // refusal can come only from the one field that the case sets.
    ++gGame.CurrentFrame;
    EXPECT_TRUE(other->IsVisible(nullptr, 1, 0)) << c.what;
    c.set(other);
    ++gGame.CurrentFrame;
    EXPECT_FALSE(other->IsVisible(nullptr, 1, 0)) << c.what;
  }
}

TEST_F(Bounds, SelectionFollowsTheModesAndRefusesFrozenObjectsAndGroupParts) {
  CBaseObject* parent = Make("Parent");
  CBaseObject* child = Make("Child", parent);
  CBaseObject* grandchild = Make("Grandchild", child);
  // A mode is one action combined with flags; SELMODE_DOWNTREE carries the action to the children
  // and their children.
  parent->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  EXPECT_TRUE(parent->IsSelected() && child->IsSelected() && grandchild->IsSelected());
  EXPECT_EQ(grandchild->drawColour.x, 1.0f);
  EXPECT_EQ(grandchild->drawColour.w, 1.0f);
  parent->Select(SELMODE_TOGGLE | SELMODE_DOWNTREE);
  EXPECT_FALSE(parent->IsSelected() || child->IsSelected() || grandchild->IsSelected());
  // Without the downtree flag only the object itself changes.
  parent->Select(SELMODE_TOGGLE);
  EXPECT_TRUE(parent->IsSelected());
  EXPECT_FALSE(child->IsSelected());
  // Frozen objects and parts of an expanded group template are not selected.
  child->Frozen = 1;
  // The two reasons for refusal sit on different objects, so each is checked by itself.
  grandchild->stateFlags |= CBaseObject::STATE_GROUP_MEMBER;
  parent->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  EXPECT_FALSE(child->IsSelected());
  EXPECT_FALSE(grandchild->IsSelected());
  // A mode part other than 1, 2 and 4 changes nothing.
  parent->Select(3);
  // The parent was selected before the call and stays so.
  EXPECT_TRUE(parent->IsSelected());
}

TEST_F(Bounds, AnUnselectedObjectTakesItsTemplatesWireframeColour) {
  test::CCrateTemplate& crate = Template();
  crate.Wireframe_color = Vector(0.1f, 0.2f, 0.3f, 1.0f);
  CBaseObject* object = manager_->CreateObjectFromTemplateObject(&crate, nullptr);
  ASSERT_NE(object, nullptr);
  object->Select(SELMODE_SELECT);
  EXPECT_EQ(object->drawColour.y, 1.0f);
  // Writing the field directly, unlike Freeze(true), leaves the object selected. The refused
  // Select below must therefore also clear the selection and bring back the template's colour.
  object->Frozen = 1;
  object->Select(SELMODE_SELECT);  // refused: the object is frozen
  EXPECT_FALSE(object->IsSelected());
  EXPECT_EQ(object->drawColour.x, 0.1f);
  EXPECT_EQ(object->drawColour.y, 0.2f);
  EXPECT_EQ(object->drawColour.z, 0.3f);
}

TEST_F(Bounds, FreezingAndHidingDeselect) {
  CBaseObject* parent = Make("Parent");
  CBaseObject* child = Make("Child", parent);
  parent->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  parent->Freeze(true);
  EXPECT_EQ(parent->Frozen, 1);
  EXPECT_FALSE(parent->IsSelected());
  // Freezing reaches only the object itself, so the child keeps its selection.
  EXPECT_TRUE(child->IsSelected());
  parent->Select(SELMODE_SELECT);
  EXPECT_FALSE(parent->IsSelected());
  parent->Freeze(false);
  parent->Select(SELMODE_SELECT);
  EXPECT_TRUE(parent->IsSelected());

  // The second argument takes the children along. The later Hide(false, false) leaves it out, so
  // the child remains hidden under a visible parent.
  parent->Hide(true, true);
  EXPECT_EQ(parent->Hidden, 1);
  EXPECT_EQ(child->Hidden, 1);
  EXPECT_FALSE(parent->IsSelected() || child->IsSelected());
  parent->Hide(false, false);
  EXPECT_EQ(parent->Hidden, 0);
  EXPECT_EQ(child->Hidden, 1);
}

TEST_F(Bounds, HierarchiesInWireframeTakeTheColourOfTheirTopGroup) {
  CBaseObject* top = Make("Top");
  CBaseObject* middle = Make("Middle", top);
  CBaseObject* deep = Make("Deep", middle);
  // Three different colours, so the x value tells whose was used: 0.1 top, 0.9 middle, 0.5 deep.
  top->groupColour = Vector(0.1f, 0.2f, 0.3f, 1.0f);
  middle->groupColour = Vector(0.9f, 0.9f, 0.9f, 1.0f);
  deep->groupColour = Vector(0.5f, 0.5f, 0.5f, 1.0f);
  deep->drawColour = Vector(0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(deep->GetDrawColor().y, 1.0f);  // the setting is off
  rendering_.Display_hierarchies_in_wireframe = 1;
  EXPECT_EQ(deep->GetDrawColor().x, 0.1f);
  EXPECT_EQ(middle->GetDrawColor().x, 0.1f);
  EXPECT_EQ(top->GetDrawColor().x, 0.1f);  // its own
  // Selection comes before the group colour, even with the setting on.
  deep->Select(SELMODE_SELECT);
  EXPECT_EQ(deep->GetDrawColor().x, 1.0f);  // selected: white
  EXPECT_EQ(deep->GetTopParent(), top);
  // The search stops below the scene root, so an object directly under the root is its own top
  // parent.
  EXPECT_EQ(top->GetTopParent(), top);
}

TEST_F(Bounds, AMergedObjectIsValidWhileItsResultExists) {
  CBaseObject* result = Make("Result");
  // 2 marks the result of a merge and 1 an object merged into one.
  result->Optimized = 2;
  CBaseObject* merged = Make("Merged");
  merged->Optimized = 1;
  // The link is an id and not a pointer, so it can outlive the result without pointing at a
  // deleted object.
  merged->Optimized_source = result->GetId();
  EXPECT_TRUE(result->IsOptimizationResult());
  EXPECT_EQ(merged->OptimizationResult(), result->GetId());
  EXPECT_TRUE(merged->ValidateOptimizedObject());
  Delete(result);
  EXPECT_FALSE(merged->ValidateOptimizedObject());
  merged->Optimized = 0;
  // An object that is not merged is valid although Optimized_source still holds the id of the
  // deleted result.
  EXPECT_TRUE(merged->ValidateOptimizedObject());
}

TEST_F(Bounds, RenderingCountsTheCallAndMakesTheRenderDataReady) {
  CBaseObject* object = Make();
  const int32_t calls = gObjectRenderCalls;
  object->Render(1, 0, 0);
  EXPECT_EQ(gObjectRenderCalls, calls + 1);
  // Render creates the missing data itself; no rebuild was asked for before it.
  EXPECT_EQ(object->renderDataReady, 1);
  // With the creation delayed, a rebuild that is not forced leaves the object without render data.
  rendering_.Delay_NRA_data_creation = 1;
  object->RebuildRenderData(false);
  EXPECT_EQ(object->renderDataReady, 0);
  // Asking for the data outright creates it even while the delay setting is on.
  EXPECT_TRUE(object->EnsureRenderDataAt(CGameTime()));
  EXPECT_EQ(object->renderDataReady, 1);
}

}  // namespace

// The world box of a local box against both paths of Expand, bit for bit, over random boxes and
// matrices with zeros, signed zeros, huge values, infinities and NaNs mixed in.
TEST(WorldBox, IsExactlyWhatExpandGivesOnBothPaths) {
  // The fixed seed repeats the same sequence, so a failing case number can be run again.
  std::mt19937 random(7031u);
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            3.0e38f,
                            -3.0e38f,
                            1.0e-40f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  // Of 16 equally likely picks, 2 give a special value, 2 a whole number from -3 to 3, which often
  // hits zero, and 12 any value within the spread.
  const auto value = [&](float spread) {
    const unsigned pick = random() % 16;
    if (pick < 2) return specials[random() % std::size(specials)];
    if (pick < 4) return std::round(std::uniform_real_distribution<float>(-3.0f, 3.0f)(random));
    return std::uniform_real_distribution<float>(-spread, spread)(random);
  };
  // Comparing bytes treats a NaN as equal to the same NaN and tells 0 from -0; comparing with ==
  // would do the opposite in both cases.
  const auto same = [](const CBoundingBox& a, const CBoundingBox& b) {
    return std::memcmp(&a, &b, sizeof(CBoundingBox)) == 0;
  };
  int fast = 0;
  for (int i = 0; i < 200000; ++i) {
    CBoundingBox local;
    local.min = Vector(value(50.0f), value(50.0f), value(50.0f), 1.0f);
    // Adding an absolute value keeps max at or above min for ordinary numbers, so a box is
    // normally valid.
    local.max = Vector(local.min.x + std::fabs(value(50.0f)), local.min.y + std::fabs(value(50.0f)),
                       local.min.z + std::fabs(value(50.0f)), 1.0f);
    if (i % 7 == 0) std::swap(local.min.y, local.max.y);  // now and then an invalid box
    Matrix m;
    for (auto& row : m.m) {
      // One matrix in three stays mostly within 1, the range of a rotation; the others spread to
      // 1000.
      for (float& element : row) element = value(i % 3 == 0 ? 1.0f : 1000.0f);
    }
    CBoundingBox sse, scalar, world;
    sse.ExpandSSE(local, m);
    scalar.ExpandScalar(local, m);
    WorldBoxOf(local, m, world);
    ASSERT_TRUE(same(world, sse)) << "case " << i;
    ASSERT_TRUE(same(world, scalar)) << "case " << i;
    // Counts the boxes with an ordinary min.x, so the test can't pass on infinities, NaNs and
    // zeros alone.
    if (std::isfinite(world.min.x) && world.min.x != 0.0f) ++fast;
  }
  // At least a quarter of the 200000 cases have to be ordinary.
  EXPECT_GT(fast, 50000);
}

// The screen rectangle and target point go through the current camera's view and projection: with a
// view that leaves the world as it is and a projection whose w is the depth, the box's corner (10, 10, 90)
// (the object's box is -10..10 round (0, 0, 100)) lands at x = (10 / 90 + 1) / 2 and, y growing
// downwards, at y = 1 - that; the target point, the centre, in the middle. Without a camera that keeps
// a projection both are (0, 0).
TEST_F(Bounds, TheScreenRectangleAndTargetPointGoThroughTheCurrentCamera) {
  CBaseObject* object = MakeKind(0, nullptr, 0.0f, 0.0f, 100.0f);
  CVector2 low, high, centre;
  // The current camera is moved out here and moved back at the end, which also destroys the test's
  // own camera.
  std::unique_ptr<CCamera> saved = std::move(gCurrentCamera);
  gCurrentCamera = std::make_unique<CCamera>(640, 480);  // no projection
  object->Get2DRect(low, high);
  object->GetTargetPoint(centre);
  EXPECT_EQ(low.x, 0.0f);
  EXPECT_EQ(high.y, 0.0f);
  EXPECT_EQ(centre.x, 0.0f);

  auto camera = std::make_unique<GameCamera>(640, 480);
  camera->viewMatrix = Matrix::Identity();
  // Points are row vectors, so the 1 at the end of the third row copies z into w, and the division
  // by w is a division by depth.
  camera->lastProjection = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
  gCurrentCamera = std::move(camera);
  object->Get2DRect(low, high);
  // The near face, at depth 100 - 10 = 90, decides the rectangle: 10 / 90 is more than the far
  // face's 10 / 110. The result is about 0.556, and 0.444 on the opposite side.
  const float corner = (10.0f / 90.0f + 1.0f) * 0.5f;
  EXPECT_NEAR(high.x, corner, 1e-5f);
  EXPECT_NEAR(low.x, 1.0f - corner, 1e-5f);
  EXPECT_NEAR(low.y, 1.0f - corner, 1e-5f);  // the top edge: y = +10 is up
  EXPECT_NEAR(high.y, corner, 1e-5f);
  object->GetTargetPoint(centre);
  EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
  // The view moves the world: the camera 20 to the right shifts the object left on the screen.
  static_cast<GameCamera&>(*gCurrentCamera).viewMatrix =
      Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -20, 0, 0, 1);
  // The changed view counts at once: the centre moves to x = -20 at depth 100, which gives (-0.2 +
  // 1) / 2 = 0.4.
  object->GetTargetPoint(centre);
  EXPECT_NEAR(centre.x, (-20.0f / 100.0f + 1.0f) * 0.5f, 1e-5f);
  gCurrentCamera = std::move(saved);
}
