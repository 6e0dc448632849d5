// The statistics overlay's player line: with Display_PC_info the player character's weapon and the
// loaded magazine with its rounds, right-aligned 60 pixels above the bottom, checked by drawing the
// expected line with the same font and comparing the pixels; a player without a weapon draws nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/settings/GameDebugFeel.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"
#include "tests/render/fonts/FontFixture.h"

namespace {

// Draws the same text line by two routes and compares the pixels. The fixture builds a small scene
// whose single character is marked as the player, and points the global debug settings at its own
// member so a test can switch the line on and off. HostFrame renders through glwfc, while Expected
// draws a given string directly with the system font; both clear first and return the red channel,
// and Rows cuts out the band to compare. Each draw replaces the frame before it, so a result has
// to be held as a copy.
class PlayerInfoOverlay : public test::FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    if (HasFatalFailure()) return;
    Manager();
    gGameDebugFeel = &debugFeel_;
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    templates_ = std::make_unique<CTemplateManager>();
    templates_->Init();
    objects_ = std::make_unique<CObjectManager>();
    objects_->CreateSceneRoot();
    heroTemplate_ = std::make_unique<CBaseCharacterTemplate>(40, "Hero", nullptr);
    heroTemplate_->SetDefaults();
    hero_ = new CBaseCharacterObject();
    heroTemplate_->AddReference();
    hero_->SetTemplate(heroTemplate_.get());
    objects_->AddObject(hero_, nullptr);
    hero_->SetPlayerCharacter(true);
  }
  void TearDown() override {
    // The objects go before the templates, because the hero was given heroTemplate_ as a raw
    // pointer and must not outlive it.
    objects_.reset();
    heroTemplate_.reset();
    templates_.reset();
    // The global points into this fixture, so it is cleared before the member goes away.
    gGameDebugFeel = nullptr;
    FontFixture::TearDown();
  }
  template <typename T>
  T* Kind(const char* name) {
    auto tmpl = std::make_unique<T>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->SetLoaded(true);
    // Taken before the move, which leaves tmpl null; templates_ owns the template from then on, so
    // callers must not delete it.
    T* raw = tmpl.get();
    templates_->SetTemplateAt(std::move(tmpl), -1);
    return raw;
  }
  // The rows of one text line from y.
  static std::vector<uint8_t> Rows(const std::vector<uint8_t>& frame, int y, int height) {
    // One byte per pixel: at a width of 320, y = 180 starts at byte 57600.
    return std::vector<uint8_t>(frame.begin() + y * kWidth, frame.begin() + (y + height) * kWidth);
  }
  // The line drawn right-aligned with a 10-pixel margin at y.
  std::vector<uint8_t> Expected(const char* line, int y) {
    ClearBlack();
    SetOverlayMode(true, kWidth, kHeight);
    const float white[4] = {1, 1, 1, 1};
    float x = kWidth - GetSystemFont()->MeasureText(line) - 10.0f;
    float top = static_cast<float>(y);
    GetSystemFont()->DrawText(line, x, top, true, white, false);
    SetOverlayMode(false, kWidth, kHeight);
    return ReadRed();
  }
  std::vector<uint8_t> HostFrame() {
    ClearBlack();
    glwfc.Render();
    return ReadRed();
  }

  CGameDebugFeel debugFeel_{FEEL_SCOPE_GLOBAL, nullptr};
  std::unique_ptr<CTemplateManager> templates_;
  std::unique_ptr<CObjectManager> objects_;
  std::unique_ptr<CBaseCharacterTemplate> heroTemplate_;
  CBaseCharacterObject* hero_ = nullptr;
};

TEST_F(PlayerInfoOverlay, TheLineNamesTheWeaponAndTheLoadedMagazineWithItsRounds) {
  debugFeel_.Display_PC_info = 1;
  EXPECT_EQ(CountLit(HostFrame()), 0);  // no weapon: an empty line

  CWeaponTemplate* gun = Kind<CWeaponTemplate>("pistol");
  std::snprintf(gun->Ammo_types, sizeof gun->Ammo_types, "%s", "A");
  CWeaponModuleTemplate* clipTemplate = Kind<CWeaponModuleTemplate>("clip");
  // The same ammo type as the pistol's, which pairs the two; the check on CurrentAmmo below
  // depends on it.
  std::snprintf(clipTemplate->Ammo_type, sizeof clipTemplate->Ammo_type, "%s", "A");
  auto* pistol = static_cast<CWeaponObject*>(objects_->CreateObjectFromTemplateObject(gun, hero_));
  auto* clip =
      static_cast<CWeaponModuleObject*>(objects_->CreateObjectFromTemplateObject(clipTemplate, hero_));
  clip->CurrentBullets = 12;
  hero_->TakeItem(pistol, true);
  hero_->TakeItem(clip, true);
  hero_->SetCurrentWeapon(pistol, false);
  ASSERT_EQ(pistol->CurrentAmmo, clip);
  EXPECT_EQ(hero_->GetWeaponInfoLine(), " Weapon: pistol Ammo: clip 12");

  const int y = kHeight - 60;
  const int h = GetSystemFont()->GetCellHeight();
  const std::vector<uint8_t> frame = HostFrame();
  const std::vector<uint8_t> expected = Expected(" Weapon: pistol Ammo: clip 12", y);
  // Guards the comparison after it, since two black bands would be equal too.
  EXPECT_GT(CountLit(Rows(expected, y, h)), 50);
  EXPECT_EQ(Rows(frame, y, h), Rows(expected, y, h));
  // One round fewer must change the pixels, which shows that the comparison can tell the counts
  // apart.
  EXPECT_NE(Rows(frame, y, h), Rows(Expected(" Weapon: pistol Ammo: clip 11", y), y, h));

  // Unloaded: "None" and 0.
  pistol->Unload();
  EXPECT_EQ(hero_->GetWeaponInfoLine(), " Weapon: pistol Ammo: None 0");
  debugFeel_.Display_PC_info = 0;
  EXPECT_EQ(CountLit(HostFrame()), 0);
}

}  // namespace
