/*
 * Counts texture binds and estimates the memory of the textures bound within one frame. BeginFrame
 * has to run before the first CountBind of a frame, because it clears the totals and moves on the
 * frame number that CountBind compares against.
 */
#include "render/textures/RenderStatistics.h"

#include <GL/glext.h>

CRenderStatistics gRenderStatistics;

void CRenderStatistics::BeginFrame() {
  lastBound = 0;
  binds = 0;
  repeatedBinds = 0;
  primitives = 0;
  textureBytes = 0;
  distinctTextures = 0;
  ++frame;
}

void CRenderStatistics::CountBind(GLuint name) {
  ++binds;
  if (name == lastBound) ++repeatedBinds;
  lastBound = name;
  if (!enabled) return;
  // The map is not cleared between frames; an entry whose stamp equals the current frame was
  // already counted, and an older stamp is simply overwritten.
  auto [entry, added] = frameOfName.try_emplace(name, frame);
  if (!added) {
    if (entry->second == frame) return;
    entry->second = frame;
  }
  ++distinctTextures;
  GLint width = 0, height = 0, format = 0;
  // The queries read whichever 2D texture is bound now, so the caller must bind the name before
  // counting it.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  // The 4/3 stands for the mip chain: a 256 x 256 DXT1 texture gives 4 x 65536 / 8 = 32768, then
  // 43690 bytes.
  const int64_t bytes =
      static_cast<int64_t>(BitsPerTexel(static_cast<GLenum>(format))) * width * height / 8 * 4 / 3;
  textureBytes += static_cast<int32_t>(bytes);
}

int CRenderStatistics::BitsPerTexel(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
      return 4;
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_INTENSITY8:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_RGB_ARB:
    case GL_COMPRESSED_RGBA_ARB:
    case GL_COMPRESSED_ALPHA_ARB:
    case GL_COMPRESSED_LUMINANCE_ARB:
    case GL_COMPRESSED_LUMINANCE_ALPHA_ARB:
    case GL_COMPRESSED_INTENSITY_ARB:
      return 8;
    case GL_RGB5:
    case GL_RGB5_A1:
      return 16;
    case GL_RGB:
    case GL_RGB8:
    case GL_BGR_EXT:
      return 24;
    case GL_RGBA:
    case GL_RGBA8:
    case GL_BGRA_EXT:
      return 32;
    default:
      return 0;
  }
}
