// The item, weapon and weapon-module templates: the factory's classes and types, the defaults, the
// weapon's text with its parents' rows first (and Impulse_multiplier twice), the uninitialised
// template, and the item initializer run for an item object.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/reflection/PropertyList.h"
#include "math/Random.h"
#include "render/textures/TextureManager.h"
#include "scene/templates/CriticalErrorException.h"
#include "tests/character/CharacterFixture.h"
#include "tests/mesh/MeshFiles.h"

namespace {

// Builds item, weapon and weapon-module templates in three ways: by type code through the manager,
// directly with only their defaults, and from template text written for the test. MeshTemplateText
// wraps a test's own variable lines in a full template whose single mesh slot names box.mesh, so
// each entry in variables must end with its own newline. The fixture supplies that mesh before a
// test runs, and Load then builds a template, sets its defaults and reads the file over them.
// Later tests go on from templates to the objects and icon textures made from them.
std::string MeshTemplateText(int type, const std::string& name, const std::string& variables) {
  return "template\n    Type " + std::to_string(type) + "\n    Name " + name +
         "\n    Version 1\n    Format_version 6\n" + variables +
         "  end-variables\nmeshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\nmeshes-end\n";
}

class ItemTemplates : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    // The text from MeshTemplateText refers to this mesh, so it has to exist before a test loads a
    // template.
    PutTemplate("items/box.mesh", test::DataBoxMesh());
  }
  template <typename T>
  std::unique_ptr<T> Load(const std::string& file) {
    auto tmpl = std::make_unique<T>(30, "Thing", ("Templates\\items\\" + file).c_str());
    // Defaults go in before the file is read, so a field the text does not set keeps its default,
    // as the weapon's own Impulse_multiplier of 1 does below.
    tmpl->SetDefaults();
    tmpl->ReadData();
    return tmpl;
  }
  // The names of the list's rows, from the root's list down.
  static std::vector<std::string> Rows(const CPropertyList* list) {
    std::vector<const CPropertyList*> chain;
    // The walk goes from the most derived list up to the root; inserting at the front turns that
    // round, so the root's rows come first. A null list gives no rows.
    for (; list; list = list->GetParent()) chain.insert(chain.begin(), list);
    std::vector<std::string> rows;
    for (const CPropertyList* l : chain)
      for (const CPropertyDesc* d = l->GetFirst(); d; d = d->GetNext()) rows.push_back(d->GetName());
    return rows;
  }
};

TEST_F(ItemTemplates, TheFactoryBuildsEachKindWithItsTypeAndObjectClass) {
  // The weapon and module codes both contain the item's: 532488 is 8200 + 524288 and 4202504 is
  // 8200 + 4194304.
  const struct {
    int32_t code;
    std::string className;
    std::string objectClass;
  } rows[] = {{8200, "CItemTemplate", "CItemObject"},
              {532488, "CWeaponTemplate", "CWeaponObject"},
              {4202504, "CWeaponModuleTemplate", "CWeaponModuleObject"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    CBaseTemplate* tmpl =
        Manager().CreateTemplate(Manager().AllocateSlot(), row.code, row.className.c_str(), nullptr);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->GetClassName(), row.className);
    EXPECT_EQ(tmpl->GetObjectClassName(), row.objectClass);
    EXPECT_EQ(tmpl->GetType(), row.code);
    // The cast is unchecked and relies on all three classes being item templates. SetDefaults is
    // not called here, so these values must already be in place when CreateTemplate returns.
    auto* item = static_cast<CItemTemplate*>(tmpl);
    EXPECT_EQ(item->Never_blend_automatically, 1);
    EXPECT_EQ(item->Collision_Type, 4);
    EXPECT_EQ(item->Is_tile, 0);
    EXPECT_EQ(item->GetIconTexture(), -1);
  }
}

