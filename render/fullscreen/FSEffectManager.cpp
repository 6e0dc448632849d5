/*
 * Draws a frame into an offscreen texture, extracts and blurs its glow at a reduced size, and puts
 * both together in the viewport. Init or Reset prepares the render items; BeginCapture and
 * EndCapture then bracket each frame, and EndCapture runs ApplyGlow, which sends its offscreen
 * steps through RenderPass. The viewport and context slot saved by BeginCapture are what the later
 * steps return to, and the flags capturing_ and bypassed_ tell EndCapture which way the frame
 * went. A picture may fill only the lower left part of its texture, so texture coordinates are
 * scaled to the filled part.
 */
#include "render/fullscreen/FSEffectManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderTexture.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/GLTexture.h"

CFSEffectManager gFSEffectManager;

namespace {

constexpr int kMinGlowSize = 16;

// Missing rendering settings count as effects switched off.
bool EffectsEnabled() {
  return gRenderingFeel && gRenderingFeel->Enable_full_screen_effects;
}

// Moves both selectors: the active unit, which texture binding and enabling use, and the client
// unit, which texture coordinate arrays use.
void SelectUnit(int unit) {
  GlActiveTexture(GL_TEXTURE0_ARB + unit);
  GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
}

// Without the multitexture entry point only unit 0 gets its coordinate; calls for other units do
// nothing.
void MultiTexCoord(int unit, float s, float t) {
  if (gGLExt.glMultiTexCoord2fARB)
    gGLExt.glMultiTexCoord2fARB(GL_TEXTURE0_ARB + unit, s, t);
  else if (unit == 0)
    glTexCoord2f(s, t);
}

// With both matrices the identity, vertex positions are clip coordinates, so a quad from -1 to 1
// fills the viewport. Each call needs one PopMatrices, and both leave GL_MODELVIEW as the matrix
// mode.
void PushIdentity() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void PopMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Whether a step in texels is a whole number of them (within the rounding of the division that made it).
bool WholeTexels(float texels) {
  // A step of 1 / 256 multiplied back by 256 gives 1 and passes; 1.5 is 0.5 away from its rounded
  // value 2 and fails.
  return std::abs(texels - std::round(texels)) < 1e-4f;
}

// Vector parameter n occupies values[4 * n] to values[4 * n + 3]. RenderPass reads the blur step
// back from values[4] and values[5], so this layout must match there. The index is not checked.
void SetVector(CRenderItem& item, int index, float x, float y, float z, float w) {
  float* v = item.params.values + 4 * index;
  v[0] = x, v[1] = y, v[2] = z, v[3] = w;
}

// What was drawn into before a pass: the context slot and the framebuffer (the window's or a render
// texture's).
struct CDrawTarget {
  int slot = -1;
  GLint framebuffer = 0;
  static CDrawTarget Current() {
    CDrawTarget target;
    target.slot = gCurrentRenderingContext;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target.framebuffer);
    return target;
  }
  void MakeCurrent() const {
    // The framebuffer binding is part of the context's state, so the context is made current first
    // and the framebuffer bound after it. A slot outside the table or not in use skips only the
    // context switch.
    if (slot >= 0 && slot < kRenderingContextCount && gRenderingContexts[slot].inUse)
      GLMakeCurrent(gRenderingContexts[slot].drawable, gRenderingContexts[slot].glContext);
    if (gGLExt.glBindFramebuffer) gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    gCurrentRenderingContext = slot;
  }
};

}  // namespace

CFSEffectManager::CFSEffectManager() = default;

CFSEffectManager::~CFSEffectManager() = default;

void CFSEffectManager::ComputeBlurWeights(float filterFactor, float out[4]) {
  // Blends between equal weights (factor 0) and a bell-shaped set (factor 1). At 0 each weight is
  // 1 before scaling, the sum is 7 and each result is 1/7, about 0.143; at 1 the constants already
  // sum to 1 and come out nearly unchanged.
  const float c = std::clamp(filterFactor, 0.0f, 1.0f);
  const float g = 1.0f - c;
  const float w[4] = {g + 0.20298778f * c, g + 0.18843734f * c, g + 0.13539374f * c, g + 0.07467503f * c};
  // The centre weight counts once and the other three twice, for the taps on both sides, so that
  // the blur neither brightens nor darkens the picture.
  const float n = 1.0f / (w[0] + 2.0f * (w[1] + w[2] + w[3]));
  for (int i = 0; i < 4; ++i) out[i] = w[i] * n;
}

