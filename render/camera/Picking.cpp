/*
 * Brackets a GL selection-mode drawing pass. A begin call reads the current projection, multiplies
 * a pick matrix in front of it on the projection stack and switches GL to GL_SELECT; the caller
 * draws; an end call returns to GL_RENDER, pops the projection and walks the hit records GL left
 * in the shared gSelectBuffer. The records stay valid only until the next selection pass
 * overwrites them.
 */
#include "render/camera/Picking.h"

#include <GL/glu.h>

#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderContext.h"

GLuint gSelectBuffer[kSelectBufferSize];
uint8_t gSelectionPicking = 0;
int32_t gPickDepth = 0;

namespace {

void FlushAndFinish() {
  glFlush();
  glFinish();
}

void EnterSelectMode() {
  glSelectBuffer(kSelectBufferSize, gSelectBuffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  // The name stack needs one entry, because glLoadName on an empty stack is an error.
  glPushName(0);
}

// Pushes a projection restricted to the region around (cx, cy) (GL window coordinates) in front of
// the current one, and enters selection mode.
void BeginPick(double cx, double cy, double width, double height, const GLint viewport[4],
               const GLfloat* saved) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The pick matrix goes in before the saved projection, so it acts on clip coordinates and
  // enlarges the picked region to fill the view.
  gluPickMatrix(cx, cy, width, height, const_cast<GLint*>(viewport));
  glMultMatrixf(saved);
  glMatrixMode(GL_MODELVIEW);
  gSelectionPicking = 1;
  FlushAndFinish();
  EnterSelectMode();
}

// The current projection and viewport, after the pipeline has drained; the shader effects' fallback
// programs are bound for the names-only drawing.
void ReadProjectionAndViewport(GLfloat projection[16], GLint viewport[4]) {
  ++gPickDepth;
  FlushAndFinish();
  gHardwareShaderManager.BindFallbackPrograms();
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
}

void RestoreContext() {
  if (gCurrentRenderingContext >= 0) MakeGLContextCurrent(gCurrentRenderingContext, true);
}

// The hit records GL wrote, walked within the buffer.
template <typename Visit>
void WalkHits(GLint hits, Visit visit) {
  int at = 0;
  // GL reports -1 hits after an overflow, so the loop then never runs. A record with 2 names takes
  // 5 entries: the next one starts at 5.
  for (GLint h = 0; h < hits && at + 3 <= kSelectBufferSize; ++h) {
    const GLuint count = gSelectBuffer[at];
    const GLuint minDepth = gSelectBuffer[at + 1];
    const int names = at + 3;
    // Comparing with the room left, rather than adding to the index, keeps a huge count from
    // wrapping.
    if (count > static_cast<GLuint>(kSelectBufferSize - names)) break;
    if (!visit(minDepth, &gSelectBuffer[names], static_cast<int>(count))) return;
    at = names + static_cast<int>(count);
  }
}

}  // namespace

void BeginPickAtPoint(int x, int y) {
  GLfloat projection[16];
  GLint viewport[4];
  ReadProjectionAndViewport(projection, viewport);
  // GL counts y from the bottom: in a viewport 600 high, y 100 becomes 500.
  BeginPick(x, viewport[3] - y, 5, 5, viewport, projection);
}

void BeginPickInRect(int x, int y, int width, int height) {
  GLfloat projection[16];
  GLint viewport[4];
  ReadProjectionAndViewport(projection, viewport);
  BeginPick(x + width / 2, viewport[3] - height / 2 - y, width, height, viewport, projection);
}

void BeginSelectMode() {
  FlushAndFinish();
  EnterSelectMode();
}

int EndPickList(int count, GLuint* names) {
  --gPickDepth;
  FlushAndFinish();
  // Leaving GL_SELECT is what yields the hit count, so it comes before the walk.
  const GLint hits = glRenderMode(GL_RENDER);
  gSelectionPicking = 0;
  int copied = 0;
  if (hits > 0) {
    WalkHits(hits, [&](GLuint, const GLuint* recordNames, int recordCount) {
      for (int i = 0; i < recordCount && copied < count; ++i) names[copied++] = recordNames[i];
      return copied < count;
    });
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  RestoreContext();
  return copied;
}

GLuint EndPickNearest() {
  --gPickDepth;
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  FlushAndFinish();
  const GLint hits = glRenderMode(GL_RENDER);
  gSelectionPicking = 0;
  GLuint best = 0;
  GLuint bestDepth = 0;
  WalkHits(hits, [&](GLuint minDepth, const GLuint* recordNames, int recordCount) {
    for (int i = 0; i < recordCount; ++i) {
      if (recordNames[i] == 0) continue;
      // While best is 0 the depth is not compared, so the starting bestDepth never wins; the
      // strict comparison keeps the earlier hit on a tie.
      if (best == 0 || minDepth < bestDepth) {
        best = recordNames[i];
        bestDepth = minDepth;
      }
    }
    return true;
  });
  RestoreContext();
  return best;
}
