// The mesh template's render data: the main mesh's drawn materials grouped into render items over one
// index buffer, the static vertex buffer and the lightmap-coordinate buffer, the hardware-skinning
// checks that guard them, the skinned vertex buffer with per-item bone palettes, the editor's edge items
// and the merged geometry of placed copies.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "mesh/MeshLightmapHooks.h"
#include "mesh/MeshTemplate.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectTypes.h"

namespace {

// The bit of Type that ValidateHardwareSkinning requires before it lets a mesh be skinned by
// hardware.
constexpr int32_t kCharacterTypeBit = 0x40;

// Blended triangles depend on their drawing order, so a material with either blend mode set keeps
// a render item of its own in PrepareData.
bool Groupable(const CMeshMaterial& material) {
  return material.blendMode == 0 && material.shaderBlendMode == 0;
}

// Two missing packages count as equal and one missing package as different, so IsEqual is called
// only when both exist.
bool SamePackage(const CHardwareShaderParamPackage* a, const CHardwareShaderParamPackage* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

// Materials that draw alike: the same texture and the same material (effects, render states and
// parameters). Only opaque ones share a render item (Groupable).
bool SameLook(const CMeshMaterial& a, const CMeshMaterial& b) {
  // enabledMode is compared only as drawn or never drawn: modes 1 and 4 match each other, while
  // modes 0 and 1 do not. Materials that differ only in when they show can therefore share a
  // render item, and BuildBatchedGeometry settles their visibility per placement instead.
  return a.textureName == b.textureName && a.textureKind == b.textureKind && a.twoSided == b.twoSided &&
         a.obstacle == b.obstacle && a.shaderName == b.shaderName &&
         a.advancedShaderName == b.advancedShaderName && a.blendMode == b.blendMode &&
         a.shaderBlendMode == b.shaderBlendMode && a.alphaTest == b.alphaTest &&
         a.shaderAlphaTest == b.shaderAlphaTest && a.colorWrite == b.colorWrite && a.zWrite == b.zWrite &&
         a.alphaWrite == b.alphaWrite && a.forcedSortMode == b.forcedSortMode &&
         (a.enabledMode == 0 || a.enabledMode == 3) == (b.enabledMode == 0 || b.enabledMode == 3) &&
         SamePackage(a.package.get(), b.package.get()) &&
         SamePackage(a.advancedPackage.get(), b.advancedPackage.get());
}

// The triangles [begin, end) of material i; the batches follow one another in triangle order.
void MaterialRange(const CMeshData& mesh, int32_t material, int32_t& begin, int32_t& end) {
  // Each material stores only the end of its triangles, so its beginning is the end of the one
  // before. With ends 10 and 25, material 0 covers [0, 10) and material 1 covers [10, 25).
  begin = material == 0 ? 0 : mesh.materials[static_cast<size_t>(material - 1)].endTriangle;
  end = mesh.materials[static_cast<size_t>(material)].endTriangle;
  // The clamps keep 0 <= begin <= end <= triangle count even when the stored ends run past the
  // triangles or go backwards. Callers can then index mesh.triangles without a check, and end -
  // begin is never negative.
  begin = std::clamp(begin, 0, mesh.GetTriangleCount());
  end = std::clamp(end, begin, mesh.GetTriangleCount());
}

// A skinning effect counts only while it is valid and pixel shaders are enabled. With shaders
// switched off the same mesh passes ValidateHardwareSkinning as one without hardware skinning.
bool IsSkinningMaterial(const CMeshMaterial& material) {
  const CRenderEffect* effect = material.GetActiveEffect();
  return effect && effect->IsValid() && gHardwareShaderManager.PixelShadersEnabled() &&
         effect->UsesSkinning();
}

// A counted reference to the material's active effect for a render item; null when it has none.
CRenderEffect* CountedEffect(const CMeshMaterial& material) {
  const CRenderEffect* effect = material.GetActiveEffect();
  // The lookup below goes by name, so an effect without one is treated as no effect at all.
  if (!effect || !effect->GetName()) return nullptr;
  return gHardwareShaderManager.FindEffect(effect->GetName(), true);
}

// The material on a template render item: its active effect with that effect's parameter values, the
// write masks, the forced sort mode, and the active blend mode and alpha test.
void ApplyMaterial(CRenderItem& item, const CMeshMaterial& material) {
  item.SetCountedEffect(CountedEffect(material));
  if (const CHardwareShaderParamPackage* package = material.GetActivePackage()) package->CopyParamsTo(item);
  // The helper clears a bit as well as setting it. ApplyMaterial also runs on items that already
  // carry flags, from RefreshMaterials and on the copies in BuildBatchedGeometry, where a mask
  // switched off since then must not linger.
  const auto flag = [&item](uint16_t bit, bool on) {
    item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
  };
  flag(RI_COLOUR_WRITE, material.colorWrite != 0);
  flag(RI_DEPTH_WRITE, material.zWrite != 0);
  flag(RI_ALPHA_WRITE, material.alphaWrite != 0);
  item.bucketOverride = material.forcedSortMode;
  const int32_t alphaTest = material.GetActiveAlphaTest();
  item.alphaTestMode = alphaTest;
  item.SetBlendMode(material.GetActiveBlendMode(), alphaTest != 0);
}

// Whether the material shows on one placed copy: CMaterial::IsEnabledForObject's rule on the mesh's
// material (counter runs over the materials of mode 4, count is their number).
bool EnabledForPlacement(const CMeshMaterial& material, bool destroyed, bool randomDestruction,
                         int32_t randomNumber, int32_t& counter, int32_t count) {
  // Modes 0 and 3 never show. Mode 5 shows until the copy is destroyed, mode 4 only once it is
  // destroyed, and the remaining modes always show.
  bool shown = material.enabledMode != 0 && material.enabledMode != 3;
  if (material.enabledMode == 5 && destroyed) shown = false;
  if (material.enabledMode == 4) {
    if (!destroyed) shown = false;
    // With random destruction one of the mode 4 materials is picked by the placement's number: for
    // count 3 and randomNumber 7 the remainder is 1, so only the second one shows. The count > 0
    // test guards the division.
    if (randomDestruction && count > 0 && randomNumber % count != counter) shown = false;
    // The counter advances for a hidden mode 4 material too, because it numbers the materials and
    // not the visible ones. The caller must start it at 0 for each placement and go through the
    // materials in order.
    ++counter;
  }
  return shown;
}

// A point and a direction through a row-vector matrix.
void TransformPoint(const Matrix& m, float x, float y, float z, float out[3]) {
  // Row 3 of the matrix holds the translation, which is added for points and left out for
  // directions in TransformNormal.
  for (int c = 0; c < 3; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
}
void TransformNormal(const Matrix& m, float x, float y, float z, float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c];
  const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  // The length is restored because the matrix may scale. A direction that collapses to zero
  // becomes the x axis, which avoids a division by zero and still gives a unit vector.
  if (length > 0.0f) {
    for (int c = 0; c < 3; ++c) out[c] /= length;
  } else {
    out[0] = 1.0f, out[1] = 0.0f, out[2] = 0.0f;
  }
}

// GetRenderItemPalette returns a reference, so its out-of-range answer needs an object that
// outlives the call.
const std::vector<uint8_t> kNoPalette;

}  // namespace

CRenderItem* CMeshTemplate::GetRenderItem(int32_t index) const {
  if (index < 0 || index >= GetRenderItemCount()) return nullptr;
  return renderItems_[static_cast<size_t>(index)].get();
}

int32_t CMeshTemplate::GetRenderItemMaterial(int32_t index) const {
  if (index < 0 || index >= GetRenderItemCount()) return -1;
  return itemMaterials_[static_cast<size_t>(index)];
}

bool CMeshTemplate::IsStaticMesh() const {
  // A physics asset counts as animation only when database and asset are both named and the mesh
  // has more than one skinned bone. Such a mesh is not static, and neither is one with any filled
  // slot.
  const bool physicsAsset = Karma_asset_database.Get() && Karma_asset_database.Get()[0] &&
                            Karma_asset_name.Get() && Karma_asset_name.Get()[0] && mesh_.skinnedBoneCount > 1;
  if (physicsAsset) return false;
  return std::none_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot != nullptr; });
}

