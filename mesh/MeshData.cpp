/*
 * Holds the geometry of one mesh and the steps that turn freshly loaded arrays into a usable mesh:
 * finding nodes by role, computing rest world matrices, skinning the rest pose, dropping flat
 * triangles, building edges and measuring boxes. Triangles belong to materials through ascending
 * end indices, so code that moves or removes triangles must correct those ends too. World matrices
 * go into one table shared by all meshes, so a result has to be used or copied before another mesh
 * is evaluated. CheckConsistency refuses damaged data with a reason, while Validate logs a warning
 * and reports the result.
 */
#include "mesh/MeshData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/xsi/XSITokens.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"

namespace {

// The world matrices of the mesh evaluated last, and the parent of its node 0.
Matrix gWorldMatrices[kMaxHierarchySize];
Matrix gRootMatrix = Matrix::Identity();

// Vectors are rows here and the translation sits in row 3, so Multiply(a, b) applies a first and b
// second. Swapping the arguments changes the result whenever rotation or scale is involved.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Serves both as a length limit and as the tolerance on a cosine, so changing it shifts several
// unrelated tests in RemoveDegenerateFaces.
constexpr float kTiny = 1e-6f;

bool IsTiny(const CVector3& v) {
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

float Length(const CVector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Normalised, unless all three components are within 1e-6 of zero.
CVector3 NormalizedUnlessTiny(const CVector3& v) {
  // A tiny vector comes back unchanged, which avoids dividing by a length of zero; callers can't
  // assume the result has length 1.
  if (IsTiny(v)) return v;
  const float length = Length(v);
  return CVector3(v.x / length, v.y / length, v.z / length);
}

CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector3 Position(const CVertex32& v) {
  return CVector3(v.x, v.y, v.z);
}

CBoundingBox PointAtOrigin() {
  return CBoundingBox(CVector3(0, 0, 0), CVector3(0, 0, 0));
}

}  // namespace

CMeshData::CMeshData() : boundingBox(PointAtOrigin()), obstacleBox(PointAtOrigin()) {
  locatorNodes_.fill(kNoLocator);
  locatorMatrices_.fill(nullptr);
  facialNodes.fill(-1);
  frameCornerNodes.fill(-1);
}

CMeshData::~CMeshData() {
  Clear();
}

void CMeshData::Clear() {
  // The effects are counted, so they are given back while the materials still hold the pointers;
  // clearing the vector first would lose them.
  for (CMeshMaterial& material : materials) {
    gHardwareShaderManager.ReleaseEffect(material.effect);
    gHardwareShaderManager.ReleaseEffect(material.advancedEffect);
  }
  name.clear();
  edges.clear();
  vertices.clear();
  sourceVertices.clear();
  lightmapUVs.clear();
  hasLightmapUVs = false;
  materials.clear();
  nodes.clear();
  triangles.clear();
  triangleFlags.clear();
  influences.clear();
  vertexRanges.clear();
  skinnedBoneCount = 0;
  locatorBlock_.clear();
  // These pointers lead into locatorBlock_, which has just been emptied, so they must be nulled
  // with it. The locator node indices, named-node indices and boxes keep their old values until
  // the mesh is processed again.
  locatorMatrices_.fill(nullptr);
  kind = KIND_NONE;
}

void CMeshData::AllocateVertices(int32_t count, bool withLightmapUVs, bool withSourceCopy) {
  vertices.clear();
  sourceVertices.clear();
  lightmapUVs.clear();
  // A count of zero or less leaves all three arrays empty. hasLightmapUVs is not changed here, so
  // the caller has to keep it in step with withLightmapUVs.
  if (count < 1) return;
  const size_t n = static_cast<size_t>(count);
  vertices.assign(n, CVertex32{});
  if (withSourceCopy) sourceVertices.assign(n, CVertex32{});
  if (withLightmapUVs) lightmapUVs.assign(n, CLightmapUV{});
}

// ---- nodes

int32_t CMeshData::FindNode(const char* nodeName) const {
  // When several nodes match, the one with the highest index wins because the search runs
  // backwards.
  for (int32_t i = GetNodeCount() - 1; i >= 0; --i) {
    if (XSINamesMatch(nodes[static_cast<size_t>(i)].GetName().c_str(), nodeName, false)) return i;
  }
  return -1;
}

Matrix& CMeshData::GetWorldMatrix(int index) {
  return gWorldMatrices[index];
}
Matrix& CMeshData::GetRootMatrix() {
  return gRootMatrix;
}
void CMeshData::SetRootMatrix(const Matrix& matrix) {
  gRootMatrix = matrix;
}

void CMeshData::ComputeRestWorldMatrices() {
  gRootMatrix = owner_ ? owner_->GetMeshMatrix() : Matrix::Identity();
  // The table has a fixed size, so the count is capped before anything is written to it.
  const int32_t count = std::min(GetNodeCount(), kMaxHierarchySize);
  for (int32_t i = 0; i < count; ++i) {
    const CMeshNode& node = nodes[static_cast<size_t>(i)];
    // Parents come before their children; a parent outside the table stands as the root.
    const Matrix& parent = node.parent >= 0 && node.parent < i ? gWorldMatrices[node.parent] : gRootMatrix;
    // The local matrix comes first, so a point goes from node space to parent space and then to
    // the world. With a local translation of 1 in x under a parent that scales by 2 and moves by
    // 10, the node lands at 1 * 2 + 10 = 12; the reverse order would give 11.
    gWorldMatrices[i] = Multiply(node.local, parent);
  }
}

// Works in two passes: the first looks up node indices and counts the hits, the second hands out
// matrix slots. The slots are filled after the world matrices have been computed. Some names are
// in more than one table, such as the eyes and frame corners, so one node can be a locator and a
// facial or corner node at once.
void CMeshData::ResolveSpecialNodes() {
  locatorMatrices_.fill(nullptr);
  int found = 0;
  for (int role = 0; role < kLocatorCount; ++role) {
    int32_t node = FindNode(kLocatorNames[role]);
    // The fallback name is tried for the muzzle role alone, and just when its usual name is not
    // found.
    if (node < 0 && role == kLocatorMuzzle) node = FindNode(kMuzzleFallback);
    // Locator indices are bytes: a node past 254 cannot be a locator.
    if (node >= 0 && node < kNoLocator) {
      nodes[static_cast<size_t>(node)].type = CMeshNode::TYPE_LOCATOR;
      locatorNodes_[static_cast<size_t>(role)] = static_cast<uint8_t>(node);
      ++found;
    } else {
      locatorNodes_[static_cast<size_t>(role)] = kNoLocator;
    }
  }
  if (found > 0) {
    // The block gets its final size before addresses are taken from it. Growing it afterwards
    // could move its storage and leave locatorMatrices_ dangling.
    locatorBlock_.assign(static_cast<size_t>(found), Matrix::Identity());
    size_t next = 0;
    for (int role = 0; role < kLocatorCount; ++role) {
      if (locatorNodes_[static_cast<size_t>(role)] != kNoLocator) {
        locatorMatrices_[static_cast<size_t>(role)] = &locatorBlock_[next++];
      }
    }
  }

  upperBodyNode = FindNode("Upper_body");
  lowerBodyNode = FindNode("Lower_body");
  for (int i = 0; i < kFacialCount; ++i) facialNodes[static_cast<size_t>(i)] = FindNode(kFacialNames[i]);
  static constexpr const char* kCorners[kFrameCornerCount] = {"frame_corner_1", "frame_corner_2",
                                                              "frame_corner_3", "frame_corner_4"};
  for (int i = 0; i < kFrameCornerCount; ++i) {
    const int32_t node = FindNode(kCorners[i]);
    frameCornerNodes[static_cast<size_t>(i)] = node;
    if (node >= 0) nodes[static_cast<size_t>(node)].blend = 0;
  }
  parentLocatorNode = FindNode("ojciec");
  if (parentLocatorNode >= 0) nodes[static_cast<size_t>(parentLocatorNode)].blend = 0;

  // Must run before the copy below, which reads the shared table. The locators keep their own
  // copies, so they stay valid when another mesh overwrites that table.
  ComputeRestWorldMatrices();
  for (int role = 0; role < kLocatorCount; ++role) {
    const uint8_t node = locatorNodes_[static_cast<size_t>(role)];
    if (node != kNoLocator && node < kMaxHierarchySize) {
      *locatorMatrices_[static_cast<size_t>(role)] = gWorldMatrices[node];
    }
  }
  CreateFacialSources();
}

// ---- skinning of the rest pose

void CMeshData::SkinVertices(std::vector<CVertex32>& out) {
  // An output smaller than the source is left untouched instead of being partly filled, so the
  // caller has to size it first.
  if (sourceVertices.empty() || out.size() < sourceVertices.size()) return;
  // Skinning needs one influence range per source vertex. If the counts differ, the mesh is
  // treated as unskinned and takes the scaling path below.
  if (!influences.empty() && vertexRanges.size() == sourceVertices.size()) {
    // At least one matrix is allocated, even with no skinned bones. Slots that no node claims stay
    // identity and so leave their vertices where they are.
    std::vector<Matrix> skin(static_cast<size_t>(std::max(skinnedBoneCount, 1)), Matrix::Identity());
    for (CMeshNode& node : nodes) node.ClearSources();
    // This overwrites the shared world matrices and the root matrix, so results computed earlier
    // for another mesh or pose are lost after this call.
    ComputeRestWorldMatrices();
    const int32_t count = std::min(GetNodeCount(), kMaxHierarchySize);
    for (int32_t i = 0; i < count; ++i) {
      const CMeshNode& node = nodes[static_cast<size_t>(i)];
      if (node.weights && node.weights->skinIndex >= 0 && node.weights->skinIndex < skinnedBoneCount) {
        // The bind matrix is applied first and the bone's rest world matrix second. Where the two
        // are inverses, the product is identity and the vertex keeps its source position.
        skin[static_cast<size_t>(node.weights->skinIndex)] = Multiply(node.bind, gWorldMatrices[i]);
      }
    }
    SkinVerticesWithMatrices(out.data(), sourceVertices.data(), skin.data());
    return;
  }
  const float scale = owner_ ? owner_->GetScale() : 1.0f;
  for (size_t i = 0; i < sourceVertices.size(); ++i) {
    // Works on a copy so that sourceVertices keeps the unscaled positions and repeated calls do
    // not compound the scale. Normals and texture coordinates pass through unchanged.
    CVertex32 v = sourceVertices[i];
    v.x *= scale;
    v.y *= scale;
    v.z *= scale;
    out[i] = v;
  }
}

// ---- triangles

void CMeshData::GetTriangleVertices(int32_t index, const CVertex32* out[3]) const {
  const CMeshTriangle& t = triangles[static_cast<size_t>(index)];
  // The pointers lead straight into the vertex array, so they are valid until that array is
  // reallocated or cleared. The index is not range-checked.
  for (int j = 0; j < 3; ++j) out[j] = &vertices[t.v[j]];
}

void CMeshData::GetTriangleLightmapUVs(int32_t index, const CLightmapUV* out[3]) const {
  const CMeshTriangle& t = triangles[static_cast<size_t>(index)];
  // Needs lightmapUVs to be filled with one entry per vertex, as the triangle's vertex indices are
  // used on it directly.
  for (int j = 0; j < 3; ++j) out[j] = &lightmapUVs[t.v[j]];
}

void CMeshData::GetTrianglePoints(int32_t index, Vector out[3]) const {
  const CMeshTriangle& t = triangles[static_cast<size_t>(index)];
  // The fourth component is 1, so a matrix applied to the result also translates it.
  for (int j = 0; j < 3; ++j) out[j] = Vector(Position(vertices[t.v[j]]), 1.0f);
}

void CMeshData::GetTrianglePositions(int32_t index, CVector3 out[3]) const {
  const CMeshTriangle& t = triangles[static_cast<size_t>(index)];
  for (int j = 0; j < 3; ++j) out[j] = Position(vertices[t.v[j]]);
}

Vector CMeshData::GetTrianglePlane(int32_t index) const {
  CVector3 p[3];
  GetTrianglePositions(index, p);
  // The winding decides which way the normal points. For P0 (0, 0, 2), P1 (1, 0, 2) and P2 (0, 1,
  // 2) the cross product is (0, 0, 1) and d is -2; swapping P1 and P2 flips the signs of both.
  CVector3 normal = Cross(p[1] - p[0], p[2] - p[0]);
  const float length = Length(normal);
  normal =
      length > 0.0f ? CVector3(normal.x / length, normal.y / length, normal.z / length) : CVector3(1, 0, 0);
  return Vector(normal.x, normal.y, normal.z, -Dot(normal, p[0]));
}

int32_t CMeshData::IsObstacleTriangle(int32_t index) const {
  // Since the ends ascend, the first batch whose end exceeds the index holds the triangle. With
  // ends 10 and 25, triangle 9 is in the first batch and triangle 10 in the second.
  for (const CMeshMaterial& material : materials) {
    if (material.endTriangle > index) return material.obstacle;
  }
  return 0;
}

const CMeshPlacement* CMeshData::FindPlacement(int32_t objectId) const {
  // Gives the first record whose id is not below the wanted one, so equality still has to be
  // tested. The result points into placements and goes stale when that vector changes.
  auto at = std::lower_bound(placements.begin(), placements.end(), objectId,
                             [](const CMeshPlacement& p, int32_t id) { return p.objectId < id; });
  return at != placements.end() && at->objectId == objectId ? &*at : nullptr;
}

int32_t CMeshData::GetBatchCount() const {
  const int32_t count = GetMaterialCount();
  // Triangles after the last material's end count as one extra batch. Two materials ending at 10
  // and 25 in a mesh of 30 triangles make three batches, the last being [25, 30). A mesh with
  // neither materials nor triangles has none.
  const int32_t lastEnd = count > 0 ? std::clamp(materials.back().endTriangle, 0, GetTriangleCount()) : 0;
  return count + (lastEnd < GetTriangleCount() ? 1 : 0);
}

void CMeshData::GetBatchRange(int32_t batch, int32_t& begin, int32_t& end) const {
  const int32_t triangleCount = GetTriangleCount();
  // A batch starts where the one before it ends. The extra batch has an index equal to the
  // material count, so this still reads the last material.
  begin = batch > 0 ? std::clamp(materials[static_cast<size_t>(batch - 1)].endTriangle, 0, triangleCount) : 0;
  end = batch < GetMaterialCount()
            ? std::clamp(materials[static_cast<size_t>(batch)].endTriangle, 0, triangleCount)
            : triangleCount;
  // Ends that are out of order give an empty range instead of a negative one.
  if (end < begin) end = begin;
}

// ---- post-processing

void CMeshData::BuildEdges() {
  // Every edge once, in the order first met; a set of the undirected pairs seen stands for the search
  // of the edges so far.
  std::vector<CMeshEdge> found;
  found.reserve(triangles.size() * 3);
  std::unordered_set<uint32_t> seen;
  seen.reserve(triangles.size() * 3);
  for (const CMeshTriangle& t : triangles) {
    for (int j = 0; j < 3; ++j) {
      const uint16_t a = t.v[j];
      const uint16_t b = t.v[(j + 1) % 3];
      // The smaller index goes into the upper 16 bits, so both directions of an edge share a key:
      // (7, 3) and (3, 7) both give 3 * 65536 + 7 = 196615. The stored edge keeps the direction in
      // which it was first met.
      const uint32_t key = a < b ? (uint32_t{a} << 16 | b) : (uint32_t{b} << 16 | a);
      if (seen.insert(key).second) found.push_back(CMeshEdge{{a, b}});
    }
  }
  // Room was reserved for three edges per triangle, but neighbours share them; a closed mesh needs
  // about half of that.
  found.shrink_to_fit();
  edges = std::move(found);
}

void CMeshData::RemoveDegenerateFaces() {
  // Three tests run from cheap to costly: coinciding corners, a nearly straight angle at the
  // middle corner, then a tiny area. Positions are shrunk to a tenth first, so an edge of up to
  // about 0.00001 mesh units counts as zero length.
  auto degenerate = [this](const CMeshTriangle& t) {
    const CVector3 p0 = Position(vertices[t.v[0]]) * 0.1f;
    const CVector3 p1 = Position(vertices[t.v[1]]) * 0.1f;
    const CVector3 p2 = Position(vertices[t.v[2]]) * 0.1f;
    if (Length(p0 - p1) <= kTiny || Length(p2 - p1) <= kTiny || Length(p2 - p0) <= kTiny) return true;
    const CVector3 a = NormalizedUnlessTiny(p0 - p1);
    const CVector3 b = NormalizedUnlessTiny(p2 - p1);
    // The cosine is near 1 when both edges run the same way and near -1 when they run opposite
    // ways; both mean the corners lie on one line. The tolerance corresponds to roughly 0.08
    // degrees.
    if (std::fabs(std::fabs(Dot(a, b)) - 1.0f) <= kTiny) return true;
    // Catches triangles that are well shaped but very small. A right angle with legs of 0.005
    // passes the tests above, but its scaled cross product is 0.0005 * 0.0005 = 0.00000025, below
    // the limit, so it is removed.
    return IsTiny(Cross(p1 - p0, p2 - p0));
  };
  // Triangles are marked first and removed later, because the batch ends below still refer to the
  // old numbering.
  std::vector<uint8_t> remove(triangles.size(), 0);
  int32_t total = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (degenerate(triangles[i])) {
      remove[i] = 1;
      ++total;
    }
  }
  if (total == 0) return;
  // Each batch end moves down by the degenerate triangles before it.
  for (CMeshMaterial& material : materials) {
    const int32_t end = std::clamp(material.endTriangle, 0, GetTriangleCount());
    int32_t before = 0;
    // Say the ends are 4 and 10, and triangles 2 and 7 are marked. One lies before the first end
    // and two before the second, so the ends become 3 and 8.
    for (int32_t i = 0; i < end; ++i) before += remove[static_cast<size_t>(i)];
    material.endTriangle -= before;
  }
  std::vector<CMeshTriangle> kept;
  std::vector<uint8_t> keptFlags;
  kept.reserve(triangles.size() - static_cast<size_t>(total));
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (remove[i]) continue;
    kept.push_back(triangles[i]);
    // The flags run parallel to the triangles, so both lists have to drop the same entries. Edges
    // are not updated here, which is why BuildEdges has to run after this step.
    if (!triangleFlags.empty()) keptFlags.push_back(triangleFlags[i]);
  }
  triangles = std::move(kept);
  if (!triangleFlags.empty()) triangleFlags = std::move(keptFlags);
  if (gConsole) gConsole->print(2, "Warning! %d degenerated faces found. Removing...\n", total);
}

