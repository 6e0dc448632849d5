/*
 * Draws projected shadows: each caster is drawn from its light into an image, copied with
 * smoothing into a square of one shared atlas, and laid over the receivers by extra passes put in
 * the render queue. A frame runs BeginFrame, then AddShadowCaster and AddShadowReceiver in any
 * order, then ProcessShadows and EndFrame. ProcessShadows packs the atlas, lets PrepareCaster drop
 * casters that would show nothing, draws the pictures that changed and queues the passes. The
 * visit counter is shared by two steps: it marks a receiver as listed for the frame and later as
 * tested for the current caster.
 */
#include "render/shadows/ProjectedShadowManager.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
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
// The offsets are in bytes and the blocks must not overlap: the eight floats from 64 end at 96,
// these sixteen end at 160 and the scissor's four end at 176.
constexpr int kLightMatrixOffset = 96;  // 16 floats, GL order
constexpr int kScissorOffset = 160;     // x, y, w, h in window pixels; w 0: no scissor
constexpr int kInvertAlphaOffset = 192;
constexpr int kAtlasSquareOffset = 208;  // x, y, w, h in texture coordinates

// The offset counts bytes from the start of the item's parameters, not floats; indexing the
// returned pointer then steps by whole floats.
float* BlockAt(CRenderItem& item, int offset) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(&item.params) + offset);
}

// A vector with all components within kTiny of zero comes back unchanged, which avoids dividing by
// a length near 0. Callers can therefore receive a vector that is not of unit length.
CVector3 NormalisedOrAsIs(const CVector3& v) {
  if (std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny) return v;
  return v * (1.0f / v.length());
}

// Treats the point as a row vector with w = 1, so the translation is read from the fourth row:
// with an identity rotation and a fourth row of (5, 0, 0), the point (1, 0, 0) becomes (6, 0, 0).
// The resulting w is not computed, so the matrix must not be a projection.
CVector3 TransformPoint(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

int TextureUnits() {
  return gGLCaps.textureUnits > 0 ? gGLCaps.textureUnits : 1;
}

// Moves the server and the client selection together, so that texture binding, enabling and
// coordinate arrays refer to the same unit afterwards.
void SelectUnit(int unit) {
  GlActiveTexture(GL_TEXTURE0_ARB + unit);
  GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
}

// The quadtree of the atlas packing: each node records the largest free square below it.
struct CPackNode {
  // For a leaf this is its whole side, or 0 once used; for a split node it is the largest value
  // among its quarters.
  int freeSize;
  // -1 stands for a quarter not created yet, which counts as entirely free.
  int children[4] = {-1, -1, -1, -1};
  bool used = false;
  bool IsLeaf() const { return children[0] < 0 && children[1] < 0 && children[2] < 0 && children[3] < 0; }
};

}  // namespace

CProjectedShadowManager::CProjectedShadowManager() = default;

// The index counts passes in the order they were queued and must be below the number in use.
// ReleaseItems resets the items, so the contents last until the next BeginFrame or
// FreeRenderTargets.
const CRenderItem& CProjectedShadowManager::GetReceiverPass(int index) const {
  return items_[static_cast<size_t>(index)];
}

// Reads back the four floats that QueueReceiverPasses stored in the pass; a width of 0 means that
// the pass is drawn without a scissor.
const float* CProjectedShadowManager::GetReceiverScissor(const CRenderItem& pass) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&pass.params) + kScissorOffset);
}
CProjectedShadowManager::~CProjectedShadowManager() = default;

// Setting the texture names to -1 makes the next BeginFrame fetch them again, which is needed when
// the textures behind them have been made anew. Targets are created straight away only for the
// dynamic shadow setting 2.
void CProjectedShadowManager::ResetRenderTargets() {
  FreeRenderTargets();
  shadowTextureSize_ = kDefaultShadowTextureSize;
  gradientTexture_ = maskTexture_ = circleTexture_ = -1;
  if (gRenderingFeel && gRenderingFeel->Dynamic_shadows == 2) EnsureRenderTargets();
}

// Creates only what is absent, so repeated calls are harmless. One caster image is enough to start
// with; ProcessShadows adds more when a batch needs them.
void CProjectedShadowManager::EnsureRenderTargets() {
  if (!atlas_) {
    atlas_ = std::make_unique<CRenderTexture>();
    atlas_->Create(shadowTextureSize_, shadowTextureSize_, false, true, false, false, false);
    ++atlasesMade_;
  }
  if (casterImages_.empty()) {
    casterImages_.push_back(std::make_unique<CRenderTexture>());
    casterImages_[0]->Create(kCasterImageSize, kCasterImageSize, false, true, false, false, false);
  }
}

void CProjectedShadowManager::FreeRenderTargets() {
  atlas_.reset();
  casterImages_.clear();
  // The kept squares describe pictures inside the atlas. If they outlived it, a new atlas would be
  // taken to hold pictures that were not drawn into it.
  kept_.clear();
  // The receiver passes hold effects of the registry, which goes after this.
  ReleaseItems();
  casters_.clear();
  frameReceivers_.clear();
  views_.clear();
  viewReceivers_.clear();
}

