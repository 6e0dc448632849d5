#pragma once
// The GL state layer: the thin procedural layer that every drawing part calls instead of GL directly.
// One-line wrappers, the routines that bundle a fixed sequence of GL calls (blend modes, fog, the 2D
// overlay projection, viewport push and pop), the projection setters that also store the eye-space
// frustum planes of the current rendering context, the current context's user clip planes, the matrix
// wrappers that skip identity operations, and the immediate drawing of overlay vertices.
//
// Main thread only, with a current GL context; with no context slot current (gCurrentRenderingContext
// outside 0..7) the plane setters store nothing and the plane getters answer neutral planes or null.

#include <GL/gl.h>

#include <cstdint>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

// ---- shared constants

constexpr float kGLEpsilon = 1e-6f;  // degenerate-size tests (boxes, extents)
constexpr Matrix kIdentityMatrix = Matrix::Identity();
constexpr CVector2 kZeroVector2{0.0f, 0.0f};
constexpr CVector3 kZeroVector3{0.0f, 0.0f, 0.0f};
constexpr Vector kZeroVector4{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Vector kIdentityRotation{0.0f, 0.0f, 0.0f, 1.0f};  // the quaternion of no rotation

// ---- module state

// The fog of the last SetFog: read by SetBlendMode, the render-state cache and the shader effects.
struct CFogRecord {
  float colour[4] = {0, 0, 0, 0};
  int32_t enabled = 0;
  float start = 0;
  float end = 0;
};
extern CFogRecord gFogRecord;
// Whether SetOverlayMode has switched to 2D drawing.
extern uint8_t gOverlayMode;

// ---- blend modes (also script constants)

enum EBlendMode : int32_t {
  R_NONE = 0,              // blending off
  R_ADD = 1,               // ONE, ONE; fog colour black
  R_ADD_WITH_ALPHA = 2,    // SRC_ALPHA, ONE; fog colour black
  R_MODULATE = 3,          // ZERO, SRC_COLOR
  R_ALPHA = 4,             // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
  R_INV_ALPHA = 5,         // ONE_MINUS_SRC_ALPHA, SRC_ALPHA
  R_SRC_ALPHA_ZERO = 6,    // SRC_ALPHA, ZERO
  R_MODULATE2 = 7,         // DST_COLOR, SRC_COLOR
  R_MODULATE_ADD_SRC = 8,  // ONE, SRC_COLOR
  R_ONE_SRC_ALPHA = 9,     // ONE, SRC_ALPHA
};

// Sets GL_FOG_COLOR from the fog record, then the mode's blending (the modes above); the additive modes
// 1 and 2 then make the fog colour black so that fogged additive geometry fades out. A mode above 9
// enables blending and keeps the blend function. For immediate drawing; queued items use the cache.
void SetBlendMode(int32_t mode);

// ---- state routines

// Mode 0: fog off. Any other mode: fog on with the colour, start and end stored in the fog record; mode 1
// linear from start to end, 2 GL_EXP and 3 GL_EXP2 with the density (negative counts as 0); other modes
// set no fog mode.
void SetFog(int32_t mode, const float colour[4], float start, float end, float density);
// 2D pixel drawing (y downwards, culling and depth test off) on or off; nothing when unchanged.
void SetOverlayMode(bool on, int width, int height);
// Replaces the projection with gluOrtho2D(left, right, bottom, top); the model-view matrix is current
// afterwards.
void SetOrtho2D(float left, float top, float right, float bottom);
// Saves the viewport into saved[4], sets the new one and pushes both matrices; PopViewport undoes it.
void PushViewport(int32_t saved[4], int x, int y, int width, int height);
void PopViewport(const int32_t saved[4]);
// Point size, with smoothing unless the size is exactly 1.
void GLPointSize(float size);
void SetDepthTest(bool on);
// Culls back faces when back is true, front faces when false.
void GLCullFace(bool back);
// Deletes the list when it exists, makes a new name into list and starts compiling it.
void GLNewList(GLuint& list);
// Deletes the list when it exists.
void GLDeleteList(GLuint list);

// ---- projection setters: they rewrite the current slot's six frustum planes

// A perspective projection with an infinite far plane; far only enters the stored far plane. Nothing
// happens when left = right, bottom = top or near = far.
void GlSetFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
// glOrtho with the same early return.
void GlSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
// The current slot's frustum planes (near, far, left, right, bottom, top; eye space; a point is inside
// when a*x + b*y + c*z + d >= 0). Never null: with no slot current, six zero planes that cull nothing.
const Vector* GlGetClipPlanes();

// ---- user clip planes of the current slot (n = 0..5; other numbers do nothing)

// Stores plane n and marks it set; GL is not touched.
void GlSetClipPlane(int n, const float plane[4]);
// Plane n when it is set, else null.
const Vector* GlGetClipPlane(int n);
// Marks plane n enabled and enables GL_CLIP_PLANE0 + n with the plane.
void GlEnableClipPlane(int n, const float plane[4]);
// Disables plane n in GL when it was enabled; clears its set mark in every case.
void GlDisableClipPlane(int n);

// ---- matrix wrappers (the identity-skipping ones make no GL call for identity arguments)

void GlMatrixMode(GLenum mode);
void GlMultMatrix(const float* m);
void GlLoadMatrix(const float* m);
void GlTranslate(float x, float y, float z);
void GLTranslateVector(const CVector3& v);
// x degrees about X, then y about Y, then z about Z, unless all three are 0.
void GlRotateXYZ(float x, float y, float z);
void GlRotateXYZ(const CVector3& angles);
void GlScaleUniform(float s);
void GlScale(float x, float y, float z);
void GlScale(const CVector3& s);
float* GlGetModelviewMatrix(float m[16]);
float* GlGetProjectionMatrix(float m[16]);

// ---- plain wrappers: one GL call each

inline void GLViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
}
inline void GLLoadName(GLuint name) {
  glLoadName(name);
}
inline void GLBegin(GLenum mode) {
  glBegin(mode);
}
inline void GLEnd() {
  glEnd();
}
inline void GLEnable(GLenum capability) {
  glEnable(capability);
}
inline void GLDisable(GLenum capability) {
  glDisable(capability);
}
inline void GLEnableClientState(GLenum array) {
  glEnableClientState(array);
}
inline void GLDisableClientState(GLenum array) {
  glDisableClientState(array);
}
inline void GLTexCoord2f(float u, float v) {
  glTexCoord2f(u, v);
}
inline void GLVertex2f(float x, float y) {
  glVertex2f(x, y);
}
inline void GLVertex3f(float x, float y, float z) {
  glVertex3f(x, y, z);
}
inline void GLVertex3fv(const float* v) {
  glVertex3fv(v);
}
inline void GLVertexVector(const CVector3& v) {
  glVertex3fv(&v.x);
}
inline void GLColor3f(float r, float g, float b) {
  glColor3f(r, g, b);
}
inline void GLColor3fv(const float* c) {
  glColor3fv(c);
}
inline void GLColor4f(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
}
inline void GLColor4fv(const float* c) {
  glColor4fv(c);
}
inline void GLClearColor(float r, float g, float b, float a) {
  glClearColor(r, g, b, a);
}
inline void GLClearColor(const float c[4]) {
  glClearColor(c[0], c[1], c[2], c[3]);
}
inline void GLDrawArrays(GLenum mode, int first, int count) {
  glDrawArrays(mode, first, count);
}
inline void GLDrawElements(GLenum mode, int count, GLenum type, const void* indices) {
  glDrawElements(mode, count, type, indices);
}
inline void GLBlendFunc(GLenum source, GLenum destination) {
  glBlendFunc(source, destination);
}
inline void GLColorMask(bool r, bool g, bool b, bool a) {
  glColorMask(r, g, b, a);
}
inline void GLFogColor(const float c[4]) {
  glFogfv(GL_FOG_COLOR, c);
}
inline void GLDepthMask(bool on) {
  glDepthMask(on);
}
inline void GLDepthFunc(GLenum function) {
  glDepthFunc(function);
}
inline void GLAlphaFunc(GLenum function, float reference) {
  glAlphaFunc(function, reference);
}
inline void GLStencilFunc(GLenum function, int reference, GLuint mask) {
  glStencilFunc(function, reference, mask);
}
inline void GLStencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
  glStencilOp(fail, depthFail, pass);
}
inline void GLStencilMask(GLuint mask) {
  glStencilMask(mask);
}
inline void GLClear(GLbitfield mask) {
  glClear(mask);
}
inline void GLPushAttrib(GLbitfield mask) {
  glPushAttrib(mask);
}
inline void GLPolygonMode(GLenum mode) {
  glPolygonMode(GL_FRONT_AND_BACK, mode);
}
inline void GLCallList(GLuint list) {
  glCallList(list);
}
// Array pointers with fixed type and size.
inline void GLVertexPointer(const void* p, int stride) {
  glVertexPointer(3, GL_FLOAT, stride, p);
}
inline void GLVertexPointer2f(const void* p, int stride) {
  glVertexPointer(2, GL_FLOAT, stride, p);
}
inline void GLNormalPointer(const void* p, int stride) {
  glNormalPointer(GL_FLOAT, stride, p);
}
inline void GLTexCoordPointer2f(const void* p, int stride) {
  glTexCoordPointer(2, GL_FLOAT, stride, p);
}
inline void GLColorPointer3ub(const void* p, int stride) {
  glColorPointer(3, GL_UNSIGNED_BYTE, stride, p);
}
inline void GLColorPointer3f(const void* p, int stride) {
  glColorPointer(3, GL_FLOAT, stride, p);
}
inline void GLColorPointer4ub(const void* p, int stride) {
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, p);
}
inline void GLColorPointer4f(const void* p, int stride) {
  glColorPointer(4, GL_FLOAT, stride, p);
}

