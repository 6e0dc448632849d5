/*
 * Builds an off-screen target from a framebuffer object and a texture, and switches the texture
 * between being drawn into and being read. Create assembles and checks the framebuffer, clears it
 * through MakeCurrent and puts the caller's framebuffer back. MakeCurrent marks the smaller levels
 * of a mipmapped image stale, and BindAsTexture rebuilds them when it next binds the texture. A
 * nonzero framebuffer name is the sign that a target exists; the texture name is not, since
 * Destroy keeps it.
 */
#include "render/gl/RenderTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/log/Console.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderContext.h"

namespace {

// Renderbuffer functions are not required here, because only a target with depth needs them;
// Create tests for them itself.
bool HaveFramebuffers() {
  return gGLCaps.renderTexture && gGLCaps.pbuffer && gGLExt.glGenFramebuffers && gGLExt.glBindFramebuffer &&
         gGLExt.glFramebufferTexture2D && gGLExt.glCheckFramebufferStatus;
}

GLint CurrentFramebuffer() {
  GLint current = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
  return current;
}

}  // namespace

CRenderTexture::~CRenderTexture() {
  Destroy();
  if (texture_ && IsRendererInitialised()) glDeleteTextures(1, &texture_);
  texture_ = 0;
}

// Needs the target's framebuffer bound and width_ and height_ set. The null data reserves storage
// with undefined contents, which is why Create clears the image afterwards.
unsigned CRenderTexture::Attach(int internalFormat, unsigned format) {
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width_, height_, 0, format, GL_UNSIGNED_BYTE, nullptr);
  gGLExt.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  return gGLExt.glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

bool CRenderTexture::Create(int32_t width, int32_t height, bool mipmapped, bool withAlpha,
                            bool preferAlphaOnly, bool withDepth, bool) {
  // Comes before the checks, so a refused size also drops the old target, and before the binding
  // is read, so the name put back later cannot be that of the framebuffer deleted here.
  Destroy();
  if (!HaveFramebuffers() || width <= 0 || height <= 0) return false;
  const GLint previous = CurrentFramebuffer();
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);

  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  width_ = width;
  height_ = height;
  mipmapped_ = mipmapped;
  gGLExt.glGenFramebuffers(1, &framebuffer_);
  gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Without renderbuffer functions the target gets no depth buffer, and Create can still succeed.
  if (withDepth && gGLExt.glGenRenderbuffers) {
    gGLExt.glGenRenderbuffers(1, &depthBuffer_);
    gGLExt.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    gGLExt.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gGLExt.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    gGLExt.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
  alphaOnly_ = false;
  // Both attempts respecify the same texture, so a refused ALPHA8 image leaves nothing extra to
  // free.
  if (preferAlphaOnly && withAlpha) {
    status = Attach(GL_ALPHA8, GL_ALPHA);
    alphaOnly_ = status == GL_FRAMEBUFFER_COMPLETE;
  }
  // Without a drawable alpha-only image the first offered format serves.
  if (status != GL_FRAMEBUFFER_COMPLETE) status = Attach(GL_RGBA8, GL_RGBA);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    if (gConsole) {
      gConsole->print(1, "Render texture error: framebuffer of %dx%d incomplete, status 0x%04x\n", width,
                      height, static_cast<unsigned>(status));
    }
    // The caller's framebuffer is bound first; otherwise Destroy would find the target current and
    // bind framebuffer 0 instead.
    gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    Destroy();
    return false;
  }

  if (gConsole) gConsole->print("Pbuffer successfully created. The actual size is %dx%d\n", width_, height_);
  // The target's GL defaults, then an empty image.
  SetDefaultGLState();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLfloat clearColour[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  // MakeCurrent changes the viewport and sets this index to -1, so both are saved before it and
  // put back after the clear.
  const int slot = gCurrentRenderingContext;
  if (MakeCurrent()) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  gCurrentRenderingContext = slot;
  gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return true;
}

bool CRenderTexture::MakeCurrent() {
  if (!framebuffer_) return false;
  // GL leaves the result undefined when a texture is sampled while it is being drawn into.
  if (boundAsTexture_) ReleaseTexture(false);
  gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  gCurrentRenderingContext = -1;
  // What is drawn now reaches level 0 only: the smaller levels are made again when it is read.
  levelsStale_ = mipmapped_;
  return true;
}

uint32_t CRenderTexture::BindAsTexture(bool force) {
  if (!framebuffer_ || !texture_) return 0;
  // The flag records this object's own last binding, not GL's: if another texture has been bound
  // since, only force binds this one again.
  if (boundAsTexture_ && !force) return texture_;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // glGenerateMipmap works on the bound texture, so it must follow the bind.
  if (levelsStale_ && gGLExt.glGenerateMipmap) {
    gGLExt.glGenerateMipmap(GL_TEXTURE_2D);
    levelsStale_ = false;
  }
  boundAsTexture_ = true;
  return texture_;
}

void CRenderTexture::ReleaseTexture(bool force) {
  // Forcing unbinds whatever 2D texture the current unit holds, even when it is not this one.
  if (!boundAsTexture_ && !force) return;
  boundAsTexture_ = false;
  if (texture_ && framebuffer_) glBindTexture(GL_TEXTURE_2D, 0);
}

void CRenderTexture::Destroy() {
  boundAsTexture_ = false;
  // Once the renderer has ended no GL call is made and the names are only forgotten.
  if (framebuffer_ && IsRendererInitialised()) {
    if (CurrentFramebuffer() == static_cast<GLint>(framebuffer_)) gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gGLExt.glDeleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_ && gGLExt.glDeleteRenderbuffers) gGLExt.glDeleteRenderbuffers(1, &depthBuffer_);
  }
  framebuffer_ = 0;
  depthBuffer_ = 0;
  width_ = 0;
  height_ = 0;
  alphaOnly_ = false;
  mipmapped_ = false;
  levelsStale_ = false;
}
