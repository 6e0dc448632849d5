#pragma once
// CRenderTexture: an off-screen drawing surface whose image is a 2D texture, on a framebuffer object of
// the current GL context: an RGBA8 colour texture (ALPHA8 when an alpha-only image is preferred and the
// driver can draw into one), with a 24-bit depth buffer when asked.
//
// Drawing into it: MakeCurrent binds the framebuffer, sets the viewport to the whole image and sets the
// current slot index to -1; the caller switches back with MakeGLContextCurrent (which draws into the
// window again). Reading it: BindAsTexture binds the texture to the current unit; ReleaseTexture lets it
// go. The texture name is made on the first creation and kept across Destroy and later creations.
// Main (drawing) thread, with the GL context current.

#include <cstdint>

class CRenderTexture {
 public:
  CRenderTexture() = default;
  // Destroys the target and deletes the texture (while the renderer lives).
  virtual ~CRenderTexture();
  CRenderTexture(const CRenderTexture&) = delete;
  CRenderTexture& operator=(const CRenderTexture&) = delete;

  // Destroys what it held, then makes a width x height target, clears it to (0, 0, 0, 0) and logs
  // "Pbuffer successfully created. The actual size is %dx%d". False, holding nothing, without
  // framebuffer objects (no message) or when the framebuffer is incomplete (its status is logged).
  // `share` changes nothing: every target draws with the current context.
  bool Create(int32_t width, int32_t height, bool mipmapped, bool withAlpha, bool preferAlphaOnly,
              bool withDepth, bool share);
  // Releases the image when bound, then draws into the target; false without one.
  bool MakeCurrent();
  // Binds the texture (wrap clamped to the edge) and returns its name; 0 without a target. Bound and
  // not forced: the name at once. A mipmapped target drawn into since its last binding gets its smaller
  // levels made again from level 0 (glGenerateMipmap) first.
  uint32_t BindAsTexture(bool force);
  // When bound or forced: clears the bound flag and unbinds the texture.
  void ReleaseTexture(bool force);
  // Frees the framebuffer and the depth buffer; the size becomes 0, the texture name stays.
  void Destroy();

  uint32_t GetTexture() const { return texture_; }
  uint32_t GetFramebuffer() const { return framebuffer_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool IsBoundAsTexture() const { return boundAsTexture_; }
  bool IsAlphaOnly() const { return alphaOnly_; }
  bool IsMipmapped() const { return mipmapped_; }

 private:
  // Attaches a colour image of the format; the framebuffer's status.
  unsigned Attach(int internalFormat, unsigned format);

  uint32_t texture_ = 0;
  uint32_t framebuffer_ = 0;
  uint32_t depthBuffer_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool boundAsTexture_ = false;
  bool alphaOnly_ = false;
  bool mipmapped_ = false;
  bool levelsStale_ = false;  // drawn into since the smaller levels were made
};
