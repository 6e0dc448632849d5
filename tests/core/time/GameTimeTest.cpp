/*
 * Checks how CGameTime turns seconds into ticks and ticks into hex text and back, and how sums
 * behave at the ends of the 64-bit range. The fixture sets the clock to 3,579,545 ticks a second,
 * and the expected tick counts depend on that.
 */
#include "core/time/GameTime.h"

#include <gtest/gtest.h>

#include "tests/core/time/ClockFixture.h"

namespace {

using GameTime = test::ClockFixture;

TEST_F(GameTime, SecondsAreTruncatedToTicks) {
  CGameTime t;
  t.Set(1.5f);
  // 1.5 * 3579545 is 5369317.5, and the half tick is dropped.
  EXPECT_EQ(t.Ticks(), 5'369'317);
  EXPECT_DOUBLE_EQ(t.TimeDifference(CGameTime(5'369'317 - kFrequency)), 1.0);
}

TEST_F(GameTime, HexTextIsLittleEndianAndRoundTrips) {
  EXPECT_STREQ(CGameTime::ZERO._GetValue(), "0000000000000000");
  EXPECT_STREQ(CGameTime::MAX_TIME._GetValue(), "ffffffffffffff7f");
  EXPECT_STREQ(CGameTime(0x0102030405060708)._GetValue(), "0807060504030201");

  for (int64_t value :
       {int64_t{0}, int64_t{-1}, int64_t{0x7FFFFFFFFFFFFFFF}, int64_t{-5'369'317}, int64_t{42}}) {
    const std::string text = CGameTime(value)._GetValue();
    CGameTime back;
    ASSERT_TRUE(back._SetValue(text.c_str()));
    EXPECT_EQ(back.Ticks(), value) << text;
  }
}

TEST_F(GameTime, MalformedHexTextLeavesTheValueUnchanged) {
  CGameTime t(77);
  EXPECT_FALSE(t._SetValue("0102"));              // too short
  EXPECT_FALSE(t._SetValue("01020304050607zz"));  // not hex
  EXPECT_FALSE(t._SetValue(nullptr));
  EXPECT_EQ(t.Ticks(), 77);
  EXPECT_TRUE(t._SetValue("FFFFFFFFFFFFFF7F"));  // upper case is read as well
  EXPECT_EQ(t, CGameTime::MAX_TIME);
}

TEST_F(GameTime, SaturatedSumsStayOnTheSpansSideInsteadOfWrapping) {
  constexpr int64_t kMax = INT64_MAX;
  // The range is symmetric: sums stop at kMax and -kMax, so INT64_MIN becomes -kMax even with a
  // span of 0. For example, kMax - 1 plus 2 gives kMax.
  const struct {
    int64_t time, span, sum;
  } cases[] = {
      {5, 7, 12},           {kMax - 1, 1, kMax}, {kMax - 1, 2, kMax},   {100, kMax, kMax},
      {-100, -kMax, -kMax}, {-kMax, -1, -kMax},  {INT64_MIN, 0, -kMax}, {kMax, -kMax, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaturatedSum(CGameTime(c.time), CGameTime(c.span)).Ticks(), c.sum) << c.time << " + " << c.span;
  // Seconds beyond the range end at the end of time, after any start.
  EXPECT_EQ(SecondsAfter(CGameTime(1000), 1e30L), CGameTime::MAX_TIME);
  EXPECT_EQ(SecondsAfter(CGameTime(-1000), -1e30L).Ticks(), -kMax);
}

}  // namespace
