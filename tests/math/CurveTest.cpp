// The curve base's differential geometry and sampling, on analytic curves defined here.

#include "math/Curve3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/math/MathTestSupport.h"
#include "tests/math/VectorNear.h"

namespace {

// The line p + t v, t in [0, 2].
class CLine : public CCurve3 {
 public:
  CLine(CVector3 p, CVector3 v) : CCurve3(0, 2), p_(p), v_(v) {}
  CVector3 PointAt(float t) const override { return p_ + t * v_; }
  CVector3 FirstDerivativeAt(float) const override { return v_; }
  CVector3 SecondDerivativeAt(float) const override { return CVector3::ZERO; }
  CVector3 ThirdDerivativeAt(float) const override { return CVector3::ZERO; }
  float LengthBetween(float t0, float t1) const override { return (t1 - t0) * v_.length(); }
  float ParameterAtLength(float length, int, float) const override { return length / v_.length(); }
  float VariationBetween(float, float, const CVector3*, const CVector3*) const override { return 0; }

 private:
  CVector3 p_, v_;
};

// The helix (r cos t, r sin t, c t), t in [0, 2 pi]; c = 0 is a circle. Its variation is the largest
// distance of the arc's middle from the chord (the sagitta), which halves roughly fourfold per split.
class CHelix : public CCurve3 {
 public:
  CHelix(float r, float c) : CCurve3(0, static_cast<float>(2 * M_PI)), r_(r), c_(c) {}
  CVector3 PointAt(float t) const override { return CVector3(r_ * std::cos(t), r_ * std::sin(t), c_ * t); }
  CVector3 FirstDerivativeAt(float t) const override {
    return CVector3(-r_ * std::sin(t), r_ * std::cos(t), c_);
  }
  CVector3 SecondDerivativeAt(float t) const override {
    return CVector3(-r_ * std::cos(t), -r_ * std::sin(t), 0);
  }
  CVector3 ThirdDerivativeAt(float t) const override {
    return CVector3(r_ * std::sin(t), -r_ * std::cos(t), 0);
  }
  float LengthBetween(float t0, float t1) const override { return (t1 - t0) * std::sqrt(r_ * r_ + c_ * c_); }
  float ParameterAtLength(float length, int, float) const override {
    return length / std::sqrt(r_ * r_ + c_ * c_);
  }
  float VariationBetween(float t0, float t1, const CVector3* p0, const CVector3* p1) const override {
    ++variationCalls;
    return r_ * (1 - std::cos((t1 - t0) / 2));
  }
  mutable int variationCalls = 0;

