/*
 * Turns a tile's heights and vertex displacements into world positions and answers height, hit and
 * distance queries from them. Positions are worked out on each call, so a query sees the latest
 * edit. The tile's vertical range lives in the grid's record behind Cell: SetHeight refreshes it
 * through UpdateBounds when needed, and DistanceFromCamera reads it. Code that writes Heights
 * directly has to call UpdateBounds itself.
 */
#include "world/terrain/TerrainTile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "render/camera/Camera.h"
#include "scene/TerrainManager.h"

namespace {

// The box's y range starts from the whole grid's extent (64 tiles of 160).
constexpr float kBoundsStart = 10240.0f;

// The xz "cross" of the edge from a to b seen from the point (x, z): positive when the point lies
// outside the cell's counter-clockwise edge.
float EdgeSide(const Vector& a, const Vector& b, float x, float z) {
  // For the edge from (0, 0) to (0, 10), the point (5, 5) gives -50, inside, and (-5, 5) gives 50,
  // outside. Reversing the corner order would swap the two.
  return (a.x - x) * (b.z - z) - (a.z - z) * (b.x - x);
}

// The one-sided segment and triangle test: the triangle faces the segment (det >= 1e-6) and the
// segment crosses it strictly between its ends.
bool SegmentHitsTriangle(const CVector3& start, const CVector3& d, const CVector3& a, const CVector3& b,
                         const CVector3& c) {
  const CVector3 e1 = b - a, e2 = c - a;
  const CVector3 p = d.cross(e2);
  const float det = e1.dot(p);
  // Both u and v below are scaled by det, so they are compared with det, and the one division
  // comes after this check has ruled out a det near zero.
  if (det < 1e-6f) return false;
  const CVector3 s = start - a;
  const float u = s.dot(p);
  if (u < 0.0f || u > det) return false;
  const CVector3 q = s.cross(e1);
  const float v = d.dot(q);
  if (v < 0.0f || u + v > det) return false;
  const float t = e2.dot(q) / det;
  return t > 1e-6f && t < 0.999999f;
}

CVector3 ToVector3(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

}  // namespace

// OriginX and OriginZ count cells, not world units: with 16 cells a side, tile 2 starts at 32.
// Manager and Cell are borrowed from the grid and not freed here.
CTerrainTile::CTerrainTile(CTerrainManager& grid, int x, int z)
    : OriginX(static_cast<float>(kCellsPerSide * x)),
      OriginZ(static_cast<float>(kCellsPerSide * z)),
      TileX(x),
      TileZ(z),
      Manager(&grid),
      Cell(grid.GetTileCell(x, z)) {
  std::memset(TextureBlend, 128, sizeof TextureBlend);
}

CTerrainTile::~CTerrainTile() {
  ReleaseRenderData();
  // The cells have no destructor of their own to give back their template uses; without this loop
  // the counts would stay too high.
  for (CTerrainGridCell& cell : GridCells) cell.Release();
}

Vector CTerrainTile::GetLocalVertexPosition(int ix, int iz) const {
  const int v = VertexIndex(ix, iz);
  return Vector((static_cast<float>(ix) + static_cast<float>(OffsetX[v]) * kOffsetUnit) * kCellSize,
                Heights[v],
                (static_cast<float>(iz) + static_cast<float>(OffsetZ[v]) * kOffsetUnit) * kCellSize, 1.0f);
}

Vector CTerrainTile::GetVertexPosition(int ix, int iz) const {
  const int v = VertexIndex(ix, iz);
  return Vector((static_cast<float>(ix) + static_cast<float>(OffsetX[v]) * kOffsetUnit + OriginX) * kCellSize,
                Heights[v],
                (static_cast<float>(iz) + static_cast<float>(OffsetZ[v]) * kOffsetUnit + OriginZ) * kCellSize,
                1.0f);
}

Vector CTerrainTile::GetCellPoint(int cx, int cz, float fx, float fz) const {
  const Vector v00 = GetVertexPosition(cx, cz), v10 = GetVertexPosition(cx + 1, cz);
  const Vector v01 = GetVertexPosition(cx, cz + 1), v11 = GetVertexPosition(cx + 1, cz + 1);
  // The weights sum to 1. This blend can differ from the triangles: with v11 at height 4 and the
  // other corners at 0, the middle gives 1, while a diagonal there lies at 2 or 0.
  const float w00 = (1.0f - fx) * (1.0f - fz), w10 = fx * (1.0f - fz), w01 = (1.0f - fx) * fz, w11 = fx * fz;
  return Vector(w00 * v00.x + w10 * v10.x + w01 * v01.x + w11 * v11.x,
                w00 * v00.y + w10 * v10.y + w01 * v01.y + w11 * v11.y,
                w00 * v00.z + w10 * v10.z + w01 * v01.z + w11 * v11.z, 1.0f);
}

CVector3 CTerrainTile::GetVertexNormal(int ix, int iz) const {
  // The last vertex row has no cell of its own, so it takes the far edge of the last cell: in tile
  // 1, ix 16 asks for cell 31 at fraction 1.
  const int cx = static_cast<int>(OriginX) + std::min(ix, kCellsPerSide - 1);
  const int cz = static_cast<int>(OriginZ) + std::min(iz, kCellsPerSide - 1);
  return Manager->GetNormal(cx, cz, ix == kCellsPerSide ? 1.0f : 0.0f, iz == kCellsPerSide ? 1.0f : 0.0f);
}

bool CTerrainTile::IsPointInCell(int cx, int cz, float x, float z) const {
  const Vector corners[5] = {GetVertexPosition(cx, cz), GetVertexPosition(cx, cz + 1),
                             GetVertexPosition(cx + 1, cz + 1), GetVertexPosition(cx + 1, cz),
                             GetVertexPosition(cx, cz)};
  for (int e = 0; e < 4; ++e)
    if (EdgeSide(corners[e], corners[e + 1], x, z) > 0.0f) return false;
  return true;
}

float CTerrainTile::GetHeightAt(float x, float z) const {
  // This first guess ignores displacement, which can move a corner across the regular grid line,
  // so the neighbours are tried too. In tile 2, x = 347 gives 34.7 - 32, hence cell 2.
  const int cx = static_cast<int>(x * 0.1f - OriginX);
  const int cz = static_cast<int>(z * 0.1f - OriginZ);
  for (int i = cx - 1; i <= cx + 1; ++i) {
    if (i < 0 || i >= kCellsPerSide) continue;
    for (int j = cz - 1; j <= cz + 1; ++j) {
      if (j < 0 || j >= kCellsPerSide || !IsPointInCell(i, j, x, z)) continue;
      const Vector v00 = GetVertexPosition(i, j), v11 = GetVertexPosition(i + 1, j + 1);
      const float dx = x - v00.x, dz = z - v00.z;
      // Which half of the (i, j)-(i+1, j+1) diagonal the point lies in.
      const Vector other =
          (x - v11.x) * dz < (z - v11.z) * dx ? GetVertexPosition(i, j + 1) : GetVertexPosition(i + 1, j);
      // P - V00 = a (V11 - V00) + b (other - V00) in the xz plane.
      const float k = v11.x - v00.x, o = v11.z - v00.z, q = other.x - v00.x, r = other.z - v00.z;
      // In an undisplaced cell, dx 7 and dz 2 pick the corner (i + 1, j), so k = o = q = 10 and r
      // = 0. Then b = (2 - 7) / (0 - 10) = 0.5 and a = (7 - 5) / 10 = 0.2.
      float a = 0.0f, b = 0.0f;
      if (std::fabs(k) < 1e-6f) {
        b = dx / q;
        a = (dz - b * r) / o;
      } else if (std::fabs(o) < 1e-6f) {
        b = dz / r;
        a = (dx - b * q) / k;
      } else {
        b = (dz - (o / k) * dx) / (r - (o / k) * q);
        a = (dx - b * q) / k;
      }
      return v00.y + a * (v11.y - v00.y) + b * (other.y - v00.y);
    }
  }
  // No cell of this tile holds the point; a caller cannot tell this answer from a real height of
  // 0.
  return 0.0f;
}

bool CTerrainTile::IntersectsSegment(const CVector3& start, const CVector3& delta) const {
  for (int cx = 0; cx < kCellsPerSide; ++cx) {
    for (int cz = 0; cz < kCellsPerSide; ++cz) {
      const CTerrainGridCell& cell = GridCells[CellIndex(cx, cz)];
      if (cell.Hole() != 0) continue;
      const CVector3 v00 = ToVector3(GetVertexPosition(cx, cz)),
                     v01 = ToVector3(GetVertexPosition(cx, cz + 1));
      const CVector3 v10 = ToVector3(GetVertexPosition(cx + 1, cz));
      const CVector3 v11 = ToVector3(GetVertexPosition(cx + 1, cz + 1));
      // Both splits wind their triangles to face up, so on level ground a segment going down can
      // hit, while one coming up from below passes.
      const bool hit = cell.FlipDiagonal() ? SegmentHitsTriangle(start, delta, v00, v01, v11) ||
                                                 SegmentHitsTriangle(start, delta, v11, v10, v00)
                                           : SegmentHitsTriangle(start, delta, v00, v01, v10) ||
                                                 SegmentHitsTriangle(start, delta, v11, v10, v01);
      if (hit) return true;
    }
  }
  return false;
}

float CTerrainTile::DistanceFromCamera() const {
  if (!Cell || !gCurrentCamera) return FLT_MAX;
  CVector3 eye;
  gCurrentCamera->GetEyePosition(eye);
  const float low[3] = {Cell->TileMin.x, Cell->TileMin.y, Cell->TileMin.z};
  const float high[3] = {Cell->TileMax.x, Cell->TileMax.y, Cell->TileMax.z};
  const float at[3] = {eye.x, eye.y, eye.z};
  float sum = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    if (at[axis] < low[axis]) sum += low[axis] - at[axis];
    if (at[axis] > high[axis]) sum += at[axis] - high[axis];
  }
  return sum;
}

