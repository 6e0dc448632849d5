// The path's and the flag's debug drawing through the geometry batcher.
//
// A path draws a line through its children (raised by 2.5 units) and, per segment, a wall or an
// arrowhead. The line objects are cut into batches of at most CPathObject::kDrawBatchVertices vertices
// each, so that no object writes more vertices than it declared: consecutive pieces of the line share
// their joining vertex, walls and arrowheads go whole into a batch.

#include <algorithm>
#include <cmath>

#include "core/settings/GameDebugFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "scene/PathObject.h"

namespace {

constexpr int32_t kDebugPass = 11;
constexpr int32_t kPathsQuery = 0x20;
constexpr float kLineRaise = 2.5f;
constexpr float kArrowMinLength = 4.0f;
constexpr float kArrowSize = 3.0f;
constexpr float kEmptyPathCross = 1.0f;
constexpr uint16_t kWallIndices[10] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2};
constexpr uint16_t kArrowIndices[6] = {0, 1, 1, 2, 2, 0};

bool DisplayPaths() {
  return gGameDebugFeel && gGameDebugFeel->Display_paths_objects;
}

// Appends a shape of `count` vertices with its index pattern to the last PRIM_LINES batch, or to a new
// one when it would not fit.
void AppendShape(std::vector<CPathObject::CDrawBatch>& batches, size_t& open, const CVector3* points,
                 int count, const uint16_t* pattern, int patternCount) {
  if (open == batches.size() || batches[open].vertices.size() + static_cast<size_t>(count) >
                                    static_cast<size_t>(CPathObject::kDrawBatchVertices)) {
    batches.emplace_back();
    batches.back().kind = PRIM_LINES;
    open = batches.size() - 1;
  }
  CPathObject::CDrawBatch& batch = batches[open];
  const auto base = static_cast<uint16_t>(batch.vertices.size());
  for (int i = 0; i < count; ++i) batch.vertices.push_back(points[i]);
  for (int i = 0; i < patternCount; ++i) batch.indices.push_back(static_cast<uint16_t>(base + pattern[i]));
}

}  // namespace

bool CPathObject::IsRenderable() const {
  return DisplayPaths();
}

bool CPathObject::IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) {
  if (boundsDirty_) RecomputeBounds();
  if (passType == kDebugPass) return DisplayPaths();
  if (queryFlags & kPathsQuery) return CBaseObject::IsVisible(frustum, passType, queryFlags);
  return false;
}

std::vector<CPathObject::CDrawBatch> CPathObject::BuildDebugBatches() const {
  std::vector<CDrawBatch> batches;
  std::vector<CVector3> points;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    points.emplace_back(child->renderMatrix.m[3][0], child->renderMatrix.m[3][1] + kLineRaise,
                        child->renderMatrix.m[3][2]);
  }
  if (points.empty()) return batches;
  // The line through the children, closed on a looped path, in pieces that share their ends.
  std::vector<CVector3> line = points;
  if (Path_looped && points.size() > 1) line.push_back(points.front());
  for (size_t start = 0; start < line.size();) {
    const size_t end = std::min(line.size(), start + static_cast<size_t>(kDrawBatchVertices));
    CDrawBatch batch;
    batch.kind = PRIM_LINE_STRIP;
    batch.vertices.assign(line.begin() + static_cast<std::ptrdiff_t>(start),
                          line.begin() + static_cast<std::ptrdiff_t>(end));
    batches.push_back(std::move(batch));
    if (end == line.size()) break;
    start = end - 1;
  }
  // Walls or arrowheads, one per drawn segment.
  size_t open = batches.size();
  const CVector3 raise(0.0f, Path_height, 0.0f);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const CVector3 a = line[i], b = line[i + 1];
    if (Wall_path) {
      const CVector3 wall[4] = {a, b, b + raise, a + raise};
      AppendShape(batches, open, wall, 4, kWallIndices, 10);
      continue;
    }
    const CVector3 along = b - a;
    const float length = along.length();
    if (length <= kArrowMinLength) continue;
    const CVector3 dir = along * (1.0f / length);
    CVector3 side(dir.z, 0.0f, -dir.x);
    const float sideLength = side.length();
    side = sideLength > 0.0f ? side * (1.0f / sideLength) : CVector3(1.0f, 0.0f, 0.0f);
    const CVector3 tip = a + along * 0.5f;
    const CVector3 back = tip - dir * kArrowSize;
    const CVector3 arrow[3] = {tip, back + side * kArrowSize, back - side * kArrowSize};
    AppendShape(batches, open, arrow, 3, kArrowIndices, 6);
  }
  return batches;
}

void CPathObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  if (passType == kDebugPass && !DisplayPaths()) return;
  if (!gMeshEffects.IsAllocated()) return;
  const Vector colour = GetDrawColor();
  if (!objfirst) {
    gMeshEffects.AddAxisCross(kEmptyPathCross, colour, renderMatrix);
    return;
  }
  const Matrix identity = Matrix::Identity();
  for (const CDrawBatch& batch : BuildDebugBatches()) {
    const int count = static_cast<int>(batch.vertices.size());
    gMeshEffects.pickName = static_cast<int32_t>(id);
    if (!gMeshEffects.BeginObject(VB_POSITION, count)) return;
    *gMeshEffects.GetCurrentMatrix() = identity;
    gMeshEffects.GetCurrentItem()->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
    if (gMeshEffects.BeginElement(batch.kind)) {
      for (const CVector3& p : batch.vertices) gMeshEffects.AddPosition(p);
      if (!batch.indices.empty()) {
        gMeshEffects.AddIndices(batch.indices.data(), static_cast<int>(batch.indices.size()), 0);
      }
      gMeshEffects.EndElement();
    }
    gMeshEffects.EndObject(true, false);
  }
}

// --- Flags -------------------------------------------------------------------------------------------

bool CFlagObject::IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) {
  if (passType == kDebugPass || !(queryFlags & kPathsQuery)) return false;
  return CBaseObject::IsVisible(frustum, passType, queryFlags);
}

void CFlagObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  if (passType == kDebugPass || !gMeshEffects.IsAllocated()) return;
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddFlagShape(GetDrawColor(), renderMatrix);
}