const std::vector<uint8_t>& CMeshTemplate::GetRenderItemPalette(int32_t index) const {
  // The bound is the number of palettes and not of render items: itemPalettes_ is filled only by
  // BuildSkinnedVertexBuffer, so a mesh without hardware skinning gets the empty palette for every
  // item.
  if (index < 0 || index >= static_cast<int32_t>(itemPalettes_.size())) return kNoPalette;
  return itemPalettes_[static_cast<size_t>(index)];
}

CRenderItem* CMeshTemplate::GetEdgeRenderItem(int32_t index) const {
  if (index < 0 || index >= GetEdgeRenderItemCount()) return nullptr;
  return edgeItems_[static_cast<size_t>(index)].get();
}

int32_t CMeshTemplate::CountEveryNthMaterials() const {
  // This is the count that EnabledForPlacement divides by, so both must agree on mode 4.
  return static_cast<int32_t>(std::count_if(mesh_.materials.begin(), mesh_.materials.end(),
                                            [](const CMeshMaterial& m) { return m.enabledMode == 4; }));
}

// Counts the influences as stored in the mesh, before BuildSkinnedVertexBuffer cuts a vertex down
// to its heaviest ones.
int32_t CMeshTemplate::GetMaxBonesPerVertex() const {
  int32_t most = 0;
  for (const CMeshVertexRange& range : mesh_.vertexRanges) most = std::max(most, range.count);
  return most;
}

// Collects the distinct bones of the triangles in order and stops at the first triangle that takes
// them over the limit, returning how many came before it. With limit 2 and triangles using bones
// {0, 1}, {1} and {2}, the result is 2. A result of end - begin means the whole range fits.
int32_t CMeshTemplate::CountTrianglesWithinBoneLimit(const CMeshData& mesh, int32_t begin, int32_t end,
                                                     int32_t limit) {
  std::vector<int32_t> bones;
  const int32_t vertexCount = static_cast<int32_t>(mesh.vertexRanges.size());
  const int32_t influenceCount = static_cast<int32_t>(mesh.influences.size());
  for (int32_t t = begin; t < end; ++t) {
    for (uint16_t v : mesh.triangles[static_cast<size_t>(t)].v) {
      // Vertices without an influence range, and influence indices outside the array, add no bone
      // and are passed over.
      if (v >= vertexCount) continue;
      const CMeshVertexRange& range = mesh.vertexRanges[v];
      for (int32_t i = range.first; i < range.first + range.count && i < influenceCount; ++i) {
        if (i < 0) continue;
        const int32_t bone = mesh.influences[static_cast<size_t>(i)].skinIndex;
        if (std::find(bones.begin(), bones.end(), bone) != bones.end()) continue;
        bones.push_back(bone);
        if (static_cast<int32_t>(bones.size()) > limit) return t - begin;
      }
    }
  }
  return end - begin;
}

// Returning true means the mesh may be built, not that it is skinned: hardwareSkinned_ tells that.
// Skinning is all or nothing across the materials, so with 3 materials of which 2 use skinning
// effects the mesh is rejected. After false, PrepareData leaves the template without render data.
bool CMeshTemplate::ValidateHardwareSkinning() {
  hardwareSkinned_ = false;
  const std::string name = GetTemplateName();
  int32_t skinning = 0;
  for (int32_t m = 0; m < mesh_.GetMaterialCount(); ++m) {
    if (!IsSkinningMaterial(mesh_.materials[static_cast<size_t>(m)])) continue;
    ++skinning;
    int32_t begin = 0;
    int32_t end = 0;
    MaterialRange(mesh_, m, begin, end);
    // A count short of the full range means that some triangle exceeded the bone limit, and a
    // single such material rejects the whole mesh.
    if (CountTrianglesWithinBoneLimit(mesh_, begin, end, kMaxBonesPerMaterial) < end - begin) {
      if (gConsole)
        gConsole->print(1,
                        "Mesh %s invalid for hardware skinning - more then 26 bones inflicing a single mesh. "
                        "Please split the mesh.\n",
                        name.c_str());
      return false;
    }
  }
  if (skinning == 0) return true;
  if (skinning == mesh_.GetMaterialCount()) {
    // Every material asks for skinning here, so the mesh must also be able to supply it: the
    // character bit in Type, at least one skinned bone, and influences.
    if ((Type & kCharacterTypeBit) && mesh_.skinnedBoneCount > 0 && !mesh_.influences.empty()) {
      hardwareSkinned_ = true;
      return true;
    }
    if (gConsole)
      gConsole->print(1, "Mesh %s invalid for hardware skinning - it's not a character or it has no skeleton",
                      name.c_str());
    return false;
  }
  if (gConsole)
    gConsole->print(
        1,
        "Shader definition error! Mixing skinning shaders with non-skinning ones is not allowed.\n"
        "Mesh definition rejected.\n");
  return false;
}

