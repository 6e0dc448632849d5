#pragma once
// The frame-level drawing around the queued scene: clearing the frame, swapping the current slot's
// buffers, the orientation gizmo, the editor's picking grid and axes, and the small immediate-mode
// overlay figures with the fixed-grid bitmap font. Every overlay primitive adds to the frame's primitive
// counter of gRenderStatistics. Main thread, with a current GL context.

#include <GL/gl.h>

#include <cstdint>

#include "math/Vector3.h"

// Starts a frame's drawing: begins the frame's statistics, clears colour, depth and stencil with every
// colour channel writable, and switches GL_NORMALIZE by the Rendering setting Normalize_normals.
void ClearFrame();
// Swaps the buffers of the current slot's window; false with no slot current. With sync objects a fence
// follows each swapped frame, and a swap first waits (up to a second) until the frame swapped before it
// has been drawn: at most one finished frame is queued behind the one being made.
bool SwapFrameBuffers();
// Forgets the frame fence (deleted while its context is current): before a context goes.
void ReleaseFrameFence();
// The swaps whose wait found the frame before them drawn (tests).
uint64_t GetCompletedFrameWaits();

// The orientation axes in a 50 x 50 corner of the lower left, turned by the camera's view angles
// (degrees); they exist only in the editor (engine mode 0).
void DrawAxesGizmo(float pitch, float yaw);
// The editor's picking grid at the position and scale, and the axes, from their display lists.
void DrawPickingGrid(const CVector3& position, float scale);
void DrawAxes();

// Editor figures in the current 2D coordinates.
void DrawOverlayBracket(float x, float y);
void DrawOverlayLine(float x1, float y1, float x2, float y2);
void DrawOverlayLabel(float x, float y, const char* text, bool withBrackets);
void DrawOverlayCallout(float x, float y, float x2, float y2, const char* text, bool withBrackets);

// The text in the font's grid, each character height x 12/19 wide, from (x, y) with its glyphs from
// y - height to y at depth z. The text is cut to 127 characters and padded with spaces to 127; drawing
// stops after the character that makes the drawn width exceed maxWidth. Returns the width drawn.
float DrawOverlayText(const char* text, float x, float y, float z, float height, float maxWidth);
// Text ending at x, each cell height wide and height x 19/15 tall from y upwards; nothing when empty.
void DrawOverlayTextRight(const char* text, float x, float y, float z, float height);
// DrawOverlayText with identity model-view and projection matrices (restored afterwards).
float DrawScreenText(const char* text, float x, float y, float height, float maxWidth);

// The font texture (the system texture "fonts.tga"), set and cleared by the texture manager; 0 = none.
void SetOverlayFontTexture(GLuint texture);
void ClearOverlayFontTexture();
GLuint GetOverlayFontTexture();
