// Decal projection: a square centred on the hit point in the surface's plane, turned by a random angle,
// with a random atlas cell and opacity, cut out of the surface's triangles (a mesh object's template
// geometry in its frame, or the terrain grid's cells around the point) by a volume of six planes, and
// stored in the set's group of the texture.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "core/frame/GameFrame.h"
#include "core/settings/RenderingFeel.h"
#include "math/RuntimeRandom.h"
#include "mesh/DecalSet.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"

namespace {

constexpr float kOutsideTolerance = -0.0001f;
constexpr float kFacingLimit = 0.2f;
constexpr float kSlabHalfDepth = 0.6f;
constexpr float kApexDistance = 1000.0f;
constexpr float kWeldDistance = 0.001f;
constexpr int kPlaneCount = 6;
// The largest vertex count a group's 16-bit indices can address.
constexpr size_t kMaxGroupVertices = 65535;

struct CPlane {
  CVector3 normal;
  float offset = 0.0f;  // signed distance of x: normal . x + offset
  float Distance(const CVector3& p) const { return normal.dot(p) + offset; }
};

// The plane through a, b, c facing the inside point.
CPlane PlaneThrough(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& inside) {
  CPlane plane;
  plane.normal = (b - a).cross(c - a).normalized();
  plane.offset = -plane.normal.dot(a);
  if (plane.Distance(inside) < 0.0f) {
    plane.normal = plane.normal * -1.0f;
    plane.offset = -plane.offset;
  }
  return plane;
}

// v turned about the unit axis by the angle (degrees).
CVector3 Rotate(const CVector3& v, const CVector3& axis, float degrees) {
  const float a = degrees * 0.017453292f;
  const float c = std::cos(a), s = std::sin(a);
  return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c));
}

// The buffers a projection onto a mesh works in, kept from one shot to the next (main thread): the
// template's vertex positions, the runs of its triangles that take marks, and the vertices' plane masks.
std::vector<CVector3>& ScratchPositions() {
  static std::vector<CVector3> positions;
  return positions;
}
std::vector<std::span<const CMeshTriangle>>& ScratchRuns() {
  static std::vector<std::span<const CMeshTriangle>> runs;
  return runs;
}
std::vector<uint8_t>& ScratchMasks() {
  static std::vector<uint8_t> masks;
  return masks;
}

bool DecalsEnabled() {
  return !gRenderingFeel || gRenderingFeel->Enable_decal_textures != 0;
}

// Polygon clipping against one plane: the points inside (within the tolerance) and the crossings.
void ClipPolygon(std::vector<CVector3>& polygon, const CPlane& plane, std::vector<CVector3>& scratch) {
  scratch.clear();
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const CVector3& a = polygon[i];
    const CVector3& b = polygon[(i + 1) % n];
    const float da = plane.Distance(a), db = plane.Distance(b);
    const bool aIn = da >= kOutsideTolerance, bIn = db >= kOutsideTolerance;
    if (aIn) scratch.push_back(a);
    if (aIn != bIn) {
      const float t = da / (da - db);
      scratch.push_back(a + (b - a) * t);
    }
  }
  polygon.swap(scratch);
}

}  // namespace

struct CDecalSet::CProjection {
  int32_t group = -1;
  float opacity = 1.0f;
  uint32_t colour = 0;
  CVector3 point, normal, direction, axisT, axisB, corner;
  float sizeT = 1.0f, sizeB = 1.0f;
  int32_t columns = 1, rows = 1;
  float cellU = 0.0f, cellV = 0.0f;
  float fadeIn = 0.0f;
  std::array<CPlane, kPlaneCount> planes;
};

