// The mesh object's render items: one list per way of drawing the object (normal drawing, depth fill
// before blending, drawing into shadow textures, wireframe, and the editor's four display modes), each
// item made from the template's shared item for one material group, placed by the object's own matrix,
// and the members of merged objects.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"

namespace {

// "Use_Z_fill_for_blending" values.
constexpr int32_t kZFillDisable = 0;
constexpr int32_t kZFillForce = 2;
// "Dynamic_shadow" of the template: "Disable".
constexpr int32_t kShadowDisable = 0;
// "Receive_dynamic_shadow": "none".
constexpr int32_t kReceiveNone = 0;
// "Optimizable_hierarchy": "Dynamic mesh".
constexpr int32_t kDynamicMesh = 4;
// Vertex formats: position, normal and texture coordinates, with tangent frames or without.
constexpr int32_t kFormatWithTangents = 519;
constexpr int32_t kFormatPlain = 7;
// The effect that skins the wireframe lines of hardware-skinned templates.
constexpr const char* kSkinnedWireframeEffect = "HWSkin_Wireframe";
// Optimisation roles.
constexpr int32_t kRoleMember = 1;
constexpr int32_t kRoleMerged = 3;

bool IsEnabledMode(int32_t mode) {
  return mode != 0 && mode != 3;
}

// A counted built-in effect of the registry (null before it starts).
CRenderEffect* BuiltIn(int index) {
  return gHardwareShaderManager.IsInitialised() ? gHardwareShaderManager.GetBuiltInEffect(index) : nullptr;
}

// The effect the item had, with a count of its own for the copy.
CRenderEffect* CountedCopy(const CRenderEffect* effect) {
  if (!effect || !effect->GetName() || !gHardwareShaderManager.IsInitialised()) return nullptr;
  return gHardwareShaderManager.FindEffect(effect->GetName(), true);
}

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

}  // namespace

float Determinant3x3(const float m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void CMeshObject::ReleaseRenderData() {
  for (CRenderItemList& list : renderLists_) list.clear();
  ReleaseItemTextures();
  animationBufferOffset_ = 0;
  animationBufferStamp_ = 0;
  skinnedVertices_ = nullptr;
  bufferVertices_ = nullptr;
  skinnedThisFrame_ = 0;
  mergedDirty_ = 0;
  shadowReceiving_ = false;
  CBaseObject::ReleaseRenderData();
}

void CMeshObject::ReleaseItemTextures() {
  if (gTextureManager) {
    for (int32_t id : itemTextures_) gTextureManager->UnbindTexture(id);
  }
  itemTextures_.clear();
}

// The template's shared items carry no texture of their own: each main item binds its material's
// texture into slot 0 of its parameter block.
void CMeshObject::AcquireItemTextures() {
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || !gTextureManager) return;
  const CMeshData& mesh = tmpl->GetMesh();
  std::vector<int32_t> glNames(static_cast<size_t>(mesh.GetMaterialCount()), 0);
  for (int32_t m = 0; m < mesh.GetMaterialCount(); ++m) {
    const CMeshMaterial& material = mesh.materials[static_cast<size_t>(m)];
    if (material.textureName.empty()) continue;
    const int32_t kind = material.textureKind == 1 ? TEXTURE_CHARACTER : TEXTURE_OBJECT;
    const int32_t registered = gTextureManager->RegisterTexture(material.textureName.c_str(), kind);
    const int32_t id = gTextureManager->LoadTexture(registered, 0);
    CTexture* texture = id > 0 ? gTextureManager->GetTexture(id) : nullptr;
    if (!texture) continue;
    texture->Bind();
    itemTextures_.push_back(id);
    glNames[static_cast<size_t>(m)] = static_cast<int32_t>(gTextureManager->GetGLName(id));
  }
  // The main, depth-fill and shadow-caster items of a material share its texture.
  for (int32_t list : {LIST_MAIN, LIST_DEPTH_FILL, LIST_SHADOW_CASTER}) {
    for (const auto& item : renderLists_[static_cast<size_t>(list)]) {
      const int32_t material = item->material;
      if (material >= 0 && material < static_cast<int32_t>(glNames.size()) &&
          item->params.textureNames[0] <= 0)
        item->params.textureNames[0] = glNames[static_cast<size_t>(material)];
    }
  }
}