// Resets just the items in use and keeps the storage, which NewItem hands out again from the
// start.
void CProjectedShadowManager::ReleaseItems() {
  for (size_t i = 0; i < itemsUsed_; ++i) items_[i].Reset();
  itemsUsed_ = 0;
}

void CProjectedShadowManager::BeginFrame() {
  casters_.clear();
  frameReceivers_.clear();
  // Makes the stamps left by the last frame out of date, so that AddShadowReceiver accepts each
  // record again.
  ++visitCounter_;
  triangleCount_ = 0;
  clearAtlas_ = true;
  // The receiver passes of the last frame have been drawn: their items give back their effects.
  ReleaseItems();
  if (gTextureManager && gTextureManager->GetTextureCount() >= SYSTEM_TEXTURE_COUNT) {
    const auto fetch = [](int32_t& name, int32_t id) {
      // -1 means not fetched yet. Any other answer is kept, and since the users test for a name
      // above 0, a fetched 0 simply reads as no texture.
      if (name == -1) name = static_cast<int32_t>(gTextureManager->GetGLName(id));
    };
    fetch(gradientTexture_, SYSTEM_TEXTURE_SHADOW_GRADIENT);
    fetch(maskTexture_, SYSTEM_TEXTURE_SHADOW_MASK);
    fetch(circleTexture_, SYSTEM_TEXTURE_SHADOW_CIRCLE);
  }
}

