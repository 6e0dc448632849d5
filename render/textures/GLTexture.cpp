/*
 * Wraps the GL calls that make, fill, bind and configure textures, with no state of its own beyond
 * GL's. Uploads go to whatever texture is bound, so CreateGLTexture or BindGLTexture comes first;
 * both upload paths set filters and wrapping through one helper before they send pixels.
 * Compressed data is measured as a whole chain, then sent level by level, either as it is or
 * decoded by DXTDecoder. The texture environment and coordinate generation act on the active
 * texture unit, and gGLCaps decides which combiner extension is used.
 */
#include "render/textures/GLTexture.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include "core/log/Console.h"
#include "render/gl/GLExtensions.h"
#include "render/textures/DXTDecoder.h"
#include "render/textures/RenderStatistics.h"

namespace {

constexpr const char* kMode6Missing =
    "R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS mode not supported by this hardware";

// The filters, wrapping and unpack alignment of both upload kinds.
void SetUploadParameters(GLenum target, uint8_t flags) {
  // Filters and wrapping belong to the whole cube map, so a face target is turned into
  // GL_TEXTURE_CUBE_MAP; glTexParameteri does not take a face.
  const GLenum parameterTarget = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  const bool mipmaps = flags & TEX_MIPMAPS;
  const bool linear = flags & TEX_LINEAR;
  const bool trilinear = flags & TEX_TRILINEAR;
  GLint minFilter = GL_NEAREST;
  GLint magFilter = GL_NEAREST;
  // Without mip maps the min filter must not name a mip level, or a texture holding only level 0
  // would be incomplete and not sampled. TEX_TRILINEAR without TEX_LINEAR smooths minification but
  // keeps GL_NEAREST for magnification.
  if (!mipmaps) {
    if (trilinear) {
      minFilter = GL_LINEAR;
      magFilter = linear ? GL_LINEAR : GL_NEAREST;
    } else if (linear) {
      minFilter = magFilter = GL_LINEAR;
    }
  } else if (trilinear) {
    minFilter = GL_LINEAR_MIPMAP_LINEAR;
    magFilter = linear ? GL_LINEAR : GL_NEAREST;
  } else if (linear) {
    minFilter = GL_LINEAR_MIPMAP_NEAREST;
    magFilter = GL_LINEAR;
  } else {
    minFilter = GL_NEAREST_MIPMAP_NEAREST;
  }
  const GLint clamp = gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(parameterTarget, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(parameterTarget, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(parameterTarget, GL_TEXTURE_WRAP_S, (flags & TEX_CLAMP_S) ? clamp : GL_REPEAT);
  glTexParameteri(parameterTarget, GL_TEXTURE_WRAP_T, (flags & TEX_CLAMP_T) ? clamp : GL_REPEAT);
  // Rows are packed without padding: a GL_RGB row of 5 pixels is 15 bytes, while GL's default
  // alignment of 4 would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// The decoder's format number of a GL S3TC format, 0 for others.
int DecoderFormat(GLenum dxtFormat) {
  switch (dxtFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
      return 1;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
      return 3;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return 5;
    default:
      return 0;
  }
}

void Env(GLenum name, GLint value) {
  glTexEnvi(GL_TEXTURE_ENV, name, value);
}

void LogMode6Missing() {
  if (gConsole) gConsole->print(1, "%s", kMode6Missing);
}

void SetColourCombiner(int32_t mode) {
  switch (mode) {
    case R_TEXENV_ADD:
    case R_TEXENV_MODULATE:
    case R_TEXENV_INV_MODULATE:
      Env(GL_COMBINE_RGB_ARB, mode == R_TEXENV_ADD ? GL_ADD : GL_MODULATE);
      Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      Env(GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
      // Inverse modulation is texture x (1 - previous): a texture value of 0.8 over a previous
      // 0.25 gives 0.6.
      Env(GL_OPERAND1_RGB_ARB, mode == R_TEXENV_INV_MODULATE ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
      break;
    case R_TEXENV_ALPHA:
      Env(GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
      Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      Env(GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
      Env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      // Interpolation is argument 0 x argument 2 + argument 1 x (1 - argument 2), so the texture's
      // alpha fades its colour over the previous result: alpha 0.25 takes a quarter of the
      // texture.
      Env(GL_SOURCE2_RGB_ARB, GL_TEXTURE);
      Env(GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
      break;
    case R_TEXENV_REPLACE:
    case R_TEXENV_PREVIOUS:
      Env(GL_COMBINE_RGB_ARB, GL_REPLACE);
      Env(GL_SOURCE0_RGB_ARB, mode == R_TEXENV_REPLACE ? GL_TEXTURE : GL_PREVIOUS_ARB);
      Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      break;
    case R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS:
      if (gGLCaps.textureEnvCombine3) {
        Env(GL_COMBINE_RGB_ARB, GL_MODULATE_ADD_ATI);  // argument 0 x argument 2 + argument 1
        Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        Env(GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
        Env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        Env(GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
      } else if (gGLCaps.textureEnvCombine4) {
        // This replaces the GL_COMBINE_ARB that SetTextureEnvMode has just set, so that call must
        // stay ahead of the combiner calls.
        Env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);  // argument 0 x argument 1 + argument 2 x argument 3
        Env(GL_COMBINE_RGB_ARB, GL_ADD);
        Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        Env(GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        Env(GL_SOURCE2_RGB_ARB, GL_PREVIOUS_ARB);
        Env(GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
        // Zero read through one-minus makes argument 3 equal 1, so the previous result is added
        // unscaled.
        Env(GL_SOURCE3_RGB_NV, GL_ZERO);
        Env(GL_OPERAND3_RGB_NV, GL_ONE_MINUS_SRC_COLOR);
      } else {
        LogMode6Missing();
        // The previous unit's result is dropped here, since plain combine has no multiply-and-add
        // function.
        Env(GL_COMBINE_RGB_ARB, GL_MODULATE);
        Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        Env(GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      }
      break;
    case R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA:
      Env(GL_COMBINE_RGB_ARB, GL_MODULATE);
      Env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      // GL_SRC_ALPHA as a colour operand feeds the texture's alpha to red, green and blue alike,
      // so the previous colour is dimmed by it.
      Env(GL_OPERAND0_RGB_ARB, GL_SRC_ALPHA);
      Env(GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
      Env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      break;
    default:
      break;  // above 8: the colour settings stay as they were
  }
}

// Alpha mode 0 means modulate here; it is not the shortcut that colour mode 0 is in
// SetTextureEnvMode. Modes without a case keep the alpha settings left by an earlier call, so the
// result then depends on the order of calls.
void SetAlphaCombiner(int32_t mode) {
  switch (mode) {
    case R_TEXENV_DEFAULT:
    case R_TEXENV_MODULATE:
    case R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA:
      Env(GL_COMBINE_ALPHA_ARB, GL_MODULATE);
      Env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
      Env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      Env(GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
      Env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
      break;
    case R_TEXENV_REPLACE:
    case R_TEXENV_PREVIOUS:
      Env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
      Env(GL_SOURCE0_ALPHA_ARB, mode == R_TEXENV_REPLACE ? GL_TEXTURE : GL_PREVIOUS_ARB);
      Env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      break;
    case R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS:
      if (gGLCaps.textureEnvCombine3) {
        Env(GL_COMBINE_ALPHA_ARB, GL_MODULATE_ADD_ATI);
        Env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
        Env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
      } else if (gGLCaps.textureEnvCombine4) {
        Env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        Env(GL_COMBINE_ALPHA_ARB, GL_ADD);
        Env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE2_ALPHA_ARB, GL_PREVIOUS_ARB);
        Env(GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE3_ALPHA_NV, GL_ZERO);
        Env(GL_OPERAND3_ALPHA_NV, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        LogMode6Missing();
        Env(GL_COMBINE_ALPHA_ARB, GL_MODULATE);
        Env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        Env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
        Env(GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
        Env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
      }
      break;
    default:
      break;  // 1, 3, 5 and above 8: the alpha settings stay as they were
  }
}

}  // namespace

GLuint CreateGLTexture(bool cube) {
  // glGenTextures writes nothing when it fails, so the preset value is what the caller then sees.
  GLuint name = kUncreatedTextureName;
  glGenTextures(1, &name);
  // The first bind fixes the kind of the texture, so cube must be the same in later BindGLTexture
  // calls.
  glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
  gRenderStatistics.CountBind(name);
  return name;
}

void BindGLTexture(GLuint name, bool cube) {
  glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
  gRenderStatistics.CountBind(name);
}

void DeleteGLTexture(GLuint name) {
  if (glIsTexture(name)) glDeleteTextures(1, &name);
}

int32_t UploadTexture(GLenum target, GLenum sourceFormat, GLint internalFormat, int width, int height,
                      const void* pixels, uint8_t flags) {
  SetUploadParameters(target, flags);
  // An alpha image keeps white colour channels where the texture stores colour. A texture of alpha alone
  // takes no bias: it would change nothing and sends the upload down the driver's slow conversion.
  const bool alphaStore = internalFormat == GL_ALPHA || internalFormat == GL_ALPHA4 ||
                          internalFormat == GL_ALPHA8 || internalFormat == GL_ALPHA12 ||
                          internalFormat == GL_ALPHA16;
  const bool alphaOnly = sourceFormat == GL_ALPHA && !alphaStore;
  if (alphaOnly) {
    // GL expands a GL_ALPHA source to red, green and blue 0; a bias of 1 lifts them to white
    // during the transfer.
    glPixelTransferf(GL_RED_BIAS, 1.0f);
    glPixelTransferf(GL_GREEN_BIAS, 1.0f);
    glPixelTransferf(GL_BLUE_BIAS, 1.0f);
  }
  const bool mipmaps = flags & TEX_MIPMAPS;
  if (mipmaps) {
    // GLU scales sides that are not powers of two, so the stored size can differ from width x
    // height, while the estimate below uses the sizes given.
    gluBuild2DMipmaps(target, internalFormat, width, height, sourceFormat, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(target, 0, internalFormat, width, height, 0, sourceFormat, GL_UNSIGNED_BYTE, pixels);
  }
  if (alphaOnly) {
    // Pixel transfer bias is context state: left at 1 it would whiten every later upload.
    glPixelTransferf(GL_RED_BIAS, 0.0f);
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  }
  int bytesPerTexel = 1;
  switch (internalFormat) {
    case GL_RGB5:
    case GL_RGB5_A1:
      bytesPerTexel = 2;
      break;
    case GL_RGB8:
      bytesPerTexel = 3;
      break;
    case GL_RGBA8:
      bytesPerTexel = 4;
      break;
    default:
      break;
  }
  const float factor = mipmaps ? 1.3333334f : 1.0f;
  // A 256 x 128 GL_RGBA8 image with mip maps gives 131072 x 1.3333334, cut to 174762.
  return static_cast<int32_t>(static_cast<float>(width) * static_cast<float>(height) *
                              static_cast<float>(bytesPerTexel) * factor);
}

size_t CompressedChainSize(GLenum dxtFormat, int width, int height) {
  const int format = DecoderFormat(dxtFormat);
  if (format == 0 || width < 1 || height < 1) return 0;
  size_t total = 0;
  // The loop runs until both sides reach 0, with the shorter one held at 1 meanwhile. An 8 x 2
  // DXT1 chain is 8 x 2, 4 x 1, 2 x 1 and 1 x 1: 16 + 8 + 8 + 8 = 40 bytes.
  // UploadCompressedTexture halves the same way, so the two loops must change together.
  for (int w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2) {
    total += DXTDecoder::LevelSize(format, w > 0 ? w : 1, h > 0 ? h : 1);
  }
  return total;
}

bool UploadDXTLevelFallback(GLenum target, int level, GLenum dxtFormat, int width, int height, size_t size,
                            const void* data) {
  DXTDecoder decoder(static_cast<const uint8_t*>(data), size, DecoderFormat(dxtFormat), width, height);
  if (!decoder.Decode()) return false;
  // glTexImage2D has copied the pixels when it returns, so the decoder's buffer may die with this
  // function.
  glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, decoder.GetOutput());
  return true;
}

int32_t UploadCompressedTexture(GLenum target, GLenum sourceFormat, GLenum dxtFormat, int width, int height,
                                size_t dataSize, const void* data, uint8_t flags) {
  const size_t chain = CompressedChainSize(dxtFormat, width, height);
  if (chain == 0 || !data) {
    if (gConsole) {
      gConsole->print(1, "Compressed texture %dx%d of format 0x%x refused: not a DXT chain", width, height,
                      dxtFormat);
    }
    return 0;
  }
  // Checked before GL is touched, so the level loop needs no test of its own and a refused texture
  // keeps its earlier state. Bytes beyond the chain are ignored.
  if (dataSize < chain) {
    if (gConsole) {
      gConsole->print(1, "Compressed texture %dx%d refused: %zu bytes given, its mip chain needs %zu", width,
                      height, dataSize, chain);
    }
    return 0;
  }
  SetUploadParameters(target, flags);
  const int format = DecoderFormat(dxtFormat);
  const bool compressed = gGLCaps.textureCompression && gGLExt.glCompressedTexImage2DARB;
  const auto* at = static_cast<const uint8_t*>(data);
  int level = 0;
  for (int w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2, ++level) {
    const int lw = w > 0 ? w : 1;
    const int lh = h > 0 ? h : 1;
    const size_t size = DXTDecoder::LevelSize(format, lw, lh);
    if (compressed) {
      gGLExt.glCompressedTexImage2DARB(target, level, dxtFormat, lw, lh, 0, static_cast<GLsizei>(size), at);
    } else {
      UploadDXTLevelFallback(target, level, dxtFormat, lw, lh, size, at);
    }
    at += size;
  }
  return static_cast<int32_t>(chain);
}

bool ScaleImageData(int width, int height, const void* source, int newWidth, int newHeight, void* destination,
                    int bits) {
  // Bit counts other than 24 and 8 are treated as four bytes per pixel, so both buffers must be
  // that large.
  const GLenum format = bits == 24 ? GL_RGB : bits == 8 ? GL_ALPHA : GL_RGBA;
  // gluScaleImage follows the context's pixel store modes for both buffers; tight rows need
  // alignment 1 on each side.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return gluScaleImage(format, width, height, GL_UNSIGNED_BYTE, source, newWidth, newHeight, GL_UNSIGNED_BYTE,
                       destination) == 0;
}

void SetTextureEnvMode(int32_t colourMode, int32_t alphaMode) {
  if (colourMode == R_TEXENV_DEFAULT) {
    Env(GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return;
  }
  if (!gGLCaps.textureEnvCombine) return;
  Env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  SetColourCombiner(colourMode);
  SetAlphaCombiner(alphaMode);
}

void SetTexGenMode(int32_t mode) {
  if (mode == 0) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  } else if (mode == 1) {
    // Sphere mapping needs normals in the drawn geometry, since S and T come from the reflected
    // view direction.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  }
}