void CFSEffectManager::CaptureSizeFor(int viewportWidth, int viewportHeight, int& width, int& height) {
  GLint maxTexture = 0, maxRenderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  // If the texture limit query yields nothing, kCaptureSize serves as the limit.
  int limit = maxTexture > 0 ? maxTexture : kCaptureSize;
  if (maxRenderbuffer > 0) limit = std::min(limit, static_cast<int>(maxRenderbuffer));
  const auto fit = [&](int size) {
    size = std::clamp(size, 1, limit);
    if (gGLCaps.textureNonPowerOfTwo) return size;
    // Testing power against limit / 2 keeps the result within the limit even when the limit is no
    // power of two. A size of 1280 becomes 2048 under a limit of 4096, but 1024 under a limit of
    // 1500, which is then smaller than the viewport.
    int power = 1;
    while (power < size && power <= limit / 2) power *= 2;
    return power;
  };
  width = fit(viewportWidth);
  height = fit(viewportHeight);
}

bool CFSEffectManager::GlowShows() const {
  // A shader may change the picture whatever the tint is, so its presence alone is enough.
  if (composite_) return true;
  // The fixed-function composite adds the glow times the tint, clamped to 0..1 as a colour.
  const Vector tint = gActiveSceneFeel ? gActiveSceneFeel->Effect_color : Vector(0.5f, 0.5f, 0.5f, 0.5f);
  return tint.x > 0 || tint.y > 0 || tint.z > 0;
}

void CFSEffectManager::CreateCaptureBuffer(int width, int height) {
  // With the effects off the old buffer is still dropped and capture_ stays null, which makes
  // BeginCapture leave the frame in the window.
  capture_.reset();
  if (!EffectsEnabled()) return;
  capture_ = std::make_unique<CRenderTexture>();
  // A failed creation keeps the object; it then refuses to be drawn into.
  capture_->Create(width, height, false, true, false, true, true);
}

void CFSEffectManager::CreateShaderItem(std::unique_ptr<CRenderItem>& item,
                                        std::unique_ptr<CHardwareShaderParamPackage>& package,
                                        const char* effectName) {
  // Item and package are replaced as a pair; a null effect name just clears both.
  item.reset();
  package.reset();
  if (!effectName) return;
  item = std::make_unique<CRenderItem>();
  CRenderEffect* effect = gHardwareShaderManager.FindEffect(effectName, true);
  item->SetCountedEffect(effect);
  package = std::make_unique<CHardwareShaderParamPackage>();
  package->SetShader(effect);
  package->CopyParamsTo(*item);
  package->LoadTextures();
}

void CFSEffectManager::Init() {
  // Sized for the current viewport; the first frame of another size fits it again.
  GLint viewport[4] = {};
  // A viewport without area leaves the default of kCaptureSize in both directions.
  glGetIntegerv(GL_VIEWPORT, viewport);
  int width = kCaptureSize, height = kCaptureSize;
  if (viewport[2] > 0 && viewport[3] > 0) CaptureSizeFor(viewport[2], viewport[3], width, height);
  CreateCaptureBuffer(width, height);
  initialised_ = true;
  const int32_t previous = 0;
  capturing_ = false;
  active_ = gHardwareShaderManager.PixelShadersEnabled() && EffectsEnabled() ? 1 : 0;
  // The shaders are registered only when they can run: with the effects off nothing would draw them,
  // and Reset makes them once the effects are switched on.
  if (active_ != 0) {
    CreateShaderItem(blur_, blurPackage_, "FSE_Gauss");
    CreateShaderItem(detection_, detectionPackage_, "FSE_GlowDetection");
  }
  // previous is 0 here, so the composite item is made exactly when active_ is 1.
  if (active_ != previous) CreateCompositeItem();
}

