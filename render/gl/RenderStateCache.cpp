/*
 * Keeps a copy of GL's blending, mask, culling, depth function, alpha test, fog, clip plane and
 * offset state and uses it to skip calls that would change nothing. Reset writes one fixed state
 * to both GL and the copy; Apply then goes through ten groups, comparing the item with the copy,
 * updating the copy and issuing the calls. Several groups share one flags word, so each replaces
 * only its own bits in it. Fog also depends on the scene's fog record, which is read during Apply.
 */
#include "render/gl/RenderStateCache.h"

#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"

CRenderState CRenderStateCache::cached_;

namespace {

// The three masks are compared as one group first, so an item with unchanged masks costs a single
// test.
constexpr uint16_t kWriteBits = RI_COLOUR_WRITE | RI_ALPHA_WRITE | RI_DEPTH_WRITE;
constexpr GLfloat kBlackFog[4] = {0, 0, 0, 1};
constexpr int kMaxClipPlanes = 6;

void Switch(const CGLStateCalls& gl, GLenum capability, bool on) {
  if (on) {
    gl.Enable(capability);
  } else {
    gl.Disable(capability);
  }
}

}  // namespace

void CRenderStateCache::Reset() {
  const CGLStateCalls& gl = GLStateCalls();
  // These defaults agree with the GL calls below except for the fog bit and the blend source,
  // which are corrected after them.
  cached_ = CRenderState();

  gl.Disable(GL_LIGHTING);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.DisableClientState(GL_COLOR_ARRAY);

  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_ALPHA_TEST);
  gl.Enable(GL_DEPTH_TEST);

  gl.AlphaFunc(GL_GREATER, cached_.alphaTestLevel);

  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.DepthMask(GL_TRUE);
  gl.DepthFunc(GL_LEQUAL);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  gl.Disable(GL_FOG);
  gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);

  // The default flags 0x0772 include the fog bit, but GL's fog has just been turned off. Clearing
  // the bit leaves 0x0752, so the next item that wants fog in a foggy scene switches it on.
  cached_.flags &= static_cast<uint16_t>(~RI_FOG);
  cached_.blendSource = -1;

  // The cached plane count is already 0 here, so all six planes are disabled without asking the
  // cache.
  for (int n = 0; n < kMaxClipPlanes; ++n) GlDisableClipPlane(n);

  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(0.0f, 0.0f);
}