// Returns the render data to its empty state. Render items go before their ranges, and ranges
// before the buffers, because the later ones are referred to by plain pointers from the earlier
// ones. PrepareData starts with this call, so rebuilding never mixes old items with new buffers.
void CMeshTemplate::ReleaseData() {
  hardwareSkinned_ = usesLights_ = needsLightmapUVs_ = staticData_ = false;
  solidShadow_ = true;
  batched_ = false;
  extraBatches_.clear();
  // The number changes whenever the merged batches are dropped or rebuilt, which makes pointers
  // taken from an earlier generation recognisable as stale.
  ++batchGeneration_;
  edgeItems_.clear();
  for (auto& range : edgeRanges_) range->next = nullptr;
  edgeRanges_.clear();
  edgeIndexBuffer_.reset();
  renderItems_.clear();
  // The records are kept in an array: unlink them before they go, so that none deletes another.
  for (auto& range : itemRanges_) range->next = nullptr;
  itemRanges_.clear();
  itemMaterials_.clear();
  itemPalettes_.clear();
  tangents_.clear();
  tangents_.shrink_to_fit();
  tangentFrames_ = false;
  vertexBuffer_.reset();
  lightmapBuffer_.reset();
  indexBuffer_.reset();
}

void CMeshTemplate::ReloadIfFlagged() {
  // BuildBatchedGeometry puts merged copies into the template's own buffers and ranges, and
  // batched_ records that. Only then is a reload needed to get the single mesh back.
  if (batched_) Reload(true);
}

// Builds everything drawn from the mesh in a fixed order: skinning check, material groups with the
// index buffer, lightmap buffer, render items, tangents, vertex buffer, edges. Each early return
// leaves the released, empty state, in which GetRenderItemCount has nothing to offer.
void CMeshTemplate::PrepareData() {
  ReleaseData();
  if (!Has_geometry || mesh_.GetTriangleCount() == 0) return;
  if (!ValidateHardwareSkinning()) return;
  staticData_ = IsStaticMesh();
  if (hardwareSkinned_ && staticData_ && gConsole)
    gConsole->print(2, "Performance warning! Mesh %s is skinned by hardware but has no animation.\n",
                    GetTemplateName().c_str());
  solidShadow_ = Receive_dynamic_shadow == 1;

  // Groups: the first remaining material takes every later one that looks the same.
  const int32_t materialCount = mesh_.GetMaterialCount();
  // Marks materials already placed in a group, so that each one's triangles enter the index list
  // exactly once.
  std::vector<bool> taken(static_cast<size_t>(materialCount), false);
  std::vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(mesh_.GetTriangleCount()) * 3);
  // The index buffer exists before the groups are turned into items, since each range below is
  // created with a pointer to it.
  indexBuffer_ = std::make_unique<CAGPIndexBuffer>(true);
  struct Group {
    int32_t material;
    int32_t first;
    int32_t count;
  };
  std::vector<Group> groups;
  // Appends a material's triangles to the end of the list. Appending all members of a group in a
  // row is what lets one start and count describe the group, even if their triangles lie apart in
  // the mesh.
  auto append = [this, &indices](int32_t material) {
    int32_t begin = 0;
    int32_t end = 0;
    MaterialRange(mesh_, material, begin, end);
    for (int32_t t = begin; t < end; ++t) {
      for (uint16_t v : mesh_.triangles[static_cast<size_t>(t)].v) indices.push_back(v);
    }
  };
  for (int32_t m = 0; m < materialCount; ++m) {
    if (taken[static_cast<size_t>(m)]) continue;
    taken[static_cast<size_t>(m)] = true;
    const int32_t first = static_cast<int32_t>(indices.size());
    append(m);
    const CMeshMaterial& material = mesh_.materials[static_cast<size_t>(m)];
    // The group's first material decides whether others may join. If it is blended the loop ends
    // at once and the group holds that material alone.
    for (int32_t other = m + 1; other < materialCount && Groupable(material); ++other) {
      if (!taken[static_cast<size_t>(other)] &&
          SameLook(material, mesh_.materials[static_cast<size_t>(other)])) {
        taken[static_cast<size_t>(other)] = true;
        append(other);
      }
    }
    // Only the first material is remembered: it supplies the effect, parameters and flags of the
    // whole item. With 12 indices already in the list and two members of 4 and 6 triangles, the
    // group becomes first 12, count 30.
    groups.push_back({m, first, static_cast<int32_t>(indices.size()) - first});
    // A solid shadow needs one sidedness throughout the mesh. Comparing the first material of each
    // group is enough, because SameLook already demands equal twoSided within a group.
    if (material.twoSided != mesh_.materials.front().twoSided) solidShadow_ = false;
  }
  // Without indices there is no largest index to find below, so the index buffer made above is
  // dropped and the template stays empty.
  if (indices.empty()) {
    ReleaseData();
    return;
  }
  indexBuffer_->SetIndices(static_cast<int>(indices.size()), indices.data(), true);

  // The vertices the triangles reach: the highest index used plus one.
  const int32_t vertexCount = std::min(
      static_cast<int32_t>(*std::max_element(indices.begin(), indices.end())) + 1, mesh_.GetVertexCount());
  // The lightmap buffer runs parallel to the vertex buffer, so it is made only if there is a
  // coordinate for every vertex the triangles reach. It must come before the items, which take its
  // pointer when they are constructed.
  if (mesh_.hasLightmapUVs && static_cast<int32_t>(mesh_.lightmapUVs.size()) >= vertexCount &&
      vertexCount > 0) {
    lightmapBuffer_ = std::make_unique<CVertexBuffer>(true);
    lightmapBuffer_->SetData(VB_TEXCOORD0, vertexCount, mesh_.lightmapUVs.data(), true);
    lightmapBuffer_->Upload(false);
  }

  const CVector3 centre((mesh_.boundingBox.min.x + mesh_.boundingBox.max.x) * 0.5f,
                        (mesh_.boundingBox.min.y + mesh_.boundingBox.max.y) * 0.5f,
                        (mesh_.boundingBox.min.z + mesh_.boundingBox.max.z) * 0.5f);
  bool anyLightmap = false;
  bool anyTangents = false;
  for (const Group& group : groups) {
    auto range = std::make_unique<CAGPIndexBufferRange>(indexBuffer_.get(), PRIM_TRIANGLES);
    range->SetRange(group.first, group.count);
    // vertexBuffer_ is still null here, since ReleaseData reset it. The static and skinned paths
    // below hand the finished buffer to the items.
    auto item = std::make_unique<CRenderItem>(range.get(), vertexBuffer_.get(), lightmapBuffer_.get());
    const CMeshMaterial& material = mesh_.materials[static_cast<size_t>(group.material)];
    ApplyMaterial(*item, material);
    // All items of the mesh get the same point, the middle of the bounding box, rather than bounds
    // of their own triangles.
    item->SetBoundsToPoint(centre);
    if (const CRenderEffect* effect = material.GetActiveEffect()) {
      usesLights_ |= effect->NeedsGLLights();
      anyLightmap |= effect->NeedsLightmap();
      anyTangents |= effect->UsesTangents();
    }
    // itemRanges_, renderItems_ and itemMaterials_ grow together and are read with the same index
    // everywhere. The item only points at its range, so both must be kept for the same time.
    renderItems_.push_back(std::move(item));
    itemRanges_.push_back(std::move(range));
    itemMaterials_.push_back(group.material);
  }
  // An effect that wants a lightmap is not enough: without coordinates in a buffer the flag stays
  // false. GetDiagnosticText relies on it as well.
  needsLightmapUVs_ = anyLightmap && lightmapBuffer_ != nullptr;
  if (anyTangents && mesh_.GetVertexCount() > 0) {
    ComputeTangents(mesh_, tangents_);
    tangentFrames_ = true;
  }
  // A mesh that is neither skinned by hardware nor static gets no vertex buffer here, and its
  // items keep a null one.
  if (hardwareSkinned_) {
    BuildSkinnedVertexBuffer(indices, vertexCount);
  } else if (staticData_ && vertexCount > 0) {
    // The items were made before the buffer: they take it now.
    vertexBuffer_ = std::make_unique<CVertexBuffer>(true);
    // The tangent frames are handed over as a plain run of CVector3, tangent then binormal for
    // each vertex. Padding or an extra field in CTangentFrame would shift every vector after the
    // first frame.
    static_assert(sizeof(CTangentFrame) == 2 * sizeof(CVector3));
    vertexBuffer_->SetInterleaved32(vertexCount, mesh_.vertices.data(),
                                    reinterpret_cast<const CVector3*>(GetTangentFrames()));
    vertexBuffer_->Upload(false);
    for (auto& item : renderItems_) item->vertexBuffer = vertexBuffer_.get();
    // In the game the buffer holds the frames from now on.
    if (gEngineMode == ENGINE_LOCAL_GAME) {
      tangents_.clear();
      tangents_.shrink_to_fit();
    }
  }
  indexBuffer_->Upload(false);
  // The edges are made outside the local game only. They come last because they need the finished
  // vertex buffer pointer and, with hardware skinning, the bone palettes and the index buffer.
  if (gEngineMode != ENGINE_LOCAL_GAME) BuildEdgeRenderData();
}

