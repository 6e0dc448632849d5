#pragma once
// A player character with its movement modes and hand actions on the real physics world: the AI
// fixture's template made a player's, with the hand animations (half a second each, "!ATTACK" at a fifth of
// it), script class "Person" noting the actions' events in "calls", weapons and magazines owned by the
// template manager, and a game key that the test holds or lets go.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterAction.h"
#include "character/CharacterActions.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "scene/loader/SceneGameHooks.h"
#include "sound/SoundMaterial.h"
#include "tests/character/ai/AIFixture.h"

namespace test {

// Every game key reads as `held`.
class HeldKeys final : public CSceneGameHooks {
 public:
  void PauseGame(int, int) override {}
  void ReinitGame() override {}
  void SyncPhysicsClock() override {}
  bool SaveGame(int, CGameTime*, const char*) override { return false; }
  bool CheckSaveGameFile(const std::string&, const char*) override { return false; }
  bool GetGameKeyState(int, bool& wentDown) const override {
    wentDown = false;
    return held;
  }
  bool held = false;
};

class ActionFixture : public AIFixture {
 protected:
  static constexpr float kLength = 0.5f;
  static constexpr float kAttackKey = 0.2f;  // a share of the animation's length

  void SetUp() override {
    AIFixture::SetUp();
    savedHooks_ = GetSceneGameHooks();
    SetSceneGameHooks(&keys_);
    Run("function Person:RequestCamera(name) note(self, 'camera=' .. name) end\n"
        "function Person:OnPlayerAction(name) note(self, 'action=' .. name) end\n"
        "function Person:SelectShootMode() note(self, 'select') end\n"
        "function Person:OnAttack() note(self, 'attack') end\n"
        "function Person:OnAttackPerformed() note(self, 'performed') end\n"
        "function Person:OnBeginShooting() note(self, 'begin') end\n"
        "function Person:OnFinishShooting() note(self, 'finish') end\n"
        "function Person:OnOutOfAmmo() note(self, 'outofammo') end\n"
        "function Person:NoAmmoAttack() note(self, 'noammo') end\n"
        "function Person:ThrowExit() note(self, 'throwexit') end\n"
        "function Person:HideWeapon() note(self, 'hideweapon') end\n"
        "function Person:GetGoogleLeanParams() note(self, 'leanparams') end\n"
        "function Person:OnHit(a, d, x, hit) note(self, 'hit=' .. hit) end\n");
    tmpl_->Player_character = 1;
    tmpl_->Y_tiles = 4.0f;
    const struct {
      int32_t type;
      const char* name;
      bool looped;
    } slots[] = {{0, "Idle", true},
                 {10, "Run-F", true},
                 {2, "Walk-F", true},
                 {51, "Draw", false},
                 {52, "Hide", false},
                 {54, "Attack-Run", false},
                 {56, "Throw-Start", false},
                 {57, "Throw-Idle", true},
                 {58, "Throw-End", false},
                 {59, "ThrowLow-Start", false},
                 {60, "ThrowLow-Idle", true},
                 {61, "ThrowLow-End", false},
                 {64, "Reload", false},
                 {65, "Reload-Sneak", false},
                 {73, "Attack-w/o-ammo", false},
                 {53, "Block", true}};
    for (const auto& s : slots) Slot(s.type, s.name, kLength, s.looped);
    for (int32_t type : {54, 58, 61, 73}) Key(type, "!ATTACK", kAttackKey);
  }
  void TearDown() override {
    SetSceneGameHooks(savedHooks_);
    AIFixture::TearDown();
    for (int i = 0; i < static_cast<int>(sets_.size()); ++i)
      if (CAnimationSlot* slot = tmpl_ ? tmpl_->GetAnimationSlot(i) : nullptr)
        slot->GetAnimationSetRef() = nullptr;
  }
  // A slot for the animation type (column 0) of the given length.
  int Slot(int32_t type, const char* name, float seconds, bool looped) {
    const int index = static_cast<int>(sets_.size());
    auto set = std::make_unique<CAnimationSet>();
    set->state = CAnimationSet::STATE_BINARY;
    set->duration = seconds;
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = seconds;
    slot->Looped = looped ? 1 : 0;
    slot->GetAnimationSetRef() = set.get();
    tmpl_->SetAnimationSlot(index, std::move(slot));
    // Without a weapon and for the weapons of Category 10.
    tmpl_->AnimationTypes.MakeCell(0, type)->values = {index};
    tmpl_->AnimationTypes.MakeCell(10, type)->values = {index};
    slotOfType_[type] = index;
    sets_.push_back(std::move(set));
    return index;
  }
  void Key(int32_t type, const char* key, float seconds) {
    const int slot = slotOfType_[type];
    tmpl_->GetKeyBlockList(slot)->AddBlock("_default_");
    tmpl_->GetKeyBlockList(slot)->AddKeyToAll(key, seconds);
  }
  CBaseCharacterObject* Hero(const CVector3& at = {50, 10, 50}) {
    CBaseCharacterObject* hero = Person("Hero", at);
    EXPECT_TRUE(hero->IsPlayerCharacter());
    return hero;
  }
  // A character of the template that has not started, for a savegame to be read into.
  CBaseCharacterObject* Blank(const char* name) {
    auto* character = new CBaseCharacterObject();
    tmpl_->AddReference();
    character->SetTemplate(tmpl_.get());
    manager_->AddObject(character, nullptr);
    character->Rename(name);
    character->LUA_class.Set("Person");
    return character;
  }
  template <typename T>
  T* Kind(const char* name) {
    auto tmpl = std::make_unique<T>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    tmpl->SetLoaded(true);
    T* raw = tmpl.get();
    templates_->SetTemplateAt(std::move(tmpl), -1);
    return raw;
  }
  // A gun of the ammunition letters carried by the character, and magazines of it.
  CWeaponObject* Gun(CBaseCharacterObject* owner, const char* ammo = "A", uint32_t category = 0) {
    CWeaponTemplate* tmpl = Kind<CWeaponTemplate>("Pistol");
    std::snprintf(tmpl->Ammo_types, sizeof tmpl->Ammo_types, "%s", ammo);
    tmpl->Category = category;
    tmpl->Range = 100.0f;
    gun_ = tmpl;
    return dynamic_cast<CWeaponObject*>(manager_->CreateObjectFromTemplateObject(tmpl, owner));
  }
  CWeaponModuleObject* Clip(CBaseCharacterObject* owner, int32_t rounds, const char* ammo = "A") {
    CWeaponModuleTemplate* tmpl = clip_;
    if (!tmpl) {
      tmpl = clip_ = Kind<CWeaponModuleTemplate>("Clip");
      std::snprintf(tmpl->Ammo_type, sizeof tmpl->Ammo_type, "%s", ammo);
      tmpl->Size = 5;
    }
    auto* clip = dynamic_cast<CWeaponModuleObject*>(manager_->CreateObjectFromTemplateObject(tmpl, owner));
    if (clip) clip->CurrentBullets = rounds;
    return clip;
  }
  // One frame of the player control's action step at the frame clock.
  void Act(CBaseCharacterObject* hero, int32_t request = CCharacterAction::REQUEST_NONE) {
    hero->ControlPlayerAction(request);
  }
  int32_t ActionKind(CBaseCharacterObject* hero) {
    return hero->GetCurrentAction() ? hero->GetCurrentAction()->GetKind() : -1;
  }
  int Count(const std::string& what) {
    const std::string calls = Calls();
    int n = 0;
    for (size_t at = calls.find(what); at != std::string::npos; at = calls.find(what, at + 1)) ++n;
    return n;
  }

  // The object's savegame chunks written alone, and the file's bytes; and the load of that file.
  std::string SaveObject(CBaseObject* object) {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
    return ReadFile(dir_ / "Backup/objects.sav");
  }
  void LoadObject(CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(object);
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  void ClearLog() { logged_ = Lines().size(); }
  std::string FindLogged(const std::string& part) {
    const std::vector<std::string> lines = Lines();
    for (size_t i = logged_; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return lines[i];
    return std::string();
  }

  size_t logged_ = 0;
  HeldKeys keys_;
  CSceneGameHooks* savedHooks_ = nullptr;
  std::vector<std::unique_ptr<CAnimationSet>> sets_;
  std::map<int32_t, int> slotOfType_;
  CWeaponTemplate* gun_ = nullptr;
  CWeaponModuleTemplate* clip_ = nullptr;
};

}  // namespace test
