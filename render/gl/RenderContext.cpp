/*
 * Owns the GL contexts from creation to shutdown. CreateGLContext sets SDL's format attributes,
 * makes a context or reuses the shared one, claims the lowest free slot and switches to it through
 * MakeGLContextCurrent; the first success also starts the renderer's managers, and each success
 * ends with SetDefaultGLState. The slot table, the current index and the shared context are common
 * state, so a switch that bypasses the index must be followed by a forced one. ShutdownRenderer
 * closes the managers before deleting the context, and a later CreateGLContext can start the
 * renderer again.
 */
#include "render/gl/RenderContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "platform/window/GLDriverModules.h"
#include "platform/window/MessageBox.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLPlatform.h"
#include "render/gl/RenderStateCache.h"
#include "render/gl/ScopedStepTimer.h"
#include "render/lights/LightCache.h"
#include "render/overlay/Overlay.h"
#include "render/shadows/ProjectedShadowManager.h"

RenderingContext gRenderingContexts[kRenderingContextCount] = {};
int gCurrentRenderingContext = -1;
int gHardwareLightCount = 0;
uint32_t gPickingGridList = 0;
uint32_t gAxesList = 0;

namespace {

// Set by the first successful creation and cleared only by ShutdownRenderer. While it is null,
// CreateGLContext makes a new context even without the own-context flag.
SDL_GLContext gSharedContext = nullptr;
uint32_t gSharedWindowId = 0;  // the shared context's drawable, by id: the window may be gone at shutdown
int gSharedPixelFormat = 0;
bool gRendererInitialised = false;
// Stays true across a shutdown and restart, so the exit handler is not registered a second time.
bool gShutdownAtExitRegistered = false;

constexpr uint32_t kSetupBoxFlags = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL;

// The log line carries SDL's error text; the box shows only the fixed text.
void SetupFailure(const char* text) {
  if (gConsole) gConsole->print(1, "%s %s", text, SDL_GetError());
  platform::ShowMessageBox(text, "Error", kSetupBoxFlags);
}

// The range is tested before the table is read, so -1 and other outside indices simply count as
// not in use.
bool IsSlotInUse(int index) {
  return index >= 0 && index < kRenderingContextCount && gRenderingContexts[index].inUse;
}

// The colour classes a format can have: 8-8-8 counts the same whether its pixels are 24 or 32 bits.
int ColourClass(int bits) {
  // 32 and 24 both give 24, while 16 and 15 stay themselves and so remain different classes.
  return bits >= 24 ? 24 : bits;
}

// Asks GL itself, so a context must be current; a count that GL does not answer is logged as 0.
void LogContextBits() {
  GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  if (gConsole) {
    gConsole->print("Context\nR%dG%dB%dA%d Depth %d Stencil %d\n", red, green, blue, alpha, depth, stencil);
  }
}

// Harmless after an explicit shutdown, because ShutdownRenderer returns at once when the renderer
// is not initialised.
void ShutdownRendererAtExit() {
  ShutdownRenderer();
}

// The once-only part of the renderer's start.
void InitialiseRenderer() {
  // A program that ends with the renderer up releases it at exit in its own order (the full-screen
  // effects and their counted effects, the shadows, the shader registry, the context) before the static
  // objects of these managers and of the shader runtime go: they were made before this call, so a step
  // registered now runs before their destructors.
  if (!gShutdownAtExitRegistered) gShutdownAtExitRegistered = std::atexit(ShutdownRendererAtExit) == 0;
  // SetDefaultGLState loops over this count, so it has to be read before the defaults are applied.
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  gHardwareLightCount = lights;
  LoadGLExtensions();
  InstallCullingContext();
  gProjectedShadowManager.ResetRenderTargets();
  gHardwareShaderManager.Init();
  // The state cache outlives a renderer: its record starts over with the new context's state.
  CRenderStateCache::Reset();
  gRendererInitialised = true;
  gFSEffectManager.Init();
  LogContextBits();
  LogRendererInfo();
}

// Matches the callback type of SplitExtensionLines. The text goes through "%s" so that a percent
// sign in it is not taken as a format.
void LogLine(const char* text, void*) {
  if (gConsole) gConsole->print("%s", text);
}

}  // namespace