namespace {

// Normalised unless every component is within 1e-6 of 0 (then left as it is).
void NormaliseUnlessZero(float v[3]) {
  // Returning early also keeps a zero vector from being divided by its zero length.
  if (std::fabs(v[0]) <= 1e-6f && std::fabs(v[1]) <= 1e-6f && std::fabs(v[2]) <= 1e-6f) return;
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int c = 0; c < 3; ++c) v[c] /= length;
}

}  // namespace

// Gives each vertex the averaged texture directions of its triangles, from the source vertices
// where the mesh has them. A vertex that no usable triangle touches keeps a zero frame.
void CMeshTemplate::ComputeTangents(const CMeshData& mesh, std::vector<CTangentFrame>& out) {
  const std::vector<CVertex32>& positions = mesh.HasSourceVertices() ? mesh.sourceVertices : mesh.vertices;
  const size_t count = positions.size();
  out.assign(count, CTangentFrame{{0, 0, 0}, {0, 0, 0}});
  for (const CMeshTriangle& triangle : mesh.triangles) {
    if (triangle.v[0] >= count || triangle.v[1] >= count || triangle.v[2] >= count) continue;
    const CVertex32& a = positions[triangle.v[0]];
    const CVertex32& b = positions[triangle.v[1]];
    const CVertex32& c = positions[triangle.v[2]];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
    // Twice the signed area of the triangle in texture space. Zero means that its coordinates lie
    // on a line or a point, so no direction follows from them and the triangle adds nothing.
    const float area = du1 * dv2 - du2 * dv1;
    if (area == 0.0f) continue;
    const float r = 1.0f / area;
    float tangent[3], binormal[3];
    for (int k = 0; k < 3; ++k) {
      // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B. With e1 (1, 0, 0),
      // e2 (0, 1, 0) and texture steps (1, 0) and (0, 1), the area is 1, the tangent (1, 0, 0) and
      // the binormal (0, 1, 0).
      tangent[k] = (e1[k] * dv2 - e2[k] * dv1) * r;
      binormal[k] = (e2[k] * du1 - e1[k] * du2) * r;
    }
    NormaliseUnlessZero(tangent);
    NormaliseUnlessZero(binormal);
    const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
    const float cross[3] = {tangent[1] * binormal[2] - tangent[2] * binormal[1],
                            tangent[2] * binormal[0] - tangent[0] * binormal[2],
                            tangent[0] * binormal[1] - tangent[1] * binormal[0]};
    // A negative product means the tangent and binormal face against the triangle's winding, as in
    // mirrored texturing. Both change sign together, which leaves their cross product as it was.
    if (cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2] < 0.0f) {
      for (int k = 0; k < 3; ++k) {
        tangent[k] = -tangent[k];
        binormal[k] = -binormal[k];
      }
    }
    for (uint16_t v : triangle.v) {
      for (int k = 0; k < 3; ++k) {
        // Each triangle adds vectors already brought to unit length, so a large triangle weighs no
        // more than a small one at a shared vertex.
        out[v].tangent[k] += tangent[k];
        out[v].binormal[k] += binormal[k];
      }
    }
  }
  for (CTangentFrame& frame : out) {
    NormaliseUnlessZero(frame.tangent);
    NormaliseUnlessZero(frame.binormal);
  }
}