void CTerrainTile::SetHeight(int ix, int iz, float height) {
  const int v = VertexIndex(ix, iz);
  const float old = Heights[v];
  Heights[v] = height;
  RenderDataValid = false;
  if (!Cell) return;
  // The box is lowest - 1 to highest + 1: a change near either end or past it can move the range.
  const float bottom = Cell->TileMin.y, top = Cell->TileMax.y;
  // With heights from 5 to 20 the box spans 4 to 21. Lowering the vertex at 20 rescans, since it
  // may have been the highest; moving one from 12 to 15 leaves the range alone and skips the scan.
  if (std::fabs(old - bottom) <= 2.0f || std::fabs(old - top) <= 2.0f || height < bottom || height > top)
    UpdateBounds();
}

void CTerrainTile::SetTextureBlend(int ix, int iz, uint8_t weight) {
  TextureBlend[VertexIndex(ix, iz)] = weight;
  RenderDataValid = false;
}

void CTerrainTile::SetVertexOffsets(int ix, int iz, int8_t offsetX, int8_t offsetZ) {
  const int v = VertexIndex(ix, iz);
  OffsetX[v] = offsetX;
  OffsetZ[v] = offsetZ;
  RenderDataValid = false;
}

void CTerrainTile::SelectVertex(int ix, int iz) {
  // DeselectVertex and ToggleVertex build the same number, so the formula has to match in all
  // three: with 17 vertices a side, ix 3 and iz 2 give 37.
  const int32_t v = ix + kVerticesPerSide * iz;
  if (!SelectedVertices.Contains(v)) SelectedVertices.Add(v);
}

void CTerrainTile::DeselectVertex(int ix, int iz) {
  SelectedVertices.Remove(ix + kVerticesPerSide * iz);
}

void CTerrainTile::ToggleVertex(int ix, int iz) {
  const int32_t v = ix + kVerticesPerSide * iz;
  if (!SelectedVertices.Remove(v)) SelectedVertices.Add(v);
}

void CTerrainTile::ClearSelection() {
  SelectedVertices.Clear();
}

void CTerrainTile::UpdateBounds() {
  if (!Cell) return;
  // The range starts inverted so that the first height sets both ends. Only y is written below;
  // the box's x and z stay as they are.
  float low = kBoundsStart, high = -kBoundsStart;
  for (float h : Heights) {
    low = std::min(low, h);
    high = std::max(high, h);
  }
  Cell->TileMin.y = low - 1.0f;
  Cell->TileMax.y = high + 1.0f;
}