// A zero in the request skips the colour, depth or alpha test. A format of colour 24, depth 24,
// stencil 8 meets a request of 32, 24, 0, since 32 falls into the class of 24 and 8 >= 0; a
// request for depth 16 fails, because 24 is not 16.
bool PixelFormatMeetsRequest(const CPixelFormat& format, const CPixelFormat& request) {
  if (!format.accelerated || !format.doubleBuffer || format.accumBits != 0) return false;
  if (request.colourBits && ColourClass(format.colourBits) != ColourClass(request.colourBits)) return false;
  if (request.depthBits && format.depthBits != request.depthBits) return false;
  if (request.alphaBits && format.alphaBits != request.alphaBits) return false;
  return format.stencilBits >= request.stencilBits;
}

// These attributes are global to SDL and stay set after the call. A zero count makes no call, so
// SDL keeps the value it already had for that attribute.
void RequestPixelFormat(int32_t stencilBits, int32_t alphaBits, int32_t colourBits, int32_t depthBits) {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  if (colourBits >= 24) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  } else if (colourBits >= 15) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    // Only 16 gets the sixth green bit; 15 gives 5-5-5. Counts below 15 set no colour sizes.
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colourBits == 16 ? 6 : 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
  }
  if (alphaBits) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
  if (depthBits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  if (stencilBits) SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
}

CPixelFormat GetCurrentPixelFormat() {
  CPixelFormat format;
  int red = 0, green = 0, blue = 0, value = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
  // Alpha is left out of the sum: 8 + 8 + 8 gives 24 even for 32-bit pixels, which is why
  // ColourClass treats 24 and 32 alike.
  format.colourBits = red + green + blue;
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &format.alphaBits);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &format.depthBits);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &format.stencilBits);
  int accum = 0;
  format.accumBits = 0;
  for (SDL_GLattr attribute :
       {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE, SDL_GL_ACCUM_ALPHA_SIZE}) {
    // SDL returns 0 on success; a failed query adds nothing to the sum.
    if (SDL_GL_GetAttribute(attribute, &accum) == 0) format.accumBits += accum;
  }
  if (SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &value) == 0) format.doubleBuffer = value != 0;
  // SDL cannot tell a software format from a hardware one; Mesa's software rasteriser counts as
  // accelerated, so every format SDL gives is.
  format.accelerated = true;
  return format;
}

