/*
 * Builds item templates in memory, hands them to the template manager and creates scene objects
 * from them. Kind makes the loaded template, Gun and Clip add the ammunition text and size, and
 * Make turns a template into an object under a parent.
 */
#pragma once
// The character fixture with item templates made in memory and owned by the template manager (found by
// name, as files are): weapons and magazines with a box mesh, and objects of them under a parent.
#include <memory>
#include <string>

#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/frame/GameFrame.h"
#include "tests/character/CharacterFixture.h"

namespace test {

class ItemFixture : public CharacterFixture {
 protected:
  void TearDown() override {
    // The frame time is global, so a time set through SetNow would otherwise reach the next test.
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    CharacterFixture::TearDown();
  }
  template <typename T>
  T* Kind(const char* name) {
    auto tmpl = std::make_unique<T>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    tmpl->SetLoaded(true);
    // Taken before the move, which leaves tmpl empty; from then on the manager owns the template.
    T* raw = tmpl.get();
    Manager().SetTemplateAt(std::move(tmpl), -1);
    return raw;
  }
  CWeaponTemplate* Gun(const char* name = "Pistol", const char* ammo = "A") {
    CWeaponTemplate* tmpl = Kind<CWeaponTemplate>(name);
    // snprintf cuts a text that is too long and still ends it with a zero.
    std::snprintf(tmpl->Ammo_types, sizeof tmpl->Ammo_types, "%s", ammo);
    return tmpl;
  }
  CWeaponModuleTemplate* Clip(const char* name = "Clip", const char* ammo = "A", int32_t size = 5) {
    CWeaponModuleTemplate* tmpl = Kind<CWeaponModuleTemplate>(name);
    std::snprintf(tmpl->Ammo_type, sizeof tmpl->Ammo_type, "%s", ammo);
    tmpl->Size = size;
    return tmpl;
  }
  template <typename TObject = CItemObject>
  TObject* Make(CItemTemplate* tmpl, CBaseObject* parent) {
    CBaseObject* object = objects_->CreateObjectFromTemplateObject(tmpl, parent);
    // The result is null when the template creates an object of another class than TObject.
    return dynamic_cast<TObject*>(object);
  }
  CWeaponModuleObject* FilledClip(CWeaponModuleTemplate* tmpl, CBaseObject* parent) {
    CWeaponModuleObject* clip = Make<CWeaponModuleObject>(tmpl, parent);
    clip->CurrentBullets = tmpl->Size;
    return clip;
  }
  static void SetNow(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  // Counts from the logged_ mark on, and a line that holds the part twice counts once.
  int CountLogged(const std::string& part) {
    int count = 0;
    const std::vector<std::string> lines = Lines();
    for (size_t i = logged_; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) ++count;
    return count;
  }
};

}  // namespace test