TEST_F(ItemTemplates, TheDefaultsOfTheWeaponAndTheModuleAndTheRandomPriority) {
  CWeaponTemplate weapon(30, "Gun", nullptr);
  weapon.SetDefaults();
  EXPECT_STREQ(weapon.Attack_type, "A");
  EXPECT_STREQ(weapon.Ammo_types, "");
  EXPECT_EQ(weapon.Number_of_attacks, 1);
  EXPECT_EQ(weapon.Distance_perc_for_min_damage, 100.0f);
  EXPECT_EQ(weapon.Idle_targeting_time, 2.0f);
  EXPECT_EQ(weapon.Max_shake, 50.0f);
  EXPECT_EQ(weapon.Blind_shooting_tangent, 0.005f);
  EXPECT_FALSE(weapon.UsesAmmo());

  CWeaponModuleTemplate clip(31, "Clip", nullptr);
  clip.SetDefaults();
  EXPECT_STREQ(clip.Attack_type, "A");
  EXPECT_EQ(clip.ImpulseForce, 1000.0f);
  EXPECT_EQ(clip.Bullet_movement_speed, 50.0f);
  EXPECT_EQ(clip.Bullet_parameter_A, 1.0f);
  EXPECT_EQ(clip.Bullet_length, 10.0f);
  EXPECT_EQ(clip.Size, 0);

  // Item_inventory_priority: the next value of random stream 3 x 1000, a new one per template.
  SetRandomSeed(3, 7);
  // A local copy of the stream's state, started from the same seed 7, replays the values the
  // templates will draw. A return value of 16384, for example, becomes a priority of about 500.
  uint32_t state = 7;
  const float first = static_cast<float>(StepRandomState(state)) / 32767.0f * 1000.0f;
  const float second = static_cast<float>(StepRandomState(state)) / 32767.0f * 1000.0f;
  CItemTemplate a(32, "A", nullptr), b(33, "B", nullptr);
  // The order matters: a must draw the first value and b the second. The constructors above
  // already ran after the seeding, so they must not draw from stream 3 themselves.
  a.SetDefaults();
  b.SetDefaults();
  EXPECT_FLOAT_EQ(a.Item_inventory_priority, first);
  EXPECT_FLOAT_EQ(b.Item_inventory_priority, second);
  EXPECT_NE(a.Item_inventory_priority, b.Item_inventory_priority);
}

TEST_F(ItemTemplates, AWeaponsRowsFollowItsParentsAndBothImpulseLinesReachTheMeshTemplate) {
  // The temporary template lives until the end of this statement; Rows copies the names into
  // strings, so they outlast it.
  const std::vector<std::string> rows = Rows(CWeaponTemplate().GetPropertyList());
  // Gives the index of the first row with that name, or rows.size() when there is none.
  const auto at = [&rows](const std::string& name) {
    return std::find(rows.begin(), rows.end(), name) - rows.begin();
  };
  EXPECT_LT(at("Name"), at("Item_statistics"));
  EXPECT_LT(at("Item_initializer"), at("Weapon_statistics"));
  EXPECT_EQ(rows.back(), "Weapon_y_rotation");
  // One row belongs to the mesh template and one to the weapon, so the list holds two different
  // fields under the same name.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Impulse_multiplier"), 2);
  const std::vector<std::string> moduleRows = Rows(CWeaponModuleTemplate().GetPropertyList());
  EXPECT_LT(std::find(moduleRows.begin(), moduleRows.end(), "Item_initializer"),
            std::find(moduleRows.begin(), moduleRows.end(), "Ammo_type"));
  EXPECT_EQ(moduleRows.back(), "Effect_params");

  PutTemplate("items/gun.tmpdata",
              MeshTemplateText(532488, "Gun",
                               "    Impulse_multiplier 3\n    Ammo_types AB\n    Impulse_multiplier 5\n"
                               "    Ammo_trajectory 3\n    Item_initializer #P 0 x 0 1 0\n"));
  auto gun = Load<CWeaponTemplate>("gun.tmpdata");
  ASSERT_TRUE(gun->IsLoaded());
  // The weapon's member hides the inherited one, so the parent's field needs the qualified name.
  // It takes 3 from the first line and then 5 from the second, while the weapon's own field is
  // never written.
  EXPECT_EQ(gun->CMeshTemplate::Impulse_multiplier, 5.0f);
  EXPECT_EQ(gun->Impulse_multiplier, 1.0f);
  EXPECT_STREQ(gun->Ammo_types, "AB");
  EXPECT_EQ(gun->Ammo_trajectory, 3);
  // The value is the whole rest of the line, spaces included, not just its first word.
  EXPECT_STREQ(gun->Item_initializer.c_str(), "#P 0 x 0 1 0");
  EXPECT_TRUE(gun->UsesAmmo());
  // One shared letter is enough: B of "XB" occurs in "AB", and the unknown X does no harm. "C"
  // shares none.
  EXPECT_TRUE(gun->Accepts("XB"));
  EXPECT_FALSE(gun->Accepts("C"));
}

