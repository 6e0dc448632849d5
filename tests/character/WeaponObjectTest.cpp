// The weapon's ammunition (consuming, running dry, refilling, reloading and cycling through the
// carrier's magazines), its timing, damage, accuracy and range, and the magazine's life.

#include <gtest/gtest.h>

#include "tests/character/ItemFixture.h"

namespace {

// Drives one pistol carried by a hero, with magazines handed to the same hero so that the weapon
// can find its ammunition through its carrier. SetUp makes the hero and the gun's template before
// the pistol, which is built from both. The tests then change fields of gun_ and clip_ after the
// pistol exists, which works because the objects look values up in their templates when asked.
// CurrentAmmo is the link between weapon and magazine: reloading or HasAmmo(true) sets it, while
// running dry, deleting or dropping the magazine clears it.
class Weapons : public test::ItemFixture {
 protected:
  void SetUp() override {
    ItemFixture::SetUp();
    hero_ = Character(Template("Hero"), "Hero");
    gun_ = Gun();
    clip_ = Clip();
    pistol_ = Make<CWeaponObject>(gun_, hero_);
    ASSERT_NE(pistol_, nullptr);
  }
  CBaseCharacterObject* hero_ = nullptr;
  CWeaponTemplate* gun_ = nullptr;
  CWeaponModuleTemplate* clip_ = nullptr;
  CWeaponObject* pistol_ = nullptr;
};

// ConsumeAmmo takes the wanted rounds in count, writes back the rounds really spent, and answers
// true when that empties the magazine. From 5 rounds, asking for 2 leaves 3 and answers false;
// asking for 10 then spends the last 3 and answers true. An infinite flag on either the magazine's
// template or the shooter keeps the object and refills it to 5.
TEST_F(Weapons, AskingForMoreRoundsThanRemainEmptiesTheClipWhichIsRefilledOrDeleted) {
  const struct {
    const char* name;
    bool infiniteClip;
    bool infiniteShooter;
    bool kept;
  } rows[] = {{"plain", false, false, false},
              {"Infinite_number", true, false, true},
              {"InfiniteAmmo", false, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    clip_->Infinite_number = row.infiniteClip ? 1 : 0;
    hero_->InfiniteAmmo = row.infiniteShooter ? 1 : 0;
    CWeaponModuleObject* clip = FilledClip(clip_, hero_);
    // The id is kept because a plain magazine is deleted when it runs dry. The pointer must not be
    // followed after that, but an id can still be looked up.
    const int32_t clipId = clip->id;
    ASSERT_TRUE(pistol_->ReloadAmmo("A"));
    ASSERT_EQ(pistol_->CurrentAmmo, clip);
    ClearLog();
    int32_t count = 2;
    EXPECT_FALSE(pistol_->ConsumeAmmo(count, hero_));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(clip->CurrentBullets, 3);
    count = 10;
    EXPECT_TRUE(pistol_->ConsumeAmmo(count, hero_));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(CountLogged("ZERO BULLETS!"), 1);
    EXPECT_EQ(pistol_->CurrentAmmo, nullptr);  // unloaded in every case
    // The weapon remembers which kind it used up, even when the magazine object itself is gone.
    EXPECT_EQ(pistol_->spentModuleTemplate, clip_);
    EXPECT_EQ(objects_->FindObjectByID(clipId) != nullptr, row.kept);
    if (row.kept) {
      EXPECT_EQ(clip->CurrentBullets, 5);
      // Without this the next row could load the refilled magazine left over from this one, and
      // its check for the new clip would fail.
      objects_->DeleteObject(clip);
    }
    count = 1;
    EXPECT_FALSE(pistol_->ConsumeAmmo(count, hero_));  // nothing loaded
    EXPECT_EQ(count, 0);
  }
}

// The last argument of ReloadAmmo asks for a different kind than the loaded one. Kinds differ by
// template, so a second magazine made from clip_ does not qualify: the call fails and the first
// stays loaded.
TEST_F(Weapons, CyclingSkipsTheCurrentKindAndLoadsAnotherKind) {
  CWeaponModuleObject* first = FilledClip(clip_, hero_);
  FilledClip(clip_, hero_);
  ASSERT_TRUE(pistol_->ReloadAmmoWithModule(nullptr, first));
  EXPECT_FALSE(pistol_->ReloadAmmo("A", nullptr, false, 1));
  EXPECT_EQ(pistol_->CurrentAmmo, first);

  // The letters contain the A asked for below, though not in first place, so this kind fits the
  // pistol too.
  CWeaponModuleTemplate* heavy = Clip("Heavy", "XA", 3);
  CWeaponModuleObject* other = FilledClip(heavy, hero_);
  EXPECT_TRUE(pistol_->ReloadAmmo("A", nullptr, true, 1));  // only checked
  EXPECT_EQ(pistol_->CurrentAmmo, first);
  EXPECT_TRUE(pistol_->ReloadAmmo("A", nullptr, false, 1));
  EXPECT_EQ(pistol_->CurrentAmmo, other);
  // Loaded and spare magazines both count: two of 5 rounds give 10, and the loaded heavy one gives
  // 3.
  EXPECT_EQ(pistol_->CountCarriedAmmo(clip_), 10);
  EXPECT_EQ(pistol_->CountCarriedAmmo(heavy), 3);

  // A letter the weapon does not take, an empty or a dry magazine, and a weapon without a carrier.
  EXPECT_FALSE(pistol_->ReloadAmmo("Q"));
  // Setting the rounds by hand leaves a dry magazine with the hero, which ConsumeAmmo would have
  // deleted. The search by template has to pass over it.
  other->CurrentBullets = 0;
  pistol_->Unload();
  EXPECT_TRUE(pistol_->ReloadAmmo(nullptr, clip_));
  EXPECT_FALSE(pistol_->ReloadAmmo(nullptr, heavy));
  CWeaponObject* loose = Make<CWeaponObject>(gun_, nullptr);
  EXPECT_FALSE(loose->ReloadAmmo("A"));
  EXPECT_FALSE(loose->HasAmmo(true));
}

TEST_F(Weapons, AWeaponWithoutAmmunitionTypesAlwaysHasAmmoAndIgnoresMagazines) {
  CWeaponTemplate* sword = Gun("Sword", "");
  sword->Damage = 4.0f;
  sword->Special_attack_damage_modifier = 2.0f;
  sword->Damage_multiplier = 1.5f;
  sword->Splash_radius = 7.0f;
  CWeaponObject* blade = Make<CWeaponObject>(sword, hero_);
  FilledClip(clip_, hero_);
  EXPECT_FALSE(blade->UsesAmmo());
  EXPECT_TRUE(blade->HasAmmo(false));
  EXPECT_FALSE(blade->ReloadAmmo("A"));
  EXPECT_FLOAT_EQ(blade->GetDamage(false, false), 6.0f);
  // The special attack's modifier is added before multiplying: (4 + 2) * 1.5 = 9, against 4 * 1.5
  // = 6 for a plain hit.
  EXPECT_FLOAT_EQ(blade->GetDamage(true, false), 9.0f);
  EXPECT_FLOAT_EQ(blade->GetAmmoEffectValue(), 7.0f);

  // With ammunition: the loaded magazine's damage, the no-ammunition damage in melee, else none.
  gun_->Damage_multiplier = 2.0f;
  gun_->NA_Damage = 1.0f;
  clip_->Damage = 3.0f;
  clip_->Splash_radius = 5.0f;
  // The hero carries a filled magazine, but it is not loaded, so damage is 1 * 2 = 2 in melee and
  // 0 otherwise. HasAmmo(true) further down loads it as a side effect, and the same question then
  // gives 3 * 2 = 6.
  EXPECT_FALSE(pistol_->HasAmmo(false));
  EXPECT_FLOAT_EQ(pistol_->GetDamage(false, true), 2.0f);
  EXPECT_FLOAT_EQ(pistol_->GetDamage(false, false), 0.0f);
  EXPECT_FLOAT_EQ(pistol_->GetAmmoEffectValue(), 0.0f);
  EXPECT_TRUE(pistol_->HasAmmo(true));
  EXPECT_FLOAT_EQ(pistol_->GetDamage(false, false), 6.0f);
  EXPECT_FLOAT_EQ(pistol_->GetAmmoEffectValue(), 5.0f);
}

TEST_F(Weapons, AccuracyFallsWithDistanceDownToTheMinimumTimesTheMagazinesMultiplier) {
  gun_->Accuracy = 90.0f;
  gun_->Minimal_accuracy = 20.0f;
  gun_->Range = 300.0f;
  clip_->Accuracy_decrease_per_distance_unit = 0.5f;
  EXPECT_FLOAT_EQ(pistol_->GetAccuracy(100.0f), 90.0f);  // no magazine
  CWeaponModuleObject* clip = FilledClip(clip_, hero_);
  ASSERT_TRUE(pistol_->HasAmmo(true));
  clip->SetAccuracyMultiplier(0.5f);
  // 90 - 100 * 0.5 = 40, halved by the multiplier to 20. At distance 1000 the fall would go below
  // zero, so the minimum of 20 applies first and is then halved: the result can end up under
  // Minimal_accuracy.
  EXPECT_FLOAT_EQ(pistol_->GetAccuracy(100.0f), 20.0f);
  EXPECT_FLOAT_EQ(pistol_->GetAccuracy(1000.0f), 10.0f);
  EXPECT_FLOAT_EQ(pistol_->GetRange(), 300.0f);
}

TEST_F(Weapons, TheReloadingProgressStaysZeroUntilTheShotsDelayHasPassed) {
  gun_->Time_to_use = 2.0f;
  gun_->Idle_targeting_time = 1.0f;
  SetNow(10.0);
  // The mark lies at 10 + 3 = 13. Progress is the time since the mark divided by Time_to_use, so
  // it is 0 up to 13, 0.5 at 14 and 1 at 15, when the weapon is ready.
  pistol_->MarkShot(3.0f);
  for (const double at : {10.0, 11.5, 13.0}) {
    SetNow(at);
    EXPECT_FLOAT_EQ(pistol_->GetReloadingProgress(), 0.0f) << at;
    EXPECT_FALSE(pistol_->ReadyToShoot());
    EXPECT_TRUE(pistol_->IsBusy());
  }
  SetNow(14.0);
  EXPECT_FLOAT_EQ(pistol_->GetReloadingProgress(), 0.5f);
  SetNow(15.0);
  EXPECT_FLOAT_EQ(pistol_->GetReloadingProgress(), 1.0f);
  EXPECT_TRUE(pistol_->ReadyToShoot());
  EXPECT_FALSE(pistol_->IsBusy());
  // A shorter delay never moves the mark back.
  pistol_->MarkShot(0.0f);
  SetNow(15.5);
  // This would put the mark at 15.5 - 10 = 5.5, but it stays at 15, so progress is (15.5 - 15) / 2
  // = 0.25.
  pistol_->MarkShot(-10.0f);
  EXPECT_FLOAT_EQ(pistol_->GetReloadingProgress(), 0.25f);
  // Categories 1 and 13 are never busy.
  gun_->Category = 13;
  EXPECT_FALSE(pistol_->IsBusy());
}

// If CurrentAmmo were not cleared, it would point to a freed object after the deletion, or to a
// magazine the hero no longer has after the drop.
TEST_F(Weapons, ADeletedOrDroppedMagazineLeavesTheWeaponsOfItsCarrier) {
  CWeaponModuleObject* clip = FilledClip(clip_, hero_);
  ASSERT_TRUE(pistol_->HasAmmo(true));
  objects_->DeleteObject(clip);
  EXPECT_EQ(pistol_->CurrentAmmo, nullptr);

  clip = FilledClip(clip_, hero_);
  hero_->TakeItem(clip, true);
  ASSERT_TRUE(pistol_->HasAmmo(true));
  hero_->DropItem(clip, 5.0f, 0.0f);
  EXPECT_EQ(pistol_->CurrentAmmo, nullptr);
  EXPECT_FALSE(clip->IsCarried());
  EXPECT_EQ(clip->belongsTo, objects_->GetRoot());
}

TEST_F(Weapons, AtGameStartTheMagazineIsFilledAndTheWeaponLoadsFromItsCarrier) {
  CWeaponModuleObject* clip = Make<CWeaponModuleObject>(clip_, hero_);
  // A new magazine holds -1 until its game start puts in the full 5 rounds.
  EXPECT_EQ(clip->CurrentBullets, -1);
  Start(hero_);
  Start(clip);
  // Started after the magazine, so there are rounds to find when the weapon looks through its
  // carrier's things.
  Start(pistol_);
  EXPECT_EQ(clip->CurrentBullets, 5);
  EXPECT_EQ(pistol_->CurrentAmmo, clip);
  EXPECT_TRUE(clip->IsCarried());
  EXPECT_EQ(clip->carriedPosition, CItemObject::PLACE_BACKPACK);
  EXPECT_TRUE(clip->IsGroupable());
  clip->CurrentBullets = 0;
  EXPECT_FALSE(clip->IsGroupable());
}

}  // namespace
