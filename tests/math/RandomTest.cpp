#include "math/Random.h"

#include <gtest/gtest.h>

#include "math/RuntimeRandom.h"

namespace {

TEST(Random, StreamsFollowTheClassicSequenceIndependently) {
  ResetRandomStreams();
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(RandomInt(3), value);
  EXPECT_EQ(RandomInt(1), 41);  // stream 3 did not move stream 1
  SetRandomSeed(3, 1);
  EXPECT_EQ(RandomInt(3), 41);
  EXPECT_EQ(GetRandomSeed(3), 1u * 214013u + 2531011u);
}

TEST(Random, ScaledFormsAndMultiples) {
  ResetRandomStreams();
  EXPECT_FLOAT_EQ(RandomFloat(0), 41.0f / 32767.0f);
  EXPECT_EQ(RandomIntScaled(0, 32767), 18467);
  EXPECT_EQ(RandomMultiple(2.5f, 0), 0.0f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomMultiple(2.5f, 1), 2.5f);
  ResetRandomStreams();
  EXPECT_EQ(RandomMultiple(1.0f, 10), 2.0f);  // 41 mod 10 + 1
}

}  // namespace

// The runtime generator: the classic sequence from seed 1, its own state apart from the streams.
TEST(Random, TheRuntimeGeneratorKeepsItsOwnStateApartFromTheStreams) {
  ResetRandomStreams();
  RuntimeSrand(1);
  EXPECT_EQ(RuntimeRand(), 41);
  EXPECT_EQ(RuntimeRand(), 18467);
  EXPECT_EQ(GetRandomSeed(0), 1u);
  EXPECT_EQ(RandomInt(0), 41);  // the streams do not move with it
  RuntimeSrand(7);
  const int first = RuntimeRand();
  RuntimeSrand(7);
  EXPECT_EQ(RuntimeRand(), first);
  EXPECT_EQ(RandomInt(0), 18467);
}
