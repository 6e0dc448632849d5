// Key tracks and animation sources: interpolation and extrapolation of scalar tracks, the Euler and
// quaternion conversions, rotation interpolation by Keyframe_interpolation, the rotation keys built at
// load, the text track reader and the procedural rotation.
#include "mesh/animation/AnimSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/settings/RenderingFeel.h"
#include "mesh/animation/TextCursor.h"
#include "tests/mesh/animation/AnimationFixture.h"

namespace {

using AnimSource = test::AnimationFixture;

std::vector<CAnimKey> Keys(std::initializer_list<CAnimKey> keys) {
  return std::vector<CAnimKey>(keys);
}

TEST_F(AnimSource, ScalarTracksInterpolateAndExtrapolateByTheirModes) {
  const struct {
    int32_t before, after;
    float time, expected;
  } cases[] = {
      {3, 3, 0.25f, 2.5f},    // inside
      {3, 0, 2.0f, 10.0f},    // hold after
      {3, 1, 2.0f, 10.0f},    // hold after
      {3, 3, 2.0f, 20.0f},    // the last segment extends
      {3, 2, 1.5f, 5.0f},     // cycle after
      {0, 3, -1.0f, 0.0f},    // hold before
      {3, 3, -1.0f, -10.0f},  // the first segment extends
      {2, 3, -0.75f, 2.5f},   // cycle before
      {2, 3, -1e9f, 0.0f},    // a large negative time wraps in one step
  };
  for (const auto& c : cases) {
    CKeyedAnimSource source("Hips", 0);
    source.SetTrack(CKeyedAnimSource::TRANSX, Keys({{0.0f, 0.0f}, {10.0f, 1.0f}}), c.before, c.after);
    EXPECT_NEAR(source.EvaluateTrack(CKeyedAnimSource::TRANSX, c.time), c.expected, 1e-4f)
        << c.before << " " << c.after << " t=" << c.time;
  }
}

TEST_F(AnimSource, AZeroPeriodCycleHoldsTheFirstKey) {
  CKeyedAnimSource source("Hips", 0);
  source.SetTrack(CKeyedAnimSource::TRANSY, Keys({{4.0f, 1.0f}, {8.0f, 1.0f}}), 2, 2);
  EXPECT_EQ(source.EvaluateTrack(CKeyedAnimSource::TRANSY, -5.0f), 4.0f);
  EXPECT_EQ(source.EvaluateTrack(CKeyedAnimSource::TRANSY, 7.0f), 4.0f);
  // Two keys at one time inside the range: the earlier key.
  EXPECT_EQ(source.EvaluateTrack(CKeyedAnimSource::TRANSY, 1.0f), 4.0f);
}

TEST_F(AnimSource, MissingTracksGiveTheBasePoseAndStaticSourcesTheWholeBasePose) {
  CKeyedAnimSource source("Hips", 0);
  CPoseTransform base = IdentityPose();
  base.scale = CVector3(2, 3, 4);
  base.translation = CVector3(5, 6, 7);
  source.SetBasePose(base);
  CPoseTransform out;
  source.Evaluate(out, 0.5f);
  EXPECT_EQ(out.scale.y, 3.0f);
  EXPECT_EQ(out.translation.z, 7.0f);
  source.SetTrack(CKeyedAnimSource::TRANSX, Keys({{1.0f, 0.0f}, {3.0f, 1.0f}}), 3, 3);
  source.Evaluate(out, 0.5f);
  EXPECT_EQ(out.translation.x, 2.0f);
  EXPECT_EQ(out.translation.y, 6.0f);
  EXPECT_EQ(out.scale.z, 4.0f);
  EXPECT_EQ(out.rotation[0], 1.0f);
  EXPECT_EQ(source.GetLength(), 1.0f);
}

TEST_F(AnimSource, EulerAnglesAndQuaternionsConvertBothWays) {
  float q[4];
  EulerToQuaternion(90, 0, 0, q);
  EXPECT_NEAR(q[0], 0.7071f, 1e-4f);
  EXPECT_NEAR(q[1], 0.7071f, 1e-4f);
  EXPECT_NEAR(q[2], 0.0f, 1e-6f);
  EXPECT_NEAR(q[3], 0.0f, 1e-6f);
  const struct { float x, y, z; } cases[] = {{90, 0, 0}, {0, 0, 0}, {-90, 0, 0}, {10, 20, 30}, {0, 0, 200}};
  for (const auto& c : cases) {
    EulerToQuaternion(c.x, c.y, c.z, q);
    CProcAnimRotation rotation;
    rotation.SetFromQuaternion(q);
    auto wrap = [](float a) { return std::fmod(a + 360.0f, 360.0f); };
    EXPECT_NEAR(rotation.GetAngles()[0], wrap(c.x), 1e-3f) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(rotation.GetAngles()[1], wrap(c.y), 1e-3f);
    EXPECT_NEAR(rotation.GetAngles()[2], wrap(c.z), 1e-3f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(rotation.GetAngles()[i], 0.0f);
      EXPECT_LT(rotation.GetAngles()[i], 360.0f);
    }
  }
}

class RotationKeys : public test::AnimationFixture {
 protected:
  void SetUp() override {
    AnimationFixture::SetUp();
    gRenderingFeel = &feel_;
  }
  void TearDown() override {
    gRenderingFeel = nullptr;
    AnimationFixture::TearDown();
  }
  // Rotation keys about Z at times 0 and 1.
  void Build(CKeyedAnimSource& source, float first, float second) {
    source.SetTrack(CKeyedAnimSource::ROTX, Keys({{0, 0}, {0, 1}}), 3, 3);
    source.SetTrack(CKeyedAnimSource::ROTY, Keys({{0, 0}, {0, 1}}), 3, 3);
    source.SetTrack(CKeyedAnimSource::ROTZ, Keys({{first, 0}, {second, 1}}), 3, 3);
    ASSERT_EQ(source.BuildRotationKeys(nullptr, true), 2);
  }
  CRenderingFeel feel_{FEEL_SCOPE_LOCAL, "Rendering"};
};

TEST_F(RotationKeys, InterpolationFollowsTheSetting) {
  CKeyedAnimSource source("Hips", 0);
  Build(source, 0, 180);
  float q[4];
  // Spline (the default): halfway along the arc (the two arcs are equal: the dot product is 0, up to
  // rounding that picks the side); a linear blend would give 0.5 and 0.5.
  source.EvaluateRotation(q, 0.5f);
  EXPECT_NEAR(q[0], 0.7071f, 1e-4f);
  EXPECT_NEAR(std::fabs(q[3]), 0.7071f, 1e-4f);
  // Constant: the later key of the pair for every time inside it.
  feel_.Keyframe_interpolation = 0;
  source.EvaluateRotation(q, 0.1f);
  EXPECT_NEAR(q[0], 0.0f, 1e-4f);
  EXPECT_NEAR(q[3], 1.0f, 1e-4f);
  // Any other value: key 0.
  feel_.Keyframe_interpolation = 7;
  source.EvaluateRotation(q, 0.9f);
  EXPECT_EQ(q[0], 1.0f);
}

TEST_F(RotationKeys, CloseKeysBlendLinearlyWithoutNormalising) {
  CKeyedAnimSource source("Hips", 0);
  Build(source, 10, 20);
  float a[4], b[4], q[4];
  EulerToQuaternion(0, 0, 10, a);
  EulerToQuaternion(0, 0, 20, b);
  feel_.Keyframe_interpolation = 1;
  source.EvaluateRotation(q, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(q[i], 0.5f * a[i] + 0.5f * b[i]);
}

TEST_F(RotationKeys, UnequalRotationTracksAreCutToTheShortest) {
  CKeyedAnimSource source("Hips", 0);
  source.SetTrack(CKeyedAnimSource::ROTX, Keys({{0, 0}, {0, 1}, {0, 2}}), 3, 3);
  source.SetTrack(CKeyedAnimSource::ROTY, Keys({{0, 0}, {0, 1}}), 3, 3);
  source.SetTrack(CKeyedAnimSource::ROTZ, Keys({{0, 0}, {0, 1}}), 3, 3);
  EXPECT_EQ(source.BuildRotationKeys(nullptr, true), 2);
  EXPECT_EQ(CountLogged("Behold! Unequal keys number in rotations!"), 1);
  EXPECT_EQ(source.GetKeyCount(CKeyedAnimSource::ROTX), 2);
}

TEST_F(AnimSource, TheTextTrackReaderFindsItsTrackAndKeys) {
  const std::string text =
      "  ANIM etrny 0\n"
      "  BEFORE 2 AFTER 0\n"
      "  SKIP 1\n"
      "  SKIP word\n"
      "  KEYS 2\n"
      "  TIME 0.0 VALUE 1.5\n"
      "  LEFT_SLOPE 9 X 9\n"
      "  INTERPOLATION SPLINE\n"
      "  TIME 2.0 VALUE 3.5\n"
      "  INTERPOLATION CONSTANT\n";
  CTextCursor cursor(text);
  CKeyedAnimSource source("Hips", 0);
  ASSERT_TRUE(source.ReadTextTrack(cursor));
  ASSERT_EQ(source.GetKeyCount(CKeyedAnimSource::TRANSY), 2);
  EXPECT_EQ(source.GetKeys(CKeyedAnimSource::TRANSY)[1], (CAnimKey{3.5f, 2.0f}));
  EXPECT_EQ(source.GetBeforeMode(CKeyedAnimSource::TRANSY), 2);
  EXPECT_EQ(source.GetAfterMode(CKeyedAnimSource::TRANSY), 0);
  EXPECT_FALSE(source.IsStatic());
  EXPECT_EQ(source.EvaluateTrack(CKeyedAnimSource::TRANSY, 1.0f), 2.5f);

  // No track word in the name, or keys the text does not hold: the read fails.
  for (const char* bad : {"  ANIM position 0\n  BEFORE 2 AFTER 0\n  S 1\n  S w\n  KEYS 0\n",
                          "  ANIM rotx 0\n  BEFORE 2 AFTER 0\n  S 1\n  S w\n  KEYS 5\n  TIME 0 V 1\n"}) {
    CTextCursor badCursor(bad);
    CKeyedAnimSource other("Hips", 0);
    EXPECT_FALSE(other.ReadTextTrack(badCursor)) << bad;
  }
}

TEST_F(AnimSource, AProceduralRotationIgnoresTimeAndHasLengthOne) {
  CProcAnimRotation rotation("JawsDown", 0);
  EXPECT_EQ(rotation.GetKind(), CAnimSource::KIND_PROC_ROTATION);
  EXPECT_EQ(rotation.GetLength(), 1.0f);
  rotation.SetAngleX(90);
  rotation.SetOffset(CVector3(1, 2, 3));
  CPoseTransform a, b;
  rotation.Evaluate(a, 0.0f);
  rotation.Evaluate(b, 55.0f);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  EXPECT_NEAR(a.rotation[1], 0.7071f, 1e-4f);
  EXPECT_EQ(a.translation.y, 2.0f);
  EXPECT_EQ(a.scale.x, 1.0f);
}

}  // namespace