bool CDecalSet::BeginProjection(CProjection& p, const char* textureName, const CVector3& point,
                                const CVector3& normal, const CVector3& direction, float size,
                                int32_t columns, int32_t rows, float fadeIn) {
  if (!DecalsEnabled()) return false;
  if (!(size > 0.0f) || !std::isfinite(size)) return false;
  p.group = FindOrCreateGroup(textureName);
  if (p.group < 0) return false;
  p.opacity = 0.5f + static_cast<float>(RuntimeRand()) * 0.000015259255f;
  p.colour = DecalColour(p.opacity);
  if (static_cast<int32_t>(groups_[static_cast<size_t>(p.group)].indices.size()) >= kMaxGroupIndices)
    return false;
  const float angle = static_cast<float>(RuntimeRand()) * 0.010986663f;

  // The square's frame: T from the normal and an auxiliary axis, B across both, both turned about N.
  p.normal = normal.normalized();
  const CVector3 auxiliary = std::fabs(p.normal.y) < 0.99999f ? CVector3(0, 1, 0) : CVector3(1, 0, 0);
  CVector3 t = p.normal.cross(auxiliary).normalized();
  CVector3 b = p.normal.cross(t).normalized();
  t = Rotate(t, p.normal, angle);
  b = Rotate(b, p.normal, angle);

  p.columns = std::max(columns, int32_t{1});
  p.rows = std::max(rows, int32_t{1});
  const int32_t i = RuntimeRand() % p.columns;
  const int32_t j = RuntimeRand() % p.rows;
  p.cellU = static_cast<float>(i) / static_cast<float>(p.columns);
  p.cellV = static_cast<float>(j) / static_cast<float>(p.rows);
  p.fadeIn = fadeIn;

  const float h = size * 0.5f;
  p.point = point;
  p.direction = direction.normalized();
  p.corner = point - t * h - b * h;
  p.axisT = t;
  p.axisB = b;
  p.sizeT = p.sizeB = size;
  return true;
}

void CDecalSet::Project(CProjection& p, int32_t groupIndex, const std::vector<CVector3>& positions,
                        std::span<const std::span<const CMeshTriangle>> runs) {
  // The volume: four side planes through the square's edges and a point far out along the normal, and
  // two planes parallel to the square before and behind the hit point.
  const CVector3 c0 = p.corner, c1 = p.corner + p.axisT * p.sizeT, c2 = c1 + p.axisB * p.sizeB,
                 c3 = p.corner + p.axisB * p.sizeB;
  const CVector3 apex = p.point + p.normal * kApexDistance;
  const CVector3 inside = p.point;
  p.planes[0] = PlaneThrough(c0, c1, apex, inside);
  p.planes[1] = PlaneThrough(c1, c2, apex, inside);
  p.planes[2] = PlaneThrough(c2, c3, apex, inside);
  p.planes[3] = PlaneThrough(c3, c0, apex, inside);
  p.planes[4].normal = p.normal * -1.0f;
  p.planes[4].offset = p.normal.dot(p.point) + kSlabHalfDepth;
  p.planes[5].normal = p.normal;
  p.planes[5].offset = -p.normal.dot(p.point) + kSlabHalfDepth;

  // Every candidate vertex classified once.
  std::vector<uint8_t>& masks = ScratchMasks();
  masks.resize(positions.size());
  for (size_t v = 0; v < positions.size(); ++v) {
    uint8_t mask = 0;
    for (int k = 0; k < kPlaneCount; ++k)
      if (p.planes[static_cast<size_t>(k)].Distance(positions[v]) < kOutsideTolerance)
        mask |= uint8_t(1u << k);
    masks[v] = mask;
  }

  CDecalGroup& group = groups_[static_cast<size_t>(groupIndex)];
  const size_t firstVertex = group.vertices.size();
  const size_t firstIndex = group.indices.size();
  const float normalDotDirection = p.normal.dot(p.direction);
  std::vector<CVector3> polygon, scratch;
  std::vector<uint16_t> fan;
  bool full = false;
  for (const std::span<const CMeshTriangle> run : runs) {
    for (const CMeshTriangle& triangle : run) {
      const uint16_t ia = triangle.v[0], ib = triangle.v[1], ic = triangle.v[2];
      if (ia >= positions.size() || ib >= positions.size() || ic >= positions.size()) continue;
      if (masks[ia] & masks[ib] & masks[ic]) continue;  // wholly outside one plane
      const CVector3 &a = positions[ia], &b = positions[ib], &cc = positions[ic];
      const CVector3 n = (b - a).cross(cc - a).normalized();
      if (!(-n.dot(p.direction) > kFacingLimit)) continue;  // turned away from the shot
      polygon.assign({a, b, cc});
      const uint8_t crossed = masks[ia] | masks[ib] | masks[ic];
      for (int k = 0; k < kPlaneCount && polygon.size() >= 3; ++k)
        if (crossed & (1u << k)) ClipPolygon(polygon, p.planes[static_cast<size_t>(k)], scratch);
      if (polygon.size() < 3) continue;
      if (group.vertices.size() + polygon.size() > kMaxGroupVertices) {
        full = true;
        break;
      }

      fan.clear();
      for (const CVector3& point : polygon) {
        // Along the shot onto the square's plane for the texture coordinates; the vertex keeps its place.
        CVector3 onPlane;
        const float offset = p.normal.dot(p.point - point);
        if (std::fabs(normalDotDirection) > 1e-6f) {
          onPlane = point + p.direction * (offset / normalDotDirection);
        } else {
          onPlane = point + p.normal * offset;
        }
        const CVector3 fromCorner = onPlane - p.corner;
        CDecalVertex vertex;
        vertex.x = point.x;
        vertex.y = point.y;
        vertex.z = point.z;
        vertex.u = (fromCorner.dot(p.axisT) / p.sizeT) / static_cast<float>(p.columns) + p.cellU;
        vertex.v = (fromCorner.dot(p.axisB) / p.sizeB) / static_cast<float>(p.rows) + p.cellV;
        vertex.colour = p.colour;
        // A vertex of this decal within the weld distance in every coordinate stands for the new one.
        size_t at = group.vertices.size();
        for (size_t w = firstVertex; w < group.vertices.size(); ++w) {
          const CDecalVertex& o = group.vertices[w];
          if (std::fabs(o.x - vertex.x) <= kWeldDistance && std::fabs(o.y - vertex.y) <= kWeldDistance &&
              std::fabs(o.z - vertex.z) <= kWeldDistance) {
            at = w;
            break;
          }
        }
        if (at == group.vertices.size()) group.vertices.push_back(vertex);
        fan.push_back(static_cast<uint16_t>(at));
      }
      for (size_t k = 1; k + 1 < fan.size(); ++k) {
        group.indices.push_back(fan[0]);
        group.indices.push_back(fan[k]);
        group.indices.push_back(fan[k + 1]);
      }
    }
    if (full) break;
  }

  const size_t vertexCount = group.vertices.size() - firstVertex;
  const size_t indexCount = group.indices.size() - firstIndex;
  if (vertexCount == 0 || indexCount == 0) {
    // Only welded points: nothing of the decal is kept.
    group.vertices.resize(firstVertex);
    group.indices.resize(firstIndex);
    return;
  }
  CDecalRecord record;
  record.time = GameFrame().CurrentFrameTime;
  record.fadeIn = p.fadeIn;
  record.opacity = p.opacity;
  record.vertexCount = static_cast<int32_t>(vertexCount);
  record.indexCount = static_cast<int32_t>(indexCount);
  AddRecord(groupIndex, record);
}

