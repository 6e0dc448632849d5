// The character's animations by type: the pick by weapon category, the cycle phase kept between
// movement types, looping variants that change only where the cycle wraps, the override attack
// animation, sequences, the procedural joints, the yaw-only rotation, the movement controller and the
// frame update.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "tests/character/CharacterFixture.h"

namespace {

class CharacterAnimation : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    savedNow_ = GameFrame().CurrentFrameTime;
    savedPrevious_ = GameFrame().previousGameTime;
    tmpl_ = Template();
    At(10.0);
  }
  void TearDown() override {
    for (int i = 1; i < 10; ++i)
      if (CAnimationSlot* slot = tmpl_->GetAnimationSlot(i)) slot->GetAnimationSetRef() = nullptr;
    GameFrame().CurrentFrameTime = savedNow_;
    GameFrame().previousGameTime = savedPrevious_;
    CharacterFixture::TearDown();
  }
  // A slot of its own animation, one second long, listed for the animation type under category 0.
  void Slot(int index, const char* name, int type, bool looped = true) {
    auto set = std::make_unique<CAnimationSet>();
    set->state = CAnimationSet::STATE_BINARY;
    set->duration = 1.0f;
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = 1.0f;
    slot->Looped = looped ? 1 : 0;
    slot->GetAnimationSetRef() = set.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    if (type >= 0) tmpl_->AnimationTypes.MakeCell(0, type)->values.push_back(index);
    sets_.push_back(std::move(set));
  }
  // The frame clock at the time, the previous frame a tenth of a second before.
  static void At(double seconds) {
    GameFrame().previousGameTime = CGameTime::FromSeconds(seconds - 0.1);
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds);
  }
  static float Play(CBaseCharacterObject* c, int mask, int type, int flags = 3) {
    return c->ActivateAnimationByUniidIfDiff(mask, type, flags, 0, -1, -1, -1, CGameTime::ZERO, 1.0f, -1.0f);
  }

  CBaseCharacterTemplate* tmpl_ = nullptr;
  std::vector<std::unique_ptr<CAnimationSet>> sets_;
  CGameTime savedNow_, savedPrevious_;
};

TEST_F(CharacterAnimation, AMovementTypeAfterAnotherKeepsThePhaseAndAnIdleStartsAtZero) {
  Slot(2, "Walk-F", 2);
  Slot(6, "Walk-FL", 6);
  CBaseCharacterObject* hero = Character(tmpl_, "Hero");
  EXPECT_FLOAT_EQ(Play(hero, 2, 6), 1.0f);
  const CGameTime started = hero->GetTrack(1).baseTime;
  At(10.25);
  EXPECT_FLOAT_EQ(Play(hero, 2, 2), 1.0f);
  EXPECT_EQ(hero->GetTrack(1).slotIndex, 2);
  EXPECT_EQ(hero->trackType[1], 2);
  // A quarter into the cycle: the new animation's cycle began when the old one's did.
  EXPECT_NEAR((hero->GetTrack(1).baseTime - started).Seconds(), 0.0, 1e-6);
  // The same looping type again starts nothing.
  At(10.35);
  EXPECT_FLOAT_EQ(Play(hero, 2, 2), 0.0f);
  At(10.5);
  EXPECT_FLOAT_EQ(Play(hero, 2, 0), 1.0f);
  EXPECT_EQ(hero->GetTrack(1).slotIndex, 0);
  EXPECT_NEAR((hero->GetTrack(1).baseTime - CGameTime::FromSeconds(10.5)).Seconds(), 0.0, 1e-6);
  // A type without slots starts nothing and leaves the track.
  EXPECT_FLOAT_EQ(Play(hero, 2, 40), 0.0f);
  EXPECT_EQ(hero->trackType[1], 0);
}

TEST_F(CharacterAnimation, ALoopingVariantChangesOnlyWhereItsCycleWraps) {
  Slot(1, "Idle-2", 0);
  Slot(3, "Idle-3", 0);
  for (const int flags : {3, 3 | CBaseCharacterObject::ACTANIM_KEEP_VARIANT}) {
    CBaseCharacterObject* hero = Character(tmpl_, "Hero");
    At(10.0);
    Play(hero, 2, 0, flags);
    std::set<int> seen;
    int changes = 0;
    for (int frame = 1; frame <= 60; ++frame) {
      const double now = 10.0 + 0.1 * frame + 0.05;
      At(now);
      const int before = hero->GetTrack(1).slotIndex;
      const CGameTime cycle = hero->GetTrack(1).baseTime;
      const bool wraps =
          static_cast<int>((now - 0.1 - cycle.Seconds())) != static_cast<int>(now - cycle.Seconds());
      Play(hero, 2, 0, flags);
      seen.insert(hero->GetTrack(1).slotIndex);
      if (hero->GetTrack(1).slotIndex != before) {
        ++changes;
        EXPECT_TRUE(wraps) << "frame " << frame;
      }
    }
    if (flags & CBaseCharacterObject::ACTANIM_KEEP_VARIANT) {
      EXPECT_EQ(changes, 0);
    } else {
      EXPECT_GT(changes, 0);
      EXPECT_GT(seen.size(), 1u);
    }
    objects_->DeleteObject(hero);
  }
}