// Lays out each vertex as the 8 floats of CVertex32, then 4 palette slots from float 8 and 4
// weights from float 12. It needs the render items and their ranges to exist. The checks that
// return false come before any palette or buffer is changed.
bool CMeshTemplate::BuildSkinnedVertexBuffer(const std::vector<uint16_t>& indices, int32_t vertexCount) {
  const std::vector<CVertex32>& source = mesh_.HasSourceVertices() ? mesh_.sourceVertices : mesh_.vertices;
  if (vertexCount <= 0 || mesh_.skinnedBoneCount <= 0 || static_cast<int32_t>(source.size()) < vertexCount ||
      static_cast<int32_t>(mesh_.vertexRanges.size()) < vertexCount)
    return false;

  // Every vertex belongs to the one render item whose triangles use it.
  std::vector<int32_t> owner(static_cast<size_t>(vertexCount), -1);
  for (int32_t item = 0; item < GetRenderItemCount(); ++item) {
    const CAGPIndexBufferRange& range = *itemRanges_[static_cast<size_t>(item)];
    for (int32_t k = range.start; k < range.start + range.count; ++k) {
      // A palette slot is stored in the vertex and means something only within one item's palette.
      // A vertex shared by two items would need two different slots, so the mesh is refused.
      int32_t& slot = owner[indices[static_cast<size_t>(k)]];
      if (slot == -1) {
        slot = item;
      } else if (slot != item) {
        if (gConsole)
          gConsole->print(1,
                          "Mesh %s invalid for hardware skinning. Two subobjects contain the same vertex.\n",
                          GetTemplateName().c_str());
        return false;
      }
    }
  }

  // Starting from zeros gives the unused influence places slot 0 with weight 0, so a vertex with
  // two bones needs no further filling.
  std::vector<float> data(static_cast<size_t>(vertexCount) * kSkinnedVertexFloats, 0.0f);
  for (int32_t v = 0; v < vertexCount; ++v) {
    std::memcpy(&data[static_cast<size_t>(v) * kSkinnedVertexFloats], &source[static_cast<size_t>(v)],
                sizeof(CVertex32));
  }
  // The palettes: bones in order of first use by the item's vertices, walked in index order.
  itemPalettes_.assign(renderItems_.size(), {});
  std::vector<bool> done(static_cast<size_t>(vertexCount), false);
  const int32_t influenceCount = static_cast<int32_t>(mesh_.influences.size());
  std::vector<CMeshInfluence> weights;
  for (int32_t item = 0; item < GetRenderItemCount(); ++item) {
    std::vector<uint8_t>& palette = itemPalettes_[static_cast<size_t>(item)];
    const CAGPIndexBufferRange& range = *itemRanges_[static_cast<size_t>(item)];
    for (int32_t k = range.start; k < range.start + range.count; ++k) {
      const uint16_t v = indices[static_cast<size_t>(k)];
      // A vertex usually appears in several triangles but is filled once. One list serves all
      // items because the ownership check above has shown that no vertex belongs to two.
      if (done[v]) continue;
      done[v] = true;
      const CMeshVertexRange& influences = mesh_.vertexRanges[v];
      weights.clear();
      for (int32_t i = std::max(influences.first, 0);
           i < influences.first + influences.count && i < influenceCount; ++i) {
        const CMeshInfluence& influence = mesh_.influences[static_cast<size_t>(i)];
        // The palette stores bones as bytes, so influences outside 0 to 255 are left out before
        // the weights are scaled.
        if (influence.skinIndex >= 0 && influence.skinIndex <= 255) weights.push_back(influence);
      }
      // Room for four: the heaviest stay, scaled back to a sum of 1.
      std::stable_sort(weights.begin(), weights.end(),
                       [](const CMeshInfluence& a, const CMeshInfluence& b) { return a.weight > b.weight; });
      // The cut comes before the palette is filled, so a bone whose influence is dropped here
      // takes no palette slot on this vertex's account.
      if (weights.size() > static_cast<size_t>(kMaxWeightsPerVertex)) weights.resize(kMaxWeightsPerVertex);
      // For weights 0.4, 0.3, 0.2, 0.06 and 0.04 the last is dropped, the sum is 0.96, and the
      // first is stored as 0.4 / 0.96, about 0.417.
      float sum = 0.0f;
      for (const CMeshInfluence& w : weights) sum += w.weight;
      float* out = &data[static_cast<size_t>(v) * kSkinnedVertexFloats];
      for (size_t w = 0; w < weights.size(); ++w) {
        const uint8_t bone = static_cast<uint8_t>(weights[w].skinIndex);
        auto at = std::find(palette.begin(), palette.end(), bone);
        if (at == palette.end()) at = palette.insert(palette.end(), bone);
        // The vertex holds the position in the item's palette and not the bone number. If an
        // item's vertices use bones 7, 3 and 7 in that order, the palette is {7, 3} and the slots
        // are 0, 1 and 0.
        out[8 + w] = static_cast<float>(at - palette.begin());
        out[12 + w] = sum > 0.0f ? weights[w].weight / sum : 0.0f;
      }
    }
  }

  vertexBuffer_ = std::make_unique<CVertexBuffer>(true);
  vertexBuffer_->SetData(VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_SKINNING, vertexCount, data.data(),
                         true);
  vertexBuffer_->Upload(false);
  for (int32_t item = 0; item < GetRenderItemCount(); ++item) {
    CRenderItem& renderItem = *renderItems_[static_cast<size_t>(item)];
    const std::vector<uint8_t>& palette = itemPalettes_[static_cast<size_t>(item)];
    renderItem.vertexBuffer = vertexBuffer_.get();
    // The item borrows the palette's memory, so itemPalettes_ must not be resized or refilled
    // while the items are in use. The edge items of a skinned mesh borrow the same memory.
    renderItem.bonePalette = palette.empty() ? nullptr : palette.data();
    renderItem.boneCount = static_cast<uint8_t>(palette.size());
  }
  hardwareSkinned_ = true;
  return true;
}

// Without hardware skinning all edges go into a single line item over the main vertex buffer,
// because no palette has to be switched between them.
void CMeshTemplate::BuildEdgeRenderData() {
  if (mesh_.GetVertexCount() == 0 || mesh_.GetEdgeCount() == 0) return;
  if (hardwareSkinned_) {
    BuildSkinnedEdgeRenderData();
    return;
  }
  // The vertices of the triangles that are drawn at some time (not of mode 0 or 3).
  std::vector<bool> marked(static_cast<size_t>(mesh_.GetVertexCount()), false);
  for (int32_t m = 0; m < mesh_.GetMaterialCount(); ++m) {
    const int32_t mode = mesh_.materials[static_cast<size_t>(m)].enabledMode;
    if (mode == 0 || mode == 3) continue;
    int32_t begin = 0;
    int32_t end = 0;
    MaterialRange(mesh_, m, begin, end);
    for (int32_t t = begin; t < end; ++t) {
      for (uint16_t v : mesh_.triangles[static_cast<size_t>(t)].v) {
        if (v < marked.size()) marked[v] = true;
      }
    }
  }
  std::vector<uint16_t> lines;
  for (const CMeshEdge& edge : mesh_.edges) {
    const bool a = edge.v[0] < marked.size() && marked[edge.v[0]];
    const bool b = edge.v[1] < marked.size() && marked[edge.v[1]];
    // One marked end is enough to keep an edge; it is dropped only if neither end belongs to a
    // triangle that can be drawn.
    if (!a && !b) continue;
    lines.push_back(edge.v[0]);
    lines.push_back(edge.v[1]);
  }
  if (lines.empty()) return;
  edgeIndexBuffer_ = std::make_unique<CAGPIndexBuffer>(true);
  edgeIndexBuffer_->SetIndices(static_cast<int>(lines.size()), lines.data(), true);
  auto range = std::make_unique<CAGPIndexBufferRange>(edgeIndexBuffer_.get(), PRIM_LINES);
  range->SetRange(0, static_cast<int>(lines.size()));
  edgeItems_.push_back(std::make_unique<CRenderItem>(range.get(), vertexBuffer_.get(), nullptr));
  edgeRanges_.push_back(std::move(range));
  edgeIndexBuffer_->Upload(false);
}