int CreateGLContext(SDL_Window* window, int32_t stencilBits, int32_t alphaBits, int32_t colourBits,
                    int32_t depthBits, bool ownContext) {
  if (!window) {
    SetupFailure("ChoosePixelFormat failed!");
    return -1;
  }
  RequestPixelFormat(stencilBits, alphaBits, colourBits, depthBits);

  SDL_GLContext context = nullptr;
  // Tells a context made here from the reused shared one, so that running out of slots never
  // deletes a context other slots draw with.
  bool createdForCall = false;
  if (ownContext || !gSharedContext) {
    // An own context of the editor shares lists and textures with the shared one, which must be current.
    const bool share = ownContext && gSharedContext && gEngineMode == ENGINE_LOCAL_EDITOR;
    if (share) SDL_GL_MakeCurrent(SDL_GetWindowFromID(gSharedWindowId), gSharedContext);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    context = SDL_GL_CreateContext(window);
    // The attribute persists in SDL, so it is cleared at once; otherwise a later creation would
    // share with whatever context happened to be current.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context) {
      SetupFailure("wglCreateContext failed!");
      // Forced, because the sharing step may have switched the thread to the shared context
      // without touching the index; an unforced call would see an equal index and skip the switch
      // back.
      MakeGLContextCurrent(gCurrentRenderingContext, true);
      return -1;
    }
    createdForCall = true;
    platform::KeepGLDriverModulesLoaded();
  } else {
    context = gSharedContext;
    if (SDL_GL_MakeCurrent(window, context) != 0) {
      SetupFailure("SetPixelFormat failed!");
      MakeGLContextCurrent(gCurrentRenderingContext, true);
      return -1;
    }
  }

  const int pixelFormat = QueryPlatformPixelFormatId();
  if (gConsole) gConsole->print("Pixel format: %d\n", pixelFormat);
  CPixelFormat format = GetCurrentPixelFormat();
  // SDL's offscreen driver draws into a single off-screen buffer that never reaches a screen: nothing
  // can tear there, so the double-buffer test does not apply.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "offscreen") == 0) format.doubleBuffer = true;
  CPixelFormat request;
  request.colourBits = colourBits;
  request.alphaBits = alphaBits;
  request.depthBits = depthBits;
  request.stencilBits = stencilBits;
  // A mismatch is only logged; creation goes on with the format the window has.
  if (!PixelFormatMeetsRequest(format, request) && gConsole) {
    gConsole->print(2, "Pixel format %d (colour %d, alpha %d, depth %d, stencil %d) misses the request",
                    pixelFormat, format.colourBits, format.alphaBits, format.depthBits, format.stencilBits);
  }
  // The first context becomes the shared one even when the caller asked for an own context. Its
  // slot then has ownsContext set, which is why DeleteGLContext also compares with gSharedContext.
  if (!gSharedContext) {
    gSharedContext = context;
    gSharedWindowId = SDL_GetWindowID(window);
    gSharedPixelFormat = pixelFormat;
  }

  int slot = -1;
  for (int i = 0; i < kRenderingContextCount; ++i) {
    if (!gRenderingContexts[i].inUse) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    // All slots taken: a context made for this call alone would be lost, so it goes again.
    if (createdForCall && context != gSharedContext) SDL_GL_DeleteContext(context);
    MakeGLContextCurrent(gCurrentRenderingContext, true);
    return -1;
  }

  RenderingContext& rc = gRenderingContexts[slot];
  // Wipes what the slot's previous user left, including the clip planes and their set and enabled
  // marks, which DeleteGLContext does not clear.
  std::memset(&rc, 0, sizeof rc);
  rc.drawable = window;
  rc.glContext = context;
  rc.inUse = 1;
  rc.ownsContext = ownContext ? 1 : 0;
  // A slot whose index is already current (a released slot made current) still needs the switch.
  MakeGLContextCurrent(slot, slot == gCurrentRenderingContext);

  if (gEngineMode == ENGINE_LOCAL_EDITOR && gCurrentRenderingContext == 0) BuildEditorDisplayLists();
  // Needs the context made current above, since it queries GL, and must come before
  // SetDefaultGLState, which uses the light count read here.
  if (!gRendererInitialised) InitialiseRenderer();
  SetDefaultGLState();
  return gCurrentRenderingContext;
}

bool MakeGLContextCurrent(int index, bool force) {
  if (!IsSlotInUse(index)) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    gCurrentRenderingContext = index;
    return true;
  }
  if (index == gCurrentRenderingContext && !force) return true;
  gCurrentRenderingContext = index;
  const RenderingContext& rc = gRenderingContexts[index];
  // For the first context this runs before LoadGLExtensions, so the framebuffer entry point is
  // tested before it is called.
  if (SDL_GL_MakeCurrent(rc.drawable, rc.glContext) == 0) {
    // A render target's framebuffer may still be bound: the slot draws into its window.
    if (gGLExt.glBindFramebuffer) gGLExt.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
  }
  platform::ShowMessageBox(SDL_GetError(), "Error", platform::MB_OK | platform::MB_ICONINFORMATION);
  return false;
}

void DeleteGLContext(int& index) {
  if (!gRendererInitialised) return;
  // Comes before the detach, as in ShutdownRenderer, because GL calls need a current context.
  ReleaseFrameFence();
  SDL_GL_MakeCurrent(nullptr, nullptr);
  gCurrentRenderingContext = -1;
  // A negative index still leaves the thread without a context, since the detach has already
  // happened.
  if (index < 0) return;
  if (IsSlotInUse(index)) {
    RenderingContext& rc = gRenderingContexts[index];
    // The shared context outlives the slot that made it; ShutdownRenderer deletes it.
    if (rc.ownsContext && rc.glContext != gSharedContext) SDL_GL_DeleteContext(rc.glContext);
    rc.glContext = nullptr;
    rc.drawable = nullptr;
    rc.inUse = 0;
  }
  index = -1;
}

bool GLMakeCurrent(SDL_Window* drawable, void* glContext) {
  return SDL_GL_MakeCurrent(drawable, glContext) == 0;
}

