#include "render/shadows/ProjectedShadowManager.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/CameraMatrices.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "render/gl/RenderTexture.h"
#include "render/textures/GLTexture.h"
#include "render/textures/TextureManager.h"

CProjectedShadowManager gProjectedShadowManager;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTiny = 1e-6f;

// The parameter-block offsets the shadow effects read.
constexpr int kFrustumOffset = 64;      // left, right, bottom, top, near, far, ramp scale, ramp bias
constexpr int kLightMatrixOffset = 96;  // 16 floats, GL order
constexpr int kInvertAlphaOffset = 192;
constexpr int kAtlasSquareOffset = 208;  // x, y, w, h in texture coordinates

float* BlockAt(CRenderItem& item, int offset) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(&item.params) + offset);
}

CVector3 NormalisedOrAsIs(const CVector3& v) {
  if (std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny) return v;
  return v * (1.0f / v.length());
}

CVector3 TransformPoint(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

int TextureUnits() {
  return gGLCaps.textureUnits > 0 ? gGLCaps.textureUnits : 1;
}

void SelectUnit(int unit) {
  GlActiveTexture(GL_TEXTURE0_ARB + unit);
  GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
}

// The quadtree of the atlas packing: each node records the largest free square below it.
struct CPackNode {
  int freeSize;
  int children[4] = {-1, -1, -1, -1};
  bool used = false;
  bool IsLeaf() const { return children[0] < 0 && children[1] < 0 && children[2] < 0 && children[3] < 0; }
};

}  // namespace

CProjectedShadowManager::CProjectedShadowManager() = default;
CProjectedShadowManager::~CProjectedShadowManager() = default;

void CProjectedShadowManager::ResetRenderTargets() {
  FreeRenderTargets();
  shadowTextureSize_ = kDefaultShadowTextureSize;
  gradientTexture_ = maskTexture_ = circleTexture_ = -1;
  if (gRenderingFeel && gRenderingFeel->Dynamic_shadows == 2) EnsureRenderTargets();
}

void CProjectedShadowManager::EnsureRenderTargets() {
  if (!atlas_) {
    atlas_ = std::make_unique<CRenderTexture>();
    atlas_->Create(shadowTextureSize_, shadowTextureSize_, false, true, false, false, false);
    ++atlasesMade_;
  }
  if (!casterImage_) {
    casterImage_ = std::make_unique<CRenderTexture>();
    casterImage_->Create(kCasterImageSize, kCasterImageSize, false, true, false, false, false);
  }
}

void CProjectedShadowManager::FreeRenderTargets() {
  atlas_.reset();
  casterImage_.reset();
  // The receiver passes hold effects of the registry, which goes after this.
  ReleaseItems();
  casters_.clear();
  frameReceivers_.clear();
  casterReceivers_.clear();
}

void CProjectedShadowManager::ReleaseItems() {
  for (size_t i = 0; i < itemsUsed_; ++i) items_[i].Reset();
  itemsUsed_ = 0;
}

void CProjectedShadowManager::BeginFrame() {
  casters_.clear();
  frameReceivers_.clear();
  ++visitCounter_;
  triangleCount_ = 0;
  clearAtlas_ = true;
  // The receiver passes of the last frame have been drawn: their items give back their effects.
  ReleaseItems();
  if (gTextureManager && gTextureManager->GetTextureCount() >= SYSTEM_TEXTURE_COUNT) {
    const auto fetch = [](int32_t& name, int32_t id) {
      if (name == -1) name = static_cast<int32_t>(gTextureManager->GetGLName(id));
    };
    fetch(gradientTexture_, SYSTEM_TEXTURE_SHADOW_GRADIENT);
    fetch(maskTexture_, SYSTEM_TEXTURE_SHADOW_MASK);
    fetch(circleTexture_, SYSTEM_TEXTURE_SHADOW_CIRCLE);
  }
}

