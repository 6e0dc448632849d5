// A player character's jump on a real capsule body over a static floor: the jump starts from run on
// the ground, the body leaves the ground once, at the start animation's "!JUMP" key, and the character
// runs again after the landing; a jump from a mode that is no basic one ends in the sneak.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/MovementModesBasic.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "sound/SoundMaterial.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

class CharacterJump : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    savedNow_ = GameFrame().CurrentFrameTime;
    savedPrevious_ = GameFrame().previousGameTime;
    feel_.GameType = 0;
    Run("gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
        "function Person:OnPlayerAction(name) note(self, name) end\n"
        "function Person:RequestCamera(name) end\n"
        "function Person:GameUpdate() end\n");
    Object("Floor", Template(5, {-100, -10, -100}, {100, 0, 100}), {0, 0, 0});
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(60, "Hero", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Player_character = 1;
    tmpl_->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    // Idle, run forward, and the straight-up jump: a start of 0.5 s with "!JUMP" at 40 %, a middle and
    // an end of 0.3 s.
    Slot(0, "Idle", 0, 1.0f, true);
    Slot(1, "Run-F", 10, 1.0f, true);
    Slot(2, "Jump-Up-Start", 23, 0.5f, false);
    Slot(3, "Jump-Up-Middle", 24, 0.3f, true);
    Slot(4, "Jump-Up-End", 25, 0.3f, false);
    tmpl_->GetKeyBlockList(2)->AddBlock("_default_");
    tmpl_->GetKeyBlockList(2)->AddKeyToAll("!JUMP", 0.4f);
  }
  void TearDown() override {
    manager_.reset();
    for (int i = 0; i < 5; ++i) tmpl_->GetAnimationSlot(i)->GetAnimationSetRef() = nullptr;
    tmpl_.reset();
    gCategoryLists = savedLists_;
    GameFrame().CurrentFrameTime = savedNow_;
    GameFrame().previousGameTime = savedPrevious_;
    PhysicsFixture::TearDown();
  }
  void Slot(int index, const char* name, int type, float seconds, bool looped) {
    auto set = std::make_unique<CAnimationSet>();
    set->state = CAnimationSet::STATE_BINARY;
    set->duration = seconds;
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = seconds;
    slot->Looped = looped ? 1 : 0;
    slot->GetAnimationSetRef() = set.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    tmpl_->AnimationTypes.MakeCell(0, type)->values = {index};
    sets_.push_back(std::move(set));
  }
  CBaseCharacterObject* Hero() {
    auto* hero = new CBaseCharacterObject();
    tmpl_->AddReference();
    hero->SetTemplate(tmpl_.get());
    manager_->AddObject(hero, nullptr);
    hero->Rename("Hero");
    hero->LUA_class.Set("Person");
    hero->SetPosition(CVector3(0, 0.5f, 0));
    for (int phase = -3; phase <= 2; ++phase) hero->GameStart(CGameTime::ZERO, phase, false);
    return hero;
  }
  // One frame: the clocks move on one physics step, the input goes to the player, the world steps.
  void Frame(CBaseCharacterObject* hero, int32_t flags, const CVector3& move = {0, 0, 0}) {
    GameFrame().previousGameTime = now_;
    Run(0.0301);
    GameFrame().CurrentFrameTime = now_;
    hero->ControlPlayerMovement(move, 0, 0, flags);
  }

  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  std::vector<std::unique_ptr<CAnimationSet>> sets_;
  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CGameTime savedNow_, savedPrevious_;
};

TEST_F(CharacterJump, AJumpFromRunLeavesTheGroundOnceAtItsKeyAndRunsAgainAfterTheLanding) {
  CBaseCharacterObject* hero = Hero();
  ASSERT_NE(hero->physicsInst, nullptr);
  for (int i = 0; i < 60 && !hero->physicsInst->IsGrounded(); ++i) Frame(hero, 0);
  ASSERT_TRUE(hero->physicsInst->IsGrounded());
  ASSERT_EQ(hero->GetActualMovementMode(), MM_RUN);
  Run("calls = ''");
  Frame(hero, MOVE_JUMP);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_JUMP);
  EXPECT_EQ(Global("calls"), "Hero:Jump ");
  // The jump starts at its first frame: the key's time lies 0.2 s into the start animation.
  auto* jump = static_cast<CJumpMovementMode*>(hero->GetCurrentMovementMode());
  Frame(hero, 0);
  EXPECT_EQ(jump->Phase, 1);
  const CGameTime key = jump->JumpKeyTime;
  EXPECT_NEAR((key - jump->PhaseStart).Seconds(), 0.2, 1e-3);

  // Off the ground is a body more than a unit above the floor.
  int launches = 0, takeoffs = 0;
  bool before = false;
  CGameTime launchedAt;
  int frames = 0;
  for (; frames < 200 && hero->GetActualMovementMode() == MM_JUMP; ++frames) {
    const uint8_t pending = jump->ImpulsePending;
    Frame(hero, 0);
    if (pending && !jump->ImpulsePending && !jump->Ready) {
      ++launches;
      launchedAt = GameFrame().CurrentFrameTime;
    }
    const bool up = hero->renderMatrix.m[3][1] > 1.0f;
    if (up && !before) ++takeoffs;
    before = up;
  }
  EXPECT_EQ(launches, 1);
  EXPECT_GE(launchedAt, key);
  EXPECT_LT((launchedAt - key).Seconds(), 0.05);
  EXPECT_EQ(takeoffs, 1);
  EXPECT_LT(frames, 200);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  EXPECT_TRUE(hero->physicsInst->IsGrounded());
}

TEST_F(CharacterJump, AJumpFromAModeThatIsNoBasicOneEndsInTheSneak) {
  CBaseCharacterObject* hero = Hero();
  for (int i = 0; i < 60 && !hero->physicsInst->IsGrounded(); ++i) Frame(hero, 0);
  // A running jump is no basic mode: the walking jump entered from it returns to the sneak.
  hero->GetCurrentMovementMode()->ChangeMode(MM_JUMP, true);
  hero->GetCurrentMovementMode()->ChangeMode(MM_JUMP_WALK, true);
  for (int frames = 0; frames < 200 && hero->GetActualMovementMode() == MM_JUMP_WALK; ++frames)
    Frame(hero, 0);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK);
}

TEST_F(CharacterJump, AFasterModeAskedForDuringAJumpIsTakenAfterTheLanding) {
  CBaseCharacterObject* hero = Hero();
  for (int i = 0; i < 60 && !hero->physicsInst->IsGrounded(); ++i) Frame(hero, 0);
  hero->RequestWalkMode();
  Frame(hero, MOVE_JUMP);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_JUMP_WALK);
  Frame(hero, 0);
  hero->AdvanceMovementMode(1);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_JUMP_WALK);
  for (int frames = 0; frames < 200 && hero->GetActualMovementMode() == MM_JUMP_WALK; ++frames)
    Frame(hero, 0);
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
}

}  // namespace
