// The script events of items: "OnDisable" and "OnEnable" on the weapon and everything below it as the
// current weapon changes, the weapon put down before its "OnDelete", "OnPickedUp" and "OnDropped" with
// the character, "OnUse", and one "OnItemInit" per choice of the initializer.

#include <gtest/gtest.h>

#include <memory>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

// Runs item operations on a hero and compares the order of the script events they raise. Each item
// made by Make gets the script class Thing, whose handlers append "Name:event " to the global
// string calls. A test clears that string between steps, so that every comparison shows the events
// of one operation. The comparison is of the whole string, so a missing, repeated or misplaced
// event fails it.
class ItemScripts : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    heroTemplate_ = std::make_unique<CBaseCharacterTemplate>(40, "Hero", nullptr);
    heroTemplate_->SetDefaults();
    hero_ = new CBaseCharacterObject();
    heroTemplate_->AddReference();
    hero_->SetTemplate(heroTemplate_.get());
    manager_->AddObject(hero_, nullptr);
    hero_->Rename("Hero");
    // OnPickedUp and OnDropped add the name of the character they are given, so a wrong or missing
    // argument shows in the string.
    Run("gLua:RegisterClass('Thing', 'CBaseObject')\n"
        "function Thing:OnDisable() note(self, 'disable') end\n"
        "function Thing:OnEnable() note(self, 'enable') end\n"
        "function Thing:OnDelete() note(self, 'delete') end\n"
        "function Thing:OnUse() note(self, 'use') end\n"
        "function Thing:OnItemInit() note(self, 'init') end\n"
        "function Thing:OnPickedUp(by) note(self, 'picked-by-' .. by.Name) end\n"
        "function Thing:OnDropped(by) note(self, 'dropped-by-' .. by.Name) end\n");
  }
  void TearDown() override {
    manager_.reset();  // the objects go before their templates
    heroTemplate_.reset();
    ObjectScriptFixture::TearDown();
  }
  template <typename T>
  T* Kind(const char* name) {
    auto tmpl = std::make_unique<T>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->SetLoaded(true);
    // The plain pointer is taken before ownership moves to the template manager.
    T* raw = tmpl.get();
    templates_->SetTemplateAt(std::move(tmpl), -1);
    return raw;
  }
  template <typename TObject = CItemObject>
  TObject* Make(CItemTemplate* tmpl, CBaseObject* parent, const char* name) {
    auto* object = dynamic_cast<TObject*>(manager_->CreateObjectFromTemplateObject(tmpl, parent));
    object->Rename(name);
    // The class is set after creation and renaming, so events raised while the object is being
    // made do not appear in calls.
    object->LUA_class.Set("Thing");
    return object;
  }

  std::unique_ptr<CBaseCharacterTemplate> heroTemplate_;
  CBaseCharacterObject* hero_ = nullptr;
};

TEST_F(ItemScripts, ChangingTheWeaponDisablesTheOldOneAndAllBelowAndEnablesTheNew) {
  CWeaponTemplate* gun = Kind<CWeaponTemplate>("Gun");
  CWeaponObject* pistol = Make<CWeaponObject>(gun, hero_, "Pistol");
  // The scope is a child of the pistol and not of the hero, which shows that the events go down
  // the weapon's own tree.
  Make(Kind<CItemTemplate>("Scope"), pistol, "Scope");
  CWeaponObject* rifle = Make<CWeaponObject>(gun, hero_, "Rifle");
  // Both takes are silent, so the string is still empty when the first weapon is chosen.
  hero_->TakeItem(pistol, true);
  hero_->TakeItem(rifle, true);
  hero_->SetCurrentWeapon(pistol, false);
  EXPECT_EQ(Global("calls"), "Pistol:use Pistol:enable Scope:enable ");
  Run("calls = ''");
  hero_->SetCurrentWeapon(rifle, false);
  // The old weapon and its children are disabled before the new one is used and enabled, so the
  // two are at no point enabled together.
  EXPECT_EQ(Global("calls"), "Pistol:disable Scope:disable Rifle:use Rifle:enable ");
  Run("calls = ''");
  hero_->SetCurrentWeapon(nullptr, false);
  EXPECT_EQ(Global("calls"), "Rifle:disable ");
  EXPECT_EQ(hero_->GetCurrentWeapon(), nullptr);
}

TEST_F(ItemScripts, ADestroyedCurrentWeaponIsPutDownBeforeItIsDeleted) {
  CWeaponObject* pistol = Make<CWeaponObject>(Kind<CWeaponTemplate>("Gun"), hero_, "Pistol");
  hero_->TakeItem(pistol, true);
  hero_->SetCurrentWeapon(pistol, false);
  Run("calls = ''");
  // The weapon is deleted while still in the hand. "disable" has to come first, as its handler
  // needs an object that still exists.
  manager_->DeleteObject(pistol);
  EXPECT_EQ(Global("calls"), "Pistol:disable Pistol:delete ");
  EXPECT_EQ(hero_->GetCurrentWeapon(), nullptr);
  // Both the current weapon and the right hand must be emptied, or the hero would keep a pointer
  // to the deleted object.
  EXPECT_EQ(hero_->GetRightHandItem(), nullptr);
}

TEST_F(ItemScripts, TakingAndDroppingTellTheItemWhoDidIt) {
  CItemObject* knife = Make(Kind<CItemTemplate>("Knife"), nullptr, "Knife");
  hero_->TakeItem(knife, false);
  hero_->TakeItem(knife, false);  // already its child: nothing
  hero_->UseItem(knife);
  hero_->DropItem(knife, 1.0f, 0.0f);
  // The knife was dropped just before, so this is a real change of owner; it is the force flag
  // that keeps it out of the string.
  hero_->TakeItem(knife, true);  // with force: silently
  EXPECT_EQ(Global("calls"), "Knife:picked-by-Hero Knife:use Knife:dropped-by-Hero ");
}

TEST_F(ItemScripts, AForcedInitializerRaisesOnItemInitOncePerSection) {
  CItemTemplate* kit = Kind<CItemTemplate>("Kit");
  // One section with two entries, of which medkit has three times the weight of ammo. Left to the
  // draw, ammo would still come up about once in four runs.
  kit->Item_initializer.Set("#P 0 ammo 0 1 0 medkit 0 3 0");
  CItemObject* item = Make(kit, nullptr, "Box");
  item->Forced_initializer.Set("medkit");
  // The forced name replaces the draw, which makes the result certain. The blank after the name is
  // part of the result.
  EXPECT_STREQ(kit->RunInitializer(item), "medkit ");
  // One event for two entries: it is raised for the choice made in a section and not for each
  // entry.
  EXPECT_EQ(Global("calls"), "Box:init ");
}

}  // namespace
