// Effect instances in an object manager: a special effect's delayed start and its one start, events to
// an owner's effects, the combat effect's phases and chains of descriptions, the effects pass and the
// debug mask, and the objects that instances forget when they are deleted (also by a script's handler).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/ItemTemplate.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/SfxCommonElement.h"
#include "effects/SfxSoundElement.h"
#include "effects/SfxWorldElements.h"
#include "scene/templates/BaseTemplate.h"
#include "sound/SoundStub.h"
#include "tests/effects/EffectsFixture.h"

namespace {

using test::EffectsFixture;

class Instances : public EffectsFixture {
 protected:
  CSpecialEffect* FirstSpecial() { return objects_->GetSpecialEffectsList().GetFirst(); }
  int CombatCount() {
    int n = 0;
    for (CCombatEffect* e = objects_->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next) ++n;
    return n;
  }
  static void Frame(double seconds) {
    At(seconds);
    GetSceneEffectsHooks()->UpdateEffects();
  }
};

TEST_F(Instances, ADelayedSpecialEffectWaitsAndStartsOnce) {
  const char* text =
      "#Glow(sound) wave \"a.wav\" endEvent \"stop\"#Glow(sound) wave \"b.wav\"#Dim(sound) wave \"c.wav\"";
  objects_->StartSpecialEffect(text, 10.0f, 2.0f, nullptr, CVector3(1, 2, 3));
  CSpecialEffect* effect = FirstSpecial();
  ASSERT_NE(effect, nullptr);
  // The two "Glow" sounds and the carrier that holds them at the point.
  ASSERT_EQ(effect->elements.Count(), 3);
  EXPECT_TRUE(effect->elements[0]->IsCarrier());
  EXPECT_EQ(effect->running, 1);
  EXPECT_EQ(effect->targetPoint, CVector3(1, 2, 3));
  const struct {
    double at;
    int32_t state;
  } frames[] = {{100.0, 1}, {101.9, 1}, {102.0, 2}, {102.3, 2}};
  for (const auto& f : frames) {
    Frame(f.at);
    for (CSfxElement* element : effect->elements) EXPECT_EQ(element->state, f.state) << f.at;
  }
  // A second start moves the points and times and starts nothing new.
  effect->Start(text, 10.0, 0.0, nullptr, 7, 8, 9);
  EXPECT_EQ(effect->elements.Count(), 3);
  EXPECT_EQ(effect->targetPoint, CVector3(7, 8, 9));
  // The elements end (0.5 s after their start), the carrier with them a frame later; the effect stays on
  // its list, idle.
  Frame(102.6);
  Frame(102.7);
  EXPECT_EQ(effect->elements.Count(), 0);
  EXPECT_EQ(effect->running, 0);
  EXPECT_EQ(effect->started, 0);
  EXPECT_EQ(FirstSpecial(), effect);
}

// An effect started at a point without an owner: every element sits at that point, the ones whose
// anchor names an object (the barrel, the box) too, whatever their kind; the carrier goes with the last
// of them.
TEST_F(Instances, AnEffectStartedAtAPlaceWithoutAnOwnerPlaysEveryElementThere) {
  const char* text =
      "#Here(sound) wave \"a.wav\" useBarrel true#Here(light) life 1#Here(flare) life 1 useBBCenter true"
      "#Here(efx3dvis) name \"none\" life 1#Here(light) life 1 linkWithMount true posvec 0 5 0";
  const CVector3 place(100, 20, 300);
  objects_->StartSpecialEffect(text, 10.0f, 0.0f, nullptr, place);
  CSpecialEffect* effect = FirstSpecial();
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->elements.Count(), 6);
  const auto translation = [](const Matrix& m) { return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]); };
  const auto check = [&](const char* when) {
    for (int32_t i = 0; i < effect->elements.Count(); ++i) {
      CSfxElement* element = effect->elements[i];
      if (auto* carrier = dynamic_cast<CSfxCommonElement*>(element)) {
        EXPECT_EQ(translation(carrier->frame), place) << when;
        continue;
      }
      const CVector3 at = translation(element->ComputeAnchorMatrix());
      if (auto* light = dynamic_cast<CSfxLightElement*>(element)) {
        const CVector3 lit(light->light.position.x, light->light.position.y, light->light.position.z);
        // The linked light keeps its own offset of 5 above the place (and its anchor one more).
        EXPECT_EQ(lit, light->followAnchor ? place + CVector3(0, 10, 0) : place) << when;
        continue;
      }
      EXPECT_EQ(at, place) << when << " element " << i;
      if (element->soundStub) {
        float p[3];
        element->soundStub->GetPosition(p);
        EXPECT_EQ(CVector3(p[0], p[1], p[2]), place) << when;
      }
    }
  };
  check("when read");
  Frame(100.0);
  Frame(100.1);
  ASSERT_EQ(effect->elements.Count(), 6);
  check("while running");
  for (double t = 100.2; t < 101.3; t += 0.1) Frame(t);
  EXPECT_EQ(effect->elements.Count(), 0);
  EXPECT_EQ(effect->running, 0);
}

