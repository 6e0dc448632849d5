#pragma once
// CProjectedShadowManager (gProjectedShadowManager): the projected shadows of a frame. Casters register
// while the scene is drawn; at the start of the render-queue flush each caster is rendered, seen from
// its shadow light, into a 256 x 256 caster image, smeared into its square of a 512 x 512 shadow atlas
// (a quadtree packing redone every frame; larger requests first) and projected onto the receivers its
// shadow volume reaches, as extra render items in bucket 4 with the built-in effects
// "#ProjectedShadow" and "#ProjectedShadowAlphaTexture". Blob shadows ("Dynamic_shadows" 1) are dark
// textured quads through the effects batcher.
//
// The atlas and the caster image are render textures made only while "Dynamic_shadows" is 2.
//
// What a frame draws is what changed: a caster that reports a key of its drawing (IShadowCaster::
// GetShadowImageKey) and whose key, light, placement and atlas square are those of the last frame keeps
// its square of the atlas as it is. The casters to draw are drawn in batches: each into a caster image of
// its own, then every copy of the batch into the atlas, so that the atlas is drawn into once a batch
// and no image is drawn again while a copy of it is still waiting. A receiver pass is limited by a
// scissor rectangle to the window part its shadow volume covers (outside it the shadow mask leaves the
// receiver unchanged); a caster whose volume lies wholly outside the view draws nothing.
//
// Frame: BeginFrame (render-queue reset), AddShadowCaster / DrawBlobShadow, ProcessShadows (flush
// start), the queued items, EndFrame. Main thread only, with the GL context current.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "render/shadows/ShadowCaster.h"

class CRenderItem;
class CRenderTexture;

class CProjectedShadowManager {
 public:
  static constexpr int kDefaultShadowTextureSize = 512;
  static constexpr int kCasterImageSize = 256;

  // One shadow-casting mesh of the frame.
  struct CCaster {
    CBoundingBox bounds;
    IShadowCaster* mesh = nullptr;
    CVector3 lightPosition;
    CVector3 target;
    CVector3 rightAxis;
    CVector3 upAxis;
    float intensity = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    Vector planes[6];
    int32_t atlasX = 0;
    int32_t atlasY = 0;
    int32_t atlasSize = 0;  // 0: no room in the atlas, not drawn
  };

  CProjectedShadowManager();
  ~CProjectedShadowManager();
  CProjectedShadowManager(const CProjectedShadowManager&) = delete;
  CProjectedShadowManager& operator=(const CProjectedShadowManager&) = delete;

  // Deletes both render textures, the size back to 512, the system texture names unknown; makes the
  // textures again when "Dynamic_shadows" is 2.
  void ResetRenderTargets();
  // Makes whichever render texture is missing (RGBA, no mip maps, no depth).
  void EnsureRenderTargets();
  // Deletes both render textures and forgets the frame's casters and receiver passes.
  void FreeRenderTargets();

  // Empties the casters and receivers, raises the visit counter, zeroes the triangle count, asks for a
  // cleared atlas and fetches the system texture names still unknown.
  void BeginFrame();
  // Appends a caster of this frame.
  void AddShadowCaster(IShadowCaster* mesh, const CBoundingBox& bounds, const CVector3& lightPosition,
                       const CVector3& target, const CVector3& rightAxis, const CVector3& upAxis,
                       float halfWidth, float halfHeight, float intensity);
  // Registers a receiver of this frame (its render items are queued); a record already registered this
  // frame is not added again.
  void AddShadowReceiver(CShadowReceiver* record);
  // Renders the casters into the atlas and queues their receivers' shadow passes. Nothing unless both
  // render textures exist. The rendering context and viewport are as before afterwards.
  void ProcessShadows();
  // Empties the casters; the frame's shadow triangles become the frame statistics' figure
  // (GetFrameTriangleCount, and the profiler's "ShdTri" value through gRenderQueueCounters).
  void EndFrame();
  // A blob shadow: a dark circle quad on the ground at the position (half size s, the opacity).
  void DrawBlobShadow(const CVector3& position, float halfSize, float opacity);

  // The quadtree packing of the casters' requested sizes into the atlas (the casters' atlas fields).
  void PackAtlas();
  // The smoothing samples of an atlas copy of a square of `size` texels whose last sample is shrunk by
  // 1 + smear at the bottom edge: at most "Max_shadow_smooting_samples" and the texture units less one,
  // and no more than spread the samples a texel apart there (two texels on a software rasteriser);
  // 1 without a smear.
  static int SmoothingSamples(float smear, int size);

  // The casters whose shadow images the last ProcessShadows drew, and those it kept from the frame
  // before (statistics and tests).
  int GetImagesDrawn() const { return imagesDrawn_; }
  int GetImagesKept() const { return imagesKept_; }
  // The caster images: as many as one batch draws (they are made on demand).
  int GetCasterImageCount() const { return static_cast<int>(casterImages_.size()); }
  static constexpr int kCasterImageBatch = 8;