void ShutdownRenderer() {
  if (!gRendererInitialised) return;
  // Looked up by id, so a destroyed window gives null instead of a dangling pointer; the switch
  // and the deletion of the editor's lists are then skipped.
  SDL_Window* drawable = SDL_GetWindowFromID(gSharedWindowId);
  if (drawable) GLMakeCurrent(drawable, gSharedContext);
  if (gEngineMode == ENGINE_LOCAL_EDITOR && drawable) DeleteEditorDisplayLists();
  {
    // The braces around each step end its timer before the next step begins.
    ScopedStepTimer step("Closing FSEffect manager");
    gFSEffectManager.Close();
  }
  {
    ScopedStepTimer step("Closing Projected shadow manager");
    gProjectedShadowManager.FreeRenderTargets();
  }
  {
    ScopedStepTimer step("Closing Hardware shader manager");
    gHardwareShaderManager.Close();
  }
  {
    ScopedStepTimer step("Deleting rendering context");
    ReleaseFrameFence();
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(gSharedContext);
  }
  // No slot may keep the deleted context.
  for (RenderingContext& rc : gRenderingContexts) {
    // Clearing the whole slot also resets inUse, so the slot is free again. Slots with a context
    // of their own are left as they are.
    if (rc.inUse && rc.glContext == gSharedContext) std::memset(&rc, 0, sizeof rc);
  }
  gCurrentRenderingContext = -1;
  gSharedContext = nullptr;
  gSharedWindowId = 0;
  gSharedPixelFormat = 0;
  RemoveCullingContext();
  gRendererInitialised = false;
}

bool IsRendererInitialised() {
  return gRendererInitialised;
}

void* GetSharedGLContext() {
  return gSharedContext;
}

// Can be null while the shared context still exists, once the window it was made with has been
// destroyed.
SDL_Window* GetSharedDrawable() {
  return gSharedContext ? SDL_GetWindowFromID(gSharedWindowId) : nullptr;
}

void SetDefaultGLState() {
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // Equal depth passes, so geometry drawn again at the same depth is not rejected.
  glDepthFunc(GL_LEQUAL);
  // Sets the values only; they act once a polygon offset capability is enabled. With units 0 the
  // shift depends on slope alone, so a polygon facing the viewer squarely is not moved.
  glPolygonOffset(-1.0f, 0.0f);
  glDisable(GL_DITHER);
  // Takes effect only while GL_ALPHA_TEST is enabled; fragments with alpha 0.5 or more then pass.
  glAlphaFunc(GL_GEQUAL, 0.5f);
  const GLfloat white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  const GLfloat position[4] = {0, 0, 0, 1};
  const GLfloat direction[3] = {0, 0, 1};
  const GLfloat black[4] = {0, 0, 0, 1};
  // Counted because the loop below rewrites the GL lights directly.
  ++gGLLightChanges;
  for (int i = 0; i < gHardwareLightCount; ++i) {
    const GLenum light = GL_LIGHT0 + i;
    glDisable(light);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
    // GL transforms the position and the spot direction by the model-view matrix current at the
    // call, so the result depends on that matrix.
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    // 180 is GL's special value for a light that shines in all directions, without a cone.
    glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    glLightf(light, GL_SPOT_EXPONENT, 0.0f);
    glLightfv(light, GL_SPECULAR, black);
    glLightfv(light, GL_DIFFUSE, white);
    glLightfv(light, GL_AMBIENT, black);
  }
}

// Runs of spaces count as one separator. Five names give one line of three and one of two; a null
// or empty list gives no call. The text passed to the callback is a local buffer that the next
// line overwrites, so a callback that keeps it must copy it.
void SplitExtensionLines(const char* names, void (*line)(const char* text, void* user), void* user) {
  if (!names || !line) return;
  constexpr size_t kMaxLine = 1023;
  char text[kMaxLine + 1];
  size_t length = 0;
  int count = 0;
  const char* at = names;
  for (;;) {
    while (*at == ' ') ++at;
    if (!*at) break;
    const char* end = at;
    while (*end && *end != ' ') ++end;
    if (count > 0 && length < kMaxLine) text[length++] = ' ';
    // Characters beyond the limit are dropped, but `at` still moves past the whole name, so the
    // next name starts cleanly.
    for (const char* c = at; c < end && length < kMaxLine; ++c) text[length++] = *c;
    at = end;
    if (++count == 3) {
      text[length] = '\0';
      line(text, user);
      length = 0;
      count = 0;
    }
  }
  if (count > 0) {
    text[length] = '\0';
    line(text, user);
  }
}

