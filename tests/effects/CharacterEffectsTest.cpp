// What effects and characters do to each other: an animation's phase event reaches the character's
// current combat effect, its death reaches its special effects, an effect that ends forgets itself in
// its character, and "destroy-attacker" deletes the attacking character once.

#include <gtest/gtest.h>

#include <memory>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/SfxElement.h"
#include "tests/effects/EffectsFixture.h"

namespace {

class CharacterEffects : public test::EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(-1, "Hero", nullptr);
    tmpl_->SetDefaults();
    character_ = new CBaseCharacterObject();
    character_->SetTemplate(tmpl_.get());
    objects_->AddObject(character_, nullptr);
    character_->Rename("Hero");
  }
  void TearDown() override {
    GetSceneEffectsHooks()->DeleteAllEffects(*objects_);
    if (objects_->FindObjectByName("Hero")) objects_->DeleteObject(character_);
    EffectsFixture::TearDown();
    tmpl_.reset();
  }

  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  CBaseCharacterObject* character_ = nullptr;
};

TEST_F(CharacterEffects, PhaseEventsReachTheCurrentCombatEffect) {
  gGlobalFeel->Combat_effects.Set("P1(sound) wave \"one.wav\"#P3(sound) wave \"three.wav\"");
  auto* attack = new CCombatEffect();
  attack->sourceObject = character_;
  objects_->AddToCombatEffectsList(attack);
  character_->SendEvent("SFX-PHASE-1");  // not the current effect yet
  EXPECT_EQ(attack->elements.Count(), 0);
  character_->SetCurrentCombatEffect(attack);
  const struct {
    const char* event;
    int32_t elements;
  } events[] = {{"SFX-PHASE-0", 0}, {"SFX-PHASE-1", 1}, {"SFX-PHASE-3", 2}, {"SFX-PHASE-1", 3}};
  for (const auto& e : events) {
    character_->SendEvent(e.event);
    EXPECT_EQ(attack->elements.Count(), e.elements) << e.event;
  }
  // The effect's end clears the character's pointer.
  delete attack;
  EXPECT_EQ(character_->GetCurrentCombatEffect(), nullptr);
}

TEST_F(CharacterEffects, DeathReachesTheCharactersSpecialEffects) {
  auto* mine = new CSpecialEffect();
  mine->StartOnObject(character_, "#Aura(sound) wave \"a.wav\" endEvent \"death\"", 5.0, 0.0f, nullptr);
  CBaseObject* other = Make("Other");
  auto* theirs = new CSpecialEffect();
  theirs->StartOnObject(other, "#Aura(sound) wave \"a.wav\" endEvent \"death\"", 5.0, 0.0f, nullptr);
  // Each the sound on the owner's carrier.
  ASSERT_EQ(mine->elements.Count(), 2);
  ASSERT_EQ(theirs->elements.Count(), 2);
  const CGameTime planned = theirs->elements[1]->endTime;
  At(100.2);
  character_->SendEvent("DEATH");
  EXPECT_EQ(mine->elements[1]->endTime, CGameTime::FromSeconds(100.2));
  EXPECT_EQ(theirs->elements[1]->endTime, planned);
}

TEST_F(CharacterEffects, DestroyAttackerDeletesTheCharacterOnce) {
  gGlobalFeel->Combat_effects.Set("(destroy-attacker)");
  CBaseObject* plain = Make("Plain");
  for (CBaseObject* source : {plain, static_cast<CBaseObject*>(character_)}) {
    auto* attack = new CCombatEffect();
    attack->sourceObject = source;
    attack->StartEffectDescription(4, "(destroy-attacker)", 0, 0, 0, nullptr, -1, nullptr, nullptr);
    objects_->AddToCombatEffectsList(attack);
    attack->Step();
    // A source that is no character stays; the flag is spent either way.
    EXPECT_EQ(attack->destroyAttacker, 0);
    EXPECT_EQ(attack->sourceObject, source == plain ? plain : nullptr);
  }
  EXPECT_NE(objects_->FindObjectByName("Plain"), nullptr);
  EXPECT_EQ(objects_->FindObjectByName("Hero"), nullptr);
}

}  // namespace
