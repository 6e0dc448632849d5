// The mesh template's render data: the main mesh's drawn materials grouped into render items over one
// index buffer, the static vertex buffer and the lightmap-coordinate buffer, and the hardware-skinning
// checks that guard them.

#include <algorithm>
#include <cstring>
#include <string>

#include "app/log/Console.h"
#include "mesh/MeshTemplate.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectTypes.h"

namespace {

constexpr int32_t kCharacterTypeBit = 0x40;

// Materials that may share one render item: the same texture, sides, obstacle mode and effects.
bool SameLook(const CMeshMaterial& a, const CMeshMaterial& b) {
  return a.textureName == b.textureName && a.textureKind == b.textureKind && a.twoSided == b.twoSided &&
         a.obstacle == b.obstacle && a.shaderName == b.shaderName &&
         a.advancedShaderName == b.advancedShaderName;
}

// The triangles [begin, end) of material i; the batches follow one another in triangle order.
void MaterialRange(const CMeshData& mesh, int32_t material, int32_t& begin, int32_t& end) {
  begin = material == 0 ? 0 : mesh.materials[static_cast<size_t>(material - 1)].endTriangle;
  end = mesh.materials[static_cast<size_t>(material)].endTriangle;
  begin = std::clamp(begin, 0, mesh.GetTriangleCount());
  end = std::clamp(end, begin, mesh.GetTriangleCount());
}

bool IsSkinningMaterial(const CMeshMaterial& material) {
  return material.effect && material.effect->IsValid() && gHardwareShaderManager.PixelShadersEnabled() &&
         material.effect->UsesSkinning();
}

// A counted reference to the material's effect for a render item; null when it has none.
CRenderEffect* CountedEffect(const CMeshMaterial& material) {
  if (!material.effect || !material.effect->GetName()) return nullptr;
  return gHardwareShaderManager.FindEffect(material.effect->GetName(), true);
}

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
  const bool physicsAsset = Karma_asset_database.Get() && Karma_asset_database.Get()[0] &&
                            Karma_asset_name.Get() && Karma_asset_name.Get()[0] && mesh_.skinnedBoneCount > 1;
  if (physicsAsset) return false;
  return std::none_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot != nullptr; });
}

int32_t CMeshTemplate::GetMaxBonesPerVertex() const {
  int32_t most = 0;
  for (const CMeshVertexRange& range : mesh_.vertexRanges) most = std::max(most, range.count);
  return most;
}

int32_t CMeshTemplate::CountTrianglesWithinBoneLimit(const CMeshData& mesh, int32_t begin, int32_t end,
                                                     int32_t limit) {
  std::vector<int32_t> bones;
  const int32_t vertexCount = static_cast<int32_t>(mesh.vertexRanges.size());
  const int32_t influenceCount = static_cast<int32_t>(mesh.influences.size());
  for (int32_t t = begin; t < end; ++t) {
    for (uint16_t v : mesh.triangles[static_cast<size_t>(t)].v) {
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

void CMeshTemplate::ReleaseData() {
  hardwareSkinned_ = usesLights_ = needsLightmapUVs_ = staticData_ = false;
  solidShadow_ = true;
  renderItems_.clear();
  // The records are kept in an array: unlink them before they go, so that none deletes another.
  for (auto& range : itemRanges_) range->next = nullptr;
  itemRanges_.clear();
  itemMaterials_.clear();
  vertexBuffer_.reset();
  lightmapBuffer_.reset();
  indexBuffer_.reset();
}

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
  std::vector<bool> taken(static_cast<size_t>(materialCount), false);
  std::vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(mesh_.GetTriangleCount()) * 3);
  indexBuffer_ = std::make_unique<CAGPIndexBuffer>(true);
  struct Group {
    int32_t material;
    int32_t first;
    int32_t count;
  };
  std::vector<Group> groups;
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
    for (int32_t other = m + 1; other < materialCount; ++other) {
      if (!taken[static_cast<size_t>(other)] &&
          SameLook(material, mesh_.materials[static_cast<size_t>(other)])) {
        taken[static_cast<size_t>(other)] = true;
        append(other);
      }
    }
    groups.push_back({m, first, static_cast<int32_t>(indices.size()) - first});
    if (material.twoSided != mesh_.materials.front().twoSided) solidShadow_ = false;
  }
  if (indices.empty()) {
    ReleaseData();
    return;
  }
  indexBuffer_->SetIndices(static_cast<int>(indices.size()), indices.data(), true);

  // The vertices the triangles reach: the highest index used plus one.
  const int32_t vertexCount = std::min(
      static_cast<int32_t>(*std::max_element(indices.begin(), indices.end())) + 1, mesh_.GetVertexCount());
  if (staticData_ && !hardwareSkinned_ && vertexCount > 0) {
    vertexBuffer_ = std::make_unique<CVertexBuffer>(true);
    vertexBuffer_->SetInterleaved32(vertexCount, mesh_.vertices.data(), nullptr);
    vertexBuffer_->Upload(false);
  }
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
  for (const Group& group : groups) {
    auto range = std::make_unique<CAGPIndexBufferRange>(indexBuffer_.get(), PRIM_TRIANGLES);
    range->SetRange(group.first, group.count);
    auto item = std::make_unique<CRenderItem>(range.get(), vertexBuffer_.get(), lightmapBuffer_.get());
    const CMeshMaterial& material = mesh_.materials[static_cast<size_t>(group.material)];
    item->SetCountedEffect(CountedEffect(material));
    item->SetBoundsToPoint(centre);
    if (material.effect) {
      usesLights_ |= material.effect->NeedsGLLights();
      anyLightmap |= material.effect->NeedsLightmap();
    }
    renderItems_.push_back(std::move(item));
    itemRanges_.push_back(std::move(range));
    itemMaterials_.push_back(group.material);
  }
  needsLightmapUVs_ = anyLightmap && lightmapBuffer_ != nullptr;
  indexBuffer_->Upload(false);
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
    unset |= material.environmentMaterial == 255;
    const bool neverDrawn = material.enabledMode == 0 || material.enabledMode == 3;
    invisibleBarrier |= neverDrawn && material.obstacle != 0 && material.obstacle != 2;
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
  if (colliding > kMaxCollidingTriangles &&
      (Collision_Type == kStaticFace || Collision_Type == kDynamicFaceImmovable)) {
    add("collision geometry too complex (" + std::to_string(colliding) + ")");
  }
  if (needsLightmapUVs_ && IsDynamicCollision()) add("lightmaps on movable");
  return text.empty() ? "ok" : text;
}

void CMeshTemplate::RefreshMaterials() {
  for (int32_t i = 0; i < GetRenderItemCount(); ++i) {
    const int32_t material = itemMaterials_[static_cast<size_t>(i)];
    if (material < 0 || material >= mesh_.GetMaterialCount()) continue;
    renderItems_[static_cast<size_t>(i)]->SetCountedEffect(
        CountedEffect(mesh_.materials[static_cast<size_t>(material)]));
  }
}