void CMeshObject::PrepareRenderData() {
  ReleaseRenderData();
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || Optimized == kRoleMember) return;

  // Vertex source: the template's static buffer or its 64-byte skinned vertices (the vertex program
  // skins them with the pose's matrices), else the animation buffer that the object refills.
  CVertexBuffer* source = tmpl->GetVertexBuffer();
  const bool hardwareSkinned = source && tmpl->IsHardwareSkinned();
  if (source && (tmpl->IsStaticRenderData() || hardwareSkinned)) {
    animationBufferStamp_ = -1;
    if (hardwareSkinned && !GetCurrentPose()) CreatePoseBuffers();
  } else {
    source = gAnimationBuffer;
    animationBufferStamp_ = 0;
    if (!GetCurrentPose()) CreatePoseBuffers();
  }
  const bool notMirrored = TransformDeterminant(renderMatrix) > 0.0f;
  const bool tangents = tmpl->HasTangentFrames();
  const int32_t format = tangents ? kFormatWithTangents : kFormatPlain;
  const bool receiver = tmpl->Receive_dynamic_shadow != kReceiveNone && !(typeBits & TYPE_BASE_CHARACTER) &&
                        !(typeBits & TYPE_ITEM);
  shadowRecord_.receiver = this;
  shadowReceiving_ = receiver;
  const CMeshData& mesh = tmpl->GetMesh();
  const bool merged = Optimized == kRoleMerged;
  const int32_t everyNth =
      static_cast<int32_t>(std::count_if(mesh.materials.begin(), mesh.materials.end(),
                                         [](const CMeshMaterial& m) { return m.enabledMode == 4; }));
  CBoundingBox bounds;
  GetMyBoundingBox(bounds);
  // The "HWSkin_Wireframe" effect of a hardware-skinned template, when there is a valid one: it draws
  // the constant colour over vertices skinned like the triangles, for the wireframe lines and the
  // shadow silhouettes.
  CRenderEffect* skinnedConstantColour = nullptr;
  if (tmpl->IsHardwareSkinned() && gHardwareShaderManager.IsInitialised()) {
    skinnedConstantColour = gHardwareShaderManager.FindEffect(kSkinnedWireframeEffect, false);
    if (skinnedConstantColour && !skinnedConstantColour->IsValid()) {
      gHardwareShaderManager.ReleaseEffect(skinnedConstantColour);
      skinnedConstantColour = nullptr;
    }
  }

  // Items drawn from the animation buffer read their base offset through the object's slot.
  CVertexBuffer* vertices = source;
  auto place = [&](CMeshRenderItem& item) {
    item.vertexBuffer = vertices;
    item.matrix = &renderMatrix;
    item.bounds = bounds;
    if (vertices == gAnimationBuffer && vertices) {
      static_assert(kFormatWithTangents == (VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TANGENTS));
      static_assert(kFormatPlain == (VB_POSITION | VB_NORMAL | VB_TEXCOORD0));
      item.rawLayout = static_cast<uint16_t>(format);
      item.rawBasePointer = &animationBufferOffset_;
      item.flags |= RI_RAW_BASE_POINTER;
    }
    SetFlag(item, RI_CULL_BACK, notMirrored);
  };

  // A merged object draws every batch of its members' copies: the template's own items (batch 0), then
  // those of the further batches over their own buffers.
  const int32_t batches = merged && source && source == tmpl->GetVertexBuffer() ? tmpl->GetBatchCount() : 1;
  batchGeneration_ = tmpl->GetBatchGeneration();
  for (int32_t batch = 0; batch < batches; ++batch) {
    vertices = batch == 0 ? source : tmpl->GetBatchVertexBuffer(batch);
    CVertexBuffer* lightmapCoordinates = tmpl->GetBatchLightmapBuffer(batch);
    int32_t modeFourSeen = 0;
    for (int32_t i = 0; i < tmpl->GetBatchRenderItemCount(batch); ++i) {
      const CRenderItem* shared = tmpl->GetBatchRenderItem(batch, i);
      const int32_t materialIndex = tmpl->GetRenderItemMaterial(i);
      if (!shared || materialIndex < 0 || materialIndex >= mesh.GetMaterialCount()) continue;
      const CMeshMaterial& material = mesh.materials[static_cast<size_t>(materialIndex)];

      int32_t mode = material.enabledMode;
      if (merged && (mode == 4 || mode == 5)) mode = 2;
      bool enabled = IsEnabledMode(mode);
      if (mode == 4 && tmpl->Random_destruction_shader) {
        enabled = everyNth > 0 && Mesh_random_number % everyNth == modeFourSeen;
      }
      if (material.enabledMode == 4) ++modeFourSeen;

      const bool twoSided = material.twoSided != 0;
      if (enabled) {
        auto item = std::make_unique<CMeshRenderItem>(*shared);
        item->SetCountedEffect(CountedCopy(shared->effect));
        item->secondVertexBuffer = lightmapCoordinates;
        // A lightmapped item draws the main mesh's page (the dummy until one is loaded).
        if (item->secondVertexBuffer && lightmapPages[0] && item->effect && item->effect->NeedsLightmap())
          item->params.textureNames[1] = static_cast<int32_t>(lightmapPages[0]->glName);
        place(*item);
        SetFlag(*item, RI_CULL_OFF, twoSided);
        item->enabledMode = mode;
        item->material = materialIndex;
        item->KeepOwnState();
        renderLists_[LIST_MAIN].push_back(std::move(item));

        const bool fill =
            tmpl->Use_Z_fill_for_blending == kZFillForce ||
            (tmpl->Use_Z_fill_for_blending != kZFillDisable && shared->blendDestination == GL_ZERO);
        if (fill) {
          auto depth = std::make_unique<CMeshRenderItem>(*shared);
          depth->secondVertexBuffer = nullptr;
          place(*depth);
          SetFlag(*depth, RI_COLOUR_WRITE, false);
          SetFlag(*depth, RI_CULL_OFF, twoSided);
          SetFlag(*depth, RI_CULL_BACK, true);
          depth->SetBlendMode(0, false);
          depth->opacity = 1.0f;
          const bool alphaTested = shared->alphaTestMode != 0;
          // The built-in effects draw the rest pose: a hardware-skinned item fills the depth through its
          // material's own skinning effect instead (its colour is not written).
          if (hardwareSkinned) {
            depth->SetCountedEffect(CountedCopy(shared->effect));
          } else {
            depth->SetCountedEffect(
                BuiltIn(alphaTested ? FX_TEXTURE_CONSTANT_COLOR : FX_NO_TEXTURE_CONSTANT_COLOR));
          }
          depth->SetConstantColour(1, 1, 1, 1);
          depth->material = materialIndex;
          depth->KeepOwnState();
          renderLists_[LIST_DEPTH_FILL].push_back(std::move(depth));
        }
      }
      if (tmpl->Dynamic_shadow != kShadowDisable && material.enabledMode != 2) {
        auto caster = std::make_unique<CMeshRenderItem>(*shared);
        caster->secondVertexBuffer = nullptr;
        place(*caster);
        SetFlag(*caster, RI_CULL_OFF, twoSided);
        SetFlag(*caster, RI_CULL_BACK, true);
        SetFlag(*caster, RI_COLOUR_WRITE, true);
        SetFlag(*caster, RI_ALPHA_WRITE, true);
        // The silhouette's alpha goes into the shadow image through the separate alpha blend: without it
        // the image keeps alpha 0 and the receivers' alpha test drops the whole shadow.
        SetFlag(*caster, RI_ALPHA_OUTPUT, true);
        caster->depthFunction = GL_ALWAYS;
        const bool alphaOrBlend = shared->alphaTestMode != 0 || shared->blendDestination != GL_ZERO;
        caster->SetBlendMode(1, shared->alphaTestMode != 0);
        // A hardware-skinned silhouette is drawn in the constant colour by the skinned line effect, which
        // takes the pose like the triangles; the built-in shadow effects would draw the rest pose.
        if (hardwareSkinned && skinnedConstantColour) {
          caster->SetCountedEffect(CountedCopy(skinnedConstantColour));
        } else {
          caster->SetCountedEffect(
              BuiltIn(alphaOrBlend ? FX_SHADOW_ALPHA_FROM_TEXTURE : FX_SHADOW_TO_TEXTURE));
        }
        caster->enabledMode = material.enabledMode;
        caster->material = materialIndex;
        caster->KeepOwnState();
        renderLists_[LIST_SHADOW_CASTER].push_back(std::move(caster));
      }
      // The four editor lists are for the editor's display modes; the game never fills them.
    }
  }

  // Wireframe items over the template's edge items (made outside the game).
  vertices = source;
  for (int32_t i = 0; i < tmpl->GetEdgeRenderItemCount(); ++i) {
    const CRenderItem* shared = tmpl->GetEdgeRenderItem(i);
    if (!shared) continue;
    auto line = std::make_unique<CMeshRenderItem>(*shared);
    place(*line);
    line->secondVertexBuffer = nullptr;
    line->SetCountedEffect(skinnedConstantColour ? CountedCopy(skinnedConstantColour)
                                                 : BuiltIn(FX_NO_TEXTURE_CONSTANT_COLOR));
    line->SetConstantColour(1, 1, 1, 1);
    line->KeepOwnState();
    renderLists_[LIST_WIREFRAME].push_back(std::move(line));
  }
  if (skinnedConstantColour) gHardwareShaderManager.ReleaseEffect(skinnedConstantColour);
  AcquireItemTextures();
  // The items of a merged object draw the members' batched copies: new render data need them built
  // again (the release above cleared the flag the members' game start set).
  if (merged && !mergedMembers_.empty()) mergedDirty_ = 1;
}

