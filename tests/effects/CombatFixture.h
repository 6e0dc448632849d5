#pragma once
// Attacks on a real ODE world: the free-space fixture (its scene, script system and physics) with the
// character and effects layers registered, weapons of templates made in memory, shooters that are plain
// objects, and dynamic crates whose one face looks along -x. The frame's game time follows the fixture's
// clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/CharacterLayer.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/frame/GameFrame.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/EffectsLayer.h"
#include "effects/SfxCommonElement.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMElement.h"

namespace test {

class CombatFixture : public FreeSpaceFixture {
 protected:
  void SetUp() override {
    FreeSpaceFixture::SetUp();
    RegisterCharacterLayer();
    InitPropertyLists();
    RegisterEffectsLayer();
    InstallCharacterEffectsHooks();
    GameFrame().CurrentFrameTime = now_;
    Run("gLua:RegisterClass('Gunner', 'CBaseObject')\n"
        "function Gunner:OnHitObject(o, d, t, f) note(self, string.format('hitobject=%s,%.0f,%d,%d', "
        "o and o.Name or 'none', d, t, f)) end\n"
        "function Gunner:OnAttackRollMiss(o) note(self, 'miss') end\n"
        "function Crate:OnHit(a, d, t, f) note(self, string.format('hit=%s,%.0f,%d,%d', a and a.Name or "
        "'none', d, t, f)) end\n");
  }
  void TearDown() override {
    ::DeleteAllEffects(*manager_);
    manager_.reset();
    SetSceneEffectsHooks(nullptr);
    SetEffectsCharacterHooks(nullptr);
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    FreeSpaceFixture::TearDown();
  }

  // A weapon template of the range that uses no ammunition, owned by the template manager.
  CWeaponTemplate* Gun(float range, const char* name = "Gun") {
    auto tmpl = std::make_unique<CWeaponTemplate>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    tmpl->SetLoaded(true);
    tmpl->Range = range;
    CWeaponTemplate* raw = tmpl.get();
    templates_->SetTemplateAt(std::move(tmpl), -1);
    return raw;
  }
  CWeaponObject* Arm(CWeaponTemplate* tmpl, CBaseObject* owner) {
    return dynamic_cast<CWeaponObject*>(manager_->CreateObjectFromTemplateObject(tmpl, owner));
  }
  // A plain object at the position facing +x (yaw 90).
  CBaseObject* Shooter(const char* name, const CVector3& at) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), nullptr);
    object->Rename(name);
    object->LUA_class.Set("Gunner");
    object->SetPosition(at);
    object->SetRotation(CVector3(0, 90, 0));
    return object;
  }
  // A dynamic crate of 10 units whose face at local x = -5 is its collision surface (the object given,
  // or a plain mesh object).
  CMeshObject* Crate(const char* name, const CVector3& at, CMeshObject* object = nullptr) {
    CMeshTemplate* tmpl = Template(0, {-5, -5, -5}, {5, 5, 5});
    CMeshData& mesh = tmpl->GetMesh();
    for (const CVector3& p :
         {CVector3(-5, -5, -5), CVector3(-5, 5, -5), CVector3(-5, 5, 5), CVector3(-5, -5, 5)}) {
      CVertex32 v{};
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
    CMeshMaterial material;
    material.endTriangle = 2;
    material.obstacle = 1;
    material.twoSided = 1;
    material.environmentMaterial = 3;
    mesh.materials.push_back(material);
    if (!object) return Object(name, tmpl, at);
    tmpl->AddReference();
    object->SetTemplate(tmpl);
    manager_->AddObject(object, nullptr);
    object->Rename(name);
    object->LUA_class.Set("Crate");
    object->SetPosition(at);
    object->CreatePhysics(0);
    return object;
  }
  // A flat terrain tile in slot (x, z) at height 0, in the physics world.
  void Terrain(int x, int z) {
    ASSERT_TRUE(manager_->GetTerrain().CreateTile(x, z));
    auto made = std::make_unique<CFSMTerrainElement>();
    made->Tile = manager_->GetTerrain().GetTile(x, z);
    made->BuildGeometry(*map_);
    Add(std::move(made));
    Enter();
  }
  // The attack's first two phases: its start, then its hit.
  static void Resolve(CCombatEffect* effect) {
    effect->Step();
    effect->Step();
  }
  CCombatEffect* LastEffect() {
    CCombatEffect* last = nullptr;
    for (CCombatEffect* e = manager_->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next)
      last = e;
    return last;
  }
  static int Channel(const CCombatEffect* effect, int32_t channel, bool carriers) {
    int n = 0;
    for (int32_t i = 0; i < effect->elements.Count(); ++i) {
      const CSfxElement* e = const_cast<CCombatEffect*>(effect)->elements[i];
      if (e->channel == channel && e->IsCarrier() == carriers) ++n;
    }
    return n;
  }
};

}  // namespace test
