#pragma once
// GL texture objects: the engine's only direct GL texture calls. Creating, binding and deleting names,
// uploading images with the filter and wrap state of the upload flags, uploading DXT mip chains (through
// DXTDecoder where GL cannot take compressed data), resampling through GLU, and the texture environment
// of the engine's R_TEXENV_* modes. Every bind made here is counted by gRenderStatistics. Main thread,
// with a current GL context; the extension flags are gGLCaps.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

// Upload flags.
enum ETextureUploadFlags : uint8_t {
  TEX_CLAMP_S = 0x01,  // else repeat
  TEX_CLAMP_T = 0x02,
  TEX_MIPMAPS = 0x04,
  TEX_TRILINEAR = 0x08,
  TEX_LINEAR = 0x10,
};

// Texture-environment modes (also script constants).
enum ETexEnvMode : int32_t {
  R_TEXENV_DEFAULT = 0,
  R_TEXENV_ADD = 1,
  R_TEXENV_MODULATE = 2,
  R_TEXENV_ALPHA = 3,
  R_TEXENV_REPLACE = 4,
  R_TEXENV_INV_MODULATE = 5,
  R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS = 6,
  R_TEXENV_PREVIOUS = 7,
  R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA = 8,
};

// The name a texture gets when GL makes none (no current context): the texture manager tests for it.
constexpr GLuint kUncreatedTextureName = 123456;

// A new texture name bound to GL_TEXTURE_CUBE_MAP (cube) or GL_TEXTURE_2D, counted as a bind.
GLuint CreateGLTexture(bool cube);
// Binds the name to the same targets and counts the bind.
void BindGLTexture(GLuint name, bool cube);
// Deletes the name when GL knows it as a texture.
void DeleteGLTexture(GLuint name);

// Uploads an image of unsigned bytes to the bound texture at target (GL_TEXTURE_2D or a cube face),
// with the flags' filters and wrapping, and mip maps built by GLU with TEX_MIPMAPS. Returns the
// estimated bytes: width x height x bytes per texel (2 for GL_RGB5 and GL_RGB5_A1, 3 GL_RGB8, 4
// GL_RGBA8, 1 otherwise), x 4/3 with mip maps.
int32_t UploadTexture(GLenum target, GLenum sourceFormat, GLint internalFormat, int width, int height,
                      const void* pixels, uint8_t flags);

// Uploads a whole DXT mip chain (one of the four GL S3TC formats) to the bound texture at target: the
// levels halve down to 1 x 1, each ceil(w / 4) x ceil(h / 4) blocks of 8 (DXT1) or 16 bytes after the
// previous one. Every level of the chain is uploaded, whatever the flags say about mip maps. Through
// glCompressedTexImage2DARB with GL_ARB_texture_compression, else decoded level by level into GL_RGBA8.
// Returns the bytes of the chain; 0, logged and with nothing uploaded, when the data is shorter than
// the chain, the format is not an S3TC one or a side is below 1. The source format is not used.
int32_t UploadCompressedTexture(GLenum target, GLenum sourceFormat, GLenum dxtFormat, int width, int height,
                                size_t dataSize, const void* data, uint8_t flags);
// The bytes of a DXT chain as UploadCompressedTexture lays it out; 0 for other formats or sizes.
size_t CompressedChainSize(GLenum dxtFormat, int width, int height);
// One level through DXTDecoder into GL_RGBA8 at the target and level; false when the data is short.
bool UploadDXTLevelFallback(GLenum target, int level, GLenum dxtFormat, int width, int height, size_t size,
                            const void* data);

// Resamples raw pixels of 8, 24 or 32 bits (GL_ALPHA, GL_RGB, GL_RGBA) with gluScaleImage; the
// destination holds newWidth x newHeight pixels. False when GLU refuses.
bool ScaleImageData(int width, int height, const void* source, int newWidth, int newHeight, void* destination,
                    int bits);

// The texture environment of the active unit: colour mode 0 is GL_MODULATE (the alpha mode is then
// ignored); other modes need GL_ARB_texture_env_combine (nothing happens without it) and set the
// combiner's colour and alpha parts; mode 6 goes through GL_ATIX_texture_env_combine3, then
// GL_NV_texture_env_combine4, else logs that the hardware lacks it and multiplies texture and primary
// colour.
void SetTextureEnvMode(int32_t colourMode, int32_t alphaMode);
// 0: no texture-coordinate generation for S and T; 1: sphere mapping for both; other values nothing.
void SetTexGenMode(int32_t mode);