void CProjectedShadowManager::AddShadowCaster(IShadowCaster* mesh, const CBoundingBox& bounds,
                                              const CVector3& lightPosition, const CVector3& target,
                                              const CVector3& rightAxis, const CVector3& upAxis,
                                              float halfWidth, float halfHeight, float intensity) {
  if (!mesh) return;
  const size_t count = casters_.size(), capacity = casters_.capacity();
  if (count == capacity || static_cast<double>(count) > 0.9 * static_cast<double>(capacity))
    casters_.reserve(std::max<size_t>(2, capacity * 2));
  CCaster caster;
  caster.bounds = bounds;
  caster.mesh = mesh;
  caster.lightPosition = lightPosition;
  caster.target = target;
  caster.rightAxis = rightAxis;
  caster.upAxis = upAxis;
  caster.halfWidth = halfWidth;
  caster.halfHeight = halfHeight;
  caster.intensity = intensity;
  casters_.push_back(caster);
}

void CProjectedShadowManager::PackAtlas() {
  const int root = shadowTextureSize_;
  std::vector<CPackNode> nodes;
  nodes.push_back(CPackNode{root});
  std::vector<size_t> order(casters_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<int> requested(casters_.size());
  for (size_t i = 0; i < casters_.size(); ++i) requested[i] = casters_[i].mesh->GetShadowTextureSize();
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return requested[a] > requested[b]; });

  // The largest free square below a node of side s.
  const auto recompute = [&](int index, int s) {
    CPackNode& node = nodes[static_cast<size_t>(index)];
    if (node.IsLeaf()) return;
    int best = 0;
    for (int child : node.children)
      best = std::max(best, child < 0 ? s / 2 : nodes[static_cast<size_t>(child)].freeSize);
    node.freeSize = best;
  };

  for (size_t k : order) {
    CCaster& caster = casters_[k];
    const int a = requested[k];
    caster.atlasX = caster.atlasY = caster.atlasSize = 0;
    if (a <= 0) continue;
    std::vector<std::pair<int, int>> path;  // (node, its size)
    int node = 0, s = root, x = 0, y = 0;
    for (;;) {
      CPackNode& current = nodes[static_cast<size_t>(node)];
      if (current.IsLeaf() && !current.used && current.freeSize == a) {
        current.used = true;
        current.freeSize = 0;
        caster.atlasX = x;
        caster.atlasY = y;
        caster.atlasSize = a;
        for (auto it = path.rbegin(); it != path.rend(); ++it) recompute(it->first, it->second);
        break;
      }
      if (a > current.freeSize || s / 2 < a) break;
      int next = -1;
      for (int j = 0; j < 4; ++j) {
        const int child = nodes[static_cast<size_t>(node)].children[j];
        if (child < 0) {
          nodes.push_back(CPackNode{s / 2});
          next = static_cast<int>(nodes.size()) - 1;
          nodes[static_cast<size_t>(node)].children[j] = next;
        } else if (nodes[static_cast<size_t>(child)].freeSize >= a) {
          next = child;
        }
        if (next >= 0) {
          path.emplace_back(node, s);
          s /= 2;
          if (j & 1) x += s;
          if (j & 2) y += s;
          break;
        }
      }
      if (next < 0) break;
      node = next;
    }
  }
}

void CProjectedShadowManager::AddShadowReceiver(CShadowReceiver* record) {
  if (!record || !record->receiver || record->visitStamp == visitCounter_) return;
  record->visitStamp = visitCounter_;
  frameReceivers_.push_back(record);
}

