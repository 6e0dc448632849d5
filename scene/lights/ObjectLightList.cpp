/*
 * Picks the lights for one object or terrain tile and passes them to the shared gCurrentLightSet.
 * Every public selection ends in a walk over cell light lists, where filtered lights are ranked
 * into a small fixed array that is then handed over in order. The specular functions are separate
 * from that ranking: they read the same cells but write one combined or strongest source straight
 * into the light set. They depend on gLightVisitCounter and the stamp in each light to count a
 * light once, whereas the ranked list finds duplicates by comparing pointers.
 */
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
  // Without a settings object nothing is gated, so selection runs as if dynamic lighting were on
  // and the default light off.
  return gRenderingFeel && (gRenderingFeel->Use_default_light || !gRenderingFeel->Dynamic_lighting);
}

bool DynamicLightingOn() {
  return !gRenderingFeel || gRenderingFeel->Dynamic_lighting;
}

// Stays squared because the intensity function takes a squared distance, which saves a square root
// per light.
float SquaredDistance(const Vector& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

CVector3 TileCentre(const CTerrainTileCell& cell) {
  return CVector3((cell.TileMin.x + cell.TileMax.x) * 0.5f, (cell.TileMin.y + cell.TileMax.y) * 0.5f,
                  (cell.TileMin.z + cell.TileMax.z) * 0.5f);
}

// What a specular-source light gives at a point: where it stands (a directional light 100 units along
// its direction, attenuation (1, 0, 0)), its attenuation terms and its intensity there as the weight.
struct CSpecularSample {
  Vector position;
  float attenuation[3];
  float weight;
};

// The zero-initialised sample matters for a directional light: only the constant term is set, so
// the linear and quadratic terms stay 0.
CSpecularSample SampleSpecular(const CLightSource& light, const CVector3& point) {
  CSpecularSample s{};
  if (light.IsDirectional()) {
    s.position = Vector(point.x + 100.0f * light.position.x, point.y + 100.0f * light.position.y,
                        point.z + 100.0f * light.position.z, 1.0f);
    s.attenuation[0] = 1.0f;
  } else {
    s.position = light.position;
    s.attenuation[0] = light.constantAttenuation;
    s.attenuation[1] = light.linearAttenuation;
    s.attenuation[2] = light.quadraticAttenuation;
  }
  s.weight = light.GetIntensityAtSquaredDistance(SquaredDistance(s.position, point));
  return s;
}

// Takes the light once per gathering pass: false when the pass met it already or its owner is not
// active (it is stamped either way).
bool VisitSpecular(CLightSource& light, int32_t stamp) {
  if (light.visitStamp == stamp || !light.IsOwnerActive()) return false;
  light.visitStamp = stamp;
  return light.enabled && light.specularSource;
}

void StoreSpecularSource(const float p[3], const float c[3], const float a[3]) {
  CSpecularSource& s = gCurrentLightSet.SpecularSource();
  s.position = Vector(p[0], p[1], p[2], 1.0f);
  s.colour = Vector(c[0], c[1], c[2], 1.0f);
  for (int k = 0; k < 3; ++k) s.attenuation[k] = a[k];
}

}  // namespace

// --- CObjectLightList ----------------------------------------------------------------------------------

CObjectLightList::CObjectLightList() {
  // The limit is fixed at construction, so later setting changes do not reach an existing list.
  // With 8 hardware lights and a setting of 4 the capacity is 4; a setting of 0 or less leaves it
  // at 8.
  capacity_ = std::min(kMaxEntries, gHardwareLightCount);
  if (gRenderingFeel && gRenderingFeel->Max_lights_per_object > 0)
    capacity_ = std::min(capacity_, static_cast<int32_t>(gRenderingFeel->Max_lights_per_object));
  // A negative hardware count becomes 0, and then every loop over the entries ends at once and
  // nothing can be inserted.
  capacity_ = std::max(capacity_, 0);
}

// Relies on the entries being packed from index 0: the first null light ends the list.
int CObjectLightList::GetCount() const {
  int n = 0;
  while (n < capacity_ && entries_[n].light) ++n;
  return n;
}

void CObjectLightList::InsertLight(CLightSource* light, const CVector3& point) {
  if (!light) return;
  const float intensity = light->GetIntensityAtSquaredDistance(SquaredDistance(light->position, point));
  // A light is listed in several cells, so it can arrive more than once. The first entry stands
  // and its stored intensity is not refreshed, even if this call uses another point.
  for (int i = 0; i < capacity_ && entries_[i].light; ++i) {
    if (entries_[i].light == light) return;
  }
  int at = 0;
  for (; at < capacity_; ++at) {
    const CEntry& e = entries_[at];
    // A prioritised light stops at index 0 whatever its intensity, so among several of them the
    // last inserted comes first.
    if (!e.light || light->prioritized) break;
    // The strict comparison puts a light behind those of equal strength, so the earlier one keeps
    // its place.
    if (!e.light->prioritized && intensity > e.intensity) break;
  }
  if (at >= capacity_) return;
  // Shifts from the back so that no entry is overwritten before it is copied; the last one drops
  // out when the list is full. With capacity 3 and intensities 0.9, 0.5, 0.2, inserting 0.6 gives
  // 0.9, 0.6, 0.5.
  for (int i = capacity_ - 1; i > at; --i) entries_[i] = entries_[i - 1];
  entries_[at] = {light, intensity};
}