void CMeshObject::CollectMergedMember(CMeshObject* member) {
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!member || !tmpl || Optimized != kRoleMerged) return;
  // Each game start collects the members again: one entry each.
  for (const CMergedMember& known : mergedMembers_)
    if (known.member == member) return;
  const CMeshPlacement* placement = tmpl->GetMesh().FindPlacement(member->GetId());
  mergedMembers_.push_back({member, member->GetId(), placement ? placement->matrix : Matrix::Identity()});
}

void CMeshObject::RebuildMergedIfDirty() {
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;
  if (mergedDirty_) {
    mergedDirty_ = 0;
    MergeMembers(*tmpl);
  }
  // Items made from batches the template has made anew since (by this merge or another object's) are
  // made again, for every batch there is now.
  if (Optimized == kRoleMerged && batchGeneration_ != tmpl->GetBatchGeneration()) {
    PrepareRenderData();
    mergedDirty_ = 0;
    renderDataReady = 1;
  }
}

void CMeshObject::MergeMembers(CMeshTemplate& tmpl) {
  // Each member is one placed copy: its render matrix, its placement's lightmap matrix and the state
  // that chooses its materials.
  std::vector<CMeshTemplate::BatchPlacement> placements;
  placements.reserve(mergedMembers_.size());
  for (const CMergedMember& member : mergedMembers_) {
    // A member deleted since it was collected is no longer found under its id.
    const CBaseObject* live = gObjectManager ? gObjectManager->FindObjectByID(member.id) : nullptr;
    if (!live || live != member.member) continue;
    CMeshTemplate::BatchPlacement placement;
    placement.matrix = member.member->renderMatrix;
    placement.lightmapMatrix = &member.matrix;
    placement.destroyed = member.member->Destroyed != 0;
    placement.randomNumber = member.member->Mesh_random_number;
    placements.push_back(placement);
  }
  tmpl.BuildBatchedGeometry(placements);
}

void CMeshObject::NotifyMergedOwner() {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || tmpl->Optimizable_hierarchy != kDynamicMesh || !gObjectManager) return;
  CBaseObject* owner = gObjectManager->FindObjectByID(Optimized_source);
  if (owner && (owner->GetType() & TYPE_MESH) && owner->Optimized == kRoleMerged)
    static_cast<CMeshObject*>(owner)->FlagMergedDirty();
}