TEST_F(ItemTemplates, AnUninitialisedItemTemplateRefusesToCreateAnObject) {
  for (const int32_t code : {8200, 532488, 4202504}) {
    // Emptied for each code, so that the message checked below comes from this pass and not from
    // the one before.
    boxes_.clear();
    std::unique_ptr<CBaseTemplate> tmpl = CTemplateManager::CreateDefaultTemplate(code);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_THROW(tmpl->CreateObject(), CriticalErrorException);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back(), "Exception: Not initialised base-character template used");
  }
}

TEST_F(ItemTemplates, AnItemObjectTakesItsDisplayNameFromTheInitializerAtGameStart) {
  PutTemplate("items/kit.tmpdata",
              MeshTemplateText(8200, "Kit", "    Item_initializer #P 0 ammo 0 1 0 medkit 0 3 0\n"));
  const int32_t slot = Manager().RegisterTemplateFile("Templates\\items\\kit.tmpdata", false);
  ASSERT_GE(slot, 0);
  CBaseObject* object = objects_->CreateObjectFromTemplate(slot, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(object->GetType() & TYPE_ITEM);
  auto* kit = static_cast<CItemObject*>(object);
  // Set before Start, because the initializer runs at game start. It selects the second entry,
  // medkit, although ammo comes first in the text.
  kit->Forced_initializer.Set("medkit");
  Start(kit);
  ASSERT_NE(kit->GetDisplayName(), nullptr);
  // The display name ends in a space, which the comparison includes.
  EXPECT_STREQ(kit->GetDisplayName(), "medkit ");
  EXPECT_FALSE(kit->IsCarried());  // lying in the scene
}

TEST_F(ItemTemplates, WithoutIconTextsBothIconsAreTextureZeroAndAnIconTextRegistersAnIcon) {
  CTextureManager textures;
  gTextureManager = &textures;
  // The null texture is registered first so that it takes index 0, the index both icons must then
  // resolve to.
  ASSERT_EQ(textures.RegisterTexture(nullptr, 0), 0);
  CItemTemplate kit(30, "Kit", nullptr);
  kit.SetDefaults();
  // Setting the defaults registers no icon; the index stays at -1 until UpdateProperties runs.
  EXPECT_EQ(kit.GetIconTexture(), -1);
  kit.UpdateProperties();
  EXPECT_EQ(kit.GetIconTexture(), 0);
  EXPECT_EQ(kit.GetBackgroundIconTexture(), 0);
  // Registered again on every update; a named icon is a texture of kind 7 of that name.
  kit.Item_inventory_icon.Set("icons\\kit.tga");
  kit.UpdateProperties();
  const int32_t icon = textures.FindTexture("icons\\kit.tga", 7);
  // Above 0, so the named icon has an entry of its own and does not share the null texture's. The
  // background icon has a separate text, still unset, and stays at 0.
  ASSERT_GT(icon, 0);
  EXPECT_EQ(kit.GetBackgroundIconTexture(), 0);
  // The manager is a local of this test, so the global must not go on pointing to it after the
  // test ends.
  gTextureManager = nullptr;
}

}  // namespace
