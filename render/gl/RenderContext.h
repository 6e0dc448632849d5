#pragma once
// The OpenGL rendering contexts: a table of eight slots over SDL GL contexts, the first of which becomes
// the shared context; the renderer's once-only initialisation; the GL defaults of every new context; the
// renderer information in the log; the renderer's shutdown.
//
// A slot's drawable is the SDL window it renders into (the window's device context). Contexts created
// without the own-context flag all use the shared context; an own context shares display lists and
// textures with the shared one in the editor (engine mode 0). Every call comes from the main thread, the
// only one that draws; the current slot index mirrors the thread's current context only as long as
// every switch goes through MakeGLContextCurrent (code that switches with GLMakeCurrent sets the index to
// -1 meanwhile and restores it afterwards).

#include <cstdint>

#include "math/Vector.h"

struct SDL_Window;

constexpr int kRenderingContextCount = 8;

struct RenderingContext {
  SDL_Window* drawable;     // the window given at creation
  void* glContext;          // SDL_GLContext: the slot's own context or the shared one
  int32_t inUse;            // 1 while allocated
  uint8_t ownsContext;      // 1 when the slot created its context and deletes it on release
  Vector frustumPlanes[6];  // near, far, left, right, bottom, top; inside when a*x + b*y + c*z + d >= 0
  Vector clipPlanes[6];     // user clip planes as last stored
  uint8_t clipPlaneSet[6];
  uint8_t clipPlaneEnabled[6];
};

// The slot table (zero at start: every slot free) and the slot last passed to MakeGLContextCurrent (-1
// at start, also a free slot's index).
extern RenderingContext gRenderingContexts[kRenderingContextCount];
extern int gCurrentRenderingContext;
// GL_MAX_LIGHTS, read once by the first context.
extern int gHardwareLightCount;
// The editor's display lists (engine mode 0), 0 when never built.
extern uint32_t gPickingGridList;
extern uint32_t gAxesList;

// Makes a GL context for the window and returns its slot (now current), or -1. The bit counts are
// requirements of the pixel format, 0 meaning any: colour, alpha and depth exactly, stencil at least.
// SDL fixes a window's format when the window is made, so the counts reach the format of windows made
// after the call (see RequestPixelFormat); a window whose format misses them is used as it is, with a
// warning in the log. Fails with the box "wglCreateContext failed!" when SDL cannot make a context, and
// without a box when all eight slots are taken (a context made for the call is deleted again).
int CreateGLContext(SDL_Window* window, int32_t stencilBits, int32_t alphaBits, int32_t colourBits,
                    int32_t depthBits, bool ownContext);
// Makes a slot current; with a negative index or a free slot no context is current. Skips the switch
// when the slot is already current and force is false. The index becomes current in every case. False
// (after an "Error" box with SDL's text) only when SDL refuses a slot in use.
bool MakeGLContextCurrent(int index, bool force);
// Releases a slot: no context is current afterwards and the caller's index is -1. The shared context is
// only deleted by ShutdownRenderer. Nothing happens before the renderer is initialised.
void DeleteGLContext(int& index);
// Makes a context current on a drawable directly, leaving the current slot index alone.
bool GLMakeCurrent(SDL_Window* drawable, void* glContext);
// Deletes the shared context and ends the renderer's lifetime; frees the slots that used the shared
// context. Nothing when the renderer is not initialised. The renderer's first start registers it to run
// at exit too, so a program that ends without it releases the renderer in order.
void ShutdownRenderer();
bool IsRendererInitialised();

// The shared context and its drawable; null before the first context.
void* GetSharedGLContext();
SDL_Window* GetSharedDrawable();

// The GL defaults of a new context (also for the contexts of render targets); needs a current context.
void SetDefaultGLState();
// Writes the GL version, vendor, renderer and the extension names, three a line, into the log.
void LogRendererInfo();
// Splits a space-separated list into lines of three names (the rest on a last line), each at most 1023
// characters; calls `line` for each. Pure.
void SplitExtensionLines(const char* names, void (*line)(const char* text, void* user), void* user);

// The editor's picking grid and axes display lists, on the current context.
void BuildEditorDisplayLists();
void DeleteEditorDisplayLists();

// A pixel format as SDL describes a context's drawable.
struct CPixelFormat {
  int colourBits = 0;
  int alphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  int accumBits = 0;
  bool doubleBuffer = true;
  bool accelerated = true;
};
// The format tests: double-buffered, accelerated, no accumulation buffer, colour, depth and alpha equal
// to the request's nonzero counts, stencil at least the request's. Pure.
bool PixelFormatMeetsRequest(const CPixelFormat& format, const CPixelFormat& request);
// Sets SDL's GL attributes (video started) for the format of windows and contexts made from now on:
// double-buffered, no accumulation buffer, and the counts that are nonzero (colour 16 as 5-6-5, 24 and 32 as
// 8-8-8).
void RequestPixelFormat(int32_t stencilBits, int32_t alphaBits, int32_t colourBits, int32_t depthBits);
// The format of the current context's drawable.
CPixelFormat GetCurrentPixelFormat();
