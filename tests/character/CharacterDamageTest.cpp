// The character's damage effect on the game's effects: starts that only move the end of a running
// damage, the stop with its script events, elements that outlive the stop, the restart after a load and
// the saved block.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "character/CharacterDamageEffect.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "core/data/CategoryLists.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/SfxElement.h"
#include "tests/effects/EffectsFixture.h"

namespace {

class Damage : public test::EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(-1, "Hero", nullptr);
    tmpl_->SetDefaults();
    tmpl_->Damage_effects.Set("Standard(sound) wave \"own.wav\"#Other(sound) wave \"x.wav\"");
    gGlobalFeel->Damage_effects.Set("Standard(sound) wave \"globals.wav\"");
    Run("events = ''\n"
        "gLua:RegisterClass('Hurt', 'CBaseCharacterObject')\n"
        "function Hurt:OnDamageStart(kind) events = events .. 'start' .. kind .. ' ' end\n"
        "function Hurt:OnDamageStop(kind) events = events .. 'stop' .. kind .. ' ' end\n");
    character_ = new CBaseCharacterObject();
    character_->SetTemplate(tmpl_.get());
    objects_->AddObject(character_, nullptr);
    character_->Rename("Hero");
    character_->LUA_class.Set("Hurt");
    character_->SetPosition(CVector3(100, 0, 0));
  }
  void TearDown() override {
    objects_->DeleteObject(character_);
    EffectsFixture::TearDown();
    tmpl_.reset();
    gCategoryLists = savedLists_;
  }
  std::string Events() {
    lua_getglobal(gLua.GetState(), "events");
    std::string text = lua_tostring(gLua.GetState(), -1);
    lua_pop(gLua.GetState(), 1);
    return text;
  }
  CCharacterDamageEffect& Effect() { return *character_->GetDamageEffect(); }
  // The frame step at the time.
  void StepAt(double seconds) {
    At(seconds);
    character_->UpdateDamageEffect();
  }

  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  CBaseCharacterObject* character_ = nullptr;
};

TEST_F(Damage, ASecondStartOnlyMovesTheEndAndRaisesTheStartAgain) {
  At(100.0);
  character_->StartDamageEffect(0, 7, 3.0f);
  // The "Standard" sections of the template and of the Globals, placed on the body's centre.
  ASSERT_EQ(Effect().elements.Count(), 2);
  EXPECT_EQ(Effect().sourceObject, character_);
  EXPECT_EQ(Effect().targetObject, character_);
  CBoundingBox box;
  character_->GetMyBoundingBox(box);
  const CVector3 centre = character_->renderMatrix.MultFrom3To3(box.GetCenter());
  EXPECT_NEAR(Effect().targetPoint.x, centre.x, 1e-4f);
  EXPECT_NEAR(Effect().startPoint.x, 100.0f, 1e-4f);
  EXPECT_EQ(Effect().value, 7);
  StepAt(101.0);
  character_->StartDamageEffect(0, 8, 3.0f);
  EXPECT_EQ(Effect().elements.Count(), 2);  // no section started again
  EXPECT_EQ(Effect().startTime, CGameTime::FromSeconds(100.0));
  EXPECT_EQ(Effect().endTime, CGameTime::FromSeconds(104.0));
  for (int32_t i = 0; i < Effect().elements.Count(); ++i)
    EXPECT_NEAR(Effect().elements[i]->endTime.Seconds(), 104.0, 1e-6);
  StepAt(103.0);
  StepAt(103.9);
  EXPECT_EQ(Effect().active, 1);
  EXPECT_EQ(Events(), "start0 start0 ");
  StepAt(104.0);
  EXPECT_EQ(Effect().active, 0);
  StepAt(104.5);
  EXPECT_EQ(Events(), "start0 start0 stop0 ");
}