void CDecalSet::AddDecal(CMeshObject* owner, const CVector3& point, const CVector3& normal,
                         const CVector3& direction, float size, const char* textureName, int32_t columns,
                         int32_t rows, float fadeIn) {
  if (!owner || !DecalsEnabled()) return;
  if (owner->GetType() & (TYPE_BASE_CHARACTER | TYPE_ITEM)) return;
  const CMeshTemplate* tmpl = owner->GetMeshTemplate();
  if (!tmpl || tmpl->Allow_hit_marks == 0) return;
  CProjection p;
  if (!BeginProjection(p, textureName, point, normal, direction, size, columns, rows, fadeIn)) return;

  // Into the object's frame: the corners and the point as points, the normal and direction as
  // directions; the square's axes and sizes are measured again from the turned corners.
  const Matrix inverse = owner->renderMatrix.InverseMatrix();
  const CVector3 c0 = inverse.MultFrom3To3(p.corner);
  const CVector3 c1 = inverse.MultFrom3To3(p.corner + p.axisT * p.sizeT);
  const CVector3 c3 = inverse.MultFrom3To3(p.corner + p.axisB * p.sizeB);
  p.point = inverse.MultFrom3To3(p.point);
  p.corner = c0;
  p.sizeT = (c1 - c0).length();
  p.sizeB = (c3 - c0).length();
  if (!(p.sizeT > 0.0f) || !(p.sizeB > 0.0f)) return;
  p.axisT = (c1 - c0) * (1.0f / p.sizeT);
  p.axisB = (c3 - c0) * (1.0f / p.sizeB);
  CVector3 localNormal = p.axisT.cross(p.axisB).normalized();
  if (localNormal.dot(inverse.Mult3(p.normal)) < 0.0f) localNormal = localNormal * -1.0f;
  p.normal = localNormal;
  p.direction = inverse.Mult3(p.direction).normalized();

  // The template's unanimated geometry: every vertex, and the triangles of the materials that take
  // hit marks (shown for this object's state, and a bullet obstacle).
  const CMeshData& mesh = tmpl->GetMesh();
  std::vector<CVector3>& positions = ScratchPositions();
  positions.resize(mesh.vertices.size());
  for (size_t v = 0; v < mesh.vertices.size(); ++v)
    positions[v] = CVector3(mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z);
  // The runs of the template's triangles that take marks, where they lie (runs one after the other
  // become one).
  std::vector<std::span<const CMeshTriangle>>& runs = ScratchRuns();
  runs.clear();
  const bool destroyed = owner->IsDestroyed();
  int32_t begin = 0;
  const auto triangleCount = static_cast<int32_t>(mesh.triangles.size());
  const std::span<const CMeshTriangle> triangles(mesh.triangles);
  auto take = [&](int32_t from, int32_t to) {
    const int32_t first = std::max(from, 0), last = std::min(to, triangleCount);
    if (first >= last) return;
    const auto count = static_cast<size_t>(last - first);
    if (!runs.empty() && runs.back().data() + runs.back().size() == triangles.data() + first) {
      runs.back() = std::span<const CMeshTriangle>(runs.back().data(), runs.back().size() + count);
    } else {
      runs.push_back(triangles.subspan(static_cast<size_t>(first), count));
    }
  };
  if (mesh.materials.empty()) take(0, triangleCount);
  for (const CMeshMaterial& material : mesh.materials) {
    const int32_t end = material.endTriangle;
    const int32_t mode = material.enabledMode;
    const bool hidden = mode == 0 || mode == 3 || (mode == 4 && !destroyed) || (mode == 5 && destroyed);
    const bool passable = material.obstacle == 0 || material.obstacle == 2;
    if (!hidden && !passable) take(begin, end);
    begin = std::max(begin, end);
  }
  Project(p, p.group, positions, runs);
}

