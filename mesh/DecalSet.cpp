// The decal store: groups per texture, the records' order, the fade in and out and the drawing through
// the effects batch.

#include "mesh/DecalSet.h"

#include <algorithm>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"

namespace {

constexpr int kDecalFormat = VB_POSITION | VB_TEXCOORD0 | VB_COLOR;  // 69
constexpr int kAlphaBlend = 4;
constexpr int kTextureConstantColourEffect = 2;
// Decals lie on their surface: they are pulled towards the eye so that they win the depth test.
constexpr float kDecalPolygonOffset = -2.0f;

bool DecalsEnabled() {
  return !gRenderingFeel || gRenderingFeel->Enable_decal_textures != 0;
}

// Sets the opacity byte of the vertices [first, first + count).
void SetAlpha(std::vector<CDecalVertex>& vertices, size_t first, int32_t count, float alpha) {
  const uint32_t colour = DecalColour(alpha);
  const size_t end = std::min(vertices.size(), first + static_cast<size_t>(std::max(count, 0)));
  for (size_t v = first; v < end; ++v) vertices[v].colour = colour;
}

}  // namespace

uint32_t DecalColour(float opacity) {
  const float clamped = std::clamp(std::isfinite(opacity) ? opacity : 0.0f, 0.0f, 1.0f);
  const auto byte = static_cast<uint32_t>(clamped * 255.0f);
  return (byte << 24) | 0x00FFFFFFu;
}

CDecalSet::~CDecalSet() {
  Clear();
}

void CDecalSet::Clear() {
  for (CDecalGroup& group : groups_) {
    if (group.texture == 0 || !gTextureManager) continue;
    if (CTexture* texture = gTextureManager->GetTexture(group.texture)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  groups_.clear();
}

int32_t CDecalSet::GetDecalCount() const {
  int32_t count = 0;
  for (const CDecalGroup& group : groups_) count += static_cast<int32_t>(group.records.size());
  return count;
}

int32_t CDecalSet::FindOrCreateGroup(const char* textureName) {
  if (!gTextureManager || !textureName || !textureName[0]) return -1;
  const int32_t registered = gTextureManager->RegisterTexture(textureName, TEXTURE_OBJECT);
  if (registered <= 0) return -1;
  if (CTexture* texture = gTextureManager->GetTexture(registered)) {
    texture->clampS = true;
    texture->clampT = true;
    texture->filtering = true;
    texture->mipmaps = true;
  }
  const int32_t id = gTextureManager->LoadTexture(registered, TEXTURE_LOAD_NORMAL);
  if (id < 0) return -1;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].texture == id) return static_cast<int32_t>(g);
  }
  CDecalGroup group;
  group.texture = id;
  if (CTexture* texture = gTextureManager->GetTexture(id)) texture->Bind();
  groups_.push_back(std::move(group));
  return static_cast<int32_t>(groups_.size() - 1);
}

void CDecalSet::AddRecord(int32_t groupIndex, const CDecalRecord& record) {
  if (groupIndex < 0 || groupIndex >= GetGroupCount()) return;
  CDecalGroup& group = groups_[static_cast<size_t>(groupIndex)];
  if (record.fadeIn > 0.0f) {
    group.records.push_back(record);
    return;
  }
  // A decal without fade-in joins the steady ones. Its geometry was appended at the end of the lists;
  // when decals still fading in lie behind the steady ones, it moves in front of theirs, so that the
  // geometry keeps the records' order and removal from the front takes the oldest decals' vertices.
  const auto steady =
      static_cast<size_t>(std::clamp(group.steadyCount, 0, static_cast<int32_t>(group.records.size())));
  size_t steadyVertices = 0, steadyIndices = 0;
  for (size_t r = 0; r < steady; ++r) {
    steadyVertices += static_cast<size_t>(group.records[r].vertexCount);
    steadyIndices += static_cast<size_t>(group.records[r].indexCount);
  }
  const size_t vertexCount = static_cast<size_t>(record.vertexCount);
  const size_t indexCount = static_cast<size_t>(record.indexCount);
  if (steady < group.records.size() && vertexCount <= group.vertices.size() &&
      indexCount <= group.indices.size()) {
    const size_t newFirstVertex = group.vertices.size() - vertexCount;
    const size_t newFirstIndex = group.indices.size() - indexCount;
    // The fading decals' geometry moves back by the new decal's size, the new decal's forward.
    const size_t moved = newFirstVertex - steadyVertices;
    for (size_t i = steadyIndices; i < newFirstIndex; ++i)
      group.indices[i] = static_cast<uint16_t>(group.indices[i] + vertexCount);
    for (size_t i = newFirstIndex; i < group.indices.size(); ++i)
      group.indices[i] = static_cast<uint16_t>(group.indices[i] - moved);
    std::rotate(group.vertices.begin() + static_cast<std::ptrdiff_t>(steadyVertices),
                group.vertices.begin() + static_cast<std::ptrdiff_t>(newFirstVertex), group.vertices.end());
    std::rotate(group.indices.begin() + static_cast<std::ptrdiff_t>(steadyIndices),
                group.indices.begin() + static_cast<std::ptrdiff_t>(newFirstIndex), group.indices.end());
  }
  group.records.insert(group.records.begin() + static_cast<std::ptrdiff_t>(steady), record);
  group.steadyCount = static_cast<int32_t>(steady) + 1;
}

