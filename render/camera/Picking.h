#pragma once
// Selection-mode picking for the editing views (the game itself never picks): a bracket that narrows
// the projection to a small window region, switches GL into GL_SELECT and raises gSelectionPicking so
// that the drawing code loads a name for everything it draws (an item named 0 is not drawn), and the
// closing calls that read the hit records back.
//
// Each BeginPickAtPoint or BeginPickInRect is paired with one end call on the same context, with the
// drawing in between; the end calls pop the projection the begin pushed. Window y is measured from the
// top. Main (render) thread only.

#include <GL/gl.h>

#include <cstdint>

inline constexpr int kSelectBufferSize = 20000;

// The buffer handed to glSelectBuffer: hit records of name count, minimum and maximum depth, names.
extern GLuint gSelectBuffer[kSelectBufferSize];
// 1 between a picking begin and its end.
extern uint8_t gSelectionPicking;
// Begins minus ends.
extern int32_t gPickDepth;

// Picking in the 5 x 5 pixel region centred on the window point.
void BeginPickAtPoint(int x, int y);
// Picking in the window rectangle.
void BeginPickInRect(int x, int y, int width, int height);
// Selection mode with the current projection only: no region, no flag, no depth count; its caller
// leaves it with glRenderMode(GL_RENDER) itself.
void BeginSelectMode();
// Ends picking; copies up to count names of all hits, in record order, and returns how many. An
// overflowed buffer gives none.
int EndPickList(int count, GLuint* names);
// Ends picking; the name of the hit with the smallest minimum depth (the first on equal depths),
// names 0 skipped; 0 when there is none or the buffer overflowed.
GLuint EndPickNearest();
