// The walkable surfaces of the AI map's generation: an object's upward box face and its collision mesh,
// each answering the height under a point by a ray cast straight down.

#include "world/aimap/AIMapSources.h"

#include <algorithm>
#include <cfloat>

#include "math/Matrix.h"
#include "mesh/CollisionTriangles.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"
#include "scene/TerrainManager.h"

namespace {

// Unit length, so in world space the ray parameter equals the drop in y.
const CVector3 kDown(0.0f, -1.0f, 0.0f);

// Triangle groups of these kinds carry no walkable ground.
bool IsWalkableGroupKind(int32_t kind) {
  return kind != 0 && kind != 3 && kind != 5;
}

}  // namespace

// CAIMap::Render opens its quad primitive with room for four vertices per source, so a source may
// emit no more than that.
void CAIMapQuadSource::Draw() const {
  for (const CVector3& corner : Corners) {
    gMeshEffects.SetColor(Colour.x, Colour.y, Colour.z, Colour.w);
    gMeshEffects.AddPosition(corner);
  }
}

void CAIMapQuadSource::GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const {
  // The corners run in cyclic order, so both triangles share the diagonal 0-2 and together cover
  // the face.
  constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : kTriangles) {
    float along = 0.0f;
    if (!CTerrainManager::IntersectRayTriangle(point, kDown, along, Corners[t[0]], Corners[t[1]],
                                               Corners[t[2]]))
      continue;
    // From y = 10 a hit at 3 gives height 7; a bestHeight of 8 from an earlier source would stay.
    bestHeight = std::max(bestHeight, point.y - along);
    object = Object;
  }
}

void CAIMapMeshSource::GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const {
  // The type bit is what makes the downcast below valid.
  if (!Object || !(Object->typeBits & TYPE_MESH)) return;
  auto* mesh = static_cast<CMeshObject*>(Object);
  const CVertex32* vertices = mesh->GetCollisionMeshData(false);
  const CMeshData* data = CollisionMeshDataOf(*mesh, vertices);
  if (!data || !vertices) return;
  // Moving the ray into the object's frame once lets the triangles be tested untransformed.
  const Matrix inverse = Object->renderMatrix.InverseMatrix();
  const CVector3 origin = inverse.MultFrom3To3(point);
  const CVector3 direction = inverse.Mult3(kDown);
  float nearest = FLT_MAX;
  bool found = false;
  ForEachGroupTriangle(
      *data, vertices, [](const CMeshMaterial& group) { return IsWalkableGroupKind(group.obstacle & 31); },
      [&](const CMeshMaterial&, int32_t, const CVector3& a, const CVector3& b, const CVector3& c) {
        float along = 0.0f;
        // Strictly nearer replaces: hits at 8, 5 and 6 leave 5.
        if (CTerrainManager::IntersectRayTriangle(origin, direction, along, a, b, c) && along < nearest) {
          nearest = along;
          found = true;
          object = Object;
        }
        return false;
      });
  // Without a hit, bestHeight and object keep what earlier sources gave, and the FLT_MAX start
  // value never reaches the arithmetic below.
  if (!found) return;
  // The object may be rotated, so the height is read from the hit point taken back to world space,
  // not from point.y - nearest.
  const CVector3 hit = Object->renderMatrix.MultFrom3To3(origin + direction * nearest);
  bestHeight = std::max(bestHeight, hit.y);
}