void CProjectedShadowManager::ProcessShadows() {
  if (!atlas_ || !casterImage_ || !atlas_->GetFramebuffer() || !casterImage_->GetFramebuffer()) return;
  SDL_Window* drawable = nullptr;
  void* context = nullptr;
  const int slot = gCurrentRenderingContext;
  if (slot >= 0 && slot < kRenderingContextCount && gRenderingContexts[slot].inUse) {
    drawable = gRenderingContexts[slot].drawable;
    context = gRenderingContexts[slot].glContext;
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);

  PackAtlas();
  for (CCaster& caster : casters_) {
    if (caster.atlasSize > 0) RenderShadowCaster(caster);
  }

  frameReceivers_.clear();
  casterReceivers_.clear();
  if (drawable && context) GLMakeCurrent(drawable, context);
  // The frame goes on where it was drawn before (the window, or the full-screen capture).
  if (gGLExt.glBindFramebuffer) gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  gCurrentRenderingContext = slot;
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

bool CProjectedShadowManager::TestReceiver(CShadowReceiver& record, const CCaster& caster) {
  if (record.visitStamp == visitCounter_) return record.lastResult != 0;
  record.visitStamp = visitCounter_;
  record.lastResult = 0;
  IShadowReceiver& receiver = *record.receiver;
  const CBoundingBox box = receiver.GetShadowReceiverBox();
  bool passes;
  if (receiver.IsTerrainTile()) {
    CVector3 points[5] = {farCorners_[0], farCorners_[1], farCorners_[2], farCorners_[3],
                          caster.lightPosition};
    passes = box.IsInsideConvexVolume(6, caster.planes, 5, points);
  } else {
    const Matrix* world = receiver.GetShadowReceiverMatrix();
    passes = box.IsInsidePlanesTransformed(6, caster.planes, world ? *world : kIdentityMatrix, 0, nullptr);
  }
  if (!passes) return false;
  const Matrix* inverse = receiver.GetShadowReceiverInverseMatrix();
  const CVector3 local = inverse ? TransformPoint(caster.lightPosition, *inverse) : caster.lightPosition;
  record.lightPosition = Vector(local.x, local.y, local.z, 1.0f);
  record.lastResult = 1;
  return true;
}

void CProjectedShadowManager::RenderShadowCaster(CCaster& caster) {
  const CVector3& L = caster.lightPosition;
  const CVector3& T = caster.target;
  const CVector3& R = caster.rightAxis;
  const CVector3& U = caster.upAxis;
  const float hw = caster.halfWidth, hh = caster.halfHeight;
  const float horizontal = std::hypot(L.x - T.x, L.z - T.z);
  const float elevation = std::atan2(horizontal, std::fabs(L.y - T.y)) / (kPi / 2.0f);
  const bool overhead = std::fabs(L.x - T.x) < 0.01f && std::fabs(L.z - T.z) < 0.01f;
  const CVector3 up = overhead ? U : CVector3(0, 1, 0);
  const CVector3 c[4] = {T - R * hw - U * hh, T + R * hw - U * hh, T + R * hw + U * hh, T - R * hw + U * hh};
  const float d = (L - T).length();
  if (!(d > kTiny)) return;
  const float len =
      (gGlobalFeel ? gGlobalFeel->Shadow_volume_len : 70.0f) + caster.mesh->GetShadowPlaneDisplacement();
  const float nearZ = std::max(2.0f, d - 40.0f);
  const float farZ = d + len;
  for (int k = 0; k < 4; ++k) farCorners_[k] = c[k] + (c[k] - L) * (len / d);
  debugLight_ = L;

  const CVector3 n = NormalisedOrAsIs((c[1] - c[0]).cross(c[3] - c[0]));
  caster.planes[0] = Vector(n.x, n.y, n.z, -n.dot(T));
  caster.planes[1] = Vector(-n.x, -n.y, -n.z, n.dot(farCorners_[0]));
  const int pairs[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
  for (int i = 0; i < 4; ++i) {
    const CVector3 side = NormalisedOrAsIs((c[pairs[i][0]] - L).cross(c[pairs[i][1]] - L));
    caster.planes[2 + i] = Vector(side.x, side.y, side.z, -side.dot(L));
  }

  ++visitCounter_;
  casterReceivers_.clear();
  for (CShadowReceiver* record : frameReceivers_) {
    if (TestReceiver(*record, caster)) casterReceivers_.push_back(record);
  }
  if (casterReceivers_.empty() || !casterImage_->MakeCurrent()) return;

  const int size = std::min({caster.atlasSize, casterImage_->GetWidth(), casterImage_->GetHeight()});
  glViewport((casterImage_->GetWidth() - size) / 2, (casterImage_->GetHeight() - size) / 2, size, size);
  const float frustum[6] = {-hw * nearZ / d, hw * nearZ / d, hh * nearZ / d, -hh * nearZ / d, nearZ, farZ};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(L.x, L.y, L.z, T.x, T.y, T.z, up.x, up.y, up.z);
  float lightView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, lightView);
  const float blendBegin = gGlobalFeel ? gGlobalFeel->Shadow_volume_blend_begin : 30.0f;
  const float blendEnd = gGlobalFeel ? gGlobalFeel->Shadow_volume_blend_end : 65.0f;
  const float k0 = 2.0f * (d + blendBegin - nearZ) / (farZ - nearZ) - 1.0f;
  const float k1 = 2.0f * (d + blendEnd - nearZ) / (farZ - nearZ) - 1.0f;
  const float fadeScale = 1.0f / (k1 - k0);
  const float fadeBias = -k0 * fadeScale;
  // The caster draws through the render-state cache from its known state.
  CRenderStateCache::Reset();
  caster.mesh->RenderFaded(false);
  CRenderStateCache::Reset();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  CopyCasterToAtlas(elevation * caster.mesh->GetShadowGradientFactor(), caster);
  QueueReceiverPasses(caster, frustum, fadeScale, fadeBias, lightView);
  if (gGameDebugFeel && gGameDebugFeel->Display_shadow_planes) DrawShadowPlanes(caster, farCorners_);
}

void CProjectedShadowManager::CopyCasterToAtlas(float factor, const CCaster& caster) {
  if (!atlas_->MakeCurrent()) return;
  if (clearAtlas_) {
    clearAtlas_ = false;
    glViewport(0, 0, atlas_->GetWidth(), atlas_->GetHeight());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, 0, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(caster.atlasX, caster.atlasY, caster.atlasSize, caster.atlasSize);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);

  const int maxSamples = gGlobalFeel ? gGlobalFeel->Max_shadow_smooting_samples : 8;
  const int samples = std::max(1, std::min(maxSamples, TextureUnits() - 1));
  const float share = 1.0f / static_cast<float>(samples);
  glColor4f(share, share, share, share);
  const int size = std::min({caster.atlasSize, casterImage_->GetWidth(), casterImage_->GetHeight()});
  const float sx = static_cast<float>(size) / static_cast<float>(casterImage_->GetWidth()) / 2.0f;
  const float sy = static_cast<float>(size) / static_cast<float>(casterImage_->GetHeight()) / 2.0f;
  for (int unit = 0; unit < samples; ++unit) {
    SelectUnit(unit);
    glEnable(GL_TEXTURE_2D);
    casterImage_->BindAsTexture(true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(sx, sy, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    if (unit == 0)
      SetTextureEnvMode(R_TEXENV_MODULATE, R_TEXENV_DEFAULT);
    else
      SetTextureEnvMode(R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS, R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS);
  }
  const bool gradient = gradientTexture_ > 0 && samples < TextureUnits();
  if (gradient) {
    SelectUnit(samples);
    glEnable(GL_TEXTURE_2D);
    BindGLTexture(static_cast<GLuint>(gradientTexture_), false);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SetTextureEnvMode(R_TEXENV_MODULATE, R_TEXENV_MODULATE);
  }
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);

  const float smoothing = gGlobalFeel ? gGlobalFeel->Shadow_smoothing_factor : 0.05f;
  const float k = samples < 2 ? factor * smoothing : factor * smoothing / static_cast<float>(samples - 1);
  const float g = std::min(1.0f, factor * (gGlobalFeel ? gGlobalFeel->Shadow_gradient_factor : 1.0f));
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& corner : corners) {
    const bool bottom = corner[1] < 0;
    for (int unit = 0; unit < samples; ++unit) {
      const float q = bottom ? 1.0f + static_cast<float>(unit) * k : 1.0f;
      // (x, y, 0, q) before the texture matrix: the sample shrinks towards the centre as q grows.
      if (gGLExt.glMultiTexCoord4fARB)
        gGLExt.glMultiTexCoord4fARB(GL_TEXTURE0_ARB + unit, corner[0], corner[1], 0.0f, q);
      else
        glTexCoord4f(corner[0], corner[1], 0.0f, q);
    }
    if (gradient && gGLExt.glMultiTexCoord2fARB)
      gGLExt.glMultiTexCoord2fARB(GL_TEXTURE0_ARB + samples, bottom ? g : 0.0f, 0.5f);
    glVertex3f(corner[0], corner[1], -1.0f);
  }
  glEnd();

  for (int unit = (gradient ? samples : samples - 1); unit >= 0; --unit) {
    SelectUnit(unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
  }
  casterImage_->ReleaseTexture(true);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
}

CRenderItem& CProjectedShadowManager::NewItem() {
  if (itemsUsed_ == items_.size()) items_.emplace_back();
  CRenderItem& item = items_[itemsUsed_++];
  item.Reset();
  return item;
}

void CProjectedShadowManager::QueueReceiverPasses(const CCaster& caster, const float frustum[6],
                                                  float fadeScale, float fadeBias,
                                                  const float lightView[16]) {
  const float atlasSide = static_cast<float>(shadowTextureSize_);
  const float square[4] = {
      static_cast<float>(caster.atlasX) / atlasSide, static_cast<float>(caster.atlasY) / atlasSide,
      static_cast<float>(caster.atlasSize) / atlasSide, static_cast<float>(caster.atlasSize) / atlasSide};
  const uint8_t planeCount = gGLCaps.userClipPlanes ? 6 : 2;
  for (CShadowReceiver* record : casterReceivers_) {
    IShadowReceiver& receiver = *record->receiver;
    const Matrix* world = receiver.IsTerrainTile() ? nullptr : receiver.GetShadowReceiverMatrix();
    float lightMatrix[16];
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(lightView);
    if (world) glMultMatrixf(&world->m[0][0]);
    glGetFloatv(GL_MODELVIEW_MATRIX, lightMatrix);
    glPopMatrix();
    for (int i = 0, n = receiver.GetShadowItemCount(); i < n; ++i) {
      const CShadowReceiverItem source = receiver.GetShadowItem(i);
      if (!source.item || !source.item->primitives || !source.item->vertexBuffer) continue;
      const bool alpha = source.alphaTexture > 0;
      CRenderItem& item = NewItem();
      item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(alpha ? FX_PROJECTED_SHADOW_ALPHA_TEXTURE
                                                                          : FX_PROJECTED_SHADOW));
      item.primitives = source.item->primitives;
      item.vertexBuffer = source.item->vertexBuffer;
      item.rawLayout = source.item->rawLayout;
      item.rawBase = source.item->rawBase;
      item.rawBasePointer = source.item->rawBasePointer;
      item.matrix = source.item->matrix;
      item.bounds = source.item->bounds;
      item.params.textureNames[0] = static_cast<int32_t>(atlas_->GetTexture());
      item.params.textureNames[1] = alpha ? source.alphaTexture : 0;
      item.params.textureNames[2] = gradientTexture_ > 0 ? gradientTexture_ : 0;
      item.params.textureNames[3] = maskTexture_ > 0 ? maskTexture_ : 0;
      item.SetConstantColour(1, 1, 1, caster.intensity);
      std::copy(frustum, frustum + 6, BlockAt(item, kFrustumOffset));
      BlockAt(item, kFrustumOffset)[6] = fadeScale;
      BlockAt(item, kFrustumOffset)[7] = fadeBias;
      std::copy(lightMatrix, lightMatrix + 16, BlockAt(item, kLightMatrixOffset));
      *BlockAt(item, kInvertAlphaOffset) = source.invertAlpha ? 1.0f : 0.0f;
      std::copy(square, square + 4, BlockAt(item, kAtlasSquareOffset));
      item.clipPlanes = caster.planes;
      item.clipPlaneCount = planeCount;
      item.polygonOffset = -1.0f;
      item.params.alphaTestLevel = 0.0f;
      item.SetBlendMode(2, true);
      item.bucket = BUCKET_OPAQUE_SHADOW;
      // Texture alpha, fog and double-sidedness follow the receiver's item.
      const uint16_t kept = RI_CULL_OFF | RI_CULL_BACK | RI_TWO_SIDED_LIGHTING;
      item.flags = static_cast<uint16_t>((item.flags & ~kept) | (source.item->flags & kept));
      AddToRenderQueue(&item);
      for (const CAGPIndexBufferRange* p = item.primitives; p; p = p->next) triangleCount_ += p->count / 3;
    }
  }
}

void CProjectedShadowManager::DrawShadowPlanes(const CCaster& caster, const CVector3 farCorners[4]) {
  const int total = 16;
  if (!gMeshEffects.IsAllocated() || !gMeshEffects.BeginObject(VB_POSITION, total)) return;
  CRenderItem* item = gMeshEffects.GetCurrentItem();
  item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_CONSTANT_COLOR));
  item->SetConstantColour(1, 1, 1, 1);
  *gMeshEffects.GetCurrentMatrix() = kIdentityMatrix;
  if (gMeshEffects.BeginElement(PRIM_LINES)) {
    for (int k = 0; k < 4; ++k) {
      gMeshEffects.AddPosition(caster.lightPosition);
      gMeshEffects.AddPosition(farCorners[k]);
      gMeshEffects.AddPosition(farCorners[k]);
      gMeshEffects.AddPosition(farCorners[(k + 1) % 4]);
    }
    gMeshEffects.EndElement();
  }
  gMeshEffects.EndObject(true, false);
}