bool CMeshData::Validate() const {
  const int32_t vertexCount = GetVertexCount();
  // This limit is far lower than the one in CheckConsistency: a mesh of 12000 vertices can pass
  // there and still be reported here. Nothing is changed or cleared on failure.
  bool ok = vertexCount <= kValidationLimit && GetEdgeCount() <= kValidationLimit &&
            GetTriangleCount() <= kValidationLimit;
  for (const CMeshEdge& e : edges) ok = ok && e.v[0] < vertexCount && e.v[1] < vertexCount;
  for (const CMeshTriangle& t : triangles) {
    ok = ok && t.v[0] < vertexCount && t.v[1] < vertexCount && t.v[2] < vertexCount;
  }
  if (!ok && gConsole) {
    gConsole->print(
        1, "Possible Error Warning: Template %s (internal name: %s, mesh name: %s) may generate errors.",
        owner_ ? owner_->GetTemplateName() : "(null)", owner_ ? owner_->GetInternalName() : "(null)",
        name.empty() ? "(null)" : name.c_str());
  }
  return ok;
}

int32_t CMeshData::ComputeBoundingBox(const float* points, CBoundingBox& box, CBoundingBox* relative) const {
  CVector3 reference(0, 0, 0);
  if (const Matrix* muzzle = locatorMatrices_[kLocatorMuzzle]) {
    // Row 3 of the locator matrix is its world position.
    reference = CVector3(muzzle->m[3][0], muzzle->m[3][1], muzzle->m[3][2]);
  }
  box.Reset();
  const int32_t count = GetVertexCount();
  for (int32_t i = 0; i < count; ++i) {
    // Points come four floats apart and the fourth is skipped, so vertex 2 reads floats 8, 9 and
    // 10.
    const CVector3 p = points ? CVector3(points[4 * i], points[4 * i + 1], points[4 * i + 2])
                              : Position(vertices[static_cast<size_t>(i)]);
    box.Expand(p);
    // Unlike box, the relative box is not reset, so a caller can grow it over several calls and
    // must reset it before the first.
    if (relative) relative->Expand(p - reference);
  }
  return count;
}

