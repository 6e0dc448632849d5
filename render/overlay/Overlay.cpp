/*
 * Draws at once through the fixed GL pipeline, with immediate-mode vertices or prebuilt display
 * lists, so the order of calls is the order on screen. ClearFrame begins a frame and
 * SwapFrameBuffers ends it, carrying one fence from each swap to the next. The text functions
 * share gFontTexture and the cell lookup CellOf, and labels and callouts combine text with
 * brackets and lines. Matrices and the gizmo's viewport are restored to what they were, but
 * switches such as blending, texturing and culling are left at fixed values, so a caller that
 * needs others sets them again.
 */
#include "render/overlay/Overlay.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "core/settings/RenderingFeel.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/textures/GLTexture.h"
#include "render/textures/RenderStatistics.h"

namespace {

GLuint gFontTexture = 0;

// The font's grid in texture coordinates: 32 cells a row, 3 rows from the top.
constexpr float kCellWidth = 15.0f / 512.0f;
constexpr float kCellHeight = 19.0f / 64.0f;
// The four insets are measured from the cell's lower-left corner. The right edge is 15/512 -
// 1/160, about 0.0230 in a cell 0.0293 wide, so a margin of each cell stays outside the quad.
constexpr float kGlyphLeft = 1.0f / 480.0f;
constexpr float kGlyphRight = kCellWidth - 1.0f / 160.0f;
constexpr float kGlyphBottom = 1.0f / 57.0f;
constexpr float kGlyphTop = kCellHeight - 4.0f / 57.0f;
constexpr float kAdvancePerHeight = 12.0f / 19.0f;
constexpr float kRightCellAspect = 19.0f / 15.0f;
constexpr int kTextCapacity = 127;

// The lower-left corner of a character's cell.
void CellOf(unsigned char c, float& left, float& bottom) {
  // For 'A' (65) the column is 1 and the row 2, which gives left = 15/512 and bottom = 1 - 2 *
  // 19/64 = 0.40625.
  int column = 0;
  int row = 0;
  if (c >= 32 && c < 64) {
    column = c - 32;
    row = 1;
  } else if (c >= 64 && c < 96) {
    column = c - 64;
    row = 2;
  } else if (c >= 96 && c < 128) {
    column = c - 96;
    row = 3;
  }
  left = static_cast<float>(column) * kCellWidth;
  bottom = row ? 1.0f - static_cast<float>(row) * kCellHeight : 0.0f;
}

void AddPrimitives(int count) {
  gRenderStatistics.primitives += count;
}

}  // namespace

void ClearFrame() {
  gRenderStatistics.BeginFrame();
  // glClear obeys the colour mask, so a channel left masked by earlier drawing would keep the last
  // frame's values.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Without a settings object normalisation is switched on.
  if (!gRenderingFeel || gRenderingFeel->Normalize_normals) {
    GLEnable(GL_NORMALIZE);
  } else {
    GLDisable(GL_NORMALIZE);
  }
}

namespace {

// The fence after the last swapped frame, and the context it was set in.
GLsync gFrameFence = nullptr;
// Compared before the fence is waited on or deleted, since a sync object means nothing to an
// unrelated context.
void* gFrameFenceContext = nullptr;
uint64_t gFrameWaits = 0;

}  // namespace