void LogRendererInfo() {
  // glGetString can return null, which must not reach "%s"; an empty string stands in.
  const auto text = [](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return value ? value : "";
  };
  if (gConsole) {
    gConsole->print("Renderer\nOpenGL %s on %s %s\n", text(GL_VERSION), text(GL_VENDOR), text(GL_RENDERER));
    gConsole->print("Extensions:");
  }
  SplitExtensionLines(GetGLExtensionString(), LogLine, nullptr);
  if (gGLCaps.platformExtensionString) SplitExtensionLines(GetPlatformExtensionString(), LogLine, nullptr);
}

void BuildEditorDisplayLists() {
  // An existing list keeps its name and is recompiled; a new name is made when there is none or
  // the current context does not know it.
  if (!gPickingGridList || !glIsList(gPickingGridList)) gPickingGridList = glGenLists(1);
  glNewList(gPickingGridList, GL_COMPILE);
  // 128 by 128 unit cells on the plane y = 0, covering -64 to 64 in x and z.
  for (int z = -64; z < 64; ++z) {
    for (int x = -64; x < 64; ++x) {
      // Packs the cell into one selection name, z in the high 16 bits and x in the low 16, both in
      // two's complement. For x = -1, z = -2 this is 0xFFFE0000 + 0xFFFF = 0xFFFEFFFF. Without the
      // mask, the negative x would change the high half, giving 0xFFFDFFFF and so z = -3. GL
      // forbids glLoadName between glBegin and glEnd, so each cell has its own pair.
      glLoadName((static_cast<GLuint>(z) << 16) + (static_cast<GLuint>(x) & 0xFFFF));
      glBegin(GL_QUADS);
      glVertex3f(static_cast<float>(x), 0, static_cast<float>(z));
      glVertex3f(static_cast<float>(x + 1), 0, static_cast<float>(z));
      glVertex3f(static_cast<float>(x + 1), 0, static_cast<float>(z + 1));
      glVertex3f(static_cast<float>(x), 0, static_cast<float>(z + 1));
      glEnd();
    }
  }
  glEndList();

  if (!gAxesList || !glIsList(gAxesList)) gAxesList = glGenLists(1);
  // One arrow of unit length from the origin; the barbs end at 0.9 along the axis, just behind the
  // tip.
  struct Axis {
    float colour[3];
    float tip[3];
    float barbs[2][3];
  };
  const Axis axes[3] = {
      {{1, 0, 0}, {1, 0, 0}, {{0.9f, -0.1f, 0.1f}, {0.9f, 0.1f, -0.1f}}},
      {{0, 1, 0}, {0, 1, 0}, {{-0.1f, 0.9f, 0.1f}, {0.1f, 0.9f, -0.1f}}},
      {{0, 0, 1}, {0, 0, 1}, {{-0.1f, 0.1f, 0.9f}, {0.1f, -0.1f, 0.9f}}},
  };
  glNewList(gAxesList, GL_COMPILE);
  glBegin(GL_LINES);
  // Six vertices make three lines per axis: the shaft and two barbs. Calling the list leaves blue,
  // the last axis's colour, as the current GL colour.
  for (const Axis& axis : axes) {
    glColor3fv(axis.colour);
    glVertex3fv(axis.tip);
    glVertex3f(0, 0, 0);
    glVertex3fv(axis.tip);
    glVertex3fv(axis.barbs[0]);
    glVertex3fv(axis.tip);
    glVertex3fv(axis.barbs[1]);
  }
  glEnd();
  glEndList();
}

// Needs a current context that holds the lists, so ShutdownRenderer calls it before deleting the
// context. The names are zeroed even when nothing was deleted, so the next build makes new ones.
void DeleteEditorDisplayLists() {
  if (gPickingGridList && glIsList(gPickingGridList)) glDeleteLists(gPickingGridList, 1);
  if (gAxesList && glIsList(gAxesList)) glDeleteLists(gAxesList, 1);
  gPickingGridList = 0;
  gAxesList = 0;
}
