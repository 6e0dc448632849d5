/*
 * Wraps the fixed-function GL state the renderer changes: blending, fog, matrices, viewport, clip
 * planes and simple vertex arrays. Projection setters load GL and also store matching eye-space
 * planes in the current context slot, where culling reads them back. The fog record links SetFog
 * to SetBlendMode, which may replace the fog colour for a while and later restores it from there.
 * Functions that switch to the projection matrix go back to the modelview before returning, and
 * the transform helpers act on whichever matrix is selected.
 */
#include "render/gl/GLState.h"

#include <GL/glu.h>

#include <cstring>

#include "render/gl/GLExtensions.h"
#include "render/gl/RenderContext.h"

CFogRecord gFogRecord;
uint8_t gOverlayMode = 0;

namespace {

constexpr GLfloat kBlackFog[4] = {0, 0, 0, 1};
const Vector kNeutralPlanes[6] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                  {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// The extension pointer is null until the loader has run, so the call table holds this wrapper,
// which looks the pointer up at each call and does nothing when it is missing.
void CallBlendFuncSeparate(GLenum source, GLenum destination, GLenum alphaSource, GLenum alphaDestination) {
  if (gGLExt.glBlendFuncSeparateEXT)
    gGLExt.glBlendFuncSeparateEXT(source, destination, alphaSource, alphaDestination);
}

const CGLStateCalls kDefaultCalls = {
    glEnable,    glDisable,       glBlendFunc,   CallBlendFuncSeparate, glColorMask,
    glDepthMask, glCullFace,      glLightModelf, glDepthFunc,           glAlphaFunc,
    glFogfv,     glPolygonOffset, glClipPlane,   glDisableClientState,
};
const CGLStateCalls* gCalls = &kDefaultCalls;

// Returns null when the index names no slot, so every user must handle the case of no current
// context.
RenderingContext* CurrentSlot() {
  if (gCurrentRenderingContext < 0 || gCurrentRenderingContext >= kRenderingContextCount) return nullptr;
  return &gRenderingContexts[gCurrentRenderingContext];
}

void StorePlanes(const Vector planes[6]) {
  if (RenderingContext* rc = CurrentSlot()) std::memcpy(rc->frustumPlanes, planes, sizeof rc->frustumPlanes);
}

// Equal bounds would divide by zero in the projection. The callers then return at once, which
// leaves both the former matrix and the former planes in force.
bool IsDegenerate(float left, float right, float bottom, float top, float nearZ, float farZ) {
  return left == right || bottom == top || nearZ == farZ;
}

}  // namespace

const CGLStateCalls& GLStateCalls() {
  return *gCalls;
}

const CGLStateCalls& DefaultGLStateCalls() {
  return kDefaultCalls;
}

void SetGLStateCalls(const CGLStateCalls* calls) {
  // Only the pointer is kept, so a replacement table must outlive its use; null goes back to the
  // default table.
  gCalls = calls ? calls : &kDefaultCalls;
}

void SetBlendMode(int32_t mode) {
  // An additive mode may have left black fog in GL, so the recorded colour is put back before
  // anything else, even when blending is being turned off.
  glFogfv(GL_FOG_COLOR, gFogRecord.colour);
  if (mode == R_NONE) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  switch (mode) {
    case R_ADD:
      glBlendFunc(GL_ONE, GL_ONE);
      // Additive layers add their fog to what is already drawn; with black fog a distant layer
      // fades to nothing instead of brightening the picture by the fog colour.
      glFogfv(GL_FOG_COLOR, kBlackFog);
      break;
    case R_ADD_WITH_ALPHA:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glFogfv(GL_FOG_COLOR, kBlackFog);
      break;
    case R_MODULATE:
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      break;
    case R_ALPHA:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case R_INV_ALPHA:
      glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
      break;
    case R_SRC_ALPHA_ZERO:
      glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
      break;
    case R_MODULATE2:
      // Source times destination is summed twice, giving 2 * source * destination: a source of 0.5
      // leaves the picture unchanged, lower values darken it and higher ones brighten it.
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      break;
    case R_MODULATE_ADD_SRC:
      glBlendFunc(GL_ONE, GL_SRC_COLOR);
      break;
    case R_ONE_SRC_ALPHA:
      glBlendFunc(GL_ONE, GL_SRC_ALPHA);
      break;
    default:
      break;  // blending on with the function as it was
  }
}

void SetFog(int32_t mode, const float colour[4], float start, float end, float density) {
  // Turning fog off reads none of the other arguments and keeps the recorded colour and distances.
  if (mode == 0) {
    gFogRecord.enabled = 0;
    glDisable(GL_FOG);
    return;
  }
  gFogRecord.enabled = 1;
  std::memcpy(gFogRecord.colour, colour, sizeof gFogRecord.colour);
  gFogRecord.start = start;
  gFogRecord.end = end;
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, gFogRecord.colour);
  // GL rejects a negative density with an error and would keep the old value, so it is raised to
  // 0, which means no fog.
  const float clamped = density < 0.0f ? 0.0f : density;
  switch (mode) {
    case 1:
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, start);
      glFogf(GL_FOG_END, end);
      break;
    case 2:
      glFogi(GL_FOG_MODE, GL_EXP);
      glFogf(GL_FOG_DENSITY, clamped);
      break;
    case 3:
      glFogi(GL_FOG_MODE, GL_EXP2);
      glFogf(GL_FOG_DENSITY, clamped);
      break;
    default:
      break;
  }
}