void CDecalSet::UpdateFade() {
  const CGameTime now = GameFrame().CurrentFrameTime;
  const double steadyTime = gGlobalFeel ? gGlobalFeel->Hit_mark_start_blend_time : 60.0;
  const double fadeTime = gGlobalFeel ? gGlobalFeel->Hit_mark_blend_time : 60.0;
  for (CDecalGroup& group : groups_) {
    const auto recordCount = static_cast<int32_t>(group.records.size());
    group.steadyCount = std::clamp(group.steadyCount, 0, recordCount);
    // 1. Fading in, from the last record down to the first that is not steady; the vertices are found
    //    by counting the decals' vertex counts back from the end of the list.
    size_t vertexEnd = group.vertices.size();
    bool promoted = false;
    for (int32_t r = recordCount - 1; r >= group.steadyCount; --r) {
      CDecalRecord& record = group.records[static_cast<size_t>(r)];
      const size_t count = std::min(static_cast<size_t>(std::max(record.vertexCount, 0)), vertexEnd);
      vertexEnd -= count;
      double t = record.fadeIn > 0.0f ? now.TimeDifference(record.time) / record.fadeIn : 1.0;
      t = std::clamp(t, 0.0, 1.0);
      SetAlpha(group.vertices, vertexEnd, static_cast<int32_t>(count),
               static_cast<float>(t) * record.opacity);
      if (t >= 1.0 && r == group.steadyCount) {
        record.time = now;
        promoted = true;
      }
    }
    if (promoted) ++group.steadyCount;

    // 2. Fading out, from the first record on, among the steady ones; the pass stops at the first that
    //    is still within its steady time.
    size_t removedRecords = 0, removedVertices = 0, removedIndices = 0;
    size_t vertexStart = 0;
    for (int32_t r = 0; r < group.steadyCount; ++r) {
      const CDecalRecord& record = group.records[static_cast<size_t>(r)];
      const double age = now.TimeDifference(record.time);
      if (age < steadyTime) break;
      if (age > steadyTime + fadeTime) {
        ++removedRecords;
        removedVertices += static_cast<size_t>(record.vertexCount);
        removedIndices += static_cast<size_t>(record.indexCount);
      } else {
        const double t = fadeTime > 0.0 ? (age - steadyTime) / fadeTime : 1.0;
        SetAlpha(group.vertices, vertexStart, record.vertexCount,
                 static_cast<float>(1.0 - t) * record.opacity);
      }
      vertexStart += static_cast<size_t>(record.vertexCount);
    }

    // 3. The expired decals are the first ones: their records, vertices and indices leave the front, and
    //    every remaining index is lowered by the removed vertices.
    if (removedRecords > 0) {
      removedVertices = std::min(removedVertices, group.vertices.size());
      removedIndices = std::min(removedIndices, group.indices.size());
      group.records.erase(group.records.begin(),
                          group.records.begin() + static_cast<std::ptrdiff_t>(removedRecords));
      group.vertices.erase(group.vertices.begin(),
                           group.vertices.begin() + static_cast<std::ptrdiff_t>(removedVertices));
      group.indices.erase(group.indices.begin(),
                          group.indices.begin() + static_cast<std::ptrdiff_t>(removedIndices));
      for (uint16_t& index : group.indices) index = static_cast<uint16_t>(index - removedVertices);
      // 4. The steady count follows the removals, never below 0.
      group.steadyCount = std::max(0, group.steadyCount - static_cast<int32_t>(removedRecords));
    }
  }
}

void CDecalSet::Render(float opacity, const CBoundingBox* box) {
  if (!DecalsEnabled()) return;
  UpdateFade();
  if (!gMeshEffects.IsAllocated()) return;
  for (CDecalGroup& group : groups_) {
    if (group.indices.empty()) continue;
    const auto vertexCount = static_cast<int>(group.vertices.size());
    if (!gMeshEffects.BeginObject(kDecalFormat, vertexCount)) continue;
    if (Matrix* matrix = gMeshEffects.GetCurrentMatrix())
      *matrix = ownerTransform_ ? *ownerTransform_ : Matrix::Identity();
    if (CRenderItem* item = gMeshEffects.GetCurrentItem()) {
      item->SetBlendMode(kAlphaBlend, false);
      item->opacity = opacity;
      if (box) item->SetBounds(*box);
      if (gHardwareShaderManager.IsInitialised())
        item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(kTextureConstantColourEffect));
      item->params.textureNames[0] =
          gTextureManager ? static_cast<int32_t>(gTextureManager->GetGLName(group.texture)) : 0;
      // The renderer's decal settings: vertex colours carry the fade, the texture's alpha cuts the
      // mark's shape, no depth writes, pulled towards the eye, fogged like the surface.
      item->flags = static_cast<uint16_t>((item->flags | RI_VERTEX_COLOURS | RI_TEXTURE_ALPHA | RI_FOG) &
                                          ~RI_DEPTH_WRITE);
      item->polygonOffset = kDecalPolygonOffset;
    }
    if (gMeshEffects.BeginElement(PRIM_TRIANGLES)) {
      gMeshEffects.AddVertices(group.vertices.data(), static_cast<int>(sizeof(CDecalVertex)), vertexCount);
      gMeshEffects.AddIndices(group.indices.data(), static_cast<int>(group.indices.size()), 0);
      gMeshEffects.EndElement();
    }
    gMeshEffects.EndObject(box == nullptr, false);
  }
}
