// Carried items on the real physics world: an item with a dynamic box falls onto a floor, loses its
// body when a character takes it (and falls no more), and gets a body again when dropped, landing on
// the floor in front of the character.
#include <gtest/gtest.h>

#include <memory>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "effects/SfxElement.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

class ItemPhysics : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    Run("gLua:RegisterClass('Thing', 'CBaseObject')\n"
        "function Thing:OnCreatePhysicsInst() note(self, 'create') end\n"
        "function Thing:OnDestroyPhysicsInst() note(self, 'destroy') end\n"
        "function Thing:OnPickedUp(by) note(self, 'picked') end\n"
        "function Thing:OnDropped(by) note(self, 'dropped') end\n");
    Object("Floor", Template(5, {-200, -10, -200}, {200, 0, 200}), {0, 0, 0});
    heroTemplate_ = std::make_unique<CBaseCharacterTemplate>(60, "Hero", nullptr);
    heroTemplate_->SetDefaults();
    hero_ = new CBaseCharacterObject();
    heroTemplate_->AddReference();
    hero_->SetTemplate(heroTemplate_.get());
    manager_->AddObject(hero_, nullptr);
    hero_->Rename("Hero");
    hero_->SetPosition(CVector3(0, 0, 0));
    stoneTemplate_ = std::make_unique<CItemTemplate>(61, "Stone", nullptr);
    stoneTemplate_->SetDefaults();
    stoneTemplate_->Collision_Type = 0;  // a dynamic box
    stoneTemplate_->Freeze_on_init = 0;
    stoneTemplate_->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    stone_ = new CItemObject();
    stoneTemplate_->AddReference();
    stone_->SetTemplate(stoneTemplate_.get());
    manager_->AddObject(stone_, nullptr);
    stone_->Rename("Stone");
    stone_->LUA_class.Set("Thing");
    stone_->SetPosition(CVector3(30, 20, 0));
  }
  void TearDown() override {
    manager_.reset();
    heroTemplate_.reset();
    stoneTemplate_.reset();
    PhysicsFixture::TearDown();
  }

  std::unique_ptr<CBaseCharacterTemplate> heroTemplate_;
  std::unique_ptr<CItemTemplate> stoneTemplate_;
  CBaseCharacterObject* hero_ = nullptr;
  CItemObject* stone_ = nullptr;
};

TEST_F(ItemPhysics, ACarriedItemHasNoBodyAndADroppedOneFallsAgain) {
  stone_->OnCarriedChanged(nullptr, true);  // lying in the scene: a body
  ASSERT_NE(stone_->physicsInst, nullptr);
  Run(2.0);
  EXPECT_NEAR(Y(stone_), 1.0f, 0.3f);  // on the floor

  hero_->TakeItem(stone_, false);
  EXPECT_EQ(stone_->physicsInst, nullptr);
  EXPECT_EQ(stone_->belongsTo, hero_);
  hero_->SetPosition(CVector3(0, 50, 0));  // the stone is carried along, not dropped by gravity
  Run(1.0);
  EXPECT_NEAR(Y(stone_), 51.0f, 0.3f);

  gGlobalFeel->Item_floating_height = 10.0f;
  hero_->SetPosition(CVector3(0, 0, 0));
  hero_->DropItem(stone_, 20.0f, 0.0f);
  ASSERT_NE(stone_->physicsInst, nullptr);
  EXPECT_NEAR(Y(stone_), 10.0f, 0.01f);
  Run(2.0);
  EXPECT_NEAR(Y(stone_), 1.0f, 0.3f);
  EXPECT_EQ(Global("calls"),
            "Floor:create Stone:create Stone:destroy Stone:picked Stone:create Stone:dropped ");
}

// Taking an item stops its special effects (a glow that would burn for ten seconds) and then raises
// "OnPickedUp"; a silent take (a game start's) leaves them running.
TEST_F(ItemPhysics, TakingAnItemStopsItsSpecialEffects) {
  RegisterEffectsLayer();
  stoneTemplate_->Special_effects.Set("Glow(quake) life 10");
  // The stone's running elements, the carrier they sit on left out.
  const auto glowing = [&] {
    int running = 0;
    for (CSpecialEffect* e = manager_->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next)
      for (int32_t i = 0; i < e->elements.Count(); ++i)
        running +=
            e->sourceObject == stone_ && !e->elements[i]->IsCarrier() && e->elements[i]->state != 3 ? 1 : 0;
    return running;
  };
  for (const bool silent : {true, false}) {
    stone_->StartSpecialEffect("Glow");
    ASSERT_EQ(glowing(), 1) << silent;
    hero_->TakeItem(stone_, silent);
    EXPECT_EQ(glowing(), silent ? 1 : 0) << silent;
    hero_->DropItem(stone_, 20.0f, 0.0f);
    if (CSceneEffectsHooks* hooks = GetSceneEffectsHooks()) hooks->DeleteAllEffects(*manager_);
  }
  SetSceneEffectsHooks(nullptr);
}

}  // namespace
