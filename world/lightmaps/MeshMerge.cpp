/*
 * Merges the meshes of several objects into one world-space mesh, joining materials that draw
 * alike and mapping lightmap coordinates into a shared atlas. WeldSurfaceVertices appends the
 * lightmapped objects first, then those that ignore UV mapping, whose vertices it welds by
 * position. AppendObjectMesh grows the vertices, the 32-bit triangles and the material registry in
 * CMergeState, which have to stay in step. Unused vertices are then dropped, and only after that
 * are the indices narrowed to 16 bits and the boxes, effects and optional edge marks made.
 */
#include "world/lightmaps/MeshMerge.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/log/Console.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "scene/ObjectTypes.h"
#include "world/lightmaps/LightmapAtlas.h"

namespace {

// Both distances are compared on each axis separately, not as a length. The weld one joins
// vertices of different surfaces; the much smaller edge one only recognises corners at the same
// place.
constexpr float kWeldDistance = 0.01f;
constexpr float kEdgeDistance = 0.0001f;
// These two are values of a template's Optimizable_hierarchy: the first makes the merge record a
// placement for the object, the second makes it mark the surface's edges.
constexpr int32_t kDynamicMesh = 4;
constexpr int32_t kEncodeEdges = 3;

using CTriangle32 = std::array<uint32_t, 3>;

// One source material and where it went in the merged list.
struct CRegistryEntry {
  // Compared by address only, to recognise a template's material when another object of the same
  // template is appended.
  const CMeshMaterial* source = nullptr;
  int32_t merged = 0;  // index into the merged materials
  int32_t start = 0;   // its first merged triangle
};

// The merge's work in progress: triangles with 32-bit indices (checked against the 16-bit limit only
// once the vertices are compacted) and the registry of merged materials.
struct CMergeState {
  // The caller's mesh, filled in place. Its own triangle list is written only at the end of the
  // merge.
  CMeshData& mesh;
  std::vector<CTriangle32> triangles;
  std::vector<CRegistryEntry> registry;
  bool anyLightmapUVs = false;
};

bool Shown(int32_t mode) {
  return mode != 0 && mode != 3;
}

// The materials merge when they draw alike; the obstacle mode is compared as given.
bool SameMaterial(const CMeshMaterial& a, const CMeshMaterial& b, int32_t obstacleA, int32_t obstacleB) {
  // Enabled modes are compared only as shown or hidden, so modes 1 and 5 can share a merged
  // material, which keeps the mode of the first one added.
  return a.textureName == b.textureName && a.textureKind == b.textureKind && a.twoSided == b.twoSided &&
         obstacleA == obstacleB && a.shaderName == b.shaderName &&
         a.advancedShaderName == b.advancedShaderName && a.effect == b.effect &&
         a.advancedEffect == b.advancedEffect && a.environmentMaterial == b.environmentMaterial &&
         Shown(a.enabledMode) == Shown(b.enabledMode) && a.blendMode == b.blendMode &&
         a.shaderBlendMode == b.shaderBlendMode && a.alphaTest == b.alphaTest &&
         a.shaderAlphaTest == b.shaderAlphaTest && a.colorWrite == b.colorWrite && a.zWrite == b.zWrite &&
         a.alphaWrite == b.alphaWrite && a.forcedSortMode == b.forcedSortMode &&
         a.lightmapShadow == b.lightmapShadow && a.package == b.package &&
         a.advancedPackage == b.advancedPackage;
}

// Whether the material shows on the object (mode 4 counts over the template's materials of that mode).
bool EnabledForObject(const CMeshMaterial& material, const CMeshObject& object, const CMeshTemplate& tmpl,
                      int32_t& counter, int32_t count) {
  const bool destroyed = object.IsDestroyed();
  bool shown = Shown(material.enabledMode);
  if (material.enabledMode == 5 && destroyed) shown = false;
  // Mode 4 shows only on a destroyed object. With random destruction one of them is picked: with
  // three such materials and random number 7, 7 % 3 = 1 shows the second.
  if (material.enabledMode == 4) {
    if (!destroyed) shown = false;
    if (tmpl.Random_destruction_shader && count > 0 && object.Mesh_random_number % count != counter)
      shown = false;
    // Counts hidden ones too, since the counter is this material's position among the mode 4
    // materials.
    ++counter;
  }
  return shown;
}

// Appends the object's mesh through its world matrix; the lightmap coordinates go through `lightmap`.
void AppendObjectMesh(CMergeState& state, const CMeshObject& object, const CMeshData& source,
                      const Matrix& lightmap, bool notObstacle, bool respectEnabled) {
  const CMeshTemplate& tmpl = *object.GetMeshTemplate();
  const Matrix& world = object.renderMatrix;
  CMeshData& merged = state.mesh;
  // A negative determinant means the matrix mirrors the mesh, which would turn its faces inside
  // out unless the corner order is reversed below.
  const bool flip = world.Det() < 0.0;
  // Which materials take part and which of them add their triangles (decided once, so that the count
  // and the copy agree).
  int32_t modeFour = 0;
  // The total has to be known before the first decision, because the random pick is taken modulo
  // this count.
  for (const CMeshMaterial& m : source.materials) modeFour += m.enabledMode == 4 ? 1 : 0;
  int32_t counter = 0;
  std::vector<uint8_t> takesPart(source.materials.size()), copies(source.materials.size());
  for (size_t i = 0; i < source.materials.size(); ++i) {
    const CMeshMaterial& m = source.materials[i];
    // A material can take part without copying triangles: one hidden on this object still gets its
    // merged entry, with an empty range. Without respectEnabled everything is copied, whatever its
    // mode.
    takesPart[i] = !respectEnabled || m.enabledMode != 0;
    copies[i] = takesPart[i] && (!respectEnabled || EnabledForObject(m, object, tmpl, counter, modeFour));
  }
  // The vertices.
  const uint32_t base = static_cast<uint32_t>(merged.vertices.size());
  // Coordinates count only when there is one for each vertex; otherwise this mesh is treated as
  // having none.
  const bool lightmapped = source.hasLightmapUVs && source.lightmapUVs.size() == source.vertices.size();
  if (lightmapped || state.anyLightmapUVs) {
    // Vertices appended before the first lightmapped mesh get entries now, so that both arrays
    // keep the same indices. From here on each vertex adds one coordinate, (0, 0) if its source
    // has none.
    merged.lightmapUVs.resize(merged.vertices.size());
    state.anyLightmapUVs = true;
  }
  const float* a = &lightmap.m[0][0];
  for (size_t i = 0; i < source.vertices.size(); ++i) {
    CVertex32 v = source.vertices[i];
    const CVector3 p = world.MultFrom3To3(CVector3(v.x, v.y, v.z));
    // The normal is scaled back to unit length; one that is practically zero is left as it is,
    // which avoids dividing by zero.
    CVector3 n = world.Mult3(CVector3(v.nx, v.ny, v.nz));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (std::fabs(n.x) > 1e-6f || std::fabs(n.y) > 1e-6f || std::fabs(n.z) > 1e-6f) n = n * (1.0f / length);
    v.x = p.x, v.y = p.y, v.z = p.z;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    merged.vertices.push_back(v);
    if (state.anyLightmapUVs) {
      CLightmapUV uv{0.0f, 0.0f};
      if (lightmapped) {
        const CLightmapUV s = source.lightmapUVs[i];
        // The atlas matrix acts on (u, v) as a row vector with its translation in the fourth row:
        // with scale 0.5 and offset 0.25, u = 0.4 becomes 0.45.
        uv = {s.u * a[0] + s.v * a[4] + a[12], s.u * a[1] + s.v * a[5] + a[13]};
      }
      merged.lightmapUVs.push_back(uv);
    }
  }
  // The materials and their triangles.
  int32_t first = 0;
  for (size_t i = 0; i < source.materials.size(); ++i) {
    const CMeshMaterial& m = source.materials[i];
    const int32_t end = std::min(m.endTriangle, source.GetTriangleCount());
    const int32_t begin = first;
    // Has to happen before the skip below, or the next material would start its range too early.
    first = std::max(first, end);
    if (!takesPart[i]) continue;
    const int32_t count = copies[i] ? std::max(end - begin, 0) : 0;
    const int32_t obstacle = notObstacle ? 0 : m.obstacle;
    auto found = std::find_if(state.registry.begin(), state.registry.end(), [&](const CRegistryEntry& e) {
      if (e.source == &m) return true;
      const CMeshMaterial& other = merged.materials[static_cast<size_t>(e.merged)];
      return SameMaterial(other, m, other.obstacle, obstacle);
    });
    size_t at = 0;
    const bool isNew = found == state.registry.end();
    if (isNew) {
      CMeshMaterial copy = m;
      copy.obstacle = obstacle;
      copy.effect = copy.advancedEffect = nullptr;  // the merged mesh binds its own
      // A new material always goes at the end of both lists, so the merged ranges stay consecutive
      // and in registry order.
      const int32_t start = static_cast<int32_t>(state.triangles.size());
      copy.endTriangle = start + count;
      merged.materials.push_back(copy);
      state.registry.push_back({&m, static_cast<int32_t>(merged.materials.size()) - 1, start});
      at = static_cast<size_t>(start);
    } else {
      // A gap of `count` triangles at the merged material's start; everything after it moves up.
      at = static_cast<size_t>(found->start);
      state.triangles.insert(state.triangles.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<size_t>(count), CTriangle32{0, 0, 0});
      // Example: A holds triangles 0 to 9 and B 10 to 13. Adding three to A opens a gap at 0, A
      // then ends at 13, and B covers 13 to 16 with its end at 17. A's start does not move.
      for (auto e = found; e != state.registry.end(); ++e) {
        merged.materials[static_cast<size_t>(e->merged)].endTriangle += count;
        if (e != found) e->start += count;
      }
    }
    if (isNew) state.triangles.resize(state.triangles.size() + static_cast<size_t>(count));
    for (int32_t t = 0; t < count; ++t) {
      const CMeshTriangle& tri = source.triangles[static_cast<size_t>(begin + t)];
      CTriangle32& out = state.triangles[at + static_cast<size_t>(t)];
      // Source indices are shifted by the vertices already merged. With base 100, triangle (4, 5,
      // 6) becomes (104, 105, 106), or (106, 105, 104) when mirrored.
      for (int c = 0; c < 3; ++c) out[c] = base + tri.v[flip ? 2 - c : c];
    }
  }
}

}  // namespace