// Drops only the objects and leaves the flags to the callers. It may run when nothing has been
// made, since resetting an empty pointer does nothing.
void CFSEffectManager::DeleteAll() {
  composite_.reset();
  blur_.reset();
  blurPackage_.reset();
  detection_.reset();
  detectionPackage_.reset();
  capture_.reset();
  glowA_.reset();
  glowB_.reset();
}

// The old objects go before the settings are tested, so switching the effects off also frees the
// buffers.
void CFSEffectManager::Reset() {
  if (initialised_) {
    DeleteAll();
    initialised_ = false;
  }
  if (!EffectsEnabled() || !gHardwareShaderManager.PixelShadersEnabled()) return;
  Init();
}

void CFSEffectManager::Close() {
  initialised_ = false;
  DeleteAll();
  capturing_ = false;
  bypassed_ = false;
}

// Without a scene, a named effect or a match in the shader manager there is no composite item.
// GlowShows then judges by the tint alone, and ApplyGlow uses texture combining.
void CFSEffectManager::CreateCompositeItem() {
  composite_.reset();
  if (!gActiveSceneFeel) return;
  const CHardwareShaderParamPackage& package = gActiveSceneFeel->Full_screen_shader;
  if (!package.effect || !package.effect->GetName()) return;
  CRenderEffect* effect = gHardwareShaderManager.FindEffect(package.effect->GetName(), false);
  if (!effect) return;
  composite_ = std::make_unique<CRenderItem>();
  composite_->SetCountedEffect(effect);
  package.CopyParamsTo(*composite_);
}

void CFSEffectManager::BeginCapture() {
  bypassed_ = false;
  if (!capture_ || active_ != 1) return;
  // EndCapture needs no saved viewport or slot on this path, so the bypass is decided before they
  // are recorded.
  if (!GlowShows()) {
    bypassed_ = true;
    return;
  }
  // Must be read before capture_ becomes the target: EndCapture and ApplyGlow use these values to
  // find the way back to the window.
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  savedSlot_ = gCurrentRenderingContext;
  int width = 0, height = 0;
  CaptureSizeFor(savedViewport_[2], savedViewport_[3], width, height);
  // A new size makes the target again; its creation leaves the drawing target and viewport as they were.
  if (capture_->GetWidth() != width || capture_->GetHeight() != height)
    capture_->Create(width, height, false, true, false, true, true);
  // On failure capturing_ stays false, so the frame goes on in the window and EndCapture runs no
  // glow.
  if (!capture_->MakeCurrent()) return;
  // The capture starts at its own corner whatever offset the window's viewport has; EndCapture
  // puts the offset back. The minimum matters when the buffer was limited: a 5000-pixel-wide
  // viewport with a 4096-pixel buffer draws 4096 wide.
  glViewport(0, 0, std::min(savedViewport_[2], capture_->GetWidth()),
             std::min(savedViewport_[3], capture_->GetHeight()));
  // RenderPass switches the depth test off and does not restore it, so a captured frame has to
  // switch it on.
  glEnable(GL_DEPTH_TEST);
  // The frame draws on as if into its own slot, which is not switched again meanwhile.
  gCurrentRenderingContext = savedSlot_;
  capturing_ = true;
}

void CFSEffectManager::EndCapture() {
  // The count describes this frame's chain: none when the frame skips it.
  blurPairs_ = 0;
  if (bypassed_) {
    // What follows the frame sees the depth function the composite leaves.
    bypassed_ = false;
    glDepthFunc(GL_ALWAYS);
    return;
  }
  if (!capturing_) return;
  // The variable already names the window's slot although the capture buffer is the target. The
  // value -1 matches no slot, so the switch cannot be taken for one already made.
  gCurrentRenderingContext = -1;
  MakeGLContextCurrent(savedSlot_, false);
  // These matrices serve the composite quad; RenderPass pushes and pops its own pair on top.
  PushIdentity();
  glDepthFunc(GL_ALWAYS);
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  SelectUnit(0);
  capture_->BindAsTexture(false);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (active_ == 1) ApplyGlow();
  capture_->ReleaseTexture(false);
  PopMatrices();
  // The glow passes changed the drawing target, so the window's slot is selected afresh for
  // whatever is drawn next.
  gCurrentRenderingContext = -1;
  MakeGLContextCurrent(savedSlot_, false);
  capturing_ = false;
}