bool SwapFrameBuffers() {
  // The index is checked before the array is touched; a negative one stands for no current slot.
  if (gCurrentRenderingContext < 0 || gCurrentRenderingContext >= kRenderingContextCount) return false;
  const RenderingContext& rc = gRenderingContexts[gCurrentRenderingContext];
  if (!rc.inUse || !rc.drawable) return false;
  SDL_GL_SwapWindow(rc.drawable);
  // At most one swapped frame waits to be drawn: the driver keeps each queued frame's work (a software
  // rasteriser its binned scenes), so a game that draws faster than the frames are finished would
  // otherwise heap them up. The wait is for the frame before this one, which has had the time this
  // frame took.
  if (gGLExt.glFenceSync && gGLExt.glClientWaitSync && gGLExt.glDeleteSync) {
    // The first swap, and the first one after a change of context, has no fence to wait for and
    // goes straight on.
    if (gFrameFence && gFrameFenceContext == rc.glContext) {
      constexpr GLuint64 kFrameWaitNs = 1000000000ull;
      // The flush bit sends the fence to the GPU if it is still queued; without it the wait could
      // run its full second. A timeout does not fail the swap, the frame is just not counted.
      const GLenum waited = gGLExt.glClientWaitSync(gFrameFence, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNs);
      if (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) ++gFrameWaits;
    }
    // The old fence goes before its handle is overwritten below, whether or not the wait
    // succeeded.
    ReleaseFrameFence();
    gFrameFence = gGLExt.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gFrameFenceContext = gFrameFence ? rc.glContext : nullptr;
  }
  return true;
}

void ReleaseFrameFence() {
  // A fence of a context that is no longer current is forgotten (its context may be gone).
  if (gFrameFence && gGLExt.glDeleteSync && SDL_GL_GetCurrentContext() == gFrameFenceContext)
    gGLExt.glDeleteSync(gFrameFence);
  // Cleared even when nothing was deleted, so the handle cannot be used later in another context.
  gFrameFence = nullptr;
  gFrameFenceContext = nullptr;
}

uint64_t GetCompletedFrameWaits() {
  return gFrameWaits;
}