TEST_F(Damage, AZeroSecondStartStopsAtTheNextStepWhileItsElementsRunOut) {
  At(100.0);
  character_->StartDamageEffect(0, 1, 0.0f);
  ASSERT_EQ(Effect().elements.Count(), 2);
  EXPECT_EQ(Effect().hasElements, 1);
  const CGameTime ownEnd = Effect().elements[0]->endTime;
  EXPECT_GT(ownEnd, CGameTime::FromSeconds(100.0));  // the elements keep their own end times
  StepAt(100.0);
  EXPECT_EQ(Effect().active, 0);
  EXPECT_EQ(Events(), "start0 stop0 ");
  EXPECT_EQ(Effect().hasElements, 1);
  EXPECT_GT(Effect().elements.Count(), 0);
  // The elements follow the body after the stop.
  character_->SetPosition(CVector3(0, 0, 50));
  StepAt(100.01);
  EXPECT_NEAR(Effect().targetPoint.z, 50.0f, 1e-4f);
  for (double t = 100.02; t < 101.0; t += 0.05) StepAt(t);
  EXPECT_EQ(Effect().elements.Count(), 0);
  EXPECT_EQ(Effect().hasElements, 0);
  EXPECT_EQ(Events(), "start0 stop0 ");
}

TEST_F(Damage, BadStartsAreRefusedAndTheRestartKeepsWhatWasLeft) {
  At(100.0);
  character_->StartDamageEffect(1, 1, 2.0f);  // the character has effect 0 only
  character_->StartDamageEffect(0, 1, std::nanf(""));
  EXPECT_EQ(Effect().active, 0);
  EXPECT_EQ(Effect().elements.Count(), 0);
  EXPECT_EQ(Events(), "");
  // RestartDamage of an idle effect does nothing; of a running one it starts what was left.
  character_->RestartDamageEffect(CGameTime::FromSeconds(100.0));
  EXPECT_EQ(Events(), "");
  character_->StartDamageEffect(0, 5, 10.0f);  // ends at 110
  At(50.0);                                    // a loaded game begins at its own clock
  character_->RestartDamageEffect(CGameTime::FromSeconds(103.0));
  EXPECT_EQ(Effect().active, 1);
  EXPECT_EQ(Effect().value, 5);
  EXPECT_NEAR(Effect().endTime.Seconds(), 57.0, 1e-6);
  EXPECT_EQ(Events(), "start0 start0 ");
}

TEST_F(Damage, TheSavedBlockComesBackAndAWrongSizeKeepsTheState) {
  At(100.0);
  character_->StartDamageEffect(0, 9, 4.0f);
  const struct {
    int32_t size;
    bool taken;
  } cases[] = {{CCharacterDamageEffect::kSavedBlockSize, true}, {35, false}, {40, false}};
  for (const auto& c : cases) {
    // A block of the size written by hand, with its fields in place.
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "dmg", "sav", "backup"));
    std::string block(static_cast<size_t>(c.size), '\0');
    const int32_t value = 33;
    const CGameTime start = CGameTime::FromSeconds(5.0);
    const CGameTime end = CGameTime::FromSeconds(6.0);
    std::memcpy(&block[8], &value, 4);
    block[13] = 1;
    std::memcpy(&block[20], &start, 8);
    if (c.size >= 36) std::memcpy(&block[28], &end, 8);
    gChunkSaver.SaveItem("da_1", block.data(), c.size);
    ASSERT_TRUE(gChunkSaver.Close());
    Effect().value = 9;
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "dmg", "sav", "backup"));
    Effect().Serialize(1);
    gChunkSaver.Close();
    EXPECT_EQ(Effect().value, c.taken ? 33 : 9) << c.size;
    EXPECT_EQ(Effect().endTime, c.taken ? end : CGameTime::FromSeconds(104.0)) << c.size;
    if (!c.taken) continue;
    EXPECT_EQ(Effect().startTime, start);
    EXPECT_EQ(Effect().active, 1);
    Effect().endTime = CGameTime::FromSeconds(104.0);
  }
}

// A loaded game's begin starts every running damage again for what was left of it at the start time.
TEST_F(Damage, ALoadedGameBeginRestartsARunningDamage) {
  At(100.0);
  character_->StartDamageEffect(0, 3, 10.0f);  // ends at 110
  At(20.0);
  objects_->sBeginGame(CGameTime::FromSeconds(104.0), 1);
  EXPECT_EQ(Effect().active, 1);
  EXPECT_NEAR(Effect().endTime.Seconds(), 26.0, 1e-6);
  EXPECT_EQ(Events(), "start0 start0 ");
}

}  // namespace