void CFSEffectManager::ApplyGlow() {
  CRenderTexture& capture = *capture_;
  // Must equal the viewport size BeginCapture set, so that only the drawn part is sampled. A 1280
  // x 720 picture in a 2048 x 1024 buffer gives extents of 0.625 and about 0.703.
  const int capturedWidth = std::min(savedViewport_[2], capture.GetWidth());
  const int capturedHeight = std::min(savedViewport_[3], capture.GetHeight());
  const float extentX = static_cast<float>(capturedWidth) / static_cast<float>(capture.GetWidth());
  const float extentY = static_cast<float>(capturedHeight) / static_cast<float>(capture.GetHeight());

  EnsureGlowBuffers();
  CRenderTexture* a = glowA_.get();
  CRenderTexture* b = glowB_.get();
  if (!a || !b || !a->GetFramebuffer() || !b->GetFramebuffer()) return;
  // The passes go from target to target; the window is drawn into again for the composite.
  const CDrawTarget window = CDrawTarget::Current();
  const CSceneMainFeel* scene = gActiveSceneFeel;
  const int setting = std::max(gGlobalFeel ? gGlobalFeel->Full_screen_glow_texture_size : 256, kMinGlowSize);
  // The region has to fit both buffers, because each is drawn into and read in turn. A setting of
  // 512 with a 256-pixel buffer B gives at most 256.
  glowWidth_ = std::min({setting, a->GetWidth(), b->GetWidth()});
  glowHeight_ = std::min({setting, a->GetHeight(), b->GetHeight()});
  const int gw = glowWidth_, gh = glowHeight_;

  if (detection_) {
    const Vector f = scene ? scene->Glow_detection_factor : Vector(0, 1, 0, 0);
    SetVector(*detection_, 1, f.x, f.y, f.z, f.w);
  }
  // Shrinks the captured part to the glow region while extracting, so the blur passes handle far
  // fewer pixels when the viewport is large.
  RenderPass(detection_.get(), b, &capture, gw, gh, capturedWidth, capturedHeight);

  blurPairs_ = 0;
  if (blur_) {
    float weights[4];
    // Without a scene the factor is 1, the pure bell-shaped weights.
    ComputeBlurWeights(scene ? scene->Glow_filter_factor : 1.0f, weights);
    SetVector(*blur_, 2, weights[0], weights[1], weights[2], weights[3]);
  }
  Vector h = scene ? scene->Horizontal_filter_start_direction : Vector(1, 0, 0, 0);
  Vector v = scene ? scene->Vertical_filter_start_direction : Vector(0, 1, 0, 0);
  // Directions are given in texels. The first pass of a pair reads B and by default steps along x,
  // the second reads A and steps along y; hence B's width and A's height as divisors. The default
  // (1, 0) with a 256-pixel-wide B becomes 1/256, one texel.
  const float bw = static_cast<float>(b->GetWidth()), ah = static_cast<float>(a->GetHeight());
  // The integer division drops an odd pass: 5 passes give 2 pairs, and 1 gives none, leaving the
  // detection picture unblurred. A pair ends in B, so the composite can read B whatever the count.
  for (int i = 0; blur_ && i < (gActiveSceneFeel ? gActiveSceneFeel->Number_of_glow_passes : 2) / 2; ++i) {
    SetVector(*blur_, 1, h.x / bw, h.y / ah, 0, 0);
    RenderPass(blur_.get(), a, b, gw, gh, gw, gh);
    SetVector(*blur_, 1, v.x / bw, v.y / ah, 0, 0);
    RenderPass(blur_.get(), b, a, gw, gh, gw, gh);
    // The deltas change the step from pair to pair, so a few passes can reach far: a start of 1
    // and a delta of 1 give steps of 1, 2 and 3 texels. Without a scene the step stays the same.
    if (const CSceneMainFeel* now = gActiveSceneFeel) {
      h = Vector(h.x + now->Horizontal_filter_delta.x, h.y + now->Horizontal_filter_delta.y,
                 h.z + now->Horizontal_filter_delta.z, h.w + now->Horizontal_filter_delta.w);
      v = Vector(v.x + now->Vertical_filter_delta.x, v.y + now->Vertical_filter_delta.y,
                 v.z + now->Vertical_filter_delta.z, v.w + now->Vertical_filter_delta.w);
    }
    ++blurPairs_;
  }

  window.MakeCurrent();
  // RenderPass leaves its own viewport set, so the window's comes back here with its offset.
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  GlActiveTexture(GL_TEXTURE1_ARB);
  GlActiveTexture(GL_TEXTURE0_ARB);
  // The glow is read with the bilinear filter (a blur pass may have left its own).
  glBindTexture(GL_TEXTURE_2D, b->GetTexture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Where the capture holds the whole viewport, the composite's pixel centres fall on its texel
  // centres, where the bilinear filter gives the texel itself: the cheaper nearest filter reads the
  // same picture. (The detection pass above set the bilinear filter for its reduced copy.)
  const bool captureTexelForTexel = capturedWidth == savedViewport_[2] && capturedHeight == savedViewport_[3];
  glBindTexture(GL_TEXTURE_2D, capture.GetTexture());
  const GLint captureFilter = captureTexelForTexel ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, captureFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, captureFilter);
  // Filter settings are stored in the texture objects, so unbinding does not lose them.
  glBindTexture(GL_TEXTURE_2D, 0);
  const Vector tint = scene ? scene->Effect_color : Vector(0.5f, 0.5f, 0.5f, 0.5f);
  CRenderItem* composite = composite_.get();
  bool began = false;
  bool draw = true;
  if (composite) {
    SetVector(*composite, 0, tint.x, tint.y, tint.z, tint.w);
    GlActiveTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    composite->params.textureNames[0] = static_cast<int32_t>(b->BindAsTexture(true));
    GlActiveTexture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    composite->params.textureNames[1] = static_cast<int32_t>(capture.BindAsTexture(true));
    // If the effect refuses to begin, no quad is drawn and EndPass is skipped, but the textures
    // are still released below.
    began = composite->effect && composite->effect->BeginPass(*composite, 0);
    draw = began;
  } else {
    glColor4f(tint.x, tint.y, tint.z, tint.w);
    SelectUnit(0);
    glEnable(GL_TEXTURE_2D);
    b->BindAsTexture(true);
    // Unit 0 multiplies the glow by the colour set above and unit 1 adds the scene: glow 0.6, tint
    // 0.5 and scene 0.4 give 0.7.
    SetTextureEnvMode(R_TEXENV_MODULATE, R_TEXENV_DEFAULT);
    SelectUnit(1);
    glEnable(GL_TEXTURE_2D);
    capture.BindAsTexture(true);
    SetTextureEnvMode(R_TEXENV_ADD, R_TEXENV_DEFAULT);
  }

  if (draw) {
    // The quad already holds scene plus glow and must replace the window's pixels, not mix with
    // them.
    glDisable(GL_BLEND);
    // Set 0 covers the glow region and set 1 the captured part: a 128-pixel region in a 256-pixel
    // buffer ends at 0.5.
    const float glowS = static_cast<float>(gw) / bw;
    const float glowT = static_cast<float>(gh) / static_cast<float>(b->GetHeight());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float spans[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      MultiTexCoord(0, spans[k][0] * glowS, spans[k][1] * glowT);
      MultiTexCoord(1, spans[k][0] * extentX, spans[k][1] * extentY);
      // Runs from 0 to 1 over the whole viewport, however much of the textures is filled. No
      // texture is bound to this unit here.
      MultiTexCoord(2, spans[k][0], spans[k][1]);
      // Under identity matrices a z of -1 lies on the near plane, still inside the clip volume.
      glVertex3f(corners[k][0], corners[k][1], -1.0f);
    }
    glEnd();
  }

  if (composite) {
    if (began) composite->effect->EndPass(*composite);
    // Unit 1 is cleaned up first so that unit 0 is the active one when the shared lines below
    // release the glow texture.
    GlActiveTexture(GL_TEXTURE1_ARB);
    capture.ReleaseTexture(true);
    glDisable(GL_TEXTURE_2D);
    GlActiveTexture(GL_TEXTURE0_ARB);
  } else {
    SelectUnit(1);
    // Puts the combining mode back, or later drawing on this unit would still add.
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
    capture.ReleaseTexture(true);
    glDisable(GL_TEXTURE_2D);
    SelectUnit(0);
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
  }
  b->ReleaseTexture(true);
  glDisable(GL_TEXTURE_2D);
  // Clears the tint left by the fixed-function path, which would colour what is drawn next.
  glColor4f(1, 1, 1, 1);
}