void SetOverlayMode(bool on, int width, int height) {
  // A repeated call with the same state must not push or pop again, or the matrix stacks would
  // lose their balance. A new width or height is therefore ignored while the overlay is already
  // on.
  if ((on ? 1 : 0) == gOverlayMode) return;
  gOverlayMode = on ? 1 : 0;
  if (on) {
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // This push goes to the currently selected stack, and the way out pops the modelview, so the
    // modelview must be selected on entry.
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped to make y grow downwards: at 640 by 480, (0, 0) is the upper left
    // corner and (640, 480) the lower right.
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
  } else {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Depth testing and face culling are switched on whatever they were before the overlay.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
  }
}

void SetOrtho2D(float left, float top, float right, float bottom) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(left, right, bottom, top);
  glMatrixMode(GL_MODELVIEW);
}

// Saves the viewport in the caller's array and both matrices on GL's stacks, without changing the
// matrices. Each call needs a PopViewport with the same array, nested in reverse order.
void PushViewport(int32_t saved[4], int x, int y, int width, int height) {
  glGetIntegerv(GL_VIEWPORT, saved);
  glViewport(x, y, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void PopViewport(const int32_t saved[4]) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(saved[0], saved[1], saved[2], saved[3]);
}

void GLPointSize(float size) {
  if (size != 1.0f) {
    glEnable(GL_POINT_SMOOTH);
  } else {
    glDisable(GL_POINT_SMOOTH);
  }
  glPointSize(size);
}

void SetDepthTest(bool on) {
  if (on) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void GLCullFace(bool back) {
  glCullFace(back ? GL_BACK : GL_FRONT);
}

// Frees the list the variable held, then leaves a new one open for recording; the caller has to
// close it with glEndList. The variable must start as 0 or a list it owns, since any valid list in
// it is deleted.
void GLNewList(GLuint& list) {
  if (list && glIsList(list)) glDeleteLists(list, 1);
  list = glGenLists(1);
  glNewList(list, GL_COMPILE);
}

void GLDeleteList(GLuint list) {
  if (list && glIsList(list)) glDeleteLists(list, 1);
}

// Builds a perspective matrix whose depth has no far limit: at distance d the depth is 1 - 2 *
// nearZ / d. With nearZ 1 that gives -1 at distance 1, 0 at 2 and 0.98 at 100, approaching 1
// without reaching it. farZ therefore limits only the stored culling plane, not what GL clips.
void GlSetFrustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
  if (IsDegenerate(left, right, bottom, top, nearZ, farZ)) return;
  float m[16] = {};
  m[0] = 2.0f * nearZ / (right - left);
  m[5] = 2.0f * nearZ / (top - bottom);
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[10] = -1.0f;
  m[11] = -1.0f;
  m[14] = -2.0f * nearZ;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
  // Each plane (a, b, c, d) faces inwards: a*x + b*y + c*z + d is at least 0 inside, in eye space
  // looking down -z. For the left plane at z = -nearZ this is x - left. The side planes pass
  // through the eye, so their d is 0.
  const Vector planes[6] = {
      {0, 0, -1, -nearZ},          // near
      {0, 0, 1, farZ},             // far
      {1, 0, left / nearZ, 0},     // left
      {-1, 0, -right / nearZ, 0},  // right
      {0, 1, bottom / nearZ, 0},   // bottom
      {0, -1, -top / nearZ, 0},    // top
  };
  StorePlanes(planes);
}

void GlSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  if (IsDegenerate(left, right, bottom, top, nearZ, farZ)) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, nearZ, farZ);
  glMatrixMode(GL_MODELVIEW);
  // Same order and inward direction as in the perspective case, but the sides are parallel to the
  // view axis, so their offset sits in d: the left plane gives x - left at any depth.
  const Vector planes[6] = {
      {0, 0, -1, -nearZ}, {0, 0, 1, farZ},    {1, 0, 0, -left},
      {-1, 0, 0, right},  {0, 1, 0, -bottom}, {0, -1, 0, top},
  };
  StorePlanes(planes);
}

