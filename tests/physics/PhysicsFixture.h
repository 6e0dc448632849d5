#pragma once
// A scene with a started script system, the physics world of its root and a "Globals" group of its own;
// mesh templates and objects made on it, and frames of one world step each.
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "tests/script/ObjectScriptFixture.h"

namespace test {

class PhysicsFixture : public ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    detail_ = CPhysicsWorld::GetDetail();
    previousFeel_ = gGlobalFeel;
    gGlobalFeel = &feel_;
    now_ = CGameTime::FromSeconds(100.0);
    gGlobalTimer.SetLastFrameTime(now_);
    detail_->ResetStepTime();
    Run("calls = ''\n"
        "function note(self, what) calls = calls .. self.Name .. ':' .. what .. ' ' end\n"
        "gLua:RegisterClass('Crate', 'CMeshObject')\n"
        "function Crate:OnCreatePhysicsInst() note(self, 'create') end\n"
        "function Crate:OnDestroyPhysicsInst() note(self, 'destroy') end\n"
        "function Crate:OnPhysicsOffscreenFreezeCallback(f) note(self, 'freeze=' .. f) end\n"
        "function Crate:OnHitByWave(s, f, src) note(self, string.format('wave=%.2f', f)) end\n");
    NewLines();
  }
  void TearDown() override {
    manager_.reset();  // the objects and their instances go before their templates
    meshTemplates_.clear();
    gGlobalFeel = previousFeel_;
    ObjectScriptFixture::TearDown();
  }
  // A mesh template of the collision type with a box mesh from min to max.
  CMeshTemplate* Template(int32_t collisionType, const CVector3& min = {-5, -5, -5},
                          const CVector3& max = {5, 5, 5}) {
    auto tmpl =
        std::make_unique<CMeshTemplate>(static_cast<int32_t>(meshTemplates_.size()) + 30, "Box", nullptr);
    tmpl->SetDefaults();
    tmpl->Collision_Type = collisionType;
    tmpl->Freeze_on_init = 0;
    tmpl->GetMesh().boundingBox = CBoundingBox(min, max);
    meshTemplates_.push_back(std::move(tmpl));
    return meshTemplates_.back().get();
  }
  // A "Dynamic Face Immovable" template of one two-sided square at height 0, half the size wide.
  CMeshTemplate* FaceTemplate(float half) {
    CMeshTemplate* face = Template(6, {-half, 0, -half}, {half, 0, half});
    CMeshData& mesh = face->GetMesh();
    for (const CVector3& p : {CVector3(-half, 0, -half), CVector3(half, 0, -half), CVector3(half, 0, half),
                              CVector3(-half, 0, half)}) {
      CVertex32 v{};
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      mesh.vertices.push_back(v);
    }
    mesh.triangles = {{{0, 3, 2}}, {{0, 2, 1}}};
    CMeshMaterial material;
    material.endTriangle = 2;
    material.obstacle = 1;
    material.twoSided = 1;
    mesh.materials.push_back(material);
    return face;
  }
  // A mesh object of the template at the position, its physics made.
  CMeshObject* Object(const char* name, CMeshTemplate* tmpl, const CVector3& at,
                      const CVector3& angles = {0, 0, 0}) {
    auto* object = new CMeshObject();
    tmpl->AddReference();
    object->SetTemplate(tmpl);
    manager_->AddObject(object, nullptr);
    object->Rename(name);
    object->LUA_class.Set("Crate");
    object->SetPosition(at);
    object->SetRotation(angles);
    object->CreatePhysics(0);
    return object;
  }
  // Frames of one step each, `seconds` long in all.
  void Run(double seconds) {
    const int64_t tick = static_cast<int64_t>(0.0301 * gCounterFrequencyD);
    for (double t = 0; t < seconds; t += 0.0301) {
      now_ = CGameTime(now_.Ticks() + tick);
      gGlobalTimer.SetLastFrameTime(now_);
      detail_->Update();
    }
  }
  using ObjectScriptFixture::Run;
  static float Y(const CBaseObject* o) { return o->renderMatrix.m[3][1]; }

  CPhysicsDetail* detail_ = nullptr;
  CGlobalFeel feel_{0, nullptr};
  CGlobalFeel* previousFeel_ = nullptr;
  CGameTime now_;
  std::vector<std::unique_ptr<CMeshTemplate>> meshTemplates_;
};

}  // namespace test
