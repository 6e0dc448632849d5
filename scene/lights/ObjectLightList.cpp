#include "scene/lights/ObjectLightList.h"

#include <algorithm>

#include "core/settings/RenderingFeel.h"
#include "render/gl/RenderContext.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

// Use_default_light on or Dynamic_lighting off: no selection runs.
bool SelectionGatedOff() {
  return gRenderingFeel && (gRenderingFeel->Use_default_light || !gRenderingFeel->Dynamic_lighting);
}

bool DynamicLightingOn() {
  return !gRenderingFeel || gRenderingFeel->Dynamic_lighting;
}

float SquaredDistance(const Vector& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// --- CObjectLightList ----------------------------------------------------------------------------------

CObjectLightList::CObjectLightList() {
  capacity_ = std::min(kMaxEntries, gHardwareLightCount);
  if (gRenderingFeel && gRenderingFeel->Max_lights_per_object > 0)
    capacity_ = std::min(capacity_, static_cast<int32_t>(gRenderingFeel->Max_lights_per_object));
  capacity_ = std::max(capacity_, 0);
}

int CObjectLightList::GetCount() const {
  int n = 0;
  while (n < capacity_ && entries_[n].light) ++n;
  return n;
}

void CObjectLightList::InsertLight(CLightSource* light, const CVector3& point) {
  if (!light) return;
  const float intensity = light->GetIntensityAtSquaredDistance(SquaredDistance(light->position, point));
  for (int i = 0; i < capacity_ && entries_[i].light; ++i) {
    if (entries_[i].light == light) return;
  }
  int at = 0;
  for (; at < capacity_; ++at) {
    const CEntry& e = entries_[at];
    if (!e.light || light->prioritized) break;
    if (!e.light->prioritized && intensity > e.intensity) break;
  }
  if (at >= capacity_) return;
  for (int i = capacity_ - 1; i > at; --i) entries_[i] = entries_[i - 1];
  entries_[at] = {light, intensity};
}

void CObjectLightList::SelectInCells(EFilter filter, const CVector3& point, int firstX, int lastX, int firstZ,
                                     int lastZ) {
  if (SelectionGatedOff()) return;
  if (gObjectManager) {
    CTerrainManager& terrain = gObjectManager->GetTerrain();
    for (int x = firstX; x <= lastX; ++x) {
      for (int z = firstZ; z <= lastZ; ++z) {
        CTerrainTileCell* cell = terrain.GetTileCell(x, z);
        if (!cell) continue;
        for (CLightSource* light : cell->Lights) {
          if (!light->enabled || !light->IsOwnerActive()) continue;
          if (filter == FILTER_CHARACTERS && !light->affectsCharacters) continue;
          if (filter == FILTER_DYNAMIC && !light->dynamic) continue;
          InsertLight(light, point);
        }
      }
    }
  }
  HandToLightSet(true);
}

void CObjectLightList::HandToLightSet(bool endLights) {
  if (!DynamicLightingOn()) return;
  gCurrentLightSet.SetAmbient(ambient_);
  gCurrentLightSet.BeginLights();
  for (int i = 0; i < capacity_ && entries_[i].light; ++i) gCurrentLightSet.AddLight(entries_[i].light);
  if (endLights) gCurrentLightSet.EndLights();
}

void CObjectLightList::SelectLightsAtPoint(const CVector3& point, int firstX, int lastX, int firstZ,
                                           int lastZ) {
  SelectInCells(FILTER_ALL, point, firstX, lastX, firstZ, lastZ);
}

void CObjectLightList::SelectCharacterLightsInCells(const CVector3& point, int firstX, int lastX, int firstZ,
                                                    int lastZ) {
  SelectInCells(FILTER_CHARACTERS, point, firstX, lastX, firstZ, lastZ);
}

void CObjectLightList::SelectDynamicLightsInCells(const CVector3& point, int firstX, int lastX, int firstZ,
                                                  int lastZ) {
  SelectInCells(FILTER_DYNAMIC, point, firstX, lastX, firstZ, lastZ);
}

void CObjectLightList::SelectLightsAtObject(const CBaseObject* object) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  const int32_t* r = object->cellRange;
  SelectInCells(FILTER_ALL, point, r[0], r[1], r[2], r[3]);
}

void CObjectLightList::SelectCharacterLights(const CBaseObject* object) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  const int32_t* r = object->cellRange;
  SelectInCells(FILTER_CHARACTERS, point, r[0], r[1], r[2], r[3]);
}

void CObjectLightList::SelectDynamicLights(const CBaseObject* object) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  const int32_t* r = object->cellRange;
  SelectInCells(FILTER_DYNAMIC, point, r[0], r[1], r[2], r[3]);
}

void CObjectLightList::Apply() {
  HandToLightSet(false);
}

// --- Specular source -----------------------------------------------------------------------------------

void ComputeObjectSpecularSource(const CBaseObject* object) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  const int32_t stamp = ++gLightVisitCounter;
  float p[3] = {0, 0, 0}, c[3] = {0, 0, 0}, a[3] = {0, 0, 0}, total = 0.0f;
  if (gObjectManager) {
    CTerrainManager& terrain = gObjectManager->GetTerrain();
    const int32_t* r = object->cellRange;
    for (int x = r[0]; x <= r[1]; ++x) {
      for (int z = r[2]; z <= r[3]; ++z) {
        CTerrainTileCell* cell = terrain.GetTileCell(x, z);
        if (!cell) continue;
        for (CLightSource* light : cell->Lights) {
          if (light->visitStamp == stamp || !light->IsOwnerActive()) continue;
          light->visitStamp = stamp;
          if (!light->enabled || !light->specularSource) continue;
          Vector at;
          float att[3];
          if (light->IsDirectional()) {
            at = Vector(point.x + 100.0f * light->position.x, point.y + 100.0f * light->position.y,
                        point.z + 100.0f * light->position.z, 1.0f);
            att[0] = 1.0f, att[1] = 0.0f, att[2] = 0.0f;
          } else {
            at = light->position;
            att[0] = light->constantAttenuation, att[1] = light->linearAttenuation;
            att[2] = light->quadraticAttenuation;
          }
          const float w = light->GetIntensityAtSquaredDistance(SquaredDistance(at, point));
          p[0] += w * at.x, p[1] += w * at.y, p[2] += w * at.z;
          c[0] += w * light->currentColour.x, c[1] += w * light->currentColour.y;
          c[2] += w * light->currentColour.z;
          for (int k = 0; k < 3; ++k) a[k] += w * att[k];
          total += w;
        }
      }
    }
  }
  if (total > 0.0f) {
    for (int k = 0; k < 3; ++k) p[k] /= total, c[k] /= total, a[k] /= total;
  }
  CSpecularSource& s = gCurrentLightSet.SpecularSource();
  s.position = Vector(p[0], p[1], p[2], 1.0f);
  s.colour = Vector(c[0], c[1], c[2], 1.0f);
  for (int k = 0; k < 3; ++k) s.attenuation[k] = a[k];
}
