// An object's two-channel fade: BlendObject on channel 0 (scripts) and channel 1 (automatic), the
// combined visibility, interrupted fades, the subtree flag and the templates that never blend
// automatically.

#include <gtest/gtest.h>

#include "game/Game.h"
#include "tests/scene/SceneFixture.h"

namespace {

// The game clock is a global that outlives each test, so it is saved on the way in and put back on
// the way out; fades are followed by setting it, without waiting.
class ObjectBlend : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    saved_ = gGame.CurrentFrameTime;
    At(0.0);
  }
  void TearDown() override {
    gGame.CurrentFrameTime = saved_;
    SceneFixture::TearDown();
  }
  // The game clock stands at that many seconds.
  static void At(double seconds) { gGame.CurrentFrameTime = CGameTime::FromSeconds(100.0 + seconds); }
  // Channels 0 and 1 give how far each has faded, from 0 to 1. Asking for 2 gives the combined
  // visibility, (1 - first) * (1 - second), with an inactive channel taking nothing away.
  static float Value(const CBaseObject* object, int channel) {
    return object->blend.GetValue(gGame.CurrentFrameTime, channel);
  }

  CGameTime saved_;
};

TEST_F(ObjectBlend, AFadeRunsFromZeroToItsTargetOverItsDuration) {
  CBaseObject* object = Make("Crate");
  EXPECT_EQ(Value(object, 2), 1.0f) << "no channel active";
  object->BlendObject(2.0f, 1.0f, 0);
  At(1.0);
  EXPECT_NEAR(Value(object, 0), 0.5f, 1e-4f);
  EXPECT_NEAR(Value(object, 2), 0.5f, 1e-4f);
  At(2.0);
  EXPECT_NEAR(Value(object, 0), 1.0f, 1e-4f);
  EXPECT_NEAR(Value(object, 2), 0.0f, 1e-4f);
  At(10.0);
  EXPECT_NEAR(Value(object, 0), 1.0f, 1e-4f) << "the channel stays at its target";
}

// The new fade starts at the 0.5 reached so far and takes its full two seconds for the remaining
// way: 0.25 after one second, 0 after two.
TEST_F(ObjectBlend, AnInterruptedFadeContinuesFromWhereItWas) {
  CBaseObject* object = Make("Crate");
  object->BlendObject(2.0f, 1.0f, 0);
  At(1.0);
  object->BlendObject(2.0f, 0.0f, 0);
  EXPECT_NEAR(Value(object, 0), 0.5f, 1e-4f);
  At(2.0);
  EXPECT_NEAR(Value(object, 0), 0.25f, 1e-4f);
  At(3.0);
  EXPECT_NEAR(Value(object, 0), 0.0f, 1e-4f);
  EXPECT_TRUE(object->blend.channels[0].active) << "once active, a channel stays active";
  EXPECT_NEAR(Value(object, 2), 1.0f, 1e-4f);
}

TEST_F(ObjectBlend, ADurationOfZeroSetsTheTargetAtOnceAndTwoChannelsMultiply) {
  CBaseObject* object = Make("Crate");
  object->BlendObject(0.0f, 0.5f, 0);
  EXPECT_EQ(Value(object, 0), 0.5f);
  // The last argument is a set of flags, not a channel number: 2 selects channel 1, and 1 includes
  // the children. Two halves leave 0.5 * 0.5 = 0.25 visible.
  object->BlendObject(0.0f, 0.5f, 2);
  EXPECT_EQ(Value(object, 1), 0.5f);
  EXPECT_NEAR(Value(object, 2), 0.25f, 1e-6f);
}

// A child whose template never blends automatically is skipped under a mesh, but fades along with
// a character or an item.
TEST_F(ObjectBlend, TheSubtreeFlagFadesTheChildrenAndAutomaticFadesSkipNeverBlendingTemplates) {
  test::CCrateTemplate& never = Template("Pillar");
  never.Never_blend_automatically = 1;
  const struct {
    uint32_t parentType;
    bool childFades;
  } rows[] = {{TYPE_MESH, false}, {TYPE_BASE_CHARACTER, true}, {TYPE_ITEM, true}};
  for (const auto& row : rows) {
    CBaseObject* parent = Make();
    // Assigned, not added, so that the parent has no type but the row's.
    parent->typeBits = row.parentType;
    CBaseObject* plainChild = Make(nullptr, parent);
    CBaseObject* neverChild = manager_->AddObject(never.CreateObject(), parent);
    // 3 is both flags: the automatic channel and the subtree.
    parent->BlendObject(0.0f, 1.0f, 3);
    EXPECT_TRUE(parent->blend.channels[1].active) << row.parentType;
    EXPECT_TRUE(plainChild->blend.channels[1].active) << row.parentType;
    EXPECT_EQ(neverChild->blend.channels[1].active != 0, row.childFades) << row.parentType;
    EXPECT_FALSE(parent->blend.channels[0].active) << "flag 2 uses channel 1 only";
    // Without flag 1 only the object itself fades.
    CBaseObject* other = Make(nullptr, parent);
    parent->BlendObject(0.0f, 1.0f, 0);
    EXPECT_FALSE(other->blend.channels[0].active);
    Delete(parent);
  }
}

}  // namespace
