#pragma once
// Merging static mesh objects into one mesh (the mesh template's surface welder): every object's mesh is
// taken into world space and appended; the lightmapped objects' pages are packed into one atlas whose
// transforms their second coordinates go through; objects whose template ignores its uv mapping are
// welded instead (vertices within 0.01 of an earlier one are shared); equal materials become one.
// The merged mesh keeps 16-bit triangle indices, so a merge that would need more than 65,535 vertices is
// refused (logged) and leaves the mesh empty. Main thread.

#include <cstdint>
#include <vector>

#include "math/Matrix.h"

class CBaseObject;
class CMeshData;
class CMeshObject;
class CMeshTemplate;
struct CMeshPlacement;

// The whole merge into `merged` (emptied first); false, with the mesh empty, for an empty list, no mesh
// object or too many vertices. With respectEnabled materials whose "enabled" mode is 0 stay out and the
// others add the triangles they show on each object; without it every material is kept whole. The
// merged template, when given, takes the atlas's lightmap resolution (log2 of its size + 1 on each
// axis), so that the merged mesh's page has the atlas's size.
bool WeldSurfaceVertices(CMeshData& merged, const std::vector<CBaseObject*>& objects, bool respectEnabled,
                         CMeshTemplate* mergedTemplate = nullptr);

// The surface's boundary edges (edges of one triangle only, positions within 0.0001 counted as one
// vertex) into the second coordinates: (1, 1) at their ends, (0, 0) elsewhere. Logs
// "Surface edge count: %d"; answers the count.
int32_t MarkSurfaceEdges(CMeshData& merged);

// The lightmap transform stored for the object in a merged mesh's table (sorted by id), or null.
const Matrix* FindMergedObjectTransform(const CMeshData& merged, uint32_t objectId);

// Installs WeldSurfaceVertices as the mesh templates' surface welder.
void RegisterMeshMerge();