void CMeshData::ComputeObstacleBoundingBox() {
  obstacleBox.Reset();
  int32_t begin = 0;
  for (const CMeshMaterial& material : materials) {
    // The lower limit is the previous end, so an end that runs backwards gives an empty batch.
    // begin cannot pass the triangle count, which keeps the clamp limits in order.
    const int32_t end = std::clamp(material.endTriangle, begin, GetTriangleCount());
    if (material.obstacle != 0) {
      for (int32_t i = begin; i < end; ++i) {
        for (uint16_t v : triangles[static_cast<size_t>(i)].v) obstacleBox.Expand(Position(vertices[v]));
      }
    }
    begin = end;
  }
  // Without obstacle triangles the box is still inverted from the reset. Pulling positive minimums
  // and negative maximums to zero turns it into a point at the origin.
  if (!obstacleBox.IsValid()) {
    float* lower[3] = {&obstacleBox.min.x, &obstacleBox.min.y, &obstacleBox.min.z};
    float* upper[3] = {&obstacleBox.max.x, &obstacleBox.max.y, &obstacleBox.max.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (*lower[axis] > 0.0f) *lower[axis] = 0.0f;
      if (*upper[axis] < 0.0f) *upper[axis] = 0.0f;
    }
  }
}

void CMeshData::ComputeLoadedBoxes() {
  ComputeBoundingBox(nullptr, boundingBox, nullptr);
  // The obstacle box starts out as the whole mesh. ComputeObstacleBoundingBox has to run after
  // this to narrow it, or its result is overwritten.
  obstacleBox = boundingBox;
  animatedBox = boundingBox;
}