void DrawAxesGizmo(float pitch, float yaw) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Near 1 and far -1 give a z scale of -2 / (-1 - 1) = 1, so z keeps its sign.
  glOrtho(-1, 1, -1, 1, 1, -1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // GL applies the last rotation to the vertices first: yaw about y, then pitch about x.
  glRotatef(-pitch, 1, 0, 0);
  glRotatef(-yaw, 0, 1, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, 50, 50);
  // The axes go over whatever the corner already shows, and the depth test is switched on
  // afterwards regardless of its earlier state.
  glDisable(GL_DEPTH_TEST);
  DrawAxes();
  glEnable(GL_DEPTH_TEST);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void DrawPickingGrid(const CVector3& position, float scale) {
  glDisable(GL_CULL_FACE);
  // Works on the current matrix stack, so the model-view mode has to be selected already.
  glPushMatrix();
  glTranslatef(position.x, position.y, position.z);
  glScalef(scale, scale, scale);
  if (gPickingGridList) {
    glCallList(gPickingGridList);
    // A display list reports no count, so a fixed number is added, and only when the list was
    // called.
    AddPrimitives(32768);
  }
  glPopMatrix();
  glEnable(GL_CULL_FACE);
}

void DrawAxes() {
  if (!gAxesList) return;
  glCallList(gAxesList);
  AddPrimitives(3);
}

void DrawOverlayBracket(float x, float y) {
  glBegin(GL_LINE_STRIP);
  glVertex2f(x - 21, y - 1);
  glVertex2f(x - 21, y - 6);
  glVertex2f(x + 19, y - 6);
  glEnd();
  AddPrimitives(2);
}

void DrawOverlayLine(float x1, float y1, float x2, float y2) {
  glBegin(GL_LINES);
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glEnd();
  AddPrimitives(1);
}

void DrawOverlayLabel(float x, float y, const char* text, bool withBrackets) {
  if (withBrackets) {
    DrawOverlayBracket(x, y);
    // A second bracket one unit left and down thickens the first.
    DrawOverlayBracket(x - 1, y - 1);
  }
  // The advance is 5 * 12/19 = 3.16, so the 13th character (41.05) passes the limit of 40: 13
  // cells are drawn however short the text is.
  DrawOverlayText(text, x - 20, y, 1, 5, 40);
}

void DrawOverlayCallout(float x, float y, float x2, float y2, const char* text, bool withBrackets) {
  if (withBrackets) {
    DrawOverlayBracket(x, y);
    DrawOverlayBracket(x - 1, y - 1);
  }
  DrawOverlayText(text, x - 20, y, 0, 5, 40);
  DrawOverlayLine(x, y, x2, y2 - 5);
}

float DrawOverlayText(const char* text, float x, float y, float z, float height, float maxWidth) {
  char buffer[kTextCapacity + 1];
  // A null or short text still draws cells, as spaces fill the rest up to the width limit.
  std::memset(buffer, ' ', kTextCapacity);
  buffer[kTextCapacity] = '\0';
  if (text) {
    const size_t length = strnlen(text, kTextCapacity);
    std::memcpy(buffer, text, length);
  }

  BindGLTexture(gFontTexture, false);
  SetBlendMode(R_INV_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  const float advance = height * kAdvancePerHeight;
  float width = 0;
  int drawn = 0;
  for (int i = 0; i < kTextCapacity; ++i) {
    float left = 0;
    float bottom = 0;
    CellOf(static_cast<unsigned char>(buffer[i]), left, bottom);
    glTexCoord2f(left + kGlyphLeft, bottom + kGlyphTop);
    glVertex3f(x, y, z);
    glTexCoord2f(left + kGlyphLeft, bottom + kGlyphBottom);
    glVertex3f(x, y - height, z);
    glTexCoord2f(left + kGlyphRight, bottom + kGlyphBottom);
    glVertex3f(x + advance, y - height, z);
    glTexCoord2f(left + kGlyphRight, bottom + kGlyphTop);
    glVertex3f(x + advance, y, z);
    x += advance;
    width += advance;
    ++drawn;
    // Tested after drawing, so the returned width can exceed maxWidth by up to one advance.
    if (width > maxWidth) break;
  }
  glEnd();
  // Each quad counts as two triangles.
  AddPrimitives(2 * drawn);
  glDisable(GL_TEXTURE_2D);
  SetBlendMode(R_NONE);
  return width;
}

void DrawOverlayTextRight(const char* text, float x, float y, float z, float height) {
  if (!text || !*text) return;
  const size_t length = std::strlen(text);
  SetBlendMode(R_ALPHA);
  BindGLTexture(gFontTexture, false);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  const float top = y + height * kRightCellAspect;
  // Three characters of height 10 ending at x = 100 start at 70. The text is neither cut nor
  // padded here.
  float at = x - height * static_cast<float>(length);
  for (size_t i = 0; i < length; ++i) {
    float left = 0;
    float bottom = 0;
    CellOf(static_cast<unsigned char>(text[i]), left, bottom);
    glTexCoord2f(left + kGlyphLeft, bottom + kGlyphTop);
    glVertex3f(at, top, z);
    glTexCoord2f(left + kGlyphLeft, bottom + kGlyphBottom);
    glVertex3f(at, y, z);
    glTexCoord2f(left + kGlyphRight, bottom + kGlyphBottom);
    glVertex3f(at + height, y, z);
    glTexCoord2f(left + kGlyphRight, bottom + kGlyphTop);
    glVertex3f(at + height, top, z);
    at += height;
  }
  glEnd();
  AddPrimitives(2 * static_cast<int>(length));
  glDisable(GL_TEXTURE_2D);
  SetBlendMode(R_NONE);
}

float DrawScreenText(const char* text, float x, float y, float height, float maxWidth) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // With both matrices identity, x and y are clip coordinates from -1 to 1 across the viewport.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const float width = DrawOverlayText(text, x, y, 0, height, maxWidth);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return width;
}

void SetOverlayFontTexture(GLuint texture) {
  gFontTexture = texture;
}

void ClearOverlayFontTexture() {
  gFontTexture = 0;
}

GLuint GetOverlayFontTexture() {
  return gFontTexture;
}