TEST_F(CharacterAnimation, TheOverrideAttackPlaysAsOftenAsItsUsesAndASequenceSteps) {
  Slot(4, "Strike", -1, false);
  CBaseCharacterObject* hero = Character(tmpl_, "Hero");
  hero->OverrideAttackAnimation("Strike", 2);
  EXPECT_FLOAT_EQ(Play(hero, 2, CBaseCharacterObject::kOverrideAttackType, 0), 1.0f);
  EXPECT_FLOAT_EQ(Play(hero, 2, CBaseCharacterObject::kOverrideAttackType, 0), 1.0f);
  EXPECT_TRUE(hero->GetOverrideAttackAnimation().empty());
  EXPECT_FLOAT_EQ(Play(hero, 2, CBaseCharacterObject::kOverrideAttackType, 0), 0.0f);
  EXPECT_FLOAT_EQ(Play(hero, 2, CBaseCharacterObject::kNoAnimationType, 0), 0.0f);

  // Sequences over the cell of type 27: first, middle variants by the length, last; two slots give
  // no middle variant, and the first plays there.
  for (int i : {5, 6, 7, 8}) Slot(i, "Jump", 27, false);
  const struct {
    int index, length, slot;
  } steps[] = {{0, 5, 5}, {4, 5, 8}, {2, 5, 5 + 5 % 2 + 1}, {1, 4, 5 + 4 % 2 + 1}};
  for (const auto& s : steps)
    EXPECT_EQ(hero->PickSequenceAnimation(s.index, s.length, 27), s.slot) << s.index;
  tmpl_->AnimationTypes.MakeCell(0, 28)->values = {5, 6};
  EXPECT_EQ(hero->PickSequenceAnimation(1, 3, 28), 5);
  EXPECT_EQ(hero->PickSequenceAnimation(2, 3, 28), 6);
}

TEST_F(CharacterAnimation, JointsRefuseAnglesBeyondAFullTurnAndTheCharacterTurnsOnlyAboutY) {
  CBaseCharacterObject* hero = Character(tmpl_, "Hero");
  hero->SetProceduralRotation(2, CVector3(0, 30, 0));
  ClearLog();
  hero->SetProceduralRotation(2, CVector3(0, 400, 0));
  EXPECT_NE(FindLogged("SetProceduralRotation: angle to height"), "");
  EXPECT_EQ(hero->proceduralRotation[2].y, 30.0f);
  hero->SetProceduralRotation(1, std::nanf(""), 20.0f, 5.0f);
  EXPECT_EQ(hero->proceduralRotation[1].x, 0.0f);
  EXPECT_EQ(hero->proceduralRotation[1].y, 20.0f);

  hero->SetRotation(CVector3(30, 90, 10));
  EXPECT_EQ(hero->Rotation.x, 0.0f);
  EXPECT_EQ(hero->Rotation.y, 90.0f);
  EXPECT_EQ(hero->Rotation.z, 0.0f);
  EXPECT_NEAR(hero->GetLocalRotation().y, 90.0f, 1e-3f);
  // A triple whose third angle is 180 is the same turn written the other way round.
  hero->SetRotation(CVector3(180, 45, 180));
  EXPECT_NEAR(hero->Rotation.y, 135.0f, 1e-4f);

  // The movement controller stopped with skip moves nothing.
  hero->SetPosition(CVector3(5, 0, 7));
  hero->StartAnimationMovementController();
  EXPECT_EQ(hero->controllerActive, 1);
  hero->StopAnimationMovementController(true);
  EXPECT_EQ(hero->controllerActive, 0);
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][2], 7.0f);
}

TEST_F(CharacterAnimation, TheFrameUpdateEasesAnNPCsJointsAndSkipsTheDead) {
  CBaseCharacterObject* guard = Character(tmpl_, "Guard");
  guard->proceduralRotationTarget[0] = CVector3(90, 0, 0);
  At(10.0);
  guard->GameUpdate(false);  // a tenth of a second: 18 degrees
  EXPECT_NEAR(guard->proceduralRotation[0].x, 18.0f, 1e-3f);
  EXPECT_EQ(guard->proceduralRotationTarget[0].x, 0.0f);  // targets are set again every frame
  guard->GameUpdate(false);
  EXPECT_NEAR(guard->proceduralRotation[0].x, 0.0f, 1e-3f);  // back towards rest
  guard->Dead = 1;
  guard->proceduralRotationTarget[0] = CVector3(90, 0, 0);
  guard->GameUpdate(false);
  EXPECT_EQ(guard->proceduralRotationTarget[0].x, 90.0f);
}

// The eight direction groups hold the walk, run and sneak type of their direction, and every movement
// type lies in exactly one of them.
TEST(CharacterAnimationTypes, EachMovementTypeBelongsToExactlyOneDirection) {
  using C = CBaseCharacterObject;
  bool (*const groups[])(int32_t) = {
      C::IsForwardAnimation,     C::IsBackAnimation,         C::IsLeftAnimation,     C::IsRightAnimation,
      C::IsForwardLeftAnimation, C::IsForwardRightAnimation, C::IsBackLeftAnimation, C::IsBackRightAnimation};
  for (int32_t g = 0; g < 8; ++g) {
    // Walk 2.., run 10.., sneak 76.., in the same direction order.
    for (const int32_t type : {2 + g, 10 + g, 76 + g}) EXPECT_TRUE(groups[g](type)) << g << " " << type;
  }
  for (int32_t type = -1; type <= 220; ++type) {
    int32_t memberships = 0;
    for (const auto group : groups) memberships += group(type) ? 1 : 0;
    EXPECT_EQ(memberships, C::IsMovementAnimation(type) ? 1 : 0) << type;
  }
}

}  // namespace