void CMeshData::PrintStatistics() const {
  if (!gConsole) return;
  gConsole->print(2, "Vertices: %d", GetVertexCount());
  gConsole->print(2, "Triangles: %d", GetTriangleCount());
  gConsole->print(2, "Textures: %d", GetMaterialCount());
  for (const CMeshMaterial& material : materials) gConsole->print(2, "  %s", material.textureName.c_str());
  switch (kind) {
    case KIND_HIERARCHICAL:
      gConsole->print(2, "It's an HRC mesh");
      break;
    case KIND_XSI:
      gConsole->print(2, "It's an XSI mesh");
      break;
    case KIND_XSI_SUBSCENE:
      gConsole->print(2, "It's an XSI-format subscene mesh");
      break;
    case KIND_OBJLST_IMPORT:
      gConsole->print(2, "It's an optimized mesh template");
      break;
    case KIND_OBJLST_OPTIMIZED:
      gConsole->print(2, "It's an optimized hierarchy mesh");
      break;
    default:
      break;
  }
  gConsole->print(2, "Total subobjects: %d", GetNodeCount());
  if (upperBodyNode >= 0) gConsole->print(2, "It has animated upper body part.");
  if (lowerBodyNode >= 0) gConsole->print(2, "It has animated lower body part.");
  if (upperBodyNode >= 0 || lowerBodyNode >= 0) gConsole->print(2, "It is probably a nice humanoid!");
  int32_t bonesWithWeights = 0;
  int32_t boneEntries = 0;
  int32_t maxPerBone = 0;
  // The extremes start at the opposite ends of the float range so that the first weight replaces
  // both.
  float minWeight = std::numeric_limits<float>::max();
  float maxWeight = -std::numeric_limits<float>::max();
  for (const CMeshNode& node : nodes) {
    if (!node.weights) continue;
    ++bonesWithWeights;
    boneEntries += node.weights->GetEntryCount();
    maxPerBone = std::max(maxPerBone, node.weights->GetEntryCount());
    for (const CMeshWeight& w : node.weights->entries) {
      minWeight = std::min(minWeight, w.weight);
      maxWeight = std::max(maxWeight, w.weight);
    }
  }
  if (bonesWithWeights > 0) {
    gConsole->print(2, "Inflicting Bones: %d with max %d, avg %.1f influences per bone", skinnedBoneCount,
                    maxPerBone, static_cast<double>(boneEntries) / bonesWithWeights);
    // Bones may carry weight records without entries; the starting extremes would then be printed
    // as they are, so zeros take their place.
    if (boneEntries == 0) minWeight = maxWeight = 0.0f;
    gConsole->print(2, "Min weight: %f, max weight: %f, very small influences: %d\n", minWeight, maxWeight,
                    0);
  }
  int32_t total = 0;
  int32_t maxPerVertex = 0;
  int32_t overFour = 0;
  for (const CMeshVertexRange& range : vertexRanges) {
    total += range.count;
    maxPerVertex = std::max(maxPerVertex, range.count);
    if (range.count > 4) ++overFour;
  }
  const int32_t vertexCount = GetVertexCount();
  gConsole->print(2, "Influences: %d with max %d, avg %.1f influences per vector\n", total, maxPerVertex,
                  vertexCount > 0 ? static_cast<double>(total) / vertexCount : 0.0);
  gConsole->print(2, "No of vertices with more than 4 inflicting bones: %d\n", overFour);
}

