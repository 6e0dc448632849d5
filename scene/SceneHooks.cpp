#include "scene/SceneHooks.h"

#include "core/settings/SettingsSceneHooks.h"
#include "scene/ObjectManager.h"
#include "scene/Scene.h"
#include "scene/lights/LightObject.h"

namespace {

class CSceneSettingsSteps final : public CSettingsSceneHooks {
 public:
  void UpdateSceneRoot() override {
    if (gObjectManager && gObjectManager->GetRoot()) gObjectManager->GetRoot()->UpdateProperties();
  }
  void ReapplyLightScales() override { ReapplyLightObjectScales(); }
};

CSceneSettingsSteps gSceneSettingsSteps;

}  // namespace

void InstallSceneHooks() {
  SetSettingsSceneHooks(&gSceneSettingsSteps);
}

void RemoveSceneHooks() {
  if (GetSettingsSceneHooks() == &gSceneSettingsSteps) SetSettingsSceneHooks(nullptr);
}
