// The walkable surfaces of the AI map's generation: an object's upward box face and its collision mesh,
// each answering the height under a point by a ray cast straight down.

#include "world/aimap/AIMapSources.h"

#include <algorithm>
#include <cfloat>

#include "math/Matrix.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"
#include "scene/TerrainManager.h"

namespace {

const CVector3 kDown(0.0f, -1.0f, 0.0f);

// Triangle groups of these kinds carry no walkable ground.
bool IsWalkableGroupKind(int32_t kind) {
  return kind != 0 && kind != 3 && kind != 5;
}

}  // namespace

void CAIMapQuadSource::Draw() const {
  for (const CVector3& corner : Corners) {
    gMeshEffects.SetColor(Colour.x, Colour.y, Colour.z, Colour.w);
    gMeshEffects.AddPosition(corner);
  }
}

void CAIMapQuadSource::GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const {
  constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : kTriangles) {
    float along = 0.0f;
    if (!CTerrainManager::IntersectRayTriangle(point, kDown, along, Corners[t[0]], Corners[t[1]],
                                               Corners[t[2]]))
      continue;
    bestHeight = std::max(bestHeight, point.y - along);
    object = Object;
  }
}

void CAIMapMeshSource::GetHeightBelow(const CVector3& point, float& bestHeight, CBaseObject*& object) const {
  if (!Object || !(Object->typeBits & TYPE_MESH)) return;
  auto* mesh = static_cast<CMeshObject*>(Object);
  const CMeshTemplate* tmpl = mesh->GetMeshTemplate();
  const CVertex32* vertices = mesh->GetCollisionMeshData(false);
  if (!tmpl || !vertices) return;
  const CMeshData* data = &tmpl->GetMesh();
  if (data->vertices.empty() || vertices != data->vertices.data()) {
    if (const CMeshData* drawn = mesh->GetLodMeshData()) data = drawn;
  }
  const Matrix inverse = Object->renderMatrix.InverseMatrix();
  const CVector3 origin = inverse.MultFrom3To3(point);
  const CVector3 direction = inverse.Mult3(kDown);
  const int32_t vertexCount = data->GetVertexCount();
  const int32_t triangleCount = data->GetTriangleCount();
  float nearest = FLT_MAX;
  bool found = false;
  int32_t first = 0;
  for (const CMeshMaterial& material : data->materials) {
    const int32_t end = std::clamp(material.endTriangle, first, triangleCount);
    const int32_t groupFirst = first;
    first = end;
    if (!IsWalkableGroupKind(material.obstacle & 31)) continue;
    for (int32_t t = groupFirst; t < end; ++t) {
      const uint16_t* v = data->triangles[t].v;
      if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
      const CVector3 a(vertices[v[0]].x, vertices[v[0]].y, vertices[v[0]].z);
      const CVector3 b(vertices[v[1]].x, vertices[v[1]].y, vertices[v[1]].z);
      const CVector3 c(vertices[v[2]].x, vertices[v[2]].y, vertices[v[2]].z);
      float along = 0.0f;
      if (!CTerrainManager::IntersectRayTriangle(origin, direction, along, a, b, c) || !(along < nearest))
        continue;
      nearest = along;
      found = true;
      object = Object;
    }
  }
  if (!found) return;
  const CVector3 hit = Object->renderMatrix.MultFrom3To3(origin + direction * nearest);
  bestHeight = std::max(bestHeight, hit.y);
}