void CRenderStateCache::Apply(const CRenderState& item, float) {
  const CGLStateCalls& gl = GLStateCalls();
  CRenderState& cache = cached_;

  // 1. Blending.
  const uint16_t separate = item.flags & RI_ALPHA_OUTPUT;
  if (item.blendSource != cache.blendSource || item.blendDestination != cache.blendDestination ||
      separate != (cache.flags & RI_ALPHA_OUTPUT)) {
    // Additive geometry fades to black in fog; leaving it brings the fog colour back.
    const bool wasAdditive = cache.blendDestination == GL_ONE;
    // Only the destination factor decides: going from (GL_ONE, GL_ONE) to (GL_SRC_ALPHA, GL_ONE)
    // stays additive and sends no fog colour.
    const bool isAdditive = item.blendDestination == GL_ONE;
    if (wasAdditive && !isAdditive) gl.Fogfv(GL_FOG_COLOR, gFogRecord.colour);
    if (!wasAdditive && isAdditive) gl.Fogfv(GL_FOG_COLOR, kBlackFog);
    cache.blendSource = item.blendSource;
    cache.blendDestination = item.blendDestination;
    cache.flags = static_cast<uint16_t>((cache.flags & ~RI_ALPHA_OUTPUT) | separate);
    const auto source = static_cast<GLenum>(item.blendSource);
    const auto destination = static_cast<GLenum>(item.blendDestination);
    // The separate function gives colour the item's own factors and scales the source alpha by 1
    // with the output flag, by 0 without it. Where it is not available, colour and alpha share the
    // same factors and the flag changes nothing in GL.
    if (gGLCaps.blendFuncSeparate && gGLExt.glBlendFuncSeparateEXT) {
      gl.BlendFuncSeparate(source, destination, separate ? GL_ONE : GL_ZERO, destination);
    } else {
      gl.BlendFunc(source, destination);
    }
    // A destination of GL_ZERO turns blending off whatever the source factor is; the fragment then
    // replaces the pixel unscaled.
    Switch(gl, GL_BLEND, destination != GL_ZERO);
  }

  // 2. Write masks.
  const uint16_t writes = item.flags & kWriteBits;
  const uint16_t cachedWrites = cache.flags & kWriteBits;
  if (writes != cachedWrites) {
    constexpr uint16_t kColourBits = RI_COLOUR_WRITE | RI_ALPHA_WRITE;
    // Colour and alpha go through one glColorMask call, so a change in either sends both; depth
    // has a call of its own.
    if ((writes & kColourBits) != (cachedWrites & kColourBits)) {
      const GLboolean colour = (writes & RI_COLOUR_WRITE) ? GL_TRUE : GL_FALSE;
      gl.ColorMask(colour, colour, colour, (writes & RI_ALPHA_WRITE) ? GL_TRUE : GL_FALSE);
    }
    if ((writes & RI_DEPTH_WRITE) != (cachedWrites & RI_DEPTH_WRITE)) {
      gl.DepthMask((writes & RI_DEPTH_WRITE) ? GL_TRUE : GL_FALSE);
    }
    cache.flags = static_cast<uint16_t>((cache.flags & ~kWriteBits) | writes);
  }

  // 3. Cull side.
  const uint16_t back = item.flags & RI_CULL_BACK;
  // The side is tracked even while culling is off: GL remembers it and uses it once step 4 enables
  // culling again.
  if (back != (cache.flags & RI_CULL_BACK)) {
    cache.flags = static_cast<uint16_t>((cache.flags & ~RI_CULL_BACK) | back);
    gl.CullFace(back ? GL_BACK : GL_FRONT);
  }

  // 4. Culling.
  const uint16_t cullOff = item.flags & RI_CULL_OFF;
  if (cullOff != (cache.flags & RI_CULL_OFF)) {
    cache.flags = static_cast<uint16_t>((cache.flags & ~RI_CULL_OFF) | cullOff);
    Switch(gl, GL_CULL_FACE, !cullOff);
  }

  // 5. Two-sided lighting.
  const uint16_t twoSided = item.flags & RI_TWO_SIDED_LIGHTING;
  if (twoSided != (cache.flags & RI_TWO_SIDED_LIGHTING)) {
    cache.flags = static_cast<uint16_t>((cache.flags & ~RI_TWO_SIDED_LIGHTING) | twoSided);
    gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? 1.0f : 0.0f);
  }

  // 6. Depth function.
  if (item.depthFunction != cache.depthFunction) {
    cache.depthFunction = item.depthFunction;
    gl.DepthFunc(item.depthFunction);
  }

  // 7. Alpha test; the function depends on the item's opacity, so it is sent for every tested item.
  if ((item.alphaTestMode != 0) != (cache.alphaTestMode != 0))
    Switch(gl, GL_ALPHA_TEST, item.alphaTestMode != 0);
  // With level 0.5, mode 1 at opacity 0.5 passes alpha above 0.25, so the threshold sinks together
  // with the opacity. Mode 2 at opacity 0.75 passes alpha below 1 - 0.75 + 0.5 = 0.75.
  if (item.alphaTestMode == 1) {
    gl.AlphaFunc(GL_GREATER, item.opacity * item.alphaTestLevel);
  } else if (item.alphaTestMode != 0) {
    gl.AlphaFunc(GL_LESS, 1.0f - item.opacity + item.alphaTestLevel);
  }
  cache.alphaTestMode = item.alphaTestMode;

  // 8. Fog: only where the item allows it and the scene has fog.
  const uint16_t fog = ((item.flags & RI_FOG) && gFogRecord.enabled) ? RI_FOG : 0;
  // The cached bit holds what GL has, not what the item asked for, so a change of the scene's fog
  // is noticed by the next item that allows fog.
  if (fog != (cache.flags & RI_FOG)) {
    cache.flags = static_cast<uint16_t>((cache.flags & ~RI_FOG) | fog);
    Switch(gl, GL_FOG, fog != 0);
  }

  // 9. User clip planes.
  if (item.clipPlaneCount != cache.clipPlaneCount || item.clipPlanes != cache.clipPlanes) {
    // A null array counts as no planes, and a count above six is cut to six. Going from four
    // planes to two enables 0 and 1 and disables 2 and 3.
    const int count =
        item.clipPlanes ? (item.clipPlaneCount < kMaxClipPlanes ? item.clipPlaneCount : kMaxClipPlanes) : 0;
    for (int n = 0; n < count; ++n) GlEnableClipPlane(n, &item.clipPlanes[n].x);
    for (int n = count; n < cache.clipPlaneCount && n < kMaxClipPlanes; ++n) GlDisableClipPlane(n);
    cache.clipPlaneCount = item.clipPlaneCount;
    cache.clipPlanes = item.clipPlanes;
  }

  // 10. Polygon offset.
  if (item.polygonOffset != cache.polygonOffset) {
    cache.polygonOffset = item.polygonOffset;
    gl.PolygonOffset(item.polygonOffset, item.polygonOffset);
    Switch(gl, GL_POLYGON_OFFSET_FILL, item.polygonOffset != 0.0f);
  }
}