// An object whose box reaches 10 either side and 20 up from its place.
class CBoxedOwner final : public CBaseObject {
 public:
  void GetMyBoundingBox(CBoundingBox& out) const override {
    out = CBoundingBox(CVector3(-10, 0, -10), CVector3(10, 20, 10));
  }
};

// An effect started on an owner: its elements without an anchor keyword sit on the carrier at the centre
// of the owner's box, light, flare and sound alike, and go with it when the owner moves; one whose anchor
// names the owner's place stays there.
TEST_F(Instances, AnEffectStartedOnAnOwnerPlaysItsUnanchoredElementsAtTheOwnersBoxCentre) {
  auto* owner = static_cast<CBaseObject*>(objects_->AddObject(new CBoxedOwner(), nullptr));
  owner->Rename("Owner");
  owner->SetPosition(50, 0, 50);
  owner->StartSpecialEffect(
      "#Glow(light) life 5#Glow(flare) life 5#Glow(sound) wave \"a.wav\"#Glow(flare) life 5 useObjPos true");
  CSpecialEffect* effect = FirstSpecial();
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->elements.Count(), 5);
  ASSERT_TRUE(effect->elements[0]->IsCarrier());
  const auto translation = [](const Matrix& m) { return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]); };
  const auto check = [&](const CVector3& place, const CVector3& centre, const char* when) {
    EXPECT_EQ(effect->targetPoint, centre) << when;
    EXPECT_EQ(translation(static_cast<CSfxCommonElement*>(effect->elements[0])->frame), centre) << when;
    const auto* light = dynamic_cast<CSfxLightElement*>(effect->elements[1]);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(CVector3(light->light.position.x, light->light.position.y, light->light.position.z), centre)
        << when;
    EXPECT_EQ(translation(effect->elements[2]->ComputeAnchorMatrix()), centre) << when;
    ASSERT_NE(effect->elements[3]->soundStub, nullptr);
    float p[3];
    effect->elements[3]->soundStub->GetPosition(p);
    EXPECT_EQ(CVector3(p[0], p[1], p[2]), centre) << when;
    EXPECT_EQ(translation(effect->elements[4]->ComputeAnchorMatrix()), place) << when;
  };
  Frame(100.0);
  Frame(100.1);
  check(CVector3(50, 0, 50), CVector3(50, 10, 50), "at its start");
  owner->SetPosition(80, 0, 20);
  Frame(100.2);
  check(CVector3(80, 0, 20), CVector3(80, 10, 20), "after the owner moved");
}

// An effect an object starts while a hit is told takes that hit when asked to, whether or not its flag
// says it found anything: whole, or with a matrix of the caller's; asked for neither, it takes none.
TEST_F(Instances, AnEffectStartedWhileAHitIsToldTakesThatHitWhateverItsFlag) {
  CBaseObject* owner = Make("Owner");
  CCombatEffect told;
  told.hit.valid = 0;
  told.hit.point = CVector3(1, 2, 3);
  told.hit.matrix.m[3][0] = 4;
  const Matrix placed(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
  {
    const CResolvingScope telling(&told);
    owner->StartSpecialEffect("#Spark(sound) wave \"a.wav\"", 0.0f, nullptr, false, true);
    owner->StartSpecialEffect("#Spark(sound) wave \"b.wav\"", 0.0f, nullptr, false, false, &placed);
    owner->StartSpecialEffect("#Spark(sound) wave \"c.wav\"");
  }
  EXPECT_EQ(GetResolvingCombatEffect(), nullptr);
  std::vector<CSpecialEffect*> started;
  for (CSpecialEffect* e = FirstSpecial(); e; e = e->SpecialEffects_next) started.push_back(e);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0]->hit.point, CVector3(1, 2, 3));
  EXPECT_EQ(started[0]->hit.matrix.m[3][0], 4.0f);
  EXPECT_EQ(started[1]->hit.point, CVector3(1, 2, 3));
  EXPECT_EQ(started[1]->hit.matrix.m[3][0], 7.0f);
  EXPECT_EQ(started[1]->hit.matrix.m[3][2], 9.0f);
  EXPECT_EQ(started[2]->hit.point, CVector3(0, 0, 0));
  for (CSpecialEffect* e : started) EXPECT_EQ(e->hit.valid, 0);
}

