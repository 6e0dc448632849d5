// The carrier's flights: a heat-seeking one turns to the nearest live non-player character once it has
// travelled 5 units, a thrown one leaves at parameter A degrees (at least 1) above the line to its
// target, a throw that no arc can make flies straight at the target, and a carrier ends with its last
// dependent element or takes its dependents with it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "effects/SfxCommonElement.h"
#include "tests/effects/CombatFixture.h"

namespace {

constexpr float kDegrees = 57.29577951308232f;

class Carrier : public test::CombatFixture {
 protected:
  void SetUp() override {
    CombatFixture::SetUp();
    effect_ = std::make_unique<CCombatEffect>();
  }
  void TearDown() override {
    effect_.reset();
    CombatFixture::TearDown();
    characterTemplates_.clear();
  }
  // A carrier started now and set up on the effect, with one element depending on it.
  CSfxCommonElement* Fire(int32_t trajectory, float speed, float parameterA, const CVector3& from,
                          const CVector3& direction, const CVector3& target) {
    effect_->targetPoint = target;
    auto* carrier = new CSfxCommonElement();
    carrier->Start(1, Seconds(), 10.0);
    carrier->Setup(effect_.get(), trajectory, speed, parameterA, from, direction);
    auto* rider = new CSfxElement();
    rider->Start(1, Seconds(), 10.0);
    rider->Attach(effect_.get(), carrier);
    return carrier;
  }
  double Seconds() const { return GameFrame().CurrentFrameTime.Seconds(); }
  // The frame clock moves on by the seconds and the effect's elements update.
  void Advance(double seconds) {
    GameFrame().CurrentFrameTime = GameFrame().CurrentFrameTime + CGameTime(SecondsToTicks(seconds));
    effect_->Update();
  }
  CBaseCharacterObject* Guard(const char* name, const CVector3& at) {
    auto tmpl = std::make_unique<CBaseCharacterTemplate>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    auto* guard = new CBaseCharacterObject();
    guard->SetTemplate(tmpl.get());
    manager_->AddObject(guard, nullptr);
    guard->Rename(name);
    guard->SetPosition(at);
    characterTemplates_.push_back(std::move(tmpl));
    return guard;
  }
  static CVector3 Velocity(const CSfxCommonElement* c) {
    return CVector3(c->velocity.x, c->velocity.y, c->velocity.z);
  }
  static CVector3 Position(const CSfxCommonElement* c) {
    return CVector3(c->position.x, c->position.y, c->position.z);
  }

  std::vector<std::unique_ptr<CBaseCharacterTemplate>> characterTemplates_;
  std::unique_ptr<CCombatEffect> effect_;
};

TEST_F(Carrier, AHeatSeekerTurnsToTheNearestLiveCharacterAfterFiveUnits) {
  Guard("Far", {0, 0, 60});
  CBaseCharacterObject* dead = Guard("Dead", {10, 0, 15});
  dead->Dead = 1;
  Guard("Near", {0, 0, 30});
  CSfxCommonElement* carrier =
      Fire(CSfxCommonElement::TRAJECTORY_HEAT_SEEK, 10.0f, 0.0f, {0, 10, 0}, {1, 0, 0}, {100, 10, 0});
  Advance(0.0);  // the carrier runs from here
  for (int i = 0; i < 10; ++i) Advance(0.05);
  // 5 units travelled, not more: still straight on.
  EXPECT_EQ(carrier->seeking, 0);
  EXPECT_NEAR(Position(carrier).x, 5.0f, 1e-3f);
  EXPECT_EQ(Velocity(carrier), CVector3(1, 0, 0));
  Advance(0.02);
  ASSERT_EQ(carrier->seeking, 1);
  // Towards the near guard's box centre (0, 10, 30) from where the carrier was.
  const CVector3 expected = (CVector3(0, 10, 30) - CVector3(5, 10, 0)).normalized();
  EXPECT_NEAR(Velocity(carrier).x, expected.x, 1e-3f);
  EXPECT_NEAR(Velocity(carrier).z, expected.z, 1e-3f);
}

TEST_F(Carrier, AThrowLeavesAtParameterADegreesAboveTheLineAtLeastOne) {
  const struct {
    float parameterA, lift;
  } cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {20.0f, 20.0f}, {45.0f, 45.0f}};
  const CVector3 from(0, 0, 0), target(100, 20, 0);
  const float line = std::asin(20.0f / target.length()) * kDegrees;
  for (const auto& c : cases) {
    CSfxCommonElement* carrier =
        Fire(CSfxCommonElement::TRAJECTORY_THROWN, 50.0f, c.parameterA, from, target.normalized(), target);
    const CVector3 v(carrier->launchVelocity.x, carrier->launchVelocity.y, carrier->launchVelocity.z);
    EXPECT_NEAR(std::atan2(v.y, v.x) * kDegrees - line, c.lift, 1e-3f) << c.parameterA;
    // The arc passes through the target: at the horizontal distance it is at the target's height.
    const float g = 50.0f * 0.0025f * 98.1f;
    const float t = target.x / v.x;
    EXPECT_NEAR(v.y * t - g * t * t / 2.0f, target.y, 0.01f) << c.parameterA;
  }
}

TEST_F(Carrier, AThrowNoArcCanMakeFliesStraightAtTheTarget) {
  // Straight up with 20 degrees more is past the vertical; a target at the start has no line at all.
  const struct {
    CVector3 target;
    CVector3 heading;
  } cases[] = {{{0, 50, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}}};
  for (const auto& c : cases) {
    CSfxCommonElement* carrier =
        Fire(CSfxCommonElement::TRAJECTORY_THROWN, 40.0f, 20.0f, {0, 0, 0},
             c.target.length() > 0 ? c.target.normalized() : CVector3(0, 0, 0), c.target);
    EXPECT_TRUE(std::isfinite(carrier->launchSpeed));
    Advance(0.0);
    Advance(0.5);
    const CVector3 p = Position(carrier);
    EXPECT_NEAR(p.x, c.heading.x * 20.0f, 1e-3f);
    EXPECT_NEAR(p.y, c.heading.y * 20.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(carrier->frame.m[row][col]));
  }
}

TEST_F(Carrier, ACarrierEndsWithItsDependentsAndTakesThemAlong) {
  // A carrier whose start made no element ends at its first running update.
  auto* alone = new CSfxCommonElement();
  alone->Start(1, Seconds(), 10.0);
  alone->Setup(effect_.get(), CSfxCommonElement::TRAJECTORY_LINEAR, 10.0f, 0.0f, {0, 0, 0}, {0, 0, 1});
  Advance(0.0);
  Advance(0.05);
  EXPECT_EQ(effect_->elements.Count(), 0);
  // A linear carrier moves its frame along its direction; removing it removes its dependents.
  CSfxCommonElement* carrier =
      Fire(CSfxCommonElement::TRAJECTORY_LINEAR, 10.0f, 0.0f, {0, 0, 0}, {0, 0, 1}, {0, 0, 100});
  EXPECT_EQ(carrier->dependentCount, 1);
  EXPECT_EQ(carrier->frame.m[2][2], 1.0f);
  Advance(0.0);
  Advance(0.5);
  EXPECT_NEAR(carrier->frame.m[3][2], 5.0f, 1e-3f);
  ASSERT_EQ(effect_->elements.Count(), 2);
  carrier->Remove(effect_.get());
  EXPECT_EQ(effect_->elements.Count(), 0);
}

}  // namespace
