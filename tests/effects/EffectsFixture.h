#pragma once
// The effects on the game's own sound engine (OpenAL Soft's loopback device, started by the tests that
// listen), over the settings groups, an object manager with its root, a material list of four names
// ("wood", "metal", "stone", "glass") and the effects' hooks into the scene and the characters. The
// frame's game time is set by hand.

#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/EffectsLayer.h"
#include "mesh/MeshLayer.h"
#include "platform/tolua/ToLua.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"
#include "tests/sound/SoundFixture.h"

namespace test {

class EffectsFixture : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    RegisterEffectsLayer();
    InstallCharacterEffectsHooks();
    Put("globals/scripts/.keep", "");
    gLua.Start(0);
    savedMaterials_ = gMaterialManager;
    for (const char* name : {"wood", "metal", "stone", "glass"}) materials_.AddMaterial(name);
    gMaterialManager = &materials_;
    objects_ = std::make_unique<CObjectManager>();
    objects_->CreateSceneRoot();
    At(100.0);
  }
  void TearDown() override {
    objects_.reset();
    gLua.Close();
    gLua.SetRunFlag(false);
    SetSceneEffectsHooks(nullptr);
    SetEffectsCharacterHooks(nullptr);
    gMaterialManager = savedMaterials_;
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    SoundFixture::TearDown();
  }

  // The frame's game time.
  static void At(double seconds) { GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds); }
  CBaseObject* Make(const char* name) {
    CBaseObject* object = objects_->AddObject(new CBaseObject(), nullptr);
    object->Rename(name);
    return object;
  }
  void Run(const std::string& text) { ASSERT_EQ(gLua.DoString(text.c_str()), 0) << text; }
  void SetGlobal(const char* name, CBaseObject* object) {
    gLua.PushObject(object);
    lua_setglobal(gLua.GetState(), name);
  }
  // The console's lines since the last call.
  std::vector<std::string> NewTexts() {
    console_->Flush();
    std::vector<std::string> lines;
    for (int i = seen_; i < console_->GetLineCount(); ++i) lines.push_back(console_->GetLine(i));
    seen_ = console_->GetLineCount();
    return lines;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  CEnvironmentMaterialManager materials_;
  CEnvironmentMaterialManager* savedMaterials_ = nullptr;
  std::unique_ptr<CObjectManager> objects_;
  int seen_ = 0;
};

}  // namespace test
