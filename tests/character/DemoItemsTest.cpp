// The demo data's hero, pistol, magazine and fist templates: at a fresh start the hero carries a pistol, a
// 12-round magazine and its fist from its Carried_items, all in the backpack, the pistol loaded with the
// magazine; the fist is a weapon that uses no ammunition.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/character/ItemFixture.h"

namespace {

namespace fs = std::filesystem;

class DemoItems : public test::ItemFixture {
 protected:
  void SetUp() override {
    ItemFixture::SetUp();
    const fs::path data = fs::path(ENGINE_DATA_DIR) / "templates";
    for (const char* file : {"people/hero.tmpdata", "people/figure.xsi", "people/hero_fist.tmpdata",
                             "props/pistol.tmpdata", "props/clip.tmpdata", "props/box.mesh"})
      PutTemplate(file, test::ReadFile(data / file));
    Manager().ScanTemplates("templates", false);
  }
};

TEST_F(DemoItems, TheHeroStartsWithALoadedPistolAndItsMagazineInTheBackpack) {
  const int32_t heroSlot = Manager().FindTemplateByFileName("hero");
  ASSERT_GE(heroSlot, 0);
  CBaseObject* object = objects_->CreateObjectFromTemplate(heroSlot, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->GetType() & TYPE_BASE_CHARACTER);
  auto* hero = static_cast<CBaseCharacterObject*>(object);
  ClearLog();
  Start(hero);
  EXPECT_EQ(FindLogged("Bad carried items"), "");

  CWeaponObject* pistol = nullptr;
  CWeaponObject* fist = nullptr;
  CWeaponModuleObject* clip = nullptr;
  for (CBaseObject* child = hero->objfirst; child; child = child->next) {
    if (child->GetType() & TYPE_WEAPON)
      (std::string(child->GetTemplate()->Name) == "pistol" ? pistol : fist) =
          static_cast<CWeaponObject*>(child);
    if (child->GetType() & TYPE_WEAPON_MODULE) clip = static_cast<CWeaponModuleObject*>(child);
  }
  ASSERT_NE(pistol, nullptr);
  ASSERT_NE(fist, nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(fist->GetTemplate()->Name, "hero_fist");
  EXPECT_STREQ(clip->GetTemplate()->Name, "clip");
  EXPECT_EQ(clip->CurrentBullets, 12);
  EXPECT_EQ(pistol->CurrentAmmo, clip);
  EXPECT_FALSE(fist->UsesAmmo());
  EXPECT_TRUE(fist->HasAmmo(false));
  for (const CItemObject* item : {static_cast<CItemObject*>(pistol), static_cast<CItemObject*>(fist),
                                  static_cast<CItemObject*>(clip)}) {
    EXPECT_TRUE(item->IsCarried());
    EXPECT_EQ(item->carriedPosition, CItemObject::PLACE_BACKPACK);
  }
  EXPECT_STREQ(pistol->GetDisplayName(), "pistol ");
  // Once in hand, the overlay's line.
  hero->SetCurrentWeapon(pistol, false);
  EXPECT_EQ(hero->GetWeaponInfoLine(), " Weapon: pistol Ammo: clip 12");
}

TEST_F(DemoItems, TheGameStartOfTheSceneGivesTheHeroTheSameLoadedPistol) {
  CBaseObject* object = objects_->CreateObjectFromTemplate(Manager().FindTemplateByFileName("hero"), nullptr);
  ASSERT_NE(object, nullptr);
  ClearLog();
  objects_->sBeginGame(CGameTime::ZERO, 0);
  CWeaponObject* pistol = nullptr;
  CWeaponModuleObject* clip = nullptr;
  int children = 0;
  for (CBaseObject* child = object->objfirst; child; child = child->next, ++children) {
    if ((child->GetType() & TYPE_WEAPON) && std::string(child->GetTemplate()->Name) == "pistol")
      pistol = static_cast<CWeaponObject*>(child);
    if (child->GetType() & TYPE_WEAPON_MODULE) clip = static_cast<CWeaponModuleObject*>(child);
  }
  EXPECT_EQ(children, 3);  // with the fist
  ASSERT_NE(pistol, nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->CurrentBullets, 12);
  EXPECT_EQ(pistol->CurrentAmmo, clip);
  EXPECT_TRUE(pistol->IsCarried());
  EXPECT_TRUE(clip->IsCarried());
  objects_->EndGame();
}

}  // namespace
