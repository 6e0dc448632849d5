#pragma once
// CFSEffectManager (gFSEffectManager): the full-screen glow. While it is active (fragment programs and
// the Rendering setting Enable_full_screen_effects), the frame's 3D view is drawn into a capture buffer
// of the viewport's size (the next powers of two where the context has no textures of other sizes);
// after the render-queue flush the shader "FSE_GlowDetection" extracts the glowing
// parts into glow buffer B (of the projected shadows' caster image's size, 256 x 256), "FSE_Gauss" blurs
// them back and forth between B and glow buffer A (of the shadow atlas's size) in pairs of passes, going
// from buffer to buffer without drawing into the window between them, and the scene plus the glow tinted
// by the Current
// scene setting Effect_color reaches the window, through the scene's "Full_screen_shader" effect when it
// has one, else by fixed-function texture combining. The user interface is drawn afterwards, directly.
// Without a composite shader and with an Effect_color that adds no colour, the composite would be the
// scene itself: the frame is then drawn straight into the window and the chain is skipped.
//
// What the shaders get: the detection item's texture slot 0 = the captured scene, vector parameter 1 =
// Glow_detection_factor; the blur item's slot 0 = the pass's source, vector parameter 1 = the texel step,
// vector parameter 2 = the four tap weights (centre first); the composite item's vector parameter 0 =
// Effect_color, slot 0 = the blurred glow, slot 1 = the scene.
//
// Frame: BeginCapture, the camera's BeginFrame, the scene and its flush, EndCapture. Main thread only,
// with the GL context current.

#include <cstdint>
#include <memory>

class CHardwareShaderParamPackage;
class CRenderItem;
class CRenderTexture;

class CFSEffectManager {
 public:
  // The capture buffer's size before the first frame sets it from the viewport.
  static constexpr int kCaptureSize = 1024;

  CFSEffectManager();
  virtual ~CFSEffectManager();
  CFSEffectManager(const CFSEffectManager&) = delete;
  CFSEffectManager& operator=(const CFSEffectManager&) = delete;

  // The first context's start: the capture buffer, the blur and detection items, the active flag and
  // (when it changed) the composite item.
  void Init();
  // Everything again from the current settings; nothing is made while the effects are off or fragment
  // programs are missing.
  void Reset();
  // Deletes everything (renderer shutdown).
  void Close();
  // The composite item again from the active scene settings' Full_screen_shader (none without effect).
  void CreateCompositeItem();
  // Redirects the frame into the capture buffer when active, first fitting the buffer to the viewport;
  // the frame goes to the window when the buffer cannot be drawn into or the glow would add nothing.
  void BeginCapture();
  // Back to the window; with the effects active, the glow and the composite are drawn there.
  void EndCapture();

  bool IsInitialised() const { return initialised_; }
  bool IsActive() const { return active_ != 0; }
  bool IsCapturing() const { return capturing_; }
  CRenderTexture* GetCaptureBuffer() const { return capture_.get(); }
  CRenderItem* GetCompositeItem() const { return composite_.get(); }
  CRenderItem* GetBlurItem() const { return blur_.get(); }
  CRenderItem* GetDetectionItem() const { return detection_.get(); }
  CRenderTexture* GetGlowBufferA() const { return glowA_.get(); }
  CRenderTexture* GetGlowBufferB() const { return glowB_.get(); }
  // The glow region's size after the last ApplyGlow; the blur pairs it ran.
  int GetGlowWidth() const { return glowWidth_; }
  int GetGlowHeight() const { return glowHeight_; }
  int GetBlurPairsRun() const { return blurPairs_; }

  // The capture buffer's size for a viewport: the viewport's own where the context takes textures of any
  // size, else the next powers of two; at most the context's largest texture and render buffer.
  static void CaptureSizeFor(int viewportWidth, int viewportHeight, int& width, int& height);
  // Whether the composite can differ from the scene: a composite shader, or a tint with some colour.
  bool GlowShows() const;

  // The blur's tap weights for a Glow_filter_factor (clamped to 0..1): (w0, w1, w2, w3) n, centre first.
  static void ComputeBlurWeights(float filterFactor, float out[4]);

 private:
  void CreateCaptureBuffer(int width, int height);
  void CreateShaderItem(std::unique_ptr<CRenderItem>& item,
                        std::unique_ptr<CHardwareShaderParamPackage>& package, const char* effectName);
  void DeleteAll();
  // The two glow buffers, made on the first glow (and again when the shadow texture size changed). They
  // are the glow's own: the shadow atlas keeps its pictures from frame to frame.
  void EnsureGlowBuffers();
  void ApplyGlow();
  bool RenderPass(CRenderItem* item, CRenderTexture* target, CRenderTexture* source, int width, int height,
                  int sourceWidth, int sourceHeight);

  std::unique_ptr<CRenderTexture> capture_;
  std::unique_ptr<CRenderTexture> glowA_;
  std::unique_ptr<CRenderTexture> glowB_;
  std::unique_ptr<CRenderItem> blur_;
  std::unique_ptr<CRenderItem> detection_;
  std::unique_ptr<CRenderItem> composite_;
  std::unique_ptr<CHardwareShaderParamPackage> blurPackage_;
  std::unique_ptr<CHardwareShaderParamPackage> detectionPackage_;
  bool initialised_ = false;
  int32_t savedViewport_[4] = {};
  int32_t savedSlot_ = -1;
  int32_t active_ = 0;
  bool capturing_ = false;
  bool bypassed_ = false;  // this frame went straight to the window, the glow adding nothing
  int glowWidth_ = 0;
  int glowHeight_ = 0;
  int blurPairs_ = 0;
};

extern CFSEffectManager gFSEffectManager;