bool WeldSurfaceVertices(CMeshData& merged, const std::vector<CBaseObject*>& objects, bool respectEnabled,
                         CMeshTemplate* mergedTemplate) {
  // Returns before the clear, so the mesh keeps its contents when there is no first object; the
  // later failures leave it emptied.
  if (objects.empty() || !objects.front()) return false;
  merged.Clear();
  merged.placements.clear();
  merged.name = objects.front()->Name;
  merged.kind = CMeshData::KIND_OBJLST_IMPORT;
  std::vector<CMeshObject*> welded, lightmapped;
  for (CBaseObject* object : objects) {
    auto* mesh = dynamic_cast<CMeshObject*>(object);
    if (!mesh || !(mesh->typeBits & TYPE_MESH) || !mesh->GetMeshTemplate()) continue;
    (mesh->GetMeshTemplate()->Ignore_uv_mapping ? welded : lightmapped).push_back(mesh);
  }
  if (welded.empty() && lightmapped.empty()) return false;
  std::vector<Matrix> transforms;
  // Yields one matrix per lightmapped object in the same order, which the loop below relies on
  // when it indexes both lists with i.
  PackLightmapAtlas(lightmapped, transforms, mergedTemplate);
  CMergeState state{merged, {}, {}, false};
  // Gives for each vertex the one that stands for it. Lightmapped objects' vertices stand for
  // themselves, since welding them would mix up their atlas coordinates.
  std::vector<uint32_t> map;
  for (size_t i = 0; i < lightmapped.size(); ++i) {
    const CMeshObject& object = *lightmapped[i];
    const CMeshTemplate& tmpl = *object.GetMeshTemplate();
    AppendObjectMesh(state, object, tmpl.GetMesh(), transforms[i], !object.IsObstacle(), respectEnabled);
    if (tmpl.Optimizable_hierarchy == kDynamicMesh) {
      CMeshPlacement placement;
      placement.objectId = object.id;
      placement.matrix = transforms[i];
      merged.placements.push_back(placement);
    }
    while (map.size() < merged.vertices.size()) map.push_back(static_cast<uint32_t>(map.size()));
  }
  // Sends all lightmap coordinates of the welded objects to (0, 0), as they have no place in the
  // atlas.
  const Matrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const CMeshObject* object : welded) {
    const size_t first = merged.vertices.size();
    AppendObjectMesh(state, *object, object->GetMeshTemplate()->GetMesh(), zero, !object->IsObstacle(),
                     respectEnabled);
    for (size_t i = first; i < merged.vertices.size(); ++i) {
      map.push_back(static_cast<uint32_t>(i));
      const CVertex32& v = merged.vertices[i];
      // Earlier vertices include those of the lightmapped objects and of this object itself. Only
      // positions count, not normals or texture coordinates. The search is quadratic in the vertex
      // count.
      for (size_t j = 0; j < i; ++j) {
        const CVertex32& w = merged.vertices[j];
        if (std::fabs(v.x - w.x) < kWeldDistance && std::fabs(v.y - w.y) < kWeldDistance &&
            std::fabs(v.z - w.z) < kWeldDistance) {
          // Takes over the other vertex's representative, so map always leads to a final vertex in
          // one step. Matches can chain: at x = 0, 0.008 and 0.016 the third joins the first
          // through the second.
          map[i] = map[j];
          break;
        }
      }
    }
  }
  // Compaction: only the vertices triangles reach through the map stay.
  std::vector<uint8_t> marked(merged.vertices.size(), 0);
  for (const CTriangle32& t : state.triangles)
    for (uint32_t index : t) marked[map[index]] = 1;
  // Counts both welded duplicates and vertices that no copied triangle uses, such as those of
  // hidden materials.
  const int32_t removed = static_cast<int32_t>(std::count(marked.begin(), marked.end(), 0));
  std::vector<uint32_t> renumbered(merged.vertices.size(), 0);
  if (removed >= 1) {
    std::vector<CVertex32> kept;
    std::vector<CLightmapUV> keptUVs;
    for (size_t i = 0; i < merged.vertices.size(); ++i) {
      if (!marked[i] || map[i] != i) continue;
      renumbered[i] = static_cast<uint32_t>(kept.size());
      kept.push_back(merged.vertices[i]);
      if (state.anyLightmapUVs) keptUVs.push_back(merged.lightmapUVs[i]);
    }
    // A second pass gives duplicates their representative's new number. With map {0, 1, 2, 1} and
    // all triangles using it, vertices 0, 1 and 2 stay and the numbering is {0, 1, 2, 1}.
    for (size_t i = 0; i < merged.vertices.size(); ++i)
      if (map[i] != i) renumbered[i] = renumbered[map[i]];
    merged.vertices = std::move(kept);
    merged.lightmapUVs = std::move(keptUVs);
    if (gConsole)
      gConsole->print("[Removed vertices: %d, left: %d]", removed,
                      static_cast<int32_t>(merged.vertices.size()));
  } else {
    // With nothing removed each vertex represents itself, so the map is already the numbering.
    for (size_t i = 0; i < renumbered.size(); ++i) renumbered[i] = map[i];
  }
  // The mesh's triangles index 16 bits: a merge beyond that would wrap its indices.
  if (merged.vertices.size() > static_cast<size_t>(CMeshData::kMaxVertices)) {
    if (gConsole)
      gConsole->print(1, "Error: merging %s needs %d vertices, more than the mesh's %d; nothing is merged.",
                      merged.name.c_str(), static_cast<int32_t>(merged.vertices.size()),
                      CMeshData::kMaxVertices);
    merged.Clear();
    merged.placements.clear();
    return false;
  }
  // Runs only after the vertex limit check, which the narrowing to 16 bits below depends on.
  merged.triangles.resize(state.triangles.size());
  for (size_t t = 0; t < state.triangles.size(); ++t)
    for (int c = 0; c < 3; ++c)
      merged.triangles[t].v[c] = static_cast<uint16_t>(renumbered[state.triangles[t][c]]);
  merged.hasLightmapUVs = state.anyLightmapUVs;
  if (!merged.hasLightmapUVs) merged.lightmapUVs.clear();
  merged.ComputeLoadedBoxes();
  merged.ComputeObstacleBoundingBox();
  // The merged copies had their effect pointers cleared when they were added, so they are bound
  // here once the material list is final.
  for (CMeshMaterial& material : merged.materials) material.BindEffects();
  const CMeshTemplate* first = nullptr;
  if (auto* object = dynamic_cast<const CMeshObject*>(objects.front())) first = object->GetMeshTemplate();
  // Has to follow the compaction, because it writes one coordinate per final vertex and replaces
  // the atlas coordinates. The first object alone decides whether it runs.
  if (first && first->Optimizable_hierarchy == kEncodeEdges) MarkSurfaceEdges(merged);
  std::sort(merged.placements.begin(), merged.placements.end(),
            [](const CMeshPlacement& a, const CMeshPlacement& b) { return a.objectId < b.objectId; });
  return !merged.vertices.empty();
}