void CMeshMaterial::BindEffects() {
  // The old effects are given back before the look-up and the pointers are nulled at once, so the
  // early return below cannot leave released effects behind.
  gHardwareShaderManager.ReleaseEffect(effect);
  gHardwareShaderManager.ReleaseEffect(advancedEffect);
  effect = advancedEffect = nullptr;
  if (!gHardwareShaderManager.IsInitialised()) return;
  effect = gHardwareShaderManager.FindEffect(shaderName.c_str(), true);
  // An empty name can find the registry's default effect, so the look-up is skipped when the
  // material names no advanced shader.
  if (!advancedShaderName.empty())
    advancedEffect = gHardwareShaderManager.FindEffect(advancedShaderName.c_str(), true);
  // An existing package is kept and rebound rather than replaced. Copies of the material share it,
  // so they see the new binding as well.
  if (!package) package = std::make_shared<CHardwareShaderParamPackage>();
  package->SetShader(effect);
  if (advancedEffect) {
    if (!advancedPackage) advancedPackage = std::make_shared<CHardwareShaderParamPackage>();
    advancedPackage->SetShader(advancedEffect);
  } else {
    advancedPackage.reset();
  }
}

bool CMeshMaterial::AdvancedEffectUsable() const {
  // Null pointers are ruled out before they are used, so the order of these tests matters. The
  // answer is worked out on each call, so a changed setting takes effect without binding again.
  return advancedEffect && gRenderingFeel && gRenderingFeel->Enable_shaders_in_objects &&
         gHardwareShaderManager.PixelShadersEnabled() && advancedEffect->IsValid();
}