// ---- overlay vertices, packed in the formats DrawVertexArray reads

struct COverlayVertex {  // format 0
  float x, y, z;
};
struct CColoredVertex {  // format 1
  float x, y, z;
  uint8_t r, g, b, a;
};
struct CTexturedVertex {  // format 2
  float x, y, z;
  float u, v;
};
struct CColoredTexturedVertex {  // format 3
  float x, y, z;
  uint8_t r, g, b, a;
  float u, v;
};
static_assert(sizeof(COverlayVertex) == 12 && sizeof(CColoredVertex) == 16);
static_assert(sizeof(CTexturedVertex) == 20 && sizeof(CColoredTexturedVertex) == 24);

void SetVertex(COverlayVertex& v, float x, float y, float z);
void SetVertex(COverlayVertex& v, const CVector3& p);
void SetColoredVertex(CColoredVertex& v, float x, float y, float z, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t a);
void SetTexturedVertex(CTexturedVertex& v, float x, float y, float z, float u, float tv);
void SetColoredTexturedVertex(CColoredTexturedVertex& v, float x, float y, float z, uint8_t r, uint8_t g,
                              uint8_t b, uint8_t a, float u, float tv);

// Draws count vertices of the format (0..3) as the primitive with client arrays, which are disabled
// again afterwards. A format above 3 draws nothing.
void DrawVertexArray(GLenum primitive, int count, const void* vertices, int format);

