#pragma once
// CProjectedShadowManager (gProjectedShadowManager): the projected shadows of a frame. Casters register
// while the scene is drawn; at the start of the render-queue flush each caster is rendered, seen from
// its shadow light, into a 256 x 256 caster image, smeared into its square of a 512 x 512 shadow atlas
// (a quadtree packing redone every frame; larger requests first) and projected onto the receivers its
// shadow volume reaches, as extra render items in bucket 4 with the built-in effects
// "#ProjectedShadow" and "#ProjectedShadowAlphaTexture". Blob shadows ("Dynamic_shadows" 1) are dark
// textured quads through the effects batcher.
//
// The atlas and the caster image are render textures made only while "Dynamic_shadows" is 2 (or on
// their first use by the full-screen glow, which borrows both).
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

  // ---- reading the state (statistics, the glow, tests)
  CRenderTexture* GetAtlas() const { return atlas_.get(); }
  // How many times the atlas has been made (a new one is made after ResetRenderTargets).
  int GetAtlasesMade() const { return atlasesMade_; }
  CRenderTexture* GetCasterImage() const { return casterImage_.get(); }
  int GetShadowTextureSize() const { return shadowTextureSize_; }
  int GetTriangleCount() const { return triangleCount_; }
  // The shadow triangles of the last frame that ended (the frame statistics' figure).
  int GetFrameTriangleCount() const { return frameTriangleCount_; }
  int32_t GetVisitCounter() const { return visitCounter_; }
  int GetCasterCount() const { return static_cast<int>(casters_.size()); }
  const CCaster& GetCaster(int index) const { return casters_[static_cast<size_t>(index)]; }
  int GetFrameReceiverCount() const { return static_cast<int>(frameReceivers_.size()); }
  // The GL names of the shadow gradient, mask and circle system textures; -1 until fetched.
  int32_t GetGradientTexture() const { return gradientTexture_; }
  int32_t GetMaskTexture() const { return maskTexture_; }
  int32_t GetCircleTexture() const { return circleTexture_; }

 private:
  void RenderShadowCaster(CCaster& caster);
  bool TestReceiver(CShadowReceiver& record, const CCaster& caster);
  void CopyCasterToAtlas(float factor, const CCaster& caster);
  void QueueReceiverPasses(const CCaster& caster, const float frustum[6], float fadeScale, float fadeBias,
                           const float lightView[16]);
  void DrawShadowPlanes(const CCaster& caster, const CVector3 farCorners[4]);
  // A render item of this frame's pool (kept until the next BeginFrame).
  CRenderItem& NewItem();
  void ReleaseItems();

  std::vector<CCaster> casters_;
  std::vector<CShadowReceiver*> frameReceivers_;
  std::vector<CShadowReceiver*> casterReceivers_;
  int shadowTextureSize_ = kDefaultShadowTextureSize;
  int atlasesMade_ = 0;
  std::unique_ptr<CRenderTexture> atlas_;
  std::unique_ptr<CRenderTexture> casterImage_;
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