void CMeshTemplate::BuildSkinnedEdgeRenderData() {
  // Each vertex to the last render item that uses it; an edge goes to the item that holds both ends.
  const uint16_t* indices = indexBuffer_ ? indexBuffer_->GetIndices() : nullptr;
  // The triangle list is read back from the index buffer, as PrepareData's own list is not kept.
  // Without it the vertices cannot be matched to items and no edges are made.
  if (!indices) return;
  std::vector<int32_t> owner(static_cast<size_t>(mesh_.GetVertexCount()), -1);
  for (int32_t item = 0; item < GetRenderItemCount(); ++item) {
    const CAGPIndexBufferRange& range = *itemRanges_[static_cast<size_t>(item)];
    for (int32_t k = range.start; k < range.start + range.count; ++k) {
      if (indices[k] < owner.size()) owner[indices[k]] = item;
    }
  }
  std::vector<std::vector<uint16_t>> groups(renderItems_.size());
  for (const CMeshEdge& edge : mesh_.edges) {
    if (edge.v[0] >= owner.size() || edge.v[1] >= owner.size()) continue;
    const int32_t item = owner[edge.v[0]];
    // Both ends must be read through the same palette, so an edge between two items, or with an
    // end that no item uses, is left out.
    if (item < 0 || item != owner[edge.v[1]]) continue;
    groups[static_cast<size_t>(item)].push_back(edge.v[0]);
    groups[static_cast<size_t>(item)].push_back(edge.v[1]);
  }
  std::vector<uint16_t> lines;
  for (const auto& group : groups) lines.insert(lines.end(), group.begin(), group.end());
  if (lines.empty()) return;
  edgeIndexBuffer_ = std::make_unique<CAGPIndexBuffer>(true);
  edgeIndexBuffer_->SetIndices(static_cast<int>(lines.size()), lines.data(), true);
  int32_t first = 0;
  for (size_t item = 0; item < groups.size(); ++item) {
    const int32_t count = static_cast<int32_t>(groups[item].size());
    // An item without edges gets no line item, so positions in edgeItems_ need not match those in
    // renderItems_. Groups of 6, 0 and 4 indices give two items, with ranges starting at 0 and 6.
    if (count == 0) continue;
    auto range = std::make_unique<CAGPIndexBufferRange>(edgeIndexBuffer_.get(), PRIM_LINES);
    range->SetRange(first, count);
    first += count;
    auto line = std::make_unique<CRenderItem>(range.get(), vertexBuffer_.get(), nullptr);
    const std::vector<uint8_t>& palette = GetRenderItemPalette(static_cast<int32_t>(item));
    line->bonePalette = palette.empty() ? nullptr : palette.data();
    line->boneCount = static_cast<uint8_t>(palette.size());
    edgeItems_.push_back(std::move(line));
    edgeRanges_.push_back(std::move(range));
  }
  edgeIndexBuffer_->Upload(false);
}

// ---- merged geometry ----------------------------------------------------------------------------------

int32_t CMeshTemplate::GetBatchRenderItemCount(int32_t batch) const {
  // Batch 0 is the template's own items and buffers, and batch n above 0 is extraBatches_[n - 1].
  // The other batch getters number them in the same way.
  if (batch == 0) return GetRenderItemCount();
  if (batch < 0 || batch >= GetBatchCount()) return 0;
  return static_cast<int32_t>(extraBatches_[static_cast<size_t>(batch - 1)]->items.size());
}

CRenderItem* CMeshTemplate::GetBatchRenderItem(int32_t batch, int32_t index) const {
  if (batch == 0) return GetRenderItem(index);
  if (index < 0 || index >= GetBatchRenderItemCount(batch)) return nullptr;
  return extraBatches_[static_cast<size_t>(batch - 1)]->items[static_cast<size_t>(index)].get();
}

CVertexBuffer* CMeshTemplate::GetBatchVertexBuffer(int32_t batch) const {
  if (batch == 0) return vertexBuffer_.get();
  if (batch < 0 || batch >= GetBatchCount()) return nullptr;
  return extraBatches_[static_cast<size_t>(batch - 1)]->vertices.get();
}

CVertexBuffer* CMeshTemplate::GetBatchLightmapBuffer(int32_t batch) const {
  if (batch == 0) return lightmapBuffer_.get();
  if (batch < 0 || batch >= GetBatchCount()) return nullptr;
  return extraBatches_[static_cast<size_t>(batch - 1)]->lightmaps.get();
}

CAGPIndexBuffer* CMeshTemplate::GetBatchIndexBuffer(int32_t batch) const {
  if (batch == 0) return indexBuffer_.get();
  if (batch < 0 || batch >= GetBatchCount()) return nullptr;
  return extraBatches_[static_cast<size_t>(batch - 1)]->indices.get();
}