// Draws the filled part of source through the item's effect into the lower left width x height
// pixels of target; a null target means the window, and a size of 0 the full size. False means
// that nothing was attempted, while true is returned even when the effect refuses to begin.
// Afterwards the target is still bound and the depth test, blending and alpha test are still off,
// so the caller has to restore what it needs.
bool CFSEffectManager::RenderPass(CRenderItem* item, CRenderTexture* target, CRenderTexture* source,
                                  int width, int height, int sourceWidth, int sourceHeight) {
  if (!item || !item->effect || !source) return false;
  if (target) {
    if (!target->MakeCurrent()) return false;
    if (width == 0) width = target->GetWidth();
    if (height == 0) height = target->GetHeight();
  } else {
    gCurrentRenderingContext = -1;
    MakeGLContextCurrent(savedSlot_, false);
    if (width == 0) width = savedViewport_[2];
    if (height == 0) height = savedViewport_[3];
  }
  if (sourceWidth == 0) sourceWidth = source->GetWidth();
  if (sourceHeight == 0) sourceHeight = source->GetHeight();

  PushIdentity();
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, width, height);
  SelectUnit(0);
  const uint32_t name = source->BindAsTexture(true);
  // Taps past the border repeat the edge texel; wrapping would bring in glow from the opposite
  // side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A blur pass that samples its source texel for texel with taps whole texels apart reads every tap
  // at a texel's centre, where the bilinear filter gives that texel: the cheaper nearest filter then
  // reads the same values.
  const bool texelAligned = item == blur_.get() && width == sourceWidth && height == sourceHeight &&
                            WholeTexels(item->params.values[4] * static_cast<float>(source->GetWidth())) &&
                            WholeTexels(item->params.values[5] * static_cast<float>(source->GetHeight()));
  // The tested values are the step that ApplyGlow stored in vector parameter 1 just before the
  // pass. A step of 0 counts as whole, so a purely horizontal or vertical blur can qualify.
  const GLint filter = texelAligned ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glEnable(GL_TEXTURE_2D);
  // Each pixel of the region must be overwritten; blending or a failed alpha test would let the
  // previous picture show through.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  // Set anew for each pass, because the blur item reads from B and A in turn.
  item->params.textureNames[0] = static_cast<int32_t>(name);

  if (item->effect->BeginPass(*item, 0)) {
    // Ends the coordinates at the filled part, so unused texels beyond it are not stretched into
    // the target.
    const float s = static_cast<float>(sourceWidth) / static_cast<float>(source->GetWidth());
    const float t = static_cast<float>(sourceHeight) / static_cast<float>(source->GetHeight());
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(s, 0);
    glVertex2f(1, -1);
    glTexCoord2f(s, t);
    glVertex2f(1, 1);
    glTexCoord2f(0, t);
    glVertex2f(-1, 1);
    glEnd();
    item->effect->EndPass(*item);
  }

  SelectUnit(0);
  glDisable(GL_TEXTURE_2D);
  source->ReleaseTexture(false);
  PopMatrices();
  return true;
}

// Runs on each glow but normally finds both buffers fitting and returns without creating anything.
void CFSEffectManager::EnsureGlowBuffers() {
  const int sizeA = gProjectedShadowManager.GetShadowTextureSize();
  const int sizeB = CProjectedShadowManager::kCasterImageSize;
  const auto ensure = [](std::unique_ptr<CRenderTexture>& buffer, int size) {
    // A buffer that could not be made stays missing until the next Reset.
    if (buffer && (!buffer->GetFramebuffer() || buffer->GetWidth() == size)) return;
    buffer = std::make_unique<CRenderTexture>();
    // A failed creation leaves an object without a framebuffer, which ApplyGlow checks before it
    // draws.
    buffer->Create(size, size, false, true, false, false, false);
  };
  // Only A's size can change between frames; B's is a constant, so B lasts until DeleteAll.
  ensure(glowA_, sizeA);
  ensure(glowB_, sizeB);
}
