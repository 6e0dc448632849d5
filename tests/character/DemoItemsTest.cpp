// The demo data's hero, pistol, magazine and fist templates: at a fresh start the hero carries two
// 12-round magazines and its fist from its Carried_items, all in the backpack (the pistol lies on the
// level's floor); the fist is a weapon that uses no ammunition, and the pistol the hero takes and holds
// loads one of the magazines.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(DemoItems, TheHeroStartsWithTwoFullMagazinesAndItsFistAndLoadsThePistolItTakes) {
  const int32_t heroSlot = Manager().FindTemplateByFileName("hero");
  ASSERT_GE(heroSlot, 0);
  CBaseObject* object = objects_->CreateObjectFromTemplate(heroSlot, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->GetType() & TYPE_BASE_CHARACTER);
  auto* hero = static_cast<CBaseCharacterObject*>(object);
  ClearLog();
  Start(hero);
  EXPECT_EQ(FindLogged("Bad carried items"), "");

  std::vector<CWeaponObject*> weapons;
  std::vector<CWeaponModuleObject*> clips;
  for (CBaseObject* child = hero->objfirst; child; child = child->next) {
    if (child->GetType() & TYPE_WEAPON) weapons.push_back(static_cast<CWeaponObject*>(child));
    if (child->GetType() & TYPE_WEAPON_MODULE) clips.push_back(static_cast<CWeaponModuleObject*>(child));
  }
  ASSERT_EQ(weapons.size(), 1u);
  CWeaponObject* fist = weapons.front();
  EXPECT_STREQ(fist->GetTemplate()->Name, "hero_fist");
  EXPECT_FALSE(fist->UsesAmmo());
  EXPECT_TRUE(fist->HasAmmo(false));
  ASSERT_EQ(clips.size(), 2u);
  for (CWeaponModuleObject* clip : clips) {
    EXPECT_STREQ(clip->GetTemplate()->Name, "clip");
    EXPECT_EQ(clip->CurrentBullets, 12);
  }
  for (const CItemObject* item : {static_cast<CItemObject*>(fist), static_cast<CItemObject*>(clips[0]),
                                  static_cast<CItemObject*>(clips[1])}) {
    EXPECT_TRUE(item->IsCarried());
    EXPECT_EQ(item->carriedPosition, CItemObject::PLACE_BACKPACK);
  }

  // The pistol the level lays on the floor: taken and in hand, it loads one of the magazines.
  CBaseObject* made = objects_->CreateObjectFromTemplate(Manager().FindTemplateByFileName("pistol"), nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->GetType() & TYPE_WEAPON);
  auto* pistol = static_cast<CWeaponObject*>(made);
  hero->TakeItem(pistol, false);
  EXPECT_TRUE(pistol->IsCarried());
  hero->SetCurrentWeapon(pistol, false);
  ASSERT_NE(pistol->CurrentAmmo, nullptr);
  EXPECT_TRUE(pistol->CurrentAmmo == clips[0] || pistol->CurrentAmmo == clips[1]);
  EXPECT_EQ(hero->GetWeaponInfoLine(), " Weapon: pistol Ammo: clip 12");
}

TEST_F(DemoItems, TheGameStartOfTheSceneGivesTheHeroTheSameItems) {
  CBaseObject* object = objects_->CreateObjectFromTemplate(Manager().FindTemplateByFileName("hero"), nullptr);
  ASSERT_NE(object, nullptr);
  ClearLog();
  objects_->sBeginGame(CGameTime::ZERO, 0);
  int clips = 0, fists = 0, children = 0;
  for (CBaseObject* child = object->objfirst; child; child = child->next, ++children) {
    if ((child->GetType() & TYPE_WEAPON) && std::string(child->GetTemplate()->Name) == "hero_fist") ++fists;
    if ((child->GetType() & TYPE_WEAPON_MODULE) &&
        static_cast<CWeaponModuleObject*>(child)->CurrentBullets == 12)
      ++clips;
    EXPECT_TRUE(static_cast<CItemObject*>(child)->IsCarried());
  }
  EXPECT_EQ(children, 3);
  EXPECT_EQ(clips, 2);
  EXPECT_EQ(fists, 1);
  objects_->EndGame();
}

}  // namespace
