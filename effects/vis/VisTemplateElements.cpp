/*
 * Ties two kinds of effect element to their parameters: one runs a particle system, the other
 * places a mesh, for which only parameter registration and serialization are defined here. For
 * particles, Update turns changes of the Generate parameter into starts and stops, and Render
 * advances the system and takes the element's box from its bounds. ShareVisParticleRecords divides
 * a fixed record budget among an effect's particle elements, asking each through GetWantedRecords
 * and answering through GrantRecords.
 */
#include "effects/vis/VisTemplateElements.h"

#include <algorithm>
#include <cmath>

#include "core/log/Console.h"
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

// Acts on a change of Generate, not on its value, so a running system is not restarted at each
// call. While the name is not initialised lastGenerate stays untouched, and a change made
// meanwhile is acted on later.
void CVisParticleElement::Update(const Matrix& parent, bool quiet) {
  if (!name.initialised || generate.current == lastGenerate) return;
  if (generate.current)
    name.system->Start(elapsedTime);
  else
    name.system->Stop();
  lastGenerate = generate.current;
}

// Without an initialised name or a template the box keeps its former value. With draw false the
// system is not advanced, and the box comes from the bounds it already holds.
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
        // The light-selection box reaches 10 units either side of the origin, shifted by the
        // centre and then scaled: centre 2 and scale 3 give -36 to 24 on that axis.
        l[a] = (-10.0f - c[a]) * s[a];
        h[a] = (10.0f - c[a]) * s[a];
      }
      local.Set(low, high);
      CBoundingBox cells;
      cells.Expand(local, world);
      // Cells are 160 units wide and negative coordinates fall into cell 0: 400 gives 2, -50 gives
      // 0.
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

// Returns the smaller of the system's own ring size and what the emitter can spawn in the effect's
// life, or 0 without a template. At 20 particles a second, 2.5 seconds need 51 records.
int64_t CVisParticleElement::GetWantedRecords(double lifeSeconds) const {
  const CParticleSystemTemplate* tmpl = name.initialised ? name.GetParticleTemplate() : nullptr;
  if (!tmpl) return 0;
  const CParticleSystem& system = *name.system;
  const int64_t ring = system.GetWantedRecords(tmpl->IsHardware());
  // Written as a negated comparison so that NaN also takes this exit; a negative or infinite life
  // asks for the full ring too.
  if (!(lifeSeconds >= 0.0) || !std::isfinite(lifeSeconds)) return ring;
  // What the emitter can give in the effect's life: the ring need not hold more.
  const double emitted = std::ceil(lifeSeconds * static_cast<double>(tmpl->Spawning_rate)) + 1.0;
  // A spawning rate of 0 yields 1 here, which is raised to 2, the smallest ring that holds a
  // particle.
  return emitted >= 0.0 && emitted < static_cast<double>(ring)
             ? std::max<int64_t>(2, static_cast<int64_t>(emitted))
             : ring;
}

void CVisParticleElement::GrantRecords(int32_t records) {
  const CParticleSystemTemplate* tmpl = name.initialised ? name.GetParticleTemplate() : nullptr;
  // The limit is set before AllocateParticles is called, and it is stored even when there is no
  // template to allocate for.
  name.system->recordLimit = std::max(records, 0);
  if (tmpl) name.system->AllocateParticles(tmpl->IsHardware());
}

// Serves the smallest asks first, so what they leave over raises the share of the larger ones.
// With 100 records and asks of 10, 50 and 80, the grants are 10, 45 and 45. Elements that ask for
// nothing get no GrantRecords call.
void ShareVisParticleRecords(const std::vector<std::unique_ptr<CVisEffectElement>>& elements,
                             double lifeSeconds, const char* effectName) {
  struct CAsk {
    CVisParticleElement* element;
    int64_t records;
    size_t index;
  };
  std::vector<CAsk> asks;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (auto* particle = dynamic_cast<CVisParticleElement*>(elements[i].get())) {
      const int64_t records = particle->GetWantedRecords(lifeSeconds);
      if (records > 0) asks.push_back({particle, records, i});
    }
  }
  // The ascending order is what lets unused shares flow onward; the stable sort keeps equal asks
  // in element order.
  std::stable_sort(asks.begin(), asks.end(),
                   [](const CAsk& a, const CAsk& b) { return a.records < b.records; });
  int64_t left = kVisParticleRecordsPerEffect;
  for (size_t k = 0; k < asks.size(); ++k) {
    const int64_t share = left / static_cast<int64_t>(asks.size() - k);
    int64_t given = std::min(asks[k].records, share);
    // A ring of one record holds no particle: none at all then.
    if (given < 2 && asks[k].records >= 2) given = 0;
    // Subtracted after the grant may have dropped to 0, so a share too small to use passes to the
    // asks that follow.
    left -= given;
    asks[k].element->GrantRecords(static_cast<int32_t>(given));
    if (given < asks[k].records && gConsole)
      gConsole->print(2,
                      "efx3dvis %s: particle element %d (%s) gets %lld of the %lld particle records it asks "
                      "(a played effect holds %d)",
                      effectName ? effectName : "", static_cast<int>(asks[k].index),
                      asks[k].element->name.text ? asks[k].element->name.text : "",
                      static_cast<long long>(given), static_cast<long long>(asks[k].records),
                      kVisParticleRecordsPerEffect);
  }
}

bool CVisParticleElement::Serialize(ChunkSaver& saver) {
  const bool good = SerializeStored(saver, {{"effE", nullptr},
                                            {"posi", &position},
                                            {"rota", &rotation},
                                            {"scal", &scale},
                                            {"part", &name},
                                            {"upda", &generate},
                                            {"addC", &additiveColor}});
  // Update compares against the default value from here on, so it next acts when Generate's
  // current value differs from that default. This runs whether or not SerializeStored succeeded.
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

// Pairs the parameters registered in the constructor with four-character tags; a new parameter
// needs an entry in both lists to be registered and stored.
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