// A combat effect whose description has a "quake" ends with the quake's life, as any other does.
TEST_F(Instances, ACombatEffectWithAQuakeEndsWithTheQuake) {
  CWeaponTemplate weapon;
  weapon.Effect_params.Set("(quake) life 1 xamplitude 0.1#(quake) life 0.5");
  auto* effect = new CCombatEffect();
  effect->weaponTemplate = &weapon;
  objects_->AddToCombatEffectsList(effect);
  Frame(100.0);
  int32_t quakes = 0;
  for (CSfxElement* element : effect->elements) quakes += dynamic_cast<CSfxQuakeElement*>(element) ? 1 : 0;
  ASSERT_EQ(quakes, 2);
  double gone = 0.0;
  for (int frame = 1; frame <= 600 && gone == 0.0; ++frame) {
    Frame(100.0 + 0.1 * frame);
    if (CombatCount() == 0) gone = 0.1 * frame;
  }
  EXPECT_NEAR(gone, 1.1, 1e-6);  // the longer quake ends at 1 s, the effect at the next step
}

TEST_F(Instances, EventsReachEveryEffectOfTheOwnerOnly) {
  CBaseTemplate tmpl;
  tmpl.Special_effects.Set("Glow(sound) wave \"a.wav\" endEvent \"stop\"");
  CBaseObject* owner = Make("Owner");
  CBaseObject* other = Make("Other");
  owner->SetTemplate(&tmpl);
  other->SetTemplate(&tmpl);
  owner->StartSpecialEffect("Glow");
  owner->StartSpecialEffect("Glow");
  other->StartSpecialEffect("Glow");
  std::vector<CSpecialEffect*> effects;
  for (CSpecialEffect* e = FirstSpecial(); e; e = e->SpecialEffects_next) effects.push_back(e);
  ASSERT_EQ(effects.size(), 3u);
  // Each the sound on the owner's carrier.
  for (CSpecialEffect* e : effects) ASSERT_EQ(e->elements.Count(), 2);
  const CGameTime unchanged = effects[2]->elements[1]->endTime;

  gGameDebugFeel->Report_generated_events = 1;
  NewTexts();
  At(100.25);
  Make("Nobody")->SendEventToSpecialEffects("STOP");
  for (CSpecialEffect* e : effects) EXPECT_EQ(e->elements[1]->endTime, unchanged);
  owner->SendEventToSpecialEffects("STOP");
  EXPECT_EQ(Count(NewTexts(), "[SPECIAL_EFFECTS] << STOP (100.25) (c)"), 2);
  EXPECT_EQ(effects[0]->elements[1]->endTime, CGameTime::FromSeconds(100.25));
  EXPECT_EQ(effects[1]->elements[1]->endTime, CGameTime::FromSeconds(100.25));
  EXPECT_EQ(effects[2]->elements[1]->endTime, unchanged);

  // Stopping the owner's effects finishes their elements; the other keeps running.
  owner->StopSpecialEffects();
  EXPECT_EQ(effects[0]->elements[1]->state, 3);
  EXPECT_NE(effects[2]->elements[1]->state, 3);
  GetSceneEffectsHooks()->DeleteAllEffects(*objects_);
  owner->SetTemplate(nullptr);
  other->SetTemplate(nullptr);
}

TEST_F(Instances, ACombatEffectWithoutElementsDeletesItselfAtItsPhaseTwoStep) {
  CWeaponTemplate weapon;
  weapon.Effect_params.Set("HT(sound) wave \"hit.wav\"");
  auto* effect = new CCombatEffect();
  effect->weaponTemplate = &weapon;
  objects_->AddToCombatEffectsList(effect);
  const int32_t phases[] = {1, 2};
  for (const int32_t phase : phases) {
    Frame(100.0);
    ASSERT_EQ(CombatCount(), 1);
    EXPECT_EQ(effect->phase, phase);
    EXPECT_EQ(effect->elements.Count(), 0);
  }
  Frame(100.1);
  EXPECT_EQ(CombatCount(), 0);
}