const Vector* GlGetClipPlanes() {
  const RenderingContext* rc = CurrentSlot();
  // Without a slot all six planes are zero, so every point evaluates to 0 and none lies strictly
  // outside.
  return rc ? rc->frustumPlanes : kNeutralPlanes;
}

// Only records the plane for GlGetClipPlane; GL is not told. GlEnableClipPlane does the reverse:
// it sends its equation to GL without recording it here.
void GlSetClipPlane(int n, const float plane[4]) {
  RenderingContext* rc = CurrentSlot();
  if (!rc || n < 0 || n >= 6) return;
  rc->clipPlanes[n] = Vector(plane[0], plane[1], plane[2], plane[3]);
  rc->clipPlaneSet[n] = 1;
}

const Vector* GlGetClipPlane(int n) {
  const RenderingContext* rc = CurrentSlot();
  if (!rc || n < 0 || n >= 6 || !rc->clipPlaneSet[n]) return nullptr;
  return &rc->clipPlanes[n];
}

void GlEnableClipPlane(int n, const float plane[4]) {
  RenderingContext* rc = CurrentSlot();
  if (!rc || n < 0 || n >= 6) return;
  rc->clipPlaneEnabled[n] = 1;
  const GLdouble equation[4] = {plane[0], plane[1], plane[2], plane[3]};
  // GL converts the equation to eye space with the modelview matrix current at this call, so that
  // matrix must be in place beforehand.
  gCalls->ClipPlane(GL_CLIP_PLANE0 + n, equation);
  gCalls->Enable(GL_CLIP_PLANE0 + n);
}

void GlDisableClipPlane(int n) {
  RenderingContext* rc = CurrentSlot();
  if (!rc || n < 0 || n >= 6) return;
  if (rc->clipPlaneEnabled[n]) {
    rc->clipPlaneEnabled[n] = 0;
    gCalls->Disable(GL_CLIP_PLANE0 + n);
  }
  // The recorded plane is dropped even if GL never had it enabled, and GlGetClipPlane returns null
  // from then on.
  rc->clipPlaneSet[n] = 0;
}

void GlMatrixMode(GLenum mode) {
  glMatrixMode(mode);
}

void GlMultMatrix(const float* m) {
  glMultMatrixf(m);
}

void GlLoadMatrix(const float* m) {
  glLoadMatrixf(m);
}

void GlTranslate(float x, float y, float z) {
  if (x != 0.0f || y != 0.0f || z != 0.0f) glTranslatef(x, y, z);
}