void CProjectedShadowManager::EndFrame() {
  casters_.clear();
  frameTriangleCount_ = triangleCount_;
  if (gRenderQueueCounters.shadowTriangles)
    *gRenderQueueCounters.shadowTriangles = static_cast<float>(frameTriangleCount_);
}

void CProjectedShadowManager::DrawBlobShadow(const CVector3& position, float halfSize, float opacity) {
  if (!gMeshEffects.IsAllocated() || !gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0, 4)) return;
  CRenderItem* item = gMeshEffects.GetCurrentItem();
  item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_CONSTANT_COLOR));
  item->params.textureNames[0] = circleTexture_ > 0 ? circleTexture_ : 0;
  const float shadowAlpha = gActiveSceneFeel ? gActiveSceneFeel->Shadow_color.w : 1.0f;
  const float multiplier = gGlobalFeel ? gGlobalFeel->Circle_shadow_intensity_multiplier : 0.5f;
  item->SetConstantColour(0, 0, 0, multiplier * shadowAlpha * opacity);
  item->SetBlendMode(4, false);
  item->alphaTestMode = 0;
  item->polygonOffset = -20.0f;
  *gMeshEffects.GetCurrentMatrix() = camera_math::Translation(position.x, position.y, position.z);
  const float s = halfSize;
  if (gMeshEffects.BeginElement(PRIM_QUADS)) {
    const float v[4][4] = {{-s, s, 0, 1}, {s, s, 1, 1}, {s, -s, 1, 0}, {-s, -s, 0, 0}};
    for (const auto& p : v) {
      gMeshEffects.SetTexCoord0(p[2], p[3]);
      gMeshEffects.AddPosition(p[0], 0.0f, p[1]);
    }
    gMeshEffects.EndElement();
    triangleCount_ += 2;
  }
  gMeshEffects.EndObject(false, false);
}