TEST_F(Instances, NoCommonsInTheWeaponKeepsTheGlobalsEffectsFromStarting) {
  gGlobalFeel->Combat_effects.Set("(sound) wave \"g.wav\"#P1(sound) wave \"p.wav\"");
  const struct {
    const char* weaponParams;  // null: no weapon template
    int32_t phaseZero;         // elements after the phase-0 step
    int32_t phaseOne;          // more after "SFX-PHASE-1"
  } cases[] = {
      {"(sound) wave \"w.wav\"", 2, 1},
      {"(no-commons)", 0, 1},
      {"(no-commons)#P1(no-commons)", 0, 0},
      {nullptr, 0, 1},  // the Globals' phase sections start without a weapon too
  };
  for (const auto& c : cases) {
    CWeaponTemplate weapon;
    weapon.Effect_params.Set(c.weaponParams);
    CCombatEffect effect;
    if (c.weaponParams) effect.weaponTemplate = &weapon;
    effect.Step();
    EXPECT_EQ(effect.phase, 1);
    EXPECT_EQ(effect.elements.Count(), c.phaseZero) << (c.weaponParams ? c.weaponParams : "none");
    effect.SignalPhase(1);
    EXPECT_EQ(effect.elements.Count(), c.phaseZero + c.phaseOne)
        << (c.weaponParams ? c.weaponParams : "none");
  }
}

// An element kind that is drawn, counting its draws.
// The attack's step: without a target a weapon that may not shoot without one attacks nothing and stays;
// otherwise the elements hear the attack and a weapon used up is deleted, which drops it and both its
// templates from the effect.
TEST_F(Instances, TheAttackStepNeedsATargetWhenTheWeaponAsksForOne) {
  const struct {
    int32_t allowWithoutTarget;
    bool withTarget;
    bool attacks;
  } cases[] = {{0, false, false}, {0, true, true}, {1, false, true}};
  for (const auto& c : cases) {
    CWeaponTemplate weaponTemplate;
    weaponTemplate.Allow_shooting_without_target = c.allowWithoutTarget;
    weaponTemplate.Destroy_after_use = 1;
    CWeaponModuleTemplate ammunition;
    CBaseObject* weapon = Make("Gun");
    auto* attack = new CCombatEffect();
    objects_->AddToCombatEffectsList(attack);
    CCombatEffect& effect = *attack;
    effect.weaponTemplate = &weaponTemplate;
    effect.ammunitionTemplate = &ammunition;
    effect.weapon = weapon;
    effect.targetObject = c.withTarget ? Make("Aim") : nullptr;
    auto* element = new CSfxElement();
    element->Start(1, 100.0, kSfxUnlimitedSeconds);
    element->Attach(&effect, nullptr);
    element->destroyOnAttack = 1.0f;
    At(100.5);
    effect.Step();
    effect.Step();
    EXPECT_EQ(effect.phase, 2);
    EXPECT_EQ(element->endTime == CGameTime::FromSeconds(100.5), c.attacks)
        << c.allowWithoutTarget << c.withTarget;
    EXPECT_EQ(objects_->FindObjectByName("Gun") != nullptr, !c.attacks);
    EXPECT_EQ(effect.weapon == nullptr, c.attacks);
    EXPECT_EQ(effect.weaponTemplate == nullptr, c.attacks);
    EXPECT_EQ(effect.ammunitionTemplate == nullptr, c.attacks);
    delete attack;
    if (CBaseObject* left = objects_->FindObjectByName("Gun")) objects_->DeleteObject(left);
    if (CBaseObject* aim = objects_->FindObjectByName("Aim")) objects_->DeleteObject(aim);
  }
}

