#pragma once
// CRenderState: the fixed-function state that a render item carries (blending, depth, culling, write
// masks, fog, alpha test, two-sided lighting, user clip planes, polygon offset), with the render item's
// defaults. The render item derives from it; the render-state cache compares it field by field.

#include <GL/gl.h>

#include <cstdint>

#include "math/Vector.h"

// Bits of a render item's flags.
enum ERenderItemFlags : uint16_t {
  RI_CULL_OFF = 0x0001,            // double-sided
  RI_CULL_BACK = 0x0002,           // cull back faces (clear: front faces)
  RI_VIEW_ROTATION_ONLY = 0x0004,  // drawn with the view matrix without its translation (the sky)
  RI_TWO_SIDED_LIGHTING = 0x0008,
  RI_TEXTURE_ALPHA = 0x0010,   // the item's alpha comes from its texture (read by the effects)
  RI_FOG = 0x0020,             // fog allowed
  RI_VERTEX_COLOURS = 0x0040,  // use the vertex buffer's colours
  RI_ALPHA_OUTPUT = 0x0080,    // alpha written to the frame through the separate blend function
  RI_COLOUR_WRITE = 0x0100,
  RI_ALPHA_WRITE = 0x0200,
  RI_DEPTH_WRITE = 0x0400,
  RI_RAW_BASE_POINTER = 0x0800,         // the raw base field holds a pointer to the base
  RI_SECOND_RAW_BASE_POINTER = 0x1000,  // the same for the second raw base
};

constexpr uint16_t kDefaultRenderItemFlags = 0x0772;

struct CRenderState {
  // 0 off; 1 passes alpha > opacity x level; 2 passes alpha < 1 - opacity + level.
  int32_t alphaTestMode = 0;
  float alphaTestLevel = 0.5f;
  float opacity = 1.0f;
  float polygonOffset = 0.0f;  // factor and units of glPolygonOffset; 0 = off
  GLenum depthFunction = GL_LEQUAL;
  // GL blend factors; the cache keeps -1 as the source after a reset, which no factor equals.
  GLint blendSource = GL_ONE;
  GLint blendDestination = GL_ZERO;
  uint16_t flags = kDefaultRenderItemFlags;
  uint8_t clipPlaneCount = 0;
  const Vector* clipPlanes = nullptr;  // clipPlaneCount planes (a, b, c, d)
};
