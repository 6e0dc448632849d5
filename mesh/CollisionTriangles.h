#pragma once
// The collision triangles of a mesh object for the queries above the meshes (line of sight, navigation,
// water): the vertices CMeshObject::GetCollisionMeshData gives with the mesh data they index, walked
// group by group. Main thread.

#include <algorithm>
#include <cstdint>

#include "math/Vector3.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"

// The mesh data whose triangles index the collision vertices: the template's main mesh for its own
// vertices, else (vertices skinned this frame) the mesh being drawn. Null without a template.
inline const CMeshData* CollisionMeshDataOf(const CMeshObject& object, const CVertex32* vertices) {
  const CMeshTemplate* tmpl = object.GetMeshTemplate();
  if (!tmpl) return nullptr;
  const CMeshData* data = &tmpl->GetMesh();
  if (data->vertices.empty() || vertices != data->vertices.data()) {
    if (const CMeshData* drawn = object.GetLodMeshData()) data = drawn;
  }
  return data;
}

// visit(group, triangle index, a, b, c) for each triangle of the groups that accept(group) takes, group by
// group, skipping triangles whose corners lie past the mesh's vertices; a visit that answers true ends
// the walk. Each group ends at its endTriangle, clamped to the triangles. Nothing without vertices.
template <typename TAccept, typename TVisit>
void ForEachGroupTriangle(const CMeshData& mesh, const CVertex32* vertices, TAccept&& accept,
                          TVisit&& visit) {
  if (!vertices) return;
  const int32_t vertexCount = mesh.GetVertexCount();
  const int32_t triangleCount = mesh.GetTriangleCount();
  int32_t first = 0;
  for (const CMeshMaterial& group : mesh.materials) {
    const int32_t end = std::clamp(group.endTriangle, first, triangleCount);
    const int32_t groupFirst = first;
    first = end;
    if (!accept(group)) continue;
    for (int32_t t = groupFirst; t < end; ++t) {
      const uint16_t* v = mesh.triangles[static_cast<size_t>(t)].v;
      if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
      const CVector3 a(vertices[v[0]].x, vertices[v[0]].y, vertices[v[0]].z);
      const CVector3 b(vertices[v[1]].x, vertices[v[1]].y, vertices[v[1]].z);
      const CVector3 c(vertices[v[2]].x, vertices[v[2]].y, vertices[v[2]].z);
      if (visit(group, t, a, b, c)) return;
    }
  }
}