// The four standard effects start the Globals' sections of their names on the owner.
TEST_F(Instances, StandardEffectsStartTheSectionsOfTheirNames) {
  gGlobalFeel->Special_effects.Set(
      "Item-floater(sound) wave \"f.wav\"#Item-taken(sound) wave \"t.wav\"#Item-drop(sound) wave \"d.wav\"#"
      "Appear-character(sound) wave \"a.wav\"");
  const char* waves[] = {"f.wav", "t.wav", "d.wav", "a.wav"};
  CBaseObject* owner = Make("Owner");
  for (int32_t index = 0; index < 4; ++index) {
    auto* effect = new CSpecialEffect();
    effect->StartStandardEffect(owner, index, 1.0, 0.0f);
    EXPECT_STREQ(effect->name, CSpecialEffect::kStandardEffectNames[index]);
    ASSERT_EQ(effect->elements.Count(), 2) << index;  // the carrier and the sound
    EXPECT_STREQ(static_cast<CSfxSoundElement*>(effect->elements[1])->wave, waves[index]);
    EXPECT_EQ(effect->sourceObject, owner);
    delete effect;
  }
}

class CDrawnElement : public CSfxElement {
 public:
  void Render() override { ++draws; }
  int draws = 0;
};

TEST_F(Instances, TheDebugMaskKeepsTheEffectsPassFromDrawing) {
  gGameDebugFeel->Report_efx3d_rendering = 1;
  CBaseObject* owner = Make("Owner");
  auto* effect = new CCombatEffect();
  std::snprintf(effect->name, sizeof effect->name, "%s", "Swing");
  effect->sourceObject = owner;
  objects_->AddToCombatEffectsList(effect);
  auto* element = new CDrawnElement();
  element->Start(1, 100.0, kSfxUnlimitedSeconds);
  element->Attach(effect, nullptr);
  element->Update(effect, CGameTime::FromSeconds(100.0));
  ASSERT_EQ(element->state, 2);
  NewTexts();
  for (const int32_t mask : {int32_t{DISABLE_EFFECTS}, int32_t{DISABLE_EFFECTS | DISABLE_NPC}, int32_t{0}}) {
    GameFrame().drawFilter = mask;
    GetSceneEffectsHooks()->RenderCombatEffects();
  }
  GameFrame().drawFilter = 0;
  EXPECT_EQ(element->draws, 1);
  const auto lines = NewTexts();
  EXPECT_EQ(Count(lines, "vis Owner.Swing.0 = 1"), 1);
  EXPECT_EQ(Count(lines, "vis "), 1);
}

// No instance keeps a deleted object, also when the deleted object's handler deletes the source of an
// effect: the instances and the element's sound stub forget both.
TEST_F(Instances, DeletedObjectsAreDroppedEvenWhenAHandlerDeletesTheSource) {
  Run("gLua:RegisterClass('Watcher', 'CBaseObject')\n"
      "function Watcher:OnDelete() if self.Name == 'Target' then gObjectManager:DeleteObject(source) end "
      "end\n");
  CBaseObject* source = Make("Source");
  CBaseObject* target = Make("Target");
  target->LUA_class.Set("Watcher");
  SetGlobal("source", source);
  auto* attack = new CCombatEffect();
  attack->sourceObject = source;
  attack->targetObject = target;
  attack->hitObject = target;
  attack->hit.object = target;
  objects_->AddToCombatEffectsList(attack);
  auto* glow = new CSpecialEffect();
  glow->StartOnObject(source, "#Glow(sound) wave \"a.wav\"", 5.0, 0.0f, nullptr);
  ASSERT_EQ(FirstSpecial(), glow);
  ASSERT_EQ(glow->elements.Count(), 2);  // the carrier and the sound
  CSoundStub* stub = glow->elements[1]->GetSoundStub();
  EXPECT_EQ(stub->GetOwner(), source);
  NewTexts();

  objects_->DeleteObject(target);
  EXPECT_EQ(objects_->FindObjectByName("Source"), nullptr);
  EXPECT_EQ(attack->sourceObject, nullptr);
  EXPECT_EQ(attack->targetObject, nullptr);
  EXPECT_EQ(attack->hitObject, nullptr);
  EXPECT_EQ(attack->hit.object, nullptr);
  EXPECT_EQ(glow->sourceObject, nullptr);
  EXPECT_EQ(glow->targetObject, nullptr);
  EXPECT_EQ(stub->GetOwner(), nullptr);
  const auto lines = NewTexts();
  EXPECT_EQ(Count(lines, "CCombatEffect - Dropping associations with: Target"), 1);
  EXPECT_EQ(Count(lines, "CCombatEffect - Dropping associations with: Source"), 1);
  EXPECT_EQ(Count(lines, "CSpecialEffect - Dropping associations with: Source"), 1);
  // The effects go on without their objects.
  Frame(100.1);
  Frame(100.2);
}

}  // namespace