// Merges the placed copies into few draws: it works out what each copy shows, packs whole copies
// into batches, then writes their transformed vertices and indices. PrepareData must have run,
// since the render items supply the grouping. The first batch replaces the contents of the
// template's own buffers.
void CMeshTemplate::BuildBatchedGeometry(const std::vector<BatchPlacement>& placements) {
  extraBatches_.clear();
  ++batchGeneration_;
  // Emptied before any return, so with no placements the template's items draw nothing instead of
  // the previous content.
  for (auto& range : itemRanges_) range->start = range->count = 0;
  const int32_t vertexCount = mesh_.GetVertexCount();
  const int32_t triangleCount = mesh_.GetTriangleCount();
  // The skinned items read 64-byte vertices; merged copies are plain 32-byte ones.
  if (placements.empty() || vertexCount == 0 || triangleCount == 0 || renderItems_.empty() ||
      hardwareSkinned_)
    return;

  // The item of each material: the first whose material looks the same; -1 skips the material.
  const int32_t materialCount = mesh_.GetMaterialCount();
  std::vector<int32_t> itemOf(static_cast<size_t>(materialCount), -1);
  for (int32_t m = 0; m < materialCount; ++m) {
    for (int32_t i = 0; i < GetRenderItemCount(); ++i) {
      const int32_t first = itemMaterials_[static_cast<size_t>(i)];
      // Blended materials are not excluded here as they are in PrepareData. If two of them look
      // alike, both go to the first one's item and the later item's range stays empty.
      if (SameLook(mesh_.materials[static_cast<size_t>(m)], mesh_.materials[static_cast<size_t>(first)])) {
        itemOf[static_cast<size_t>(m)] = i;
        break;
      }
    }
  }
  const int32_t everyNth = CountEveryNthMaterials();

  // Per placement: the materials it shows and the vertices their triangles use.
  struct Placed {
    std::vector<int32_t> materials;
    int32_t vertices = 0;
  };
  std::vector<Placed> placed(placements.size());
  // Holds the last placement that counted each vertex. Stamping with the placement's index makes
  // the array valid for the next one without clearing it.
  std::vector<int32_t> seen(static_cast<size_t>(vertexCount), -1);
  for (size_t p = 0; p < placements.size(); ++p) {
    int32_t counter = 0;
    for (int32_t m = 0; m < materialCount; ++m) {
      const bool shown =
          EnabledForPlacement(mesh_.materials[static_cast<size_t>(m)], placements[p].destroyed,
                              Random_destruction_shader != 0, placements[p].randomNumber, counter, everyNth);
      // EnabledForPlacement has already run by this point, so its counter stays in step even for
      // materials skipped here.
      if (!shown || itemOf[static_cast<size_t>(m)] < 0) continue;
      placed[p].materials.push_back(m);
      int32_t begin = 0;
      int32_t end = 0;
      MaterialRange(mesh_, m, begin, end);
      for (int32_t t = begin; t < end; ++t) {
        for (uint16_t v : mesh_.triangles[static_cast<size_t>(t)].v) {
          if (v >= vertexCount || seen[v] == static_cast<int32_t>(p)) continue;
          seen[v] = static_cast<int32_t>(p);
          ++placed[p].vertices;
        }
      }
    }
  }

  // Batches of whole placements, each within the reach of 16-bit indices.
  std::vector<std::pair<size_t, size_t>> batches;  // [first, end) placements
  size_t first = 0;
  int32_t used = 0;
  for (size_t p = 0; p < placements.size(); ++p) {
    // A copy is never split. Were the limit 100, copies of 60, 30 and 50 vertices would give the
    // batches [0, 2) and [2, 3), as 90 fits and 140 does not. The p > first test lets a copy that
    // is too large alone form its own batch instead of closing an empty one.
    if (used + placed[p].vertices > kMaxBatchVertices && p > first) {
      batches.emplace_back(first, p);
      first = p;
      used = 0;
    }
    used += placed[p].vertices;
  }
  // Closes the last batch, which the loop leaves open. There is at least one placement, so this
  // range is never empty.
  batches.emplace_back(first, placements.size());

  const bool withLightmaps = lightmapBuffer_ != nullptr && mesh_.hasLightmapUVs &&
                             static_cast<int32_t>(mesh_.lightmapUVs.size()) >= vertexCount;
  const int32_t itemCount = GetRenderItemCount();
  for (size_t b = 0; b < batches.size(); ++b) {
    // The item ranges one after another, then each placement's triangles into its item's range.
    std::vector<int32_t> itemTriangles(static_cast<size_t>(itemCount), 0);
    for (size_t p = batches[b].first; p < batches[b].second; ++p) {
      for (int32_t m : placed[p].materials) {
        int32_t begin = 0;
        int32_t end = 0;
        MaterialRange(mesh_, m, begin, end);
        itemTriangles[static_cast<size_t>(itemOf[static_cast<size_t>(m)])] += end - begin;
      }
    }
    std::vector<int32_t> itemStart(static_cast<size_t>(itemCount), 0);
    int32_t total = 0;
    for (int32_t i = 0; i < itemCount; ++i) {
      // Item triangles of 2, 0 and 3 give starts 0, 6 and 6 and a total of 15 indices.
      itemStart[static_cast<size_t>(i)] = total;
      total += itemTriangles[static_cast<size_t>(i)] * 3;
    }
    std::vector<uint16_t> indices(static_cast<size_t>(total));
    // The cursors move on as triangles are written, while itemStart keeps the beginnings that the
    // ranges need afterwards.
    std::vector<int32_t> cursor = itemStart;
    std::vector<CVertex32> vertices;
    std::vector<CLightmapUV> lightmaps;
    std::vector<int32_t> remap(static_cast<size_t>(vertexCount), -1);
    for (size_t p = batches[b].first; p < batches[b].second; ++p) {
      // Every copy has its own transformed vertices, so the numbering starts afresh for each.
      // Within one copy, vertices shared by triangles or materials are still written once.
      std::fill(remap.begin(), remap.end(), -1);
      const BatchPlacement& placement = placements[p];
      const Matrix lightmapMatrix = placement.lightmapMatrix ? *placement.lightmapMatrix : Matrix::Identity();
      for (int32_t m : placed[p].materials) {
        int32_t begin = 0;
        int32_t end = 0;
        MaterialRange(mesh_, m, begin, end);
        int32_t& at = cursor[static_cast<size_t>(itemOf[static_cast<size_t>(m)])];
        for (int32_t t = begin; t < end; ++t) {
          for (uint16_t v : mesh_.triangles[static_cast<size_t>(t)].v) {
            // An index past the vertices is drawn as vertex 0. The triangle keeps its three places
            // in the list, which itemTriangles has already counted.
            if (v >= vertexCount) v = 0;
            if (remap[v] < 0) {
              remap[v] = static_cast<int32_t>(vertices.size());
              const CVertex32& in = mesh_.vertices[v];
              CVertex32 out = in;
              float xyz[3];
              TransformPoint(placement.matrix, in.x, in.y, in.z, xyz);
              out.x = xyz[0], out.y = xyz[1], out.z = xyz[2];
              TransformNormal(placement.matrix, in.nx, in.ny, in.nz, xyz);
              out.nx = xyz[0], out.ny = xyz[1], out.nz = xyz[2];
              vertices.push_back(out);
              // Pushed in step with the vertex, so that both buffers stay aligned index for index.
              if (withLightmaps) {
                const CLightmapUV& uv = mesh_.lightmapUVs[v];
                TransformPoint(lightmapMatrix, uv.u, uv.v, 0.0f, xyz);
                lightmaps.push_back({xyz[0], xyz[1]});
              }
            }
            // The number fits in 16 bits: batches are closed at the vertex limit, and a copy alone
            // in a batch cannot use more distinct vertices than its own 16-bit indices can name.
            indices[static_cast<size_t>(at++)] = static_cast<uint16_t>(remap[v]);
          }
        }
      }
    }
    // A batch in which nothing shows gets no buffers. If it is the first one, the template's
    // ranges stay at the zero counts set at the start.
    if (vertices.empty() || indices.empty()) continue;

    CVertexBuffer* vb = nullptr;
    CVertexBuffer* lb = nullptr;
    CAGPIndexBuffer* ib = nullptr;
    ExtraBatch* extra = nullptr;
    if (b == 0) {
      // A template that is not static has had no vertex buffer until now. The index buffer is
      // there already, because the render items were built over it.
      if (!vertexBuffer_) vertexBuffer_ = std::make_unique<CVertexBuffer>(true);
      vb = vertexBuffer_.get();
      lb = withLightmaps ? lightmapBuffer_.get() : nullptr;
      ib = indexBuffer_.get();
    } else {
      extraBatches_.push_back(std::make_unique<ExtraBatch>());
      extra = extraBatches_.back().get();
      extra->vertices = std::make_unique<CVertexBuffer>(true);
      if (withLightmaps) extra->lightmaps = std::make_unique<CVertexBuffer>(true);
      extra->indices = std::make_unique<CAGPIndexBuffer>(true);
      vb = extra->vertices.get();
      lb = extra->lightmaps.get();
      ib = extra->indices.get();
    }
    // Merged copies are passed without tangent frames, unlike the single mesh in PrepareData.
    vb->SetInterleaved32(static_cast<int>(vertices.size()), vertices.data(), nullptr);
    vb->Upload(false);
    if (lb) {
      lb->SetData(VB_TEXCOORD0, static_cast<int>(lightmaps.size()), lightmaps.data(), true);
      lb->Upload(false);
    }
    ib->SetIndices(static_cast<int>(indices.size()), indices.data(), true);
    for (int32_t i = 0; i < itemCount; ++i) {
      const int32_t start = itemStart[static_cast<size_t>(i)];
      const int32_t count = itemTriangles[static_cast<size_t>(i)] * 3;
      if (b == 0) {
        // For the first batch the existing items are pointed at the new content, which keeps their
        // addresses and materials.
        itemRanges_[static_cast<size_t>(i)]->SetRange(start, count);
        renderItems_[static_cast<size_t>(i)]->vertexBuffer = vb;
        renderItems_[static_cast<size_t>(i)]->secondVertexBuffer = lb;
        continue;
      }
      auto range = std::make_unique<CAGPIndexBufferRange>(ib, PRIM_TRIANGLES);
      range->SetRange(start, count);
      auto item = std::make_unique<CRenderItem>(*renderItems_[static_cast<size_t>(i)]);
      const int32_t material = itemMaterials_[static_cast<size_t>(i)];
      // Applied again on the copy so that it takes a counted effect reference of its own.
      ApplyMaterial(*item, mesh_.materials[static_cast<size_t>(material)]);
      item->primitives = range.get();
      item->vertexBuffer = vb;
      item->secondVertexBuffer = lb;
      // The item refers to the range by plain pointer, so the batch owns both. Ranges and items
      // have the same order as the template's items, including those with a count of 0.
      extra->ranges.push_back(std::move(range));
      extra->items.push_back(std::move(item));
    }
    ib->Upload(false);
  }
  // Set only when copies were really merged; the early return above leaves the flag as it was.
  batched_ = true;
}

