#include "effects/vis/VisTemplateElements.h"

#include <algorithm>
#include <cmath>

#include "core/settings/SceneMainFeel.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "scene/lights/ObjectLightList.h"

// ---- particle

CVisParticleElement::CVisParticleElement() {
  SetParameters({{"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Name", &name},
                 {"Generate", &generate},
                 {"Additive color", &additiveColor}});
  // The element's system starts stopped; Generate starts it.
  name.system->Stop();
}

void CVisParticleElement::Update(const Matrix& parent, bool quiet) {
  if (!name.initialised || generate.current == lastGenerate) return;
  if (generate.current)
    name.system->Start(elapsedTime);
  else
    name.system->Stop();
  lastGenerate = generate.current;
}

void CVisParticleElement::Render(const Matrix& parent, bool draw) {
  if (!name.initialised) return;
  const Matrix world = GetWorldMatrix(parent);
  const CParticleSystemTemplate* tmpl = name.GetParticleTemplate();
  if (!tmpl) return;
  CParticleSystem& system = *name.system;
  if (draw) {
    CObjectLightList lights;
    if (tmpl->Dynamic_lighting) {
      CBoundingBox local;
      const float* c = &tmpl->BBox_center.x;
      const float* s = &tmpl->BBox_scale.x;
      CVector3 low, high;
      float* l = &low.x;
      float* h = &high.x;
      for (int a = 0; a < 3; ++a) {
        l[a] = (-10.0f - c[a]) * s[a];
        h[a] = (10.0f - c[a]) * s[a];
      }
      local.Set(low, high);
      CBoundingBox cells;
      cells.Expand(local, world);
      const auto cell = [](float v) { return std::max(0, static_cast<int>(v / 160.0f)); };
      const CSceneMainFeel* scene = gActiveSceneFeel ? gActiveSceneFeel : gSceneFeel;
      const Vector ambient = scene ? scene->Scene_ambient_color : Vector(0, 0, 0, 1);
      lights.SetAmbientColor(ambient);
      lights.SelectLightsAtPoint(CVector3(world.m[3][0], world.m[3][1], world.m[3][2]), cell(cells.min.x),
                                 cell(cells.max.x), cell(cells.min.z), cell(cells.max.z));
    }
    system.UpdateAndRender(world, true, 1.0f);
    if (tmpl->Dynamic_lighting) {
      lights.SetAmbientColor(lights.GetAmbientColor());
      lights.Apply();
    }
  }
  boundingBox.Set(CVector3(system.boundsMin.x, system.boundsMin.y, system.boundsMin.z),
                  CVector3(system.boundsMax.x, system.boundsMax.y, system.boundsMax.z));
}

bool CVisParticleElement::Serialize(ChunkSaver& saver) {
  const bool good = SerializeStored(saver, {{"effE", nullptr},
                                            {"posi", &position},
                                            {"rota", &rotation},
                                            {"scal", &scale},
                                            {"part", &name},
                                            {"upda", &generate},
                                            {"addC", &additiveColor}});
  lastGenerate = generate.defaultValue;
  return good;
}

// ---- mesh object

CVisMeshObjectElement::CVisMeshObjectElement() {
  SetParameters({{"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Name", &mesh},
                 {"Additive color", &additiveColor},
                 {"Blend mesh", &blendMesh},
                 {"Animation name", &animationName},
                 {"Start animation", &startAnimation}});
}

bool CVisMeshObjectElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"mesh", &mesh},
                                 {"addC", &additiveColor},
                                 {"blen", &blendMesh},
                                 {"anMN", &animationName},
                                 {"stAN", &startAnimation}});
}
