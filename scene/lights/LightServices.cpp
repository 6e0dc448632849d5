// What a light object answers the lightmap computation and light selection: irradiance at a surface
// point, the gathering of occluder candidates from the terrain grid's cells, and the scene-parameters
// box rule of the directional light.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/settings/SceneMainFeel.h"
#include "math/BoundingBox.h"
#include "scene/ObjectManager.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"

namespace {

constexpr int kLastCell = CTerrainManager::kGridSize - 1;
constexpr float kDirectionalDistance = 100000.0f;
// How far towards a directional light its cell for the bounds gathering lies from the receiver.
constexpr float kBoundsDirectionalDistance = 1000.0f;

// The cell of a world coordinate, truncated toward zero and held to the grid.
int CellOf(float coordinate) {
  const float cell = coordinate / CTerrainManager::kSlotSize;
  if (!(cell > 0.0f)) return 0;
  return cell >= static_cast<float>(kLastCell) ? kLastCell : static_cast<int>(cell);
}

int ClampCell(int cell) {
  return std::clamp(cell, 0, kLastCell);
}

bool OverlapsStrictly(const CBoundingBox& a, const CBoundingBox& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
         a.min.z < b.max.z && b.min.z < a.max.z;
}

CVector3 Normalised(const CVector3& v) {
  const float length = std::sqrt(v.dot(v));
  return length > 0.0f ? v * (1.0f / length) : v;
}

CVector3 WorldPosition(const CBaseObject& object) {
  return CVector3(object.renderMatrix.m[3][0], object.renderMatrix.m[3][1], object.renderMatrix.m[3][2]);
}

// The point (row vector, w = 1) through the matrix.
CVector3 Transformed(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// A trigger box's test of an object: the centre of the object's own box in world space, taken into the
// box's local space, inside the box's own volume (the faces included).
bool BoxHoldsObject(const CBaseObject& box, const CBaseObject& object) {
  CBoundingBox own;
  object.GetMyBoundingBox(own);
  if (!own.IsValid()) return false;
  const CVector3 centre((own.min.x + own.max.x) * 0.5f, (own.min.y + own.max.y) * 0.5f,
                        (own.min.z + own.max.z) * 0.5f);
  const CVector3 local = Transformed(Transformed(centre, object.renderMatrix), box.inverseRenderMatrix);
  CBoundingBox volume;
  box.GetMyBoundingBox(volume);
  return local.x >= volume.min.x && local.x <= volume.max.x && local.y >= volume.min.y &&
         local.y <= volume.max.y && local.z >= volume.min.z && local.z <= volume.max.z;
}

bool IsSceneBox(const CBaseObject* object) {
  return object && (object->GetType() & TYPE_SCENE_PARAMETERS_BOX);
}

}  // namespace

// --- Irradiance --------------------------------------------------------------------------------------------

float CLightObject::GetIntensityAt(const CVector3& point, const CVector3& normal,
                                   const CVector3& lightPosition, const CVector3& spotDirection,
                                   bool twoSided) const {
  const CVector3 d = light.IsDirectional() ? lightPosition : lightPosition - point;
  const float s = d.dot(d);
  const float a = GetLightmapAttenuation(s);
  float c = Normalised(d).dot(normal);
  if (c < 0.0f) {
    if (!twoSided) return 0.0f;
    c = -c;
  }
  return a > 1.0f ? c : c * a;
}

float CSpotLightObject::GetIntensityAt(const CVector3& point, const CVector3& normal,
                                       const CVector3& lightPosition, const CVector3& spotDirection,
                                       bool twoSided) const {
  const CVector3 d = lightPosition - point;
  const CVector3 ray = Normalised(d);
  const float a = GetLightmapAttenuation(d.dot(d));
  float c = ray.dot(normal);
  if (c < 0.0f) {
    if (!twoSided) return 0.0f;
    c = -c;
  }
  const float k = -ray.dot(spotDirection);
  if (std::cos(Spread_angle * std::numbers::pi_v<float> / 180.0f) >= k) return 0.0f;
  const float result = c * std::pow(k, Spot_exponent);
  return a <= 1.0f ? result * a : result;
}

// --- Occluder gathering
// -------------------------------------------------------------------------------------

void CLightObject::GatherCell(int cellX, int cellZ, const CBoundingBox* volume) {
  if (!gObjectManager) return;
  CTerrainTileCell* cell = gObjectManager->GetTerrain().GetTileCell(cellX, cellZ);
  if (!cell) return;
  const bool dust = gActiveSceneFeel && gActiveSceneFeel->Lightmap_dust;
  for (CBaseObject* object : cell->Objects) {
    const uint32_t type = object->GetType();
    if (type != TYPE_MESH && !(dust && type == TYPE_LIGHTMAP_DUST)) continue;
    if (object->IsOptimizationResult() || occluders.Contains(object)) continue;
    if (volume) {
      CBoundingBox box;
      object->GetGlobalBB(box);
      if (!OverlapsStrictly(box, *volume)) continue;
    }
    occluders.Add(object, true);
  }
}

void CLightObject::FlagLitCells(int cellX, int cellZ) {
  // Both corners are held to the grid, so a light (or receiver) off the grid's low edge gathers from
  // cell 0 rather than from negative cells.
  const int lightX = CellOf(light.position.x), lightZ = CellOf(light.position.z);
  const int x0 = ClampCell(std::min(cellX, lightX)), x1 = ClampCell(std::max(cellX, lightX));
  const int z0 = ClampCell(std::min(cellZ, lightZ)), z1 = ClampCell(std::max(cellZ, lightZ));
  for (int x = x0; x <= x1; ++x) {
    for (int z = z0; z <= z1; ++z) GatherCell(x, z, nullptr);
  }
}

void CLightObject::FlagOccluderCells(CBaseObject* receiver, const CBoundingBox& receiverBox) {
  if (!receiver) return;
  CVector3 p(light.position.x, light.position.y, light.position.z);
  if (light.IsDirectional()) {
    CVector3 at;
    receiver->GetCenterUsingMarkers(at);
    p = at + Normalised(p) * kDirectionalDistance;
  }
  CBoundingBox volume = receiverBox;
  if (gActiveSceneFeel && gActiveSceneFeel->Lightmap_soft_shadowing) {
    const CVector3 r(Soft_shadow_range, Soft_shadow_range, Soft_shadow_range);
    volume.Expand(p - r);
    volume.Expand(p + r);
  } else {
    volume.Expand(p);
  }
  const int x0 = std::min(CellOf(p.x), CellOf(receiverBox.min.x));
  const int x1 = std::max(CellOf(p.x), CellOf(receiverBox.max.x));
  const int z0 = std::min(CellOf(p.z), CellOf(receiverBox.min.z));
  const int z1 = std::max(CellOf(p.z), CellOf(receiverBox.max.z));
  for (int x = x0; x <= x1; ++x) {
    for (int z = z0; z <= z1; ++z) GatherCell(x, z, &volume);
  }
}

void CLightObject::FlagOccluderBoundsCells(CBaseObject* receiver, const CBoundingBox& lightmapBox) {
  if (!receiver) return;
  CVector3 at(light.position.x, light.position.y, light.position.z);
  if (light.IsDirectional()) {
    // Only x and z matter: the receiver's world position moved towards the light.
    at = WorldPosition(*receiver) + Normalised(at) * kBoundsDirectionalDistance;
  }
  const int x0 = std::min(CellOf(at.x), CellOf(lightmapBox.min.x));
  const int x1 = std::max(CellOf(at.x), CellOf(lightmapBox.max.x));
  const int z0 = std::min(CellOf(at.z), CellOf(lightmapBox.min.z));
  const int z1 = std::max(CellOf(at.z), CellOf(lightmapBox.max.z));
  for (int x = x0; x <= x1; ++x) {
    for (int z = z0; z <= z1; ++z) GatherCell(x, z, nullptr);
  }
}

void CLightObject::ClearCellList() {
  occluders.Clear();
}

void CDirectionalLightObject::FlagLitCells(int cellX, int cellZ) {
  const float dx = light.position.x, dz = light.position.z;
  const int edgeX = dx > 0.0f ? kLastCell : 0, edgeZ = dz > 0.0f ? kLastCell : 0;
  const int x = ClampCell(cellX), z = ClampCell(cellZ);
  // Straight down: only the receiver's own cell can hold something between it and the light.
  if (dx == 0.0f && dz == 0.0f) {
    GatherCell(x, z, nullptr);
    return;
  }
  // A direction along one axis only: the receiver's row (or column) straight towards the edge, where
  // the band rule would divide by zero.
  if (dz == 0.0f) {
    const int step = edgeX > x ? 1 : -1;
    for (int cx = x; cx != edgeX; cx += step) GatherCell(cx, z, nullptr);
    return;
  }
  if (dx == 0.0f) {
    const int step = edgeZ > z ? 1 : -1;
    for (int cz = z; cz != edgeZ; cz += step) GatherCell(x, cz, nullptr);
    return;
  }
  // The band across the walk axis widens with the slope and drifts with the direction each step.
  const bool walkZ = std::fabs(dx) > std::fabs(dz);
  const float across = walkZ ? dx : dz, along = walkZ ? dz : dx;
  const float g = std::fabs(across / along);
  const float drift = across / std::fabs(along);
  const int start = walkZ ? z : x, edge = walkZ ? edgeZ : edgeX;
  const int step = edge > start ? 1 : -1;
  const float centre = static_cast<float>(walkZ ? x : z);
  float low = centre - g, high = centre + g + 1.0f;
  for (int at = start; at != edge; at += step) {
    const int first = ClampCell(static_cast<int>(std::floor(low)));
    const int last = ClampCell(static_cast<int>(std::ceil(high)) - 1);
    for (int band = first; band <= last; ++band) {
      if (walkZ) {
        GatherCell(band, at, nullptr);
      } else {
        GatherCell(at, band, nullptr);
      }
    }
    low += drift;
    high += drift;
  }
}

// --- Scene-parameters boxes
// -----------------------------------------------------------------------------------

bool CDirectionalLightObject::IsLightActive() const {
  if (!gActiveSceneFeel) return true;
  const CBaseObject* active = gActiveSceneFeel->GetOwner();
  if (belongsTo && (belongsTo->GetType() & TYPE_SCENE_PARAMETERS_BOX)) return active == belongsTo;
  return active == nullptr;
}

bool CDirectionalLightObject::CanLightObject(const CBaseObject* object) const {
  if (!object) return false;
  if (IsSceneBox(belongsTo)) return BoxHoldsObject(*belongsTo, *object);
  if (!gObjectManager) return true;
  CBoundingBox box;
  object->GetGlobalBB(box);
  const auto overlapsBox = [&box](const CBaseObject* candidate) {
    if (!IsSceneBox(candidate)) return false;
    CBoundingBox zone;
    candidate->GetGlobalBB(zone);
    return OverlapsStrictly(box, zone);
  };
  // A box that overlaps the object is listed in every cell of the overlap, so the object's own cells
  // hold it; a grid-global box is listed only in the scene-wide cell.
  CTerrainManager& terrain = gObjectManager->GetTerrain();
  for (const CBaseObject* candidate : terrain.GetGlobalObjects().Objects) {
    if (overlapsBox(candidate)) return false;
  }
  const CTerrainManager::CRange range = CTerrainManager::RangeOfBox(box);
  if (range.IsEmpty()) return true;
  for (int x = range.firstX; x <= range.lastX; ++x) {
    for (int z = range.firstZ; z <= range.lastZ; ++z) {
      CTerrainTileCell* cell = terrain.GetTileCell(x, z);
      if (!cell) continue;
      for (const CBaseObject* candidate : cell->TestBoxes) {
        if (overlapsBox(candidate)) return false;
      }
    }
  }
  return true;
}

bool CDirectionalLightObject::CanLightTile(const CVector3& firstVertex) const {
  if (IsSceneBox(belongsTo)) return static_cast<CTestBoxObject*>(belongsTo)->IsInside(firstVertex, true);
  if (!gObjectManager) return true;
  for (CTestBoxObject* box = gObjectManager->GetTestBoxesList().GetFirst(); box;
       box = CTestBoxesListLinks::Next(box)) {
    if (IsSceneBox(box) && box->IsInside(firstVertex, true)) return false;
  }
  return true;
}