void CDecalSet::AddProjectedDecal(const CTerrainManager& grid, const CVector3& point, const CVector3& normal,
                                  const CVector3& direction, float size, const char* textureName,
                                  int32_t columns, int32_t rows, float fadeIn) {
  CProjection p;
  if (!BeginProjection(p, textureName, point, normal, direction, size, columns, rows, fadeIn)) return;
  // The cell of the point, the 4 x 4 grid vertices and the 3 x 3 cells around it.
  const auto cellX = static_cast<int32_t>(point.x / 10.0f);
  const auto cellZ = static_cast<int32_t>(point.z / 10.0f);
  std::vector<CVector3> positions(16);
  for (int dx = 0; dx < 4; ++dx) {
    for (int dz = 0; dz < 4; ++dz) {
      const Vector v = grid.GetVertexPosition(cellX - 1 + dx, cellZ - 1 + dz);
      positions[static_cast<size_t>(dx * 4 + dz)] = CVector3(v.x, v.y, v.z);
    }
  }
  std::vector<CMeshTriangle> cellTriangles;
  for (int dx = 0; dx < 3; ++dx) {
    for (int dz = 0; dz < 3; ++dz) {
      const int32_t flags = grid.GetGridCellFlags(cellX - 1 + dx, cellZ - 1 + dz);
      if (flags < 0) continue;  // no such cell
      const auto a = static_cast<uint16_t>(dx * 4 + dz), b = static_cast<uint16_t>(a + 1),
                 c = static_cast<uint16_t>(a + 4), d = static_cast<uint16_t>(a + 5);
      auto add = [&](uint16_t x, uint16_t y, uint16_t z) { cellTriangles.push_back({{x, y, z}}); };
      if (flags & 0x40) {
        if (!(flags & 0x100)) add(a, d, c);
        if (!(flags & 0x80)) add(a, b, d);
      } else {
        if (!(flags & 0x80)) add(a, b, c);
        if (!(flags & 0x100)) add(c, b, d);
      }
    }
  }
  const std::span<const CMeshTriangle> run(cellTriangles);
  Project(p, p.group, positions, std::span<const std::span<const CMeshTriangle>>(&run, 1));
}
