#pragma once
// CRenderStatistics (gRenderStatistics): the counters of the current frame that feed the profiler
// display: texture binds, repeated binds, the distinct textures bound and their estimated bytes, and the
// drawing code's primitive counter. Main thread.

#include <GL/gl.h>

#include <cstdint>
#include <unordered_map>

class CRenderStatistics {
 public:
  // Zeroes every per-frame counter (the last bound name too) and advances the frame number.
  void BeginFrame();
  // One bind of the name. While enabled, a name not yet counted this frame also adds one distinct
  // texture and the estimated bytes of the bound 2D texture's level 0 with its mip chain.
  void CountBind(GLuint name);
  // Bits per texel of an internal format for the estimate; 0 for formats it does not know.
  static int BitsPerTexel(GLenum internalFormat);

  std::unordered_map<GLuint, int32_t> frameOfName;  // the last frame in which each name was counted
  int32_t frame = 0;
  bool enabled = false;
  GLuint lastBound = 0;
  int32_t binds = 0;
  int32_t repeatedBinds = 0;  // binds of the name bound just before
  int32_t primitives = 0;     // primitives drawn this frame
  int32_t textureBytes = 0;   // estimated bytes of the distinct textures bound this frame
  int32_t distinctTextures = 0;
};

extern CRenderStatistics gRenderStatistics;