void CMeshData::LookUpEffects() {
  // Without a running registry the materials keep what they hold; calling BindEffects would have
  // dropped their effects.
  if (!gHardwareShaderManager.IsInitialised()) return;
  for (CMeshMaterial& material : materials) material.BindEffects();
}

// Stops at the first fault and points reason at a fixed text. On success reason is left untouched,
// so read it only after a false result.
bool CMeshData::CheckConsistency(bool checkParents, const char** reason) const {
  auto fail = [reason](const char* why) {
    *reason = why;
    return false;
  };
  const int32_t vertexCount = GetVertexCount();
  if (vertexCount > kMaxVertices) return fail("more than 65535 vertices");
  for (const CMeshTriangle& t : triangles) {
    if (t.v[0] >= vertexCount || t.v[1] >= vertexCount || t.v[2] >= vertexCount) {
      return fail("a triangle index past the vertices");
    }
  }
  for (const CMeshEdge& e : edges) {
    if (e.v[0] >= vertexCount || e.v[1] >= vertexCount) return fail("an edge index past the vertices");
  }
  int32_t previousEnd = 0;
  for (const CMeshMaterial& material : materials) {
    // Equal ends are accepted and mean an empty batch. The last end may also fall short of the
    // triangle count, leaving the rest to the extra batch of GetBatchCount.
    if (material.endTriangle < previousEnd || material.endTriangle > GetTriangleCount()) {
      return fail("a batch end out of order or past the triangles");
    }
    previousEnd = material.endTriangle;
  }
  if (GetNodeCount() > kMaxHierarchySize) return fail("more than 256 nodes");
  for (int32_t i = 0; i < GetNodeCount(); ++i) {
    const CMeshNode& node = nodes[static_cast<size_t>(i)];
    // Requires each parent to have a lower index than its child, with -1 for none.
    // ComputeRestWorldMatrices relies on this to finish parents first in a single pass.
    if (node.parent >= i || node.parent < -1) return fail("a node parent not below the node");
    if (node.weights) {
      for (const CMeshWeight& w : node.weights->entries) {
        if (w.vertex < 0 || w.vertex >= vertexCount)
          return fail("a bone weight of a vertex that is not there");
      }
    }
  }
  if (!CheckNodeTree(nodes, checkParents)) return fail("child counts that do not make one tree");
  if (skinnedBoneCount < 0 || skinnedBoneCount > GetNodeCount())
    return fail("a skinned-bone count past the nodes");
  for (const CMeshInfluence& influence : influences) {
    if (influence.skinIndex < 0 || influence.skinIndex >= skinnedBoneCount) {
      return fail("an influence of a bone that is not skinned");
    }
  }
  // No ranges at all is valid and means an unskinned mesh.
  if (!vertexRanges.empty() && static_cast<int32_t>(vertexRanges.size()) != vertexCount) {
    return fail("vertex ranges that are not one per vertex");
  }
  const int64_t influenceCount = static_cast<int64_t>(influences.size());
  for (const CMeshVertexRange& range : vertexRanges) {
    // The sum is taken in 64 bits because a damaged file could hold first = 2147483647 and count =
    // 1, which would overflow 32 bits and might slip past the comparison.
    if (range.first < 0 || range.count < 0 || int64_t{range.first} + range.count > influenceCount) {
      return fail("a vertex range past the influences");
    }
  }
  return true;
}