// An axis-aligned quad from (x0, y0) to (x1, y1) at z 0 in one colour, drawn through DrawVertexArray.
void DrawFilledQuad(float x0, float y0, float x1, float y1, const uint8_t rgba[4]);

// ---- the GL entry points of the clip-plane calls and the render-state cache

// The state changes that the render-state cache and the clip-plane calls make go through this table, so
// that a test can count them; by default each entry is the GL call of its name.
struct CGLStateCalls {
  void (*Enable)(GLenum capability);
  void (*Disable)(GLenum capability);
  void (*BlendFunc)(GLenum source, GLenum destination);
  void (*BlendFuncSeparate)(GLenum source, GLenum destination, GLenum alphaSource, GLenum alphaDestination);
  void (*ColorMask)(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
  void (*DepthMask)(GLboolean on);
  void (*CullFace)(GLenum face);
  void (*LightModelf)(GLenum name, GLfloat value);
  void (*DepthFunc)(GLenum function);
  void (*AlphaFunc)(GLenum function, GLclampf reference);
  void (*Fogfv)(GLenum name, const GLfloat* values);
  void (*PolygonOffset)(GLfloat factor, GLfloat units);
  void (*ClipPlane)(GLenum plane, const GLdouble* equation);
  void (*DisableClientState)(GLenum array);
};
// The table in use; never null.
const CGLStateCalls& GLStateCalls();
// The real GL calls.
const CGLStateCalls& DefaultGLStateCalls();
// Replaces the table (null restores the real calls); the table must outlive its use.
void SetGLStateCalls(const CGLStateCalls* calls);
