// The script events a character raises on itself: "AutoSave" on the first player character when the
// Game setting asks for it, and "OnCutsceneBegin" for a player character only.

#include <gtest/gtest.h>

#include <memory>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/MovementMode.h"
#include "core/settings/GameFeel.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

// Raises events on characters from C++ and compares the text that the Lua handlers of class Person
// leave in the global "calls", so both the receiver and the order of the events are checked. SetUp
// prepares the template and the Lua class that Person relies on, and all characters of a test
// share that one template.
class CharacterScripts : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    savedGame_ = gGameFeel;
    // The global settings are swapped for the fixture's own, so a test can change Autosave without
    // touching the previous object.
    gGameFeel = &game_;
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(40, "Hero", nullptr);
    tmpl_->SetDefaults();
    Run("gLua:RegisterClass('Person', 'CBaseCharacterObject')\n"
        "function Person:AutoSave() note(self, 'autosave') end\n"
        "function Person:OnCutsceneBegin() note(self, 'cutscene') end\n"
        "function Person:OnPlayerAction(name) note(self, name) end\n"
        "function Person:RequestCamera(name) note(self, 'camera=' .. name) end\n");
  }
  void TearDown() override {
    manager_.reset();  // the characters go before their template
    tmpl_.reset();
    // The pointer goes back before game_ is destroyed with the fixture; otherwise the global would
    // dangle.
    gGameFeel = savedGame_;
    ObjectScriptFixture::TearDown();
  }
  CBaseCharacterObject* Person(const char* name) {
    auto* character = new CBaseCharacterObject();
    tmpl_->AddReference();
    character->SetTemplate(tmpl_.get());
    manager_->AddObject(character, nullptr);
    character->Rename(name);
    // The name must match the class registered in SetUp, whose functions record the events.
    character->LUA_class.Set("Person");
    return character;
  }

  CGameFeel game_{0, nullptr};
  CGameFeel* savedGame_ = nullptr;
  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
};

TEST_F(CharacterScripts, AutoSaveGoesToTheFirstPlayerCharacterWhenTheSettingIsOn) {
  Person("Guard");
  CBaseCharacterObject* hero = Person("Hero");
  CBaseCharacterObject* other = Person("Other");
  manager_->CallAutoSave();  // no player character
  hero->SetPlayerCharacter(true);
  other->SetPlayerCharacter(true);
  game_.Autosave = 0;
  manager_->CallAutoSave();
  game_.Autosave = 1;
  manager_->CallAutoSave();
  // Four calls, one entry: no player yet, setting off, then on. Hero wins over Other, added later.
  EXPECT_EQ(Global("calls"), "Hero:autosave ");
}

TEST_F(CharacterScripts, OnlyAPlayerCharacterHearsThatACutsceneBegins) {
  CBaseCharacterObject* guard = Person("Guard");
  CBaseCharacterObject* hero = Person("Hero");
  hero->SetPlayerCharacter(true);
  // A nonzero state makes the reset visible: the guard gets no event, yet its attack state is
  // still cleared.
  guard->attackState = 3;
  guard->OnCutsceneBegin();
  hero->OnCutsceneBegin();
  EXPECT_EQ(guard->attackState, 0);
  EXPECT_EQ(Global("calls"), "Hero:cutscene ");
}

TEST_F(CharacterScripts, ChangesBetweenBasicModesAndNewDirectionsInRunRaisePlayerActions) {
  CBaseCharacterObject* hero = Person("Hero");
  hero->SetPlayerCharacter(true);
  hero->CreateMovementModes();
  // Clearing "calls" first limits each expectation to the events of that one change.
  const auto change = [&](int kind) {
    Run("calls = ''");
    hero->GetCurrentMovementMode()->ChangeMode(kind, false);
    return Global("calls");
  };
  EXPECT_EQ(change(MM_WALK), "Hero:camera=walk ");  // run to walk: no action
  EXPECT_EQ(change(MM_RUN), "Hero:camera=run Hero:run ");
  EXPECT_EQ(change(MM_SNEAK), "Hero:camera=sneak Hero:run ");
  EXPECT_EQ(change(MM_WALK), "Hero:camera=walk Hero:run ");
  // Only sets up the next check, where sneak is entered from sneak and still raises the action.
  change(MM_SNEAK);
  EXPECT_EQ(change(MM_SNEAK), "Hero:camera=sneak Hero:run ");
  EXPECT_EQ(change(MM_JUMP_WALK), "");  // a jump asks for no camera and is no basic mode
  hero->GetCurrentMovementMode()->ReturnToBasicMode();

  hero->RequestRunMode();
  // Drops whatever the switch to run recorded, so only the inputs below count.
  Run("calls = ''");
  CMovementMode* run = hero->GetCurrentMovementMode();
  for (const int32_t flags :
       {int32_t{MOVE_FORWARD}, int32_t{MOVE_FORWARD}, MOVE_FORWARD | MOVE_STRAFE_LEFT, 0})
    run->ProcessInput(flags);
  EXPECT_EQ(Global("calls"), "Hero:run Hero:run ");  // forward, then forward-left; stopping raises none
}

}  // namespace