// Only records the caster; nothing is drawn until ProcessShadows, so the mesh must stay alive
// until then. A null mesh is ignored.
void CProjectedShadowManager::AddShadowCaster(IShadowCaster* mesh, const CBoundingBox& bounds,
                                              const CVector3& lightPosition, const CVector3& target,
                                              const CVector3& rightAxis, const CVector3& upAxis,
                                              float halfWidth, float halfHeight, float intensity) {
  if (!mesh) return;
  const size_t count = casters_.size(), capacity = casters_.capacity();
  // Room is doubled once the list is more than nine tenths full: at a capacity of 16 the step
  // comes with 15 entries (15 > 14.4), not with 14. An empty list starts with room for 2.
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

// Gives each caster a square of the atlas by walking down a quadtree that is built anew for the
// frame. A caster that finds no place keeps atlasSize 0, and ProcessShadows then skips it.
void CProjectedShadowManager::PackAtlas() {
  const int root = shadowTextureSize_;
  std::vector<CPackNode> nodes;
  nodes.push_back(CPackNode{root});
  std::vector<size_t> order(casters_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<int> requested(casters_.size());
  // Each mesh is asked once, so the sort below compares fixed numbers.
  for (size_t i = 0; i < casters_.size(); ++i) requested[i] = casters_[i].mesh->GetShadowTextureSize();
  // Large squares go first, while whole quarters are still free. The stable order keeps equal
  // sizes in the order they were added, so an unchanged set of casters gets the same squares
  // again, without which no kept picture would match.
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
      // The side must match exactly, so a request has to be the atlas side halved zero or more
      // times. In an atlas of 1024, 256 is found after two halvings, while 300 stops at the 512
      // node, whose half is too small.
      if (current.IsLeaf() && !current.used && current.freeSize == a) {
        current.used = true;
        current.freeSize = 0;
        caster.atlasX = x;
        caster.atlasY = y;
        caster.atlasSize = a;
        // Goes from the deepest parent up to the root, because each node's value is worked out
        // from those of its children.
        for (auto it = path.rbegin(); it != path.rend(); ++it) recompute(it->first, it->second);
        break;
      }
      if (a > current.freeSize || s / 2 < a) break;
      int next = -1;
      for (int j = 0; j < 4; ++j) {
        const int child = nodes[static_cast<size_t>(node)].children[j];
        if (child < 0) {
          // Adding a node can move the whole vector, so the reference taken at the top of the loop
          // must not be used after this; the code below indexes the vector again.
          nodes.push_back(CPackNode{s / 2});
          next = static_cast<int>(nodes.size()) - 1;
          nodes[static_cast<size_t>(node)].children[j] = next;
        } else if (nodes[static_cast<size_t>(child)].freeSize >= a) {
          next = child;
        }
        if (next >= 0) {
          path.emplace_back(node, s);
          s /= 2;
          // Bit 0 of the quarter's number moves right and bit 1 moves up, by the side already
          // halved. In an atlas of 1024, three requests of 512 land at (0, 0), (512, 0) and (0,
          // 512).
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

// The stamp lets a receiver reached several times in a frame be listed once. This holds only
// between BeginFrame and ProcessShadows, as PrepareCaster moves the counter on for every caster.
// The record must live until ProcessShadows has returned.
void CProjectedShadowManager::AddShadowReceiver(CShadowReceiver* record) {
  if (!record || !record->receiver || record->visitStamp == visitCounter_) return;
  record->visitStamp = visitCounter_;
  frameReceivers_.push_back(record);
}

// Turns the frame's casters and receivers into atlas pictures and queued passes. Without usable
// render targets it returns before touching any GL state. Viewport, framebuffer and context are
// read first and put back at the end, since drawing into the images changes them.
void CProjectedShadowManager::ProcessShadows() {
  imagesDrawn_ = imagesKept_ = 0;
  CRenderTexture* first = GetCasterImage();
  if (!atlas_ || !first || !atlas_->GetFramebuffer() || !first->GetFramebuffer()) return;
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
  // The view the receiver passes are drawn with: they are queued items of this flush.
  float projection[16], modelView[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      // Projection times model-view, both stored by columns as GL returns them. ShadowRectangle
      // uses the product to find where the shadow volume falls in the window.
      for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[column * 4 + k];
      clipMatrix_[column * 4 + row] = sum;
    }
  }
  std::copy(viewport, viewport + 4, frameViewport_);

  PackAtlas();
  // Outside its square a caster's picture never shows while the shadow mask cuts the receivers' passes
  // at the edge of the shadow volume: the atlas then keeps what it holds, and pictures known from the
  // last frame stay. Without the mask every frame starts from a cleared atlas.
  const bool keep = maskTexture_ > 0;
  views_.clear();
  viewReceivers_.clear();
  for (int i = 0, n = static_cast<int>(casters_.size()); i < n; ++i) {
    if (casters_[static_cast<size_t>(i)].atlasSize <= 0) continue;
    CCasterView view;
    // Called before any picture is drawn: a caster that reaches no receiver, or whose shadow lies
    // outside the viewport, costs no rendering.
    if (!PrepareCaster(i, view)) continue;
    const CCaster& caster = casters_[static_cast<size_t>(i)];
    uint64_t casterKey = 0;
    view.keyed = keep && caster.mesh->GetShadowImageKey(casterKey);
    if (view.keyed) {
      view.key = SquareKey(caster, view, casterKey);
      for (const CKeptSquare& square : kept_) {
        // Place, size and key must all agree: the same picture wanted in another square still has
        // to be drawn there.
        if (square.x == caster.atlasX && square.y == caster.atlasY && square.size == caster.atlasSize &&
            square.key == view.key) {
          view.redraw = false;
          break;
        }
      }
    }
    views_.push_back(view);
  }
  clearAtlas_ = !keep;

  // The images to draw, in batches: each into an image of its own, then the batch's copies.
  std::vector<size_t> batch;
  batch.reserve(kCasterImageBatch);
  // Runs one step past the last view so that a batch left partly filled is drawn too. With batches
  // of 4 and 6 pictures to draw, the first flush handles 4 and the extra step the other 2.
  for (size_t v = 0; v <= views_.size(); ++v) {
    const bool last = v == views_.size();
    if (!last && views_[v].redraw) batch.push_back(v);
    if (batch.empty() || (!last && batch.size() < static_cast<size_t>(kCasterImageBatch))) continue;
    for (size_t k = 0; k < batch.size(); ++k) {
      while (casterImages_.size() <= k) {
        casterImages_.push_back(std::make_unique<CRenderTexture>());
        casterImages_.back()->Create(kCasterImageSize, kCasterImageSize, false, true, false, false, false);
      }
      CCasterView& view = views_[batch[k]];
      // An image that cannot be drawn into leaves its caster without a shadow this frame.
      view.drawn = RenderCasterImage(casters_[static_cast<size_t>(view.caster)], view, *casterImages_[k]);
    }
    // All images of the batch are finished before this, so the atlas becomes the target once per
    // batch instead of once per caster.
    const bool atlas = atlas_->MakeCurrent();
    // The clear must come before the first copy and run just once, as a later one would wipe
    // squares already filled in this frame.
    if (atlas && clearAtlas_) {
      clearAtlas_ = false;
      glViewport(0, 0, atlas_->GetWidth(), atlas_->GetHeight());
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      CCasterView& view = views_[batch[k]];
      if (view.drawn && atlas) {
        CopyCasterToAtlas(view.factor, casters_[static_cast<size_t>(view.caster)], *casterImages_[k]);
        ++imagesDrawn_;
      } else {
        // Without a picture in the atlas the caster must neither queue passes, which would show
        // whatever the square held before, nor be remembered as kept.
        view.drawn = false;
      }
    }
    batch.clear();
  }

  // The squares whose pictures are known now: those drawn or kept with a key. A square drawn over
  // without a key forgets what it held.
  keptNow_.clear();
  for (const CCasterView& view : views_) {
    if (!view.redraw) ++imagesKept_;
    if (view.keyed && view.drawn) {
      const CCaster& caster = casters_[static_cast<size_t>(view.caster)];
      keptNow_.push_back({caster.atlasX, caster.atlasY, caster.atlasSize, view.key});
    }
  }
  kept_.swap(keptNow_);

  // Passes are queued in a separate loop because a view's drawn flag is settled only after its
  // batch has been copied.
  for (const CCasterView& view : views_) {
    if (!view.drawn) continue;
    const CCaster& caster = casters_[static_cast<size_t>(view.caster)];
    QueueReceiverPasses(caster, view);
    farCorners_[0] = view.farCorners[0];
    farCorners_[1] = view.farCorners[1];
    farCorners_[2] = view.farCorners[2];
    farCorners_[3] = view.farCorners[3];
    debugLight_ = caster.lightPosition;
    if (gGameDebugFeel && gGameDebugFeel->Display_shadow_planes) DrawShadowPlanes(caster, view.farCorners);
  }

  // Both lists hold pointers to records owned elsewhere, so they are emptied as soon as the passes
  // are queued.
  frameReceivers_.clear();
  viewReceivers_.clear();
  // The context comes first: the framebuffer binding and viewport restored below belong to
  // whichever context is current.
  if (drawable && context) GLMakeCurrent(drawable, context);
  // The frame goes on where it was drawn before (the window, or the full-screen capture).
  if (gGLExt.glBindFramebuffer) gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  gCurrentRenderingContext = slot;
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// The answer is remembered under the current stamp, so a record is tested once per caster.
// PrepareCaster must already have set the caster's planes and the far corners and advanced the
// counter; otherwise an answer for another caster would be returned.
bool CProjectedShadowManager::TestReceiver(CShadowReceiver& record, const CCaster& caster) {
  if (record.visitStamp == visitCounter_) return record.lastResult != 0;
  record.visitStamp = visitCounter_;
  record.lastResult = 0;
  IShadowReceiver& receiver = *record.receiver;
  const CBoundingBox box = receiver.GetShadowReceiverBox();
  bool passes;
  if (receiver.IsTerrainTile()) {
    // A terrain tile's box is tested without a matrix, together with the five corners of the light
    // pyramid, its four far corners and its tip at the light.
    CVector3 points[5] = {farCorners_[0], farCorners_[1], farCorners_[2], farCorners_[3],
                          caster.lightPosition};
    passes = box.IsInsideConvexVolume(6, caster.planes, 5, points);
  } else {
    const Matrix* world = receiver.GetShadowReceiverMatrix();
    passes = box.IsInsidePlanesTransformed(6, caster.planes, world ? *world : kIdentityMatrix, 0, nullptr);
  }
  if (!passes) return false;
  const Matrix* inverse = receiver.GetShadowReceiverInverseMatrix();
  // Stores the light in the receiver's own space when it has an inverse matrix, otherwise in world
  // space.
  const CVector3 local = inverse ? TransformPoint(caster.lightPosition, *inverse) : caster.lightPosition;
  record.lightPosition = Vector(local.x, local.y, local.z, 1.0f);
  record.lastResult = 1;
  return true;
}

// Works out the shadow volume, the receivers inside it, the light's view, the fade and the scissor
// for one caster. False means that no picture is needed: the light sits on the target, no receiver
// is touched, or the shadow misses the viewport. TestReceiver and ShadowRectangle rely on the
// planes and corners set here, so those come first.
bool CProjectedShadowManager::PrepareCaster(int index, CCasterView& view) {
  CCaster& caster = casters_[static_cast<size_t>(index)];
  view.caster = index;
  const CVector3& L = caster.lightPosition;
  const CVector3& T = caster.target;
  const CVector3& R = caster.rightAxis;
  const CVector3& U = caster.upAxis;
  const float hw = caster.halfWidth, hh = caster.halfHeight;
  const float horizontal = std::hypot(L.x - T.x, L.z - T.z);
  // 0 with the light straight above or below the target, 1 with it level: 10 units aside and 10 up
  // give an angle of pi/4 and a value of 0.5. It scales the factor below, so lower lights give
  // stronger smoothing and gradient.
  const float elevation = std::atan2(horizontal, std::fabs(L.y - T.y)) / (kPi / 2.0f);
  const bool overhead = std::fabs(L.x - T.x) < 0.01f && std::fabs(L.z - T.z) < 0.01f;
  // With the light overhead the view direction is parallel to (0, 1, 0), from which gluLookAt
  // cannot build a sideways axis; the caster's own up axis takes its place.
  view.up = overhead ? U : CVector3(0, 1, 0);
  const CVector3 c[4] = {T - R * hw - U * hh, T + R * hw - U * hh, T + R * hw + U * hh, T - R * hw + U * hh};
  const float d = (L - T).length();
  // Written as a negated comparison so that a NaN distance is refused as well; d is a divisor
  // below.
  if (!(d > kTiny)) return false;
  const float len =
      (gGlobalFeel ? gGlobalFeel->Shadow_volume_len : 70.0f) + caster.mesh->GetShadowPlaneDisplacement();
  // The near plane lies 40 units before the target but at least 2 from the light: d = 100 gives
  // 60, d = 30 gives 2. glFrustum needs a positive distance.
  const float nearZ = std::max(2.0f, d - 40.0f);
  const float farZ = d + len;
  // Carries each corner on along its ray from the light. With d = 100 and len = 70 a corner ends
  // at 1.7 times its distance from the light, which puts it on the far plane at 170.
  for (int k = 0; k < 4; ++k) view.farCorners[k] = c[k] + (c[k] - L) * (len / d);
  // The receiver tests of a terrain tile read the volume's far corners.
  for (int k = 0; k < 4; ++k) farCorners_[k] = view.farCorners[k];
  debugLight_ = L;

  const CVector3 n = NormalisedOrAsIs((c[1] - c[0]).cross(c[3] - c[0]));
  // Planes 0 and 1 are parallel with opposite normals, one through the target and one through the
  // far corners. Only between them do both plane equations have the same sign.
  caster.planes[0] = Vector(n.x, n.y, n.z, -n.dot(T));
  caster.planes[1] = Vector(-n.x, -n.y, -n.z, n.dot(view.farCorners[0]));
  // Neighbouring corners, all taken in the same turning sense so that the side normals agree.
  // Every side plane passes through the light, as the sides of the volume meet there.
  const int pairs[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
  for (int i = 0; i < 4; ++i) {
    const CVector3 side = NormalisedOrAsIs((c[pairs[i][0]] - L).cross(c[pairs[i][1]] - L));
    caster.planes[2 + i] = Vector(side.x, side.y, side.z, -side.dot(L));
  }

  // Makes the results stored for the previous caster out of date before the receivers are tested
  // against this one.
  ++visitCounter_;
  // The views share one receiver list and each keeps the half-open range from begin to end of its
  // own entries; an empty range ends the work on this caster.
  view.receiversBegin = static_cast<int>(viewReceivers_.size());
  for (CShadowReceiver* record : frameReceivers_) {
    if (TestReceiver(*record, caster)) viewReceivers_.push_back(record);
  }
  view.receiversEnd = static_cast<int>(viewReceivers_.size());
  if (view.receiversEnd == view.receiversBegin) return false;

  // The half sizes at the target are scaled to the near plane by nearZ / d: a half width of 5 at d
  // = 100 becomes 3 at 60. The bottom value is positive and the top negative, so the picture is
  // upside down and its bottom edge shows the upper side of the light's view.
  const float frustum[6] = {-hw * nearZ / d, hw * nearZ / d, hh * nearZ / d, -hh * nearZ / d, nearZ, farZ};
  std::copy(frustum, frustum + 6, view.frustum);
  // The light's view as GL builds it, so that the image and the receivers' projection agree bit for bit.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(L.x, L.y, L.z, T.x, T.y, T.z, view.up.x, view.up.y, view.up.z);
  glGetFloatv(GL_MODELVIEW_MATRIX, view.lightView);
  glPopMatrix();
  const float blendBegin = gGlobalFeel ? gGlobalFeel->Shadow_volume_blend_begin : 30.0f;
  const float blendEnd = gGlobalFeel ? gGlobalFeel->Shadow_volume_blend_end : 65.0f;
  // Maps depth to -1..1 between near and far; scale and bias then turn the blend begin into 0 and
  // the blend end into 1. For near 60, far 170, d = 100 and blends 30 and 65, k0 is 0.273, k1 is
  // 0.909, the scale 1.571 and the bias -0.429. The two blend distances must differ, as their
  // difference is divided by.
  const float k0 = 2.0f * (d + blendBegin - nearZ) / (farZ - nearZ) - 1.0f;
  const float k1 = 2.0f * (d + blendEnd - nearZ) / (farZ - nearZ) - 1.0f;
  view.fadeScale = 1.0f / (k1 - k0);
  view.fadeBias = -k0 * view.fadeScale;
  view.factor = elevation * caster.mesh->GetShadowGradientFactor();
  // Without the mask nothing bounds what a receiver pass changes to the volume.
  if (maskTexture_ <= 0) return true;
  return ShadowRectangle(caster, view, view.scissor);
}

// Finds the window rectangle outside which the shadow changes nothing. True with zeros in out
// means that no limit could be worked out and the passes go without a scissor; false means that
// nothing of the rectangle is left in the viewport. Needs clipMatrix_ and frameViewport_ from
// ProcessShadows and the first two planes from PrepareCaster.
bool CProjectedShadowManager::ShadowRectangle(const CCaster& caster, const CCasterView& view,
                                              float out[4]) const {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  // The light's frustum, as gluLookAt and glFrustum make it: its four edges from the light, cut by the
  // caster plane and the far plane (the receivers' clip planes 0 and 1). Outside the frustum the mask is
  // 0, so no receiver pixel outside the eight corners' window rectangle changes.
  const CVector3& L = caster.lightPosition;
  CVector3 f = caster.target - L;
  f = f * (1.0f / f.length());
  CVector3 s = f.cross(view.up);
  if (!(s.length() > kTiny)) return true;
  s = s * (1.0f / s.length());
  const CVector3 u = s.cross(f);
  const float nearZ = view.frustum[4];
  // Half extents at a distance of 1 from the light. frustum[2] serves as the top because it holds
  // the positive half height.
  const float right = view.frustum[1] / nearZ, top = view.frustum[2] / nearZ;
  float low[2] = {FLT_MAX, FLT_MAX}, high[2] = {-FLT_MAX, -FLT_MAX};
  for (int corner = 0; corner < 4; ++corner) {
    const CVector3 edge = f + s * ((corner & 1) ? right : -right) + u * ((corner & 2) ? top : -top);
    for (int p = 0; p < 2; ++p) {
      const Vector& plane = caster.planes[p];
      const float along = plane.x * edge.x + plane.y * edge.y + plane.z * edge.z;
      const float at = plane.x * L.x + plane.y * L.y + plane.z * L.z + plane.w;
      if (std::fabs(along) <= kTiny) return true;
      // Where the ray from the light meets the plane: at is the light's signed distance and along
      // the change per unit of t. A light at -100 with along = 1 gives t = 100. A plane parallel
      // to the ray or behind the light gives no usable corner.
      const float t = -at / along;
      if (!(t > 0.0f)) return true;
      const CVector3 point = L + edge * t;
      const float* m = clipMatrix_;
      const float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
      // A corner at or behind the eye has no meaningful window position, and a rectangle made from
      // the other corners could cut visible shadow away; so the limit is given up entirely.
      if (!(w > kTiny)) return true;
      const float x = (m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12]) / w;
      const float y = (m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13]) / w;
      const float wx =
          static_cast<float>(frameViewport_[0]) + (x + 1.0f) * 0.5f * static_cast<float>(frameViewport_[2]);
      const float wy =
          static_cast<float>(frameViewport_[1]) + (y + 1.0f) * 0.5f * static_cast<float>(frameViewport_[3]);
      if (!std::isfinite(wx) || !std::isfinite(wy)) return true;
      low[0] = std::min(low[0], wx);
      low[1] = std::min(low[1], wy);
      high[0] = std::max(high[0], wx);
      high[1] = std::max(high[1], wy);
    }
  }
  // A pixel of margin on each side covers the rounding of this projection against the pipeline's.
  const float x0 = std::max(std::floor(low[0]) - 1.0f, static_cast<float>(frameViewport_[0]));
  const float y0 = std::max(std::floor(low[1]) - 1.0f, static_cast<float>(frameViewport_[1]));
  const float x1 =
      std::min(std::ceil(high[0]) + 1.0f, static_cast<float>(frameViewport_[0] + frameViewport_[2]));
  const float y1 =
      std::min(std::ceil(high[1]) + 1.0f, static_cast<float>(frameViewport_[1] + frameViewport_[3]));
  // Nothing remained after clamping to the viewport, so the caster is dropped before its picture
  // is drawn.
  if (!(x1 > x0) || !(y1 > y0)) return false;
  out[0] = x0;
  out[1] = y0;
  out[2] = x1 - x0;
  out[3] = y1 - y0;
  return true;
}

// Mixes the caster's own key with the light's view, the factor, the square and the settings that
// shape the copy. A new input to RenderCasterImage or CopyCasterToAtlas must be added here too, or
// a kept picture stays on screen after that input has changed. Floats enter by their bytes, so the
// smallest movement of the light gives new input to the hash.
uint64_t CProjectedShadowManager::SquareKey(const CCaster& caster, const CCasterView& view,
                                            uint64_t casterKey) const {
  CShadowImageHash hash;
  hash.AddValue(casterKey);
  hash.AddValue(caster.mesh);
  hash.Add(view.frustum, sizeof view.frustum);
  hash.Add(view.lightView, sizeof view.lightView);
  hash.AddValue(view.factor);
  const int32_t square[3] = {caster.atlasX, caster.atlasY, caster.atlasSize};
  hash.Add(square, sizeof square);
  const float settings[3] = {gGlobalFeel ? gGlobalFeel->Shadow_smoothing_factor : 0.05f,
                             gGlobalFeel ? gGlobalFeel->Shadow_gradient_factor : 1.0f,
                             static_cast<float>(gGlobalFeel ? gGlobalFeel->Max_shadow_smooting_samples : 8)};
  hash.Add(settings, sizeof settings);
  const int32_t textures[2] = {gradientTexture_, TextureUnits()};
  hash.Add(textures, sizeof textures);
  return hash.Value();
}

// Draws the caster as the light sees it into the middle of the image, at the size of its atlas
// square. The image is left current; false is returned, with nothing drawn, when it cannot be made
// so.
bool CProjectedShadowManager::RenderCasterImage(const CCaster& caster, const CCasterView& view,
                                                CRenderTexture& image) {
  if (!image.MakeCurrent()) return false;
  const CVector3& L = caster.lightPosition;
  const CVector3& T = caster.target;
  const int size = std::min({caster.atlasSize, image.GetWidth(), image.GetHeight()});
  // A picture of 256 in an image of 512 starts at 128 on both axes. CopyCasterToAtlas reads the
  // same centred part, so the two size calculations must stay alike.
  glViewport((image.GetWidth() - size) / 2, (image.GetHeight() - size) / 2, size, size);
  const float* frustum = view.frustum;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
  glClearColor(0, 0, 0, 0);
  // The viewport does not limit glClear, so the border around the picture is emptied too, and
  // filtering at the picture's edge does not pick up an older one.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(L.x, L.y, L.z, T.x, T.y, T.z, view.up.x, view.up.y, view.up.z);
  // The caster draws through the render-state cache from its known state.
  CRenderStateCache::Reset();
  caster.mesh->RenderFaded(false);
  CRenderStateCache::Reset();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return true;
}

// Chooses how many shifted copies of the picture are blended, from 1 up to what the setting and
// the texture units allow.
int CProjectedShadowManager::SmoothingSamples(float smear, int size) {
  const int maxSamples = gGlobalFeel ? gGlobalFeel->Max_shadow_smooting_samples : 8;
  // One unit is set aside for the gradient texture: 8 units allow 7 samples at most. A single unit
  // still gives 1.
  const int allowed = std::max(1, std::min(maxSamples, TextureUnits() - 1));
  // The last sample's q at the bottom edge is 1 + smear whatever the count: the samples spread over
  // this many texels there, and closer than a texel (two on a software rasteriser, where every sample
  // is a texture read per texel on the processor) they add nothing a bilinear read between them does
  // not already give.
  if (!(smear > 0.0f)) return 1;
  // How far the bottom edge, half a picture from the centre, moves when divided by 1 + smear. A
  // smear of 0.05 at size 256 moves it 128 * 0.0476 = 6.1 texels, which asks for 8 samples, or 5
  // at a spacing of 2, before the limit applies.
  const float texels = 0.5f * static_cast<float>(size) * (1.0f - 1.0f / (1.0f + smear));
  const float spacing = gGLCaps.softwareRasteriser ? 2.0f : 1.0f;
  // The small amount taken off keeps a rounding error just above a whole number from costing
  // another sample.
  const float needed = 1.0f + std::ceil(texels / spacing - 1e-3f);
  return static_cast<int>(std::clamp(needed, 1.0f, static_cast<float>(allowed)));
}

// Fills the caster's square with one quad that reads the image through several texture units at
// once, each sample spread a little further towards the bottom. The atlas must be the current
// target and the image already drawn.
void CProjectedShadowManager::CopyCasterToAtlas(float factor, const CCaster& caster, CRenderTexture& image) {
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

  const int size = std::min({caster.atlasSize, image.GetWidth(), image.GetHeight()});
  const float smoothing = gGlobalFeel ? gGlobalFeel->Shadow_smoothing_factor : 0.05f;
  const int samples = SmoothingSamples(factor * smoothing, size);
  // Each sample is weighted equally so that the sum does not exceed full strength: four samples
  // contribute 0.25 each.
  const float share = 1.0f / static_cast<float>(samples);
  glColor4f(share, share, share, share);
  const float sx = static_cast<float>(size) / static_cast<float>(image.GetWidth()) / 2.0f;
  const float sy = static_cast<float>(size) / static_cast<float>(image.GetHeight()) / 2.0f;
  for (int unit = 0; unit < samples; ++unit) {
    SelectUnit(unit);
    glEnable(GL_TEXTURE_2D);
    image.BindAsTexture(true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    // Takes the quad's -1..1 to the centred part of the image: 256 of 512 gives a scale of 0.25
    // and coordinates from 0.25 to 0.75.
    glScalef(sx, sy, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    // The first unit starts the sum with its weighted texture; the following ones add theirs to
    // the result of the unit before.
    if (unit == 0)
      SetTextureEnvMode(R_TEXENV_MODULATE, R_TEXENV_DEFAULT);
    else
      SetTextureEnvMode(R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS, R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS);
  }
  // The gradient needs a unit after the samples; when all are taken it is left out.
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
  // Without blending the quad replaces every texel of its square, so an old picture there needs no
  // clearing first.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);

  // The steps are divided so that the last sample reaches q = 1 + factor * smoothing: 0.05 over 6
  // samples gives steps of 0.01. A single sample uses q = 1 and ignores the step.
  const float k = samples < 2 ? factor * smoothing : factor * smoothing / static_cast<float>(samples - 1);
  const float g = std::min(1.0f, factor * (gGlobalFeel ? gGlobalFeel->Shadow_gradient_factor : 1.0f));
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& corner : corners) {
    const bool bottom = corner[1] < 0;
    for (int unit = 0; unit < samples; ++unit) {
      // At the top all samples coincide, at the bottom they spread, so the shadow softens
      // gradually along the picture. With a scale of 0.25, x = 1 reads at 0.75 for q = 1 and at
      // about 0.738 for q = 1.05.
      const float q = bottom ? 1.0f + static_cast<float>(unit) * k : 1.0f;
      // (x, y, 0, q) before the texture matrix: the sample shrinks towards the centre as q grows.
      if (gGLExt.glMultiTexCoord4fARB)
        gGLExt.glMultiTexCoord4fARB(GL_TEXTURE0_ARB + unit, corner[0], corner[1], 0.0f, q);
      else
        glTexCoord4f(corner[0], corner[1], 0.0f, q);
    }
    // The gradient runs from 0 at the top to g at the bottom, in step with the smoothing.
    if (gradient && gGLExt.glMultiTexCoord2fARB)
      gGLExt.glMultiTexCoord2fARB(GL_TEXTURE0_ARB + samples, bottom ? g : 0.0f, 0.5f);
    glVertex3f(corner[0], corner[1], -1.0f);
  }
  glEnd();

  // Counts down so that unit 0 is the selected one when the loop ends.
  for (int unit = (gradient ? samples : samples - 1); unit >= 0; --unit) {
    SelectUnit(unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
  }
  image.ReleaseTexture(true);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
}

// Takes the next item of the pool, growing it only when all are in use. The reset keeps values
// from an earlier pass out of the new one.
CRenderItem& CProjectedShadowManager::NewItem() {
  if (itemsUsed_ == items_.size()) items_.emplace_back();
  CRenderItem& item = items_[itemsUsed_++];
  item.Reset();
  return item;
}

// Adds one pass for each receiver item that has geometry, drawing the same triangles again with
// the shadow effect. Everything the effect needs travels in the pass's parameter block, at the
// offsets defined at the top.
void CProjectedShadowManager::QueueReceiverPasses(const CCaster& caster, const CCasterView& view) {
  const float* frustum = view.frustum;
  const float* lightView = view.lightView;
  const float atlasSide = static_cast<float>(shadowTextureSize_);
  // In fractions of the atlas side: a square of 256 at x = 512 in an atlas of 1024 gives 0.5 and
  // 0.25.
  const float square[4] = {
      static_cast<float>(caster.atlasX) / atlasSide, static_cast<float>(caster.atlasY) / atlasSide,
      static_cast<float>(caster.atlasSize) / atlasSide, static_cast<float>(caster.atlasSize) / atlasSide};
  // The first two planes, through the target and the far end, apply in both cases; the four sides
  // are added when userClipPlanes is set.
  const uint8_t planeCount = gGLCaps.userClipPlanes ? 6 : 2;
  for (int r = view.receiversBegin; r < view.receiversEnd; ++r) {
    IShadowReceiver& receiver = *viewReceivers_[static_cast<size_t>(r)]->receiver;
    const Matrix* world = receiver.IsTerrainTile() ? nullptr : receiver.GetShadowReceiverMatrix();
    float lightMatrix[16];
    // The GL matrix stack does the multiplication, light view times world matrix, and the pop puts
    // the frame's own model-view back. A terrain tile or a receiver without a matrix uses the
    // light view alone.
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
      // The list of index ranges is the receiver's own, so it must stay in place until the queued
      // pass has been drawn.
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
      BlockAt(item, kFrustumOffset)[6] = view.fadeScale;
      BlockAt(item, kFrustumOffset)[7] = view.fadeBias;
      std::copy(view.scissor, view.scissor + 4, BlockAt(item, kScissorOffset));
      std::copy(lightMatrix, lightMatrix + 16, BlockAt(item, kLightMatrixOffset));
      *BlockAt(item, kInvertAlphaOffset) = source.invertAlpha ? 1.0f : 0.0f;
      std::copy(square, square + 4, BlockAt(item, kAtlasSquareOffset));
      item.clipPlanes = caster.planes;
      item.clipPlaneCount = planeCount;
      // The pass lies on exactly the surface already drawn; the negative offset pulls it slightly
      // towards the viewer so that the depth test does not break it up.
      item.polygonOffset = -1.0f;
      item.params.alphaTestLevel = 0.0f;
      item.SetBlendMode(2, true);
      item.bucket = BUCKET_OPAQUE_SHADOW;
      // Texture alpha, fog and double-sidedness follow the receiver's item.
      const uint16_t kept = RI_CULL_OFF | RI_CULL_BACK | RI_TWO_SIDED_LIGHTING;
      // Takes the three kept bits from the receiver's item and the rest from the new one. A
      // different culling side would shadow faces the receiver does not show.
      item.flags = static_cast<uint16_t>((item.flags & ~kept) | (source.item->flags & kept));
      AddToRenderQueue(&item);
      for (const CAGPIndexBufferRange* p = item.primitives; p; p = p->next) triangleCount_ += p->count / 3;
    }
  }
}

void CProjectedShadowManager::DrawShadowPlanes(const CCaster& caster, const CVector3 farCorners[4]) {
  // Four corners with two lines each, one from the light and one to the next corner, and two ends
  // per line make 16 vertices.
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

// Keeps the finished count apart from the running one, which BeginFrame sets to 0, and publishes
// it if a counter is connected. Blob shadows drawn later than this are not in the figure.
void CProjectedShadowManager::EndFrame() {
  casters_.clear();
  frameTriangleCount_ = triangleCount_;
  if (gRenderQueueCounters.shadowTriangles)
    *gRenderQueueCounters.shadowTriangles = static_cast<float>(frameTriangleCount_);
}

// Draws a flat textured square in the XZ plane around the position, without a light, a caster
// image or the atlas. It is skipped when the shared mesh builder is not ready.
void CProjectedShadowManager::DrawBlobShadow(const CVector3& position, float halfSize, float opacity) {
  if (!gMeshEffects.IsAllocated() || !gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0, 4)) return;
  CRenderItem* item = gMeshEffects.GetCurrentItem();
  item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_CONSTANT_COLOR));
  item->params.textureNames[0] = circleTexture_ > 0 ? circleTexture_ : 0;
  const float shadowAlpha = gActiveSceneFeel ? gActiveSceneFeel->Shadow_color.w : 1.0f;
  const float multiplier = gGlobalFeel ? gGlobalFeel->Circle_shadow_intensity_multiplier : 0.5f;
  // The three strengths multiply: a multiplier of 0.5, a scene alpha of 0.8 and an opacity of 0.5
  // give 0.2.
  item->SetConstantColour(0, 0, 0, multiplier * shadowAlpha * opacity);
  item->SetBlendMode(4, false);
  item->alphaTestMode = 0;
  item->polygonOffset = -20.0f;
  *gMeshEffects.GetCurrentMatrix() = camera_math::Translation(position.x, position.y, position.z);
  const float s = halfSize;
  if (gMeshEffects.BeginElement(PRIM_QUADS)) {
    // Each row holds x, z, u and v; the square's height stays at 0 and the matrix above moves it
    // into place.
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