  // ---- reading the state (statistics, the glow, tests)
  CRenderTexture* GetAtlas() const { return atlas_.get(); }
  // How many times the atlas has been made (a new one is made after ResetRenderTargets).
  int GetAtlasesMade() const { return atlasesMade_; }
  CRenderTexture* GetCasterImage() const { return casterImages_.empty() ? nullptr : casterImages_[0].get(); }
  int GetShadowTextureSize() const { return shadowTextureSize_; }
  int GetTriangleCount() const { return triangleCount_; }
  // The shadow triangles of the last frame that ended (the frame statistics' figure).
  int GetFrameTriangleCount() const { return frameTriangleCount_; }
  int32_t GetVisitCounter() const { return visitCounter_; }
  int GetCasterCount() const { return static_cast<int>(casters_.size()); }
  const CCaster& GetCaster(int index) const { return casters_[static_cast<size_t>(index)]; }
  int GetFrameReceiverCount() const { return static_cast<int>(frameReceivers_.size()); }
  // The receiver passes queued by the last ProcessShadows (they live until the next BeginFrame).
  int GetReceiverPassCount() const { return static_cast<int>(itemsUsed_); }
  const CRenderItem& GetReceiverPass(int index) const;
  // The window rectangle (x, y, w, h) a receiver pass is limited to; w 0: the whole viewport.
  static const float* GetReceiverScissor(const CRenderItem& pass);
  // The GL names of the shadow gradient, mask and circle system textures; -1 until fetched.
  int32_t GetGradientTexture() const { return gradientTexture_; }
  int32_t GetMaskTexture() const { return maskTexture_; }
  int32_t GetCircleTexture() const { return circleTexture_; }

 private:
  // One placed caster's view from its light, worked out before anything is drawn.
  struct CCasterView {
    int caster = 0;  // index into casters_
    float frustum[6] = {};
    float lightView[16] = {};
    float fadeScale = 0.0f, fadeBias = 0.0f;
    float factor = 0.0f;  // the elevation times the caster's gradient factor: the atlas copy's smear
    CVector3 up;
    CVector3 farCorners[4];
    int receiversBegin = 0, receiversEnd = 0;  // in viewReceivers_
    float scissor[4] = {};                     // x, y, w, h in window pixels; w 0: the whole viewport
    uint64_t key = 0;
    bool keyed = false;  // the key describes the square's picture
    bool redraw = true;  // the square's picture is drawn this frame (false: kept from the last)
    bool drawn = true;   // the square holds the caster's picture (its receiver passes are queued)
  };
  // An atlas square whose picture is known: its place and the key of what was drawn there.
  struct CKeptSquare {
    int32_t x, y, size;
    uint64_t key;
  };

  // The caster's planes, view and receivers; false when it draws nothing this frame (no receiver, or a
  // shadow volume outside the view).
  bool PrepareCaster(int index, CCasterView& view);
  // The window rectangle the caster's shadow volume covers (x, y, w, h); w 0 when it cannot be bounded;
  // false when it lies outside the viewport.
  bool ShadowRectangle(const CCaster& caster, const CCasterView& view, float out[4]) const;
  // The caster's silhouette seen from its light, centred in the image; false when it cannot be drawn into.
  bool RenderCasterImage(const CCaster& caster, const CCasterView& view, CRenderTexture& image);
  bool TestReceiver(CShadowReceiver& record, const CCaster& caster);
  void CopyCasterToAtlas(float factor, const CCaster& caster, CRenderTexture& image);
  void QueueReceiverPasses(const CCaster& caster, const CCasterView& view);
  void DrawShadowPlanes(const CCaster& caster, const CVector3 farCorners[4]);
  // The key of a square's picture: the caster's own key and everything else the picture depends on.
  uint64_t SquareKey(const CCaster& caster, const CCasterView& view, uint64_t casterKey) const;
  // A render item of this frame's pool (kept until the next BeginFrame).
  CRenderItem& NewItem();
  void ReleaseItems();

  std::vector<CCaster> casters_;
  std::vector<CShadowReceiver*> frameReceivers_;
  int shadowTextureSize_ = kDefaultShadowTextureSize;
  int atlasesMade_ = 0;
  std::unique_ptr<CRenderTexture> atlas_;
  // The caster images of a batch; the first is made with the atlas, the others when a batch needs them.
  std::vector<std::unique_ptr<CRenderTexture>> casterImages_;
  std::vector<CCasterView> views_;
  std::vector<CShadowReceiver*> viewReceivers_;
  // The squares the atlas holds known pictures in (those of the last frame that drew shadows).
  std::vector<CKeptSquare> kept_;
  std::vector<CKeptSquare> keptNow_;
  // The frame's view: the clip matrix (projection x model-view, GL order) and the viewport.
  float clipMatrix_[16] = {};
  int32_t frameViewport_[4] = {};
  int imagesDrawn_ = 0;
  int imagesKept_ = 0;
  int triangleCount_ = 0;
  int frameTriangleCount_ = 0;
  int32_t visitCounter_ = 0;
  int32_t gradientTexture_ = -1;
  int32_t maskTexture_ = -1;
  int32_t circleTexture_ = -1;
  bool clearAtlas_ = false;
  // The receiver passes' items, reused frame by frame.
  std::deque<CRenderItem> items_;
  size_t itemsUsed_ = 0;
  // The current caster's volume, for the debug drawing.
  CVector3 farCorners_[4];
  CVector3 debugLight_;
};

extern CProjectedShadowManager gProjectedShadowManager;