void CObjectLightList::InsertCellLights(EFilter filter, const CTerrainTileCell& cell, const CVector3& point) {
  for (CLightSource* light : cell.Lights) {
    if (!light->enabled || !light->IsOwnerActive()) continue;
    if (filter == FILTER_CHARACTERS && !light->affectsCharacters) continue;
    if (filter == FILTER_DYNAMIC && !light->dynamic) continue;
    InsertLight(light, point);
  }
}

// Does not empty the list first, so entries from an earlier selection still compete for places.
// When selection is gated off it returns before the hand-over and leaves the current light set as
// it was.
void CObjectLightList::SelectInCells(EFilter filter, const CVector3& point, int firstX, int lastX, int firstZ,
                                     int lastZ) {
  if (SelectionGatedOff()) return;
  if (gObjectManager) {
    CTerrainManager& terrain = gObjectManager->GetTerrain();
    for (int x = firstX; x <= lastX; ++x) {
      for (int z = firstZ; z <= lastZ; ++z) {
        if (const CTerrainTileCell* cell = terrain.GetTileCell(x, z)) InsertCellLights(filter, *cell, point);
      }
    }
  }
  // Runs even without an object manager, so the ambient colour and any entries already held still
  // reach the light set.
  HandToLightSet(true);
}

void CObjectLightList::SelectInTileCell(EFilter filter, const CTerrainTileCell& cell) {
  if (SelectionGatedOff()) return;
  InsertCellLights(filter, cell, TileCentre(cell));
  HandToLightSet(true);
}

// Checks only Dynamic_lighting, so Apply still hands over its list while Use_default_light is on.
// The entries go out in rank order, strongest after the prioritised ones.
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
  // The range is stored as first x, last x, first z, last z, both ends inclusive.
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

void CObjectLightList::SelectTileLights(const CTerrainTileCell& cell) {
  SelectInTileCell(FILTER_ALL, cell);
}

void CObjectLightList::SelectTileDynamicLights(const CTerrainTileCell& cell) {
  SelectInTileCell(FILTER_DYNAMIC, cell);
}

void CObjectLightList::Apply() {
  HandToLightSet(false);
}

// --- Specular source -----------------------------------------------------------------------------------

void ComputeObjectSpecularSource(const CBaseObject* object) {
  if (!object) return;
  CVector3 point;
  object->GetTargeterPoint(point);
  // A fresh stamp makes every light count as unvisited without resetting any of them. The counter
  // is shared with the shadow light search, so each pass must take its own value.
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
          if (!VisitSpecular(*light, stamp)) continue;
          const CSpecularSample s = SampleSpecular(*light, point);
          const float w = s.weight;
          // Sums are weighted here and divided by the total afterwards: weights 3 and 1 at x = 0
          // and x = 8 give (0 + 8) / 4 = 2.
          p[0] += w * s.position.x, p[1] += w * s.position.y, p[2] += w * s.position.z;
          c[0] += w * light->currentColour.x, c[1] += w * light->currentColour.y;
          c[2] += w * light->currentColour.z;
          for (int k = 0; k < 3; ++k) a[k] += w * s.attenuation[k];
          total += w;
        }
      }
    }
  }
  // Guards the division. With no contributing light the sums stay zero and are still stored, which
  // replaces the previous object's source.
  if (total > 0.0f) {
    for (int k = 0; k < 3; ++k) p[k] /= total, c[k] /= total, a[k] /= total;
  }
  StoreSpecularSource(p, c, a);
}

void ComputeTileSpecularSource(const CTerrainTileCell& cell) {
  const CVector3 point = TileCentre(cell);
  const int32_t stamp = ++gLightVisitCounter;
  float p[3] = {0, 0, 0}, c[3] = {0, 0, 0}, a[3] = {0, 0, 0}, best = 0.0f;
  for (CLightSource* light : cell.Lights) {
    if (!VisitSpecular(*light, stamp)) continue;
    const CSpecularSample s = SampleSpecular(*light, point);
    // Since best starts at 0, a light with no intensity at the tile's centre is never chosen.
    if (!(s.weight > best)) continue;
    best = s.weight;
    p[0] = s.position.x, p[1] = s.position.y, p[2] = s.position.z;
    c[0] = light->currentColour.x, c[1] = light->currentColour.y, c[2] = light->currentColour.z;
    for (int k = 0; k < 3; ++k) a[k] = s.attenuation[k];
  }
  StoreSpecularSource(p, c, a);
}
