// Assets made real in a world: parts at their places, bodies with the asset's masses, joints that hold.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/karma/KaAssetInstance.h"
#include "platform/karma/KarmaJoints.h"

namespace {

struct World {
  World() : universe(MstUniverseCreate(KaUniverseLimits{})) {
    MdtWorldSetGravity(MstUniverseGetWorld(universe), 0, -9.81f, 0);
  }
  ~World() { MstUniverseDestroy(universe); }
  MdtWorld* world() { return MstUniverseGetWorld(universe); }
  MstUniverse* universe;
};

// A failed read is reported here but does not stop the test, so callers must check the returned
// pointer themselves.
std::unique_ptr<KaAssetTree> Read(const char* text) {
  std::string error;
  std::unique_ptr<KaAssetTree> tree = KaReadAssetText(text, &error);
  EXPECT_TRUE(tree) << error;
  return tree;
}

float Distance(MdtBody* a, MdtBody* b) {
  float p[3], q[3];
  MdtBodyGetPosition(a, p);
  MdtBodyGetPosition(b, q);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

TEST(KaAssetInstance, PartsStandAtTheirPlacesAndJointsHoldThemTogether) {
  const auto tree = Read(
      "asset pair\n"
      "  part a\n    shape sphere 0.2\n    mass 2\n  end\n"
      "  part b\n    shape sphere 0.2\n    position 0 1 0\n  end\n"
      "  part post\n    shape box 0.1 0.1 0.1\n    body 0\n    position 3 0 0\n  end\n"
      "  joint ab ballandsocket\n    parts a b\n    position 0 0.5 0\n  end\n"
      "  joint path fixedpath\n    parts a world\n  end\n"
      "end\n");
  ASSERT_TRUE(tree);
  World w;
  // Rows of four with the translation in elements 12 to 14, here 10 5 0. Part b at 0 1 0 therefore
  // lands at 10 6 0, and the post at 3 0 0 gets x = 13.
  const float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 5, 0, 1};
  KaAssetInstance* instance = KaAssetInstanceCreate(tree->assets[0], w.world(), placement);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->parts.size(), 3u);
  MdtBody* a = instance->parts[0].body;
  MdtBody* b = instance->parts[1].body;
  ASSERT_TRUE(a && b);
  // A part with body 0 has a collision model but no dynamic body.
  EXPECT_EQ(instance->parts[2].body, nullptr);
  float p[3];
  MdtBodyGetPosition(b, p);
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[1], 6.0f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(a), 2.0f);
  float post[16];
  McdModelGetTransform(instance->parts[2].model, post);
  EXPECT_FLOAT_EQ(post[12], 13.0f);
  // The fixed path has no constraint of the kit; the ball joint keeps the two a unit apart.
  ASSERT_EQ(instance->joints.size(), 2u);
  EXPECT_EQ(instance->joints[1].constraint, nullptr);
  ASSERT_NE(instance->joints[0].constraint, nullptr);
  MdtBodySetLinearVelocity(b, 3, 0, 0);
  // Thirty steps make one second, in which free fall covers about 4.9 units. Part a starts at
  // height 5, so it must be well below 2 by then.
  for (int i = 0; i < 30; ++i) MdtWorldStep(w.world(), 1.0f / 30.0f);
  EXPECT_NEAR(Distance(a, b), 1.0f, 0.02f);
  MdtBodyGetPosition(a, p);
  EXPECT_LT(p[1], 2.0f);  // falling
  const int32_t constraints = MdtWorldGetConstraintCount(w.world());
  // The instance goes before the world does, since w is destroyed only at the end of the scope. Of
  // its two joints just the ball joint had a constraint, so the count drops by one.
  KaAssetInstanceDestroy(instance);
  EXPECT_EQ(MdtWorldGetConstraintCount(w.world()), constraints - 1);
}

}  // namespace
