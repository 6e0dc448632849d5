/*
 * Limits the terrain vertex size and passes resource refreshes to the renderer and the scene, each
 * skipped while its hooks are null.
 */
#include "core/settings/RenderingFeel.h"

#include "core/settings/SettingsSceneHooks.h"
#include "properties/PropertyRegistry.h"

CRenderingFeel* gRenderingFeel = nullptr;

namespace {

// Kept as a bare pointer and never deleted here; the installer owns the object.
CRenderingFeelHooks* gHooks = nullptr;

}  // namespace

CRenderingFeelHooks* GetRenderingFeelHooks() {
  return gHooks;
}
void SetRenderingFeelHooks(CRenderingFeelHooks* hooks) {
  gHooks = hooks;
}

CRenderingFeel::CRenderingFeel(int32_t scope, const char* name) : CFeel(scope, name) {}

CPropertyList* CRenderingFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CRenderingFeel);
}

void CRenderingFeel::UpdateProperties() {
  CFeel::UpdateProperties();
  // Written so that a text that is no number at all ("nan") also ends at the minimum.
  if (!(Terrain_vertices_size >= kMinTerrainVerticesSize)) Terrain_vertices_size = kMinTerrainVerticesSize;
  // The limit is applied first, so the hooks see the corrected size.
  if (gHooks) {
    gHooks->ResetFullScreenEffects();
    gHooks->ReallocateEffectsBatcher(Extra_thousands_of_vertices_for_effects);
  }
  // Tested separately, so lights are refreshed even without a renderer.
  if (CSettingsSceneHooks* scene = GetSettingsSceneHooks()) scene->ReapplyLightScales();
}

void CRenderingFeel::Rebuild() {
  if (gHooks) gHooks->InitTerrainTextures();
}