bool CMeshTemplate::UsesSpecularSource() const {
  for (int32_t i = 0; i < GetRenderItemCount(); ++i) {
    const CRenderItem* item = GetRenderItem(i);
    if (item && item->effect && item->effect->UsesSpecularSource()) return true;
  }
  return false;
}

const char* CMeshTemplate::GetInfoText() const {
  CMeshLightmapHooks* hooks = GetMeshLightmapHooks();
  const int32_t size = hooks ? hooks->GetAutoLightmapSize(mesh_) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "default [%d]", size);
  // The text is kept in a member because the caller gets a pointer into it, which stays good until
  // the next call changes the string. Without lightmap hooks it reads "default [0]".
  infoText_ = text;
  return infoText_.c_str();
}

std::string CMeshTemplate::GetDiagnosticText() const {
  constexpr int32_t kStaticFace = 3;
  constexpr int32_t kDynamicFaceImmovable = 6;
  constexpr int32_t kMaxCollidingTriangles = 20;
  bool unset = false;
  bool invisibleBarrier = false;
  int32_t colliding = 0;
  for (int32_t m = 0; m < mesh_.GetMaterialCount(); ++m) {
    const CMeshMaterial& material = mesh_.materials[static_cast<size_t>(m)];
    // One material with environment value 255 is enough to report the mesh as unset.
    unset |= material.environmentMaterial == 255;
    const bool neverDrawn = material.enabledMode == 0 || material.enabledMode == 3;
    invisibleBarrier |= neverDrawn && material.obstacle != 0 && material.obstacle != 2;
    // Counts the triangles of materials whose obstacle value is not 0, 3 or 5. The sum runs over
    // all materials, so 12 and 13 triangles are reported together as 25.
    if (material.obstacle != 0 && material.obstacle != 3 && material.obstacle != 5) {
      int32_t begin = 0;
      int32_t end = 0;
      MaterialRange(mesh_, m, begin, end);
      colliding += end - begin;
    }
  }
  std::string text;
  auto add = [&text](const std::string& problem) {
    if (!text.empty()) text += ",";
    text += problem;
  };
  if (unset) add("materials unset");
  if (invisibleBarrier) add("invisible bullet barrier");
  // Exactly 20 triangles still pass and 21 are reported, and only for the two collision types that
  // use the faces.
  if (colliding > kMaxCollidingTriangles &&
      (Collision_Type == kStaticFace || Collision_Type == kDynamicFaceImmovable)) {
    add("collision geometry too complex (" + std::to_string(colliding) + ")");
  }
  if (needsLightmapUVs_ && IsDynamicCollision()) add("lightmaps on movable");
  // Problems are joined by commas, as in "materials unset,lightmaps on movable"; a mesh without
  // any gives "ok".
  return text.empty() ? "ok" : text;
}

// Applies changed material settings to the existing items without rebuilding buffers. Each item
// takes the settings of its group's first material, and the grouping stays as it was, so a change
// that makes grouped materials differ needs PrepareData. Items of the extra batches are not
// touched.
void CMeshTemplate::RefreshMaterials() {
  for (int32_t i = 0; i < GetRenderItemCount(); ++i) {
    const int32_t material = itemMaterials_[static_cast<size_t>(i)];
    if (material < 0 || material >= mesh_.GetMaterialCount()) continue;
    ApplyMaterial(*renderItems_[static_cast<size_t>(i)], mesh_.materials[static_cast<size_t>(material)]);
  }
}