 private:
  float r_, c_;
};

TEST(Curve, StraightLineHasNoCurvatureTorsionOrNormal) {
  const CLine line(CVector3(1, 2, 3), CVector3(0, 3, 4));
  for (float t : {0.0f, 0.7f, 2.0f}) {
    EXPECT_EQ(line.CurvatureAt(t), 0);
    EXPECT_EQ(line.TorsionAt(t), 0);
    EXPECT_EQ(line.NormalAt(t), CVector3::ZERO);
    EXPECT_VEC3_NEAR(line.TangentAt(t), 0, 0.6f, 0.8f, 1e-7);
    EXPECT_FLOAT_EQ(line.SpeedAt(t), 5);
  }
  EXPECT_FLOAT_EQ(line.TotalLength(), 10);
}

TEST(Curve, CircleCurvatureIsTheInverseRadius) {
  for (float r : {0.5f, 2.0f, 40.0f}) {
    const CHelix circle(r, 0);
    for (float t : {0.0f, 1.0f, 2.5f, 5.0f}) {
      EXPECT_NEAR(circle.CurvatureAt(t), 1 / r, 1e-5 / r) << r;
      EXPECT_EQ(circle.TorsionAt(t), 0) << r;
    }
  }
}

TEST(Curve, HelixFrameCurvatureAndTorsion) {
  const float r = 3, c = 2;
  const CHelix helix(r, c);
  const double k = r / (r * r + c * c), tau = c / (r * r + c * c);
  for (float t : {0.3f, 1.7f, 4.0f}) {
    EXPECT_NEAR(helix.CurvatureAt(t), k, 1e-6);
    EXPECT_NEAR(helix.TorsionAt(t), tau, 1e-6);
    CVector3 position, tangent, normal, binormal;
    helix.FrameAt(t, position, tangent, normal, binormal);
    EXPECT_EQ(position, helix.PointAt(t));
    EXPECT_EQ(tangent, helix.TangentAt(t));
    EXPECT_EQ(normal, helix.NormalAt(t));
    EXPECT_EQ(binormal, helix.BinormalAt(t));
    // The normal of a helix points at its axis.
    EXPECT_VEC3_NEAR(normal, -std::cos(t), -std::sin(t), 0, 1e-6);
    EXPECT_NEAR(tangent.dot(normal), 0, 1e-6);
    EXPECT_NEAR(binormal.length(), 1, 1e-6);
    EXPECT_VEC3_NEAR(binormal, c * std::sin(t) / std::sqrt(r * r + c * c),
                     -c * std::cos(t) / std::sqrt(r * r + c * c), r / std::sqrt(r * r + c * c), 1e-6);
  }
}

TEST(Curve, CuspHasZeroCurvature) {
  const CLine still(CVector3(1, 1, 1), CVector3::ZERO);
  EXPECT_EQ(still.CurvatureAt(1), 0);
  EXPECT_EQ(still.TangentAt(1), CVector3::ZERO);
}

TEST(Curve, SampleByParameter) {
  const CLine line(CVector3(0, 0, 0), CVector3(1, 0, 0));
  std::vector<CVector3> points;
  line.SampleByParameter(2, points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], CVector3(0, 0, 0));
  EXPECT_EQ(points[1], CVector3(2, 0, 0));
  line.SampleByParameter(5, points);
  ASSERT_EQ(points.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(points[i].x, 0.5f * i);
  line.SampleByParameter(1, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], CVector3(0, 0, 0));
  line.SampleByParameter(0, points);
  EXPECT_TRUE(points.empty());
}

TEST(Curve, SampleByLengthFollowsTheArcLength) {
  const CHelix helix(1, 1);
  std::vector<CVector3> points;
  helix.SampleByLength(9, points);
  ASSERT_EQ(points.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    const float t = static_cast<float>(i * 2 * M_PI / 8);
    EXPECT_TRUE(test::Near(points[i], CVector3(std::cos(t), std::sin(t), t), 2e-5)) << i;
  }
}

TEST(Curve, SampleByVariationStopsAtTheTolerance) {
  const CHelix circle(1, 0);
  std::vector<CVector3> points;
  // The whole circle strays by 2 from its (degenerate) chord: below a tolerance of 3 nothing splits.
  EXPECT_EQ(circle.SampleByVariation(3, 10, points), 2);
  EXPECT_EQ(points.front(), circle.PointAt(0));
  EXPECT_EQ(points.back(), circle.PointAt(static_cast<float>(2 * M_PI)));
  // Level 0 never splits.
  EXPECT_EQ(circle.SampleByVariation(0, 0, points), 2);

  // With tolerance 0 every piece splits down to the level: 2^k + 1 points at equal parameter steps.
  EXPECT_EQ(circle.SampleByVariation(0, 4, points), 17);
  for (int i = 0; i <= 16; ++i) {
    EXPECT_TRUE(test::Near(points[i], circle.PointAt(static_cast<float>(2 * M_PI) * i / 16), 1e-6)) << i;
  }

  // A sagitta of 1 - cos(h / 2) <= 1e-3 needs pieces of h <= 0.0894: 2 pi / 128 is the first such.
  const int count = circle.SampleByVariation(1e-3f, 20, points);
  EXPECT_EQ(count, 129);
  EXPECT_EQ(static_cast<int>(points.size()), count);
}

}  // namespace