// Finds the open border of the surface by cancelling edges that triangles share, then writes (1,
// 1) at the vertices that stand for the border's ends and (0, 0) elsewhere. Returns the number of
// border edges.
int32_t MarkSurfaceEdges(CMeshData& merged) {
  merged.hasLightmapUVs = true;
  merged.lightmapUVs.assign(merged.vertices.size(), CLightmapUV{0.0f, 0.0f});
  // Each corner stands for the first vertex at its place.
  const auto canonical = [&](uint32_t index) {
    const CVertex32& v = merged.vertices[index];
    for (uint32_t j = 0; j < index; ++j) {
      const CVertex32& w = merged.vertices[j];
      const float d = std::max({std::fabs(v.x - w.x), std::fabs(v.y - w.y), std::fabs(v.z - w.z)});
      if (d < kEdgeDistance) return j;
    }
    return index;
  };
  std::vector<uint64_t> edges;
  for (const CMeshTriangle& t : merged.triangles) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = canonical(t.v[k]);
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = c[k], b = c[(k + 1) % 3];
      // Packs two vertex indices, each below 65536, into one number. The reverse key finds the
      // same edge walked the other way, as neighbouring triangles with the same winding do.
      const uint64_t key = a * 65536 + b, reverse = b * 65536 + a;
      if (std::find(edges.begin(), edges.end(), key) != edges.end()) {
        // Each repeat toggles the edge. Triangles (0, 1, 2) and (0, 2, 3) share 2-0 and 0-2, which
        // cancel, leaving the quad's four sides.
        std::erase(edges, key);
      } else if (std::find(edges.begin(), edges.end(), reverse) != edges.end()) {
        std::erase(edges, reverse);
      } else {
        edges.push_back(key);
      }
    }
  }
  if (gConsole) gConsole->print("Surface edge count: %d\n", static_cast<int32_t>(edges.size()));
  for (uint64_t key : edges) {
    // Unpacks the key into its two vertices by undoing the multiplication.
    for (const uint64_t end : {key / 65536, key % 65536})
      if (end < merged.lightmapUVs.size()) merged.lightmapUVs[end] = {1.0f, 1.0f};
  }
  return static_cast<int32_t>(edges.size());
}

// Null when no placement was recorded for the object. The pointer leads into the mesh's placement,
// not to a copy, so it must not be kept past the next merge into that mesh, which clears the
// placements.
const Matrix* FindMergedObjectTransform(const CMeshData& merged, uint32_t objectId) {
  const CMeshPlacement* placement = merged.FindPlacement(static_cast<int32_t>(objectId));
  return placement ? &placement->matrix : nullptr;
}

// Hands the merge to the template class as a function pointer, so WeldSurfaceVertices has to keep
// the signature that SetSurfaceWelder takes.
void RegisterMeshMerge() {
  CMeshTemplate::SetSurfaceWelder(&WeldSurfaceVertices);
}
