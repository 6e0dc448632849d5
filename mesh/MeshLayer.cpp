/*
 * Plugs mesh support into the template manager and the physics and doll hooks. Each companion
 * built by the registered factory owns one animation manager and publishes it through the global
 * pointer.
 */
#include "mesh/MeshLayer.h"

#include <memory>

#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

// The animation manager of a template manager's lifetime, published as gAnimationManager while it lives.
class CAnimationCompanion final : public CTemplateCompanion {
 public:
  CAnimationCompanion() : animations_(std::make_unique<CAnimationManager>()) {
    gAnimationManager = animations_.get();
  }
  ~CAnimationCompanion() override {
    // A later companion may have published its own manager by now, so the pointer is cleared only
    // if it still refers to this one.
    if (gAnimationManager == animations_.get()) gAnimationManager = nullptr;
  }

 private:
  std::unique_ptr<CAnimationManager> animations_;
};

std::unique_ptr<CTemplateCompanion> MakeAnimationCompanion() {
  return std::make_unique<CAnimationCompanion>();
}

}  // namespace

void RegisterMeshLayer() {
  RegisterMeshPropertyLists();
  CTemplateManager::RegisterTemplateBuilder(TYPE_MESH, &CTemplateManager::Build<CMeshTemplate>);
  CTemplateManager::RegisterCompanion(MakeAnimationCompanion);
  InstallMeshContactHooks();
  InstallMeshDollHooks();
}