void GLTranslateVector(const CVector3& v) {
  GlTranslate(v.x, v.y, v.z);
}

// Angles are in degrees. GL multiplies on the right, so a vertex is turned about z first, then y,
// then x; swapping the calls would change the result.
void GlRotateXYZ(float x, float y, float z) {
  if (x == 0.0f && y == 0.0f && z == 0.0f) return;
  glRotatef(x, 1, 0, 0);
  glRotatef(y, 0, 1, 0);
  glRotatef(z, 0, 0, 1);
}

void GlRotateXYZ(const CVector3& angles) {
  GlRotateXYZ(angles.x, angles.y, angles.z);
}

void GlScaleUniform(float s) {
  if (s != 1.0f) glScalef(s, s, s);
}

void GlScale(float x, float y, float z) {
  if (x != 1.0f || y != 1.0f || z != 1.0f) glScalef(x, y, z);
}

void GlScale(const CVector3& s) {
  GlScale(s.x, s.y, s.z);
}

float* GlGetModelviewMatrix(float m[16]) {
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  return m;
}

float* GlGetProjectionMatrix(float m[16]) {
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  return m;
}

void SetVertex(COverlayVertex& v, float x, float y, float z) {
  v = {x, y, z};
}

void SetVertex(COverlayVertex& v, const CVector3& p) {
  v = {p.x, p.y, p.z};
}

void SetColoredVertex(CColoredVertex& v, float x, float y, float z, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t a) {
  v = {x, y, z, r, g, b, a};
}

void SetTexturedVertex(CTexturedVertex& v, float x, float y, float z, float u, float tv) {
  v = {x, y, z, u, tv};
}

void SetColoredTexturedVertex(CColoredTexturedVertex& v, float x, float y, float z, uint8_t r, uint8_t g,
                              uint8_t b, uint8_t a, float u, float tv) {
  v = {x, y, z, r, g, b, a, u, tv};
}

void DrawFilledQuad(float x0, float y0, float x1, float y1, const uint8_t rgba[4]) {
  CColoredVertex quad[4];
  SetColoredVertex(quad[0], x0, y0, 0, rgba[0], rgba[1], rgba[2], rgba[3]);
  SetColoredVertex(quad[1], x1, y0, 0, rgba[0], rgba[1], rgba[2], rgba[3]);
  SetColoredVertex(quad[2], x1, y1, 0, rgba[0], rgba[1], rgba[2], rgba[3]);
  SetColoredVertex(quad[3], x0, y1, 0, rgba[0], rgba[1], rgba[2], rgba[3]);
  DrawVertexArray(GL_QUADS, 4, quad, 1);
}

// Format selects the interleaved layout: 0 is position only, 1 adds four colour bytes, 2 adds two
// texture floats, and 3 has both. Position takes bytes 0 to 11, so colour starts at 12, and
// texture starts at 12 without colour or 16 after it. The vertex structs must match these strides
// exactly.
void DrawVertexArray(GLenum primitive, int count, const void* vertices, int format) {
  if (format < 0 || format > 3) return;
  static constexpr int kStride[4] = {12, 16, 20, 24};
  const int stride = kStride[format];
  const auto* base = static_cast<const uint8_t*>(vertices);
  const bool colour = format == 1 || format == 3;
  const bool texture = format == 2 || format == 3;
  glEnableClientState(GL_VERTEX_ARRAY);
  // GL reads this as a memory address only while no vertex buffer is bound; with one bound it
  // would be taken as an offset into it.
  glVertexPointer(3, GL_FLOAT, stride, base);
  if (colour) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + 12);
  }
  if (texture) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, base + (format == 2 ? 12 : 16));
  }
  glDrawArrays(primitive, 0, count);
  // The arrays are switched off again so that a later draw does not read through pointers to
  // vertices that may be gone, such as DrawFilledQuad's local array.
  glDisableClientState(GL_VERTEX_ARRAY);
  if (colour) glDisableClientState(GL_COLOR_ARRAY);
  if (texture) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
