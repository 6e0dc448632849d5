#pragma once
// The first GL context (GL_MAX_LIGHTS from Mesa), the render queue in pixel units, the scene's property
// lists, an object manager with its root and its terrain grid, and a Rendering settings group of its
// own; light objects are made through the manager as a template would make them.

#include <gtest/gtest.h>

#include <memory>

#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "properties/PropertyRegistry.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "scene/ObjectManager.h"
#include "scene/lights/LightObject.h"
#include "tests/render/gl/QueueFixture.h"

namespace test {

class LightFixture : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterScenePropertyLists();
    InitPropertyLists();
    rendering_ = std::make_unique<CRenderingFeel>(FEEL_SCOPE_LOCAL, nullptr);
    gRenderingFeel = rendering_.get();
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
    gCurrentLightSet = CGLLightCache();
    ResetGLLights();
  }
  void TearDown() override {
    manager_.reset();
    gRenderingFeel = nullptr;
    rendering_.reset();
    gActiveSceneFeel = nullptr;
    gCurrentLightSet = CGLLightCache();
    QueueFixture::TearDown();
  }

  // A light of the kind placed at the position, on the lights list, its properties applied.
  template <typename Light>
  Light* MakeLight(float x, float y, float z) {
    auto* light = static_cast<Light*>(manager_->AddObject(new Light(), nullptr));
    light->SetTemplate(nullptr);  // joins the lights list
    light->UpdateProperties();
    light->SetPosition(x, y, z);
    return light;
  }
  // A plain object of the type bits at the position (its box: half size 10), placed in the grid.
  CBaseObject* MakeObject(float x, float y, float z, uint32_t type = 0) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), nullptr);
    object->typeBits = type;
    object->SetPosition(x, y, z);
    object->UpdateSectorPlacement();
    return object;
  }
  static void Delete(CBaseObject* object) {
    if (object->belongsTo) object->belongsTo->RemoveChild(object);
    delete object;
  }
  CTerrainTileCell& Cell(int x, int z) { return *manager_->GetTerrain().GetTileCell(x, z); }

  std::unique_ptr<CRenderingFeel> rendering_;
  std::unique_ptr<CObjectManager> manager_;
};

}  // namespace test
