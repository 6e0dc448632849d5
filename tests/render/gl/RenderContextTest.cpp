/*
 * Creates, switches and deletes GL contexts on a window and compares the results with what GL, SDL
 * and the console lines report. The context tests start from CreateFirst, which must give slot 0,
 * and then follow the slot table gRenderingContexts together with gCurrentRenderingContext, the
 * index last made current. Slots either refer to the one shared context or own a separate one, and
 * that difference decides what deleting a slot destroys. ShutdownRenderer ends the shared context,
 * so a test that needs a second start calls it before the next CreateFirst. The pixel format and
 * extension line suites at the end call plain functions and need no context.
 */
#include "render/gl/RenderContext.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/MessageBox.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/GLExtensions.h"
#include "tests/render/gl/GLFixture.h"

namespace {

using RenderContext = test::GLFixture;

TEST_F(RenderContext, FirstContextIsCurrentWithTheDefaultGLState) {
  ASSERT_EQ(CreateFirst(), 0);
  EXPECT_EQ(gCurrentRenderingContext, 0);
  EXPECT_TRUE(IsRendererInitialised());
  EXPECT_EQ(SDL_GL_GetCurrentContext(), GetSharedGLContext());
  EXPECT_EQ(gRenderingContexts[0].glContext, GetSharedGLContext());
  EXPECT_EQ(gRenderingContexts[0].drawable, window_.GetSDLWindow());
  // Slot 0 refers to the shared context without owning it; ShutdownRenderer is what deletes that
  // context.
  EXPECT_EQ(gRenderingContexts[0].ownsContext, 0);

  // A new GL context has culling and the depth test off, dithering on, GL_LESS for depth and
  // GL_ALWAYS for the alpha test, so these checks tell the renderer's setup from an untouched
  // context.
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  GLint value = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
  EXPECT_EQ(value, GL_GEQUAL);
  // Four floats because the material and light colour queries below write four; the single-valued
  // queries fill only f[0].
  GLfloat f[4] = {};
  glGetFloatv(GL_ALPHA_TEST_REF, f);
  EXPECT_FLOAT_EQ(f[0], 0.5f);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, f);
  EXPECT_FLOAT_EQ(f[0], -1.0f);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, f);
  EXPECT_FLOAT_EQ(f[0], 0.0f);
  // GL itself starts with a diffuse of 0.8 and a specular of 0, so a 1 in both shows that the
  // setup wrote the material.
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, f);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[3], 1.0f);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, f);
  EXPECT_FLOAT_EQ(f[1], 1.0f);

  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  EXPECT_EQ(gHardwareLightCount, lights);
  // Without at least one light the loop below would check nothing and still pass.
  ASSERT_GT(gHardwareLightCount, 0);
  for (int i = 0; i < gHardwareLightCount; ++i) {
    const GLenum light = GL_LIGHT0 + i;
    EXPECT_FALSE(glIsEnabled(light)) << i;
    glGetLightfv(light, GL_SPOT_CUTOFF, f);
    EXPECT_FLOAT_EQ(f[0], 180.0f) << i;
    glGetLightfv(light, GL_CONSTANT_ATTENUATION, f);
    EXPECT_FLOAT_EQ(f[0], 1.0f) << i;
    glGetLightfv(light, GL_DIFFUSE, f);
    EXPECT_FLOAT_EQ(f[0], 1.0f) << i;  // light 0 starts white anyway; the others start black
    // Here light 0 is the telling one: GL starts its specular white and that of the others black.
    glGetLightfv(light, GL_SPECULAR, f);
    EXPECT_FLOAT_EQ(f[0], 0.0f) << i;
    // GL's own start direction is (0, 0, -1), so a z of 1 shows that the setup turned it round.
    glGetLightfv(light, GL_SPOT_DIRECTION, f);
    EXPECT_FLOAT_EQ(f[2], 1.0f) << i;
  }
  // Comes last so that an error raised by the setup or by one of the queries above is still
  // recorded here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderContext, RendererInformationIsLoggedOnceWithTheExtensionsThreeALine) {
  ASSERT_EQ(CreateFirst(), 0);
  // The second slot goes through the pixel format choice again, which gives two "Pixel format: "
  // lines, while the renderer's own information must not be repeated.
  ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 1);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(CountLines("Pixel format: "), 2);
  EXPECT_EQ(CountLines("Renderer"), 1);
  EXPECT_EQ(CountLines("Context"), 1);
  EXPECT_EQ(CountLines("R8G8B8A"), 1);
  EXPECT_EQ(CountLines("OpenGL "), 1);
  size_t at = 0;
  while (at < lines.size() && lines[at] != "Extensions:") ++at;
  // Fails both when the heading is absent, as at then equals the line count, and when the heading
  // is the last line, so lines[at + 1] below is in range.
  ASSERT_LT(at + 1, lines.size());
  // The first line after the heading holds the first three GL names.
  std::vector<std::string> first;
  // The callback is a plain function pointer, so the lambda captures nothing and the vector
  // travels through the user pointer.
  SplitExtensionLines(
      GetGLExtensionString(),
      [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
      &first);
  ASSERT_FALSE(first.empty());
  // A line of three long names can exceed what the console posts at once, so the expected text is
  // cut to the same limit.
  EXPECT_EQ(lines[at + 1], first[0].substr(0, CConsole::kMaxPostedLine));
}

TEST_F(RenderContext, SlotsWithoutTheirOwnContextShareTheFirstUpToEight) {
  ASSERT_EQ(CreateFirst(), 0);
  // CreateFirst already holds slot 0, so each new slot must come back with the next index.
  for (int i = 1; i < kRenderingContextCount; ++i) {
    ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), i);
    EXPECT_EQ(gRenderingContexts[i].glContext, GetSharedGLContext());
    EXPECT_EQ(gCurrentRenderingContext, i);
  }
  // With the table full, creation returns -1 whether or not the slot was to own its context, and
  // the slot made last stays the current one.
  EXPECT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), -1);
  EXPECT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, true), -1);
  EXPECT_EQ(gCurrentRenderingContext, kRenderingContextCount - 1);

  // DeleteGLContext takes its index by reference and writes -1 into it, so it needs a variable.
  int slot = 3;
  DeleteGLContext(slot);
  EXPECT_EQ(slot, -1);
  // The last slot was current, not slot 3, yet deleting slot 3 still leaves no slot current.
  EXPECT_EQ(gCurrentRenderingContext, -1);
  EXPECT_EQ(gRenderingContexts[3].inUse, 0);
  EXPECT_TRUE(MakeGLContextCurrent(0, false));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), GetSharedGLContext());               // the shared context lives on
  EXPECT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 3);  // lowest free slot first
}

TEST_F(RenderContext, OwnContextSharesObjectsOnlyInTheEditorAndGoesWithItsSlot) {
  for (int mode : {ENGINE_LOCAL_GAME, ENGINE_LOCAL_EDITOR}) {
    // The mode is set before the first context, and the renderer is shut down at the end of each
    // round, so that the second mode starts from nothing as the first did.
    gEngineMode = mode;
    ASSERT_EQ(CreateFirst(), 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name; glIsTexture reports it as a texture once it has been
    // bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    int own = CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, true);
    ASSERT_EQ(own, 1);
    EXPECT_NE(gRenderingContexts[own].glContext, GetSharedGLContext());
    EXPECT_EQ(gRenderingContexts[own].ownsContext, 1);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), gRenderingContexts[own].glContext);
    // The new context is current here, so the query succeeds only if it shares object names with
    // the context that made the texture.
    EXPECT_EQ(glIsTexture(texture) == GL_TRUE, mode == ENGINE_LOCAL_EDITOR) << mode;
    DeleteGLContext(own);
    EXPECT_EQ(own, -1);
    EXPECT_EQ(gRenderingContexts[1].inUse, 0);
    int first = 0;
    DeleteGLContext(first);
    ShutdownRenderer();
  }
}

// An index without a usable slot still counts as success: the call returns true and stores the
// index as given, be it -1, a free slot or one past the table.
TEST_F(RenderContext, MakeCurrentWithoutASlotReleasesTheContextAndKeepsTheIndex) {
  ASSERT_EQ(CreateFirst(), 0);
  EXPECT_TRUE(MakeGLContextCurrent(-1, false));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_EQ(gCurrentRenderingContext, -1);
  // Brings a context back, so that the null context after the next call is that call's doing.
  EXPECT_TRUE(MakeGLContextCurrent(0, false));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), GetSharedGLContext());
  EXPECT_TRUE(MakeGLContextCurrent(5, false));  // a free slot
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_EQ(gCurrentRenderingContext, 5);
  EXPECT_TRUE(MakeGLContextCurrent(99, true));  // beyond the table: no slot
  EXPECT_EQ(gCurrentRenderingContext, 99);

  // A new slot whose index is the current one is still made current.
  EXPECT_TRUE(MakeGLContextCurrent(1, false));
  ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 1);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), GetSharedGLContext());
}

// A static object made before the renderer's first start, as the shader runtime's state and the
// renderer's managers are: once armed, its destructor at exit ends the process with status 5 when the
// renderer, the full-screen effects or the shader registry are still up then.
struct CExitOrderCheck {
  // Stays false in ordinary runs, where the destructor then does nothing; only the child process
  // of the exit test sets it.
  bool armed = false;
  ~CExitOrderCheck() {
    // std::_Exit stops at once without further destructors, which also avoids calling std::exit
    // while an exit is already under way.
    if (armed && (IsRendererInitialised() || gFSEffectManager.IsInitialised() ||
                  gHardwareShaderManager.IsInitialised()))
      std::_Exit(5);
  }
};
// Static objects are destroyed in the reverse order of their construction, so this one, ready
// before the tests run, outlives whatever the renderer's start registers for exit.
CExitOrderCheck gExitOrderCheck;

// A program that ends with the renderer up (no ShutdownRenderer: the full-screen effects hold counted
// effects of the shader registry, which holds the shader runtime's programs) exits cleanly, the renderer
// released in order before the static objects made before its start go.
TEST_F(RenderContext, AProgramThatEndsWithTheRendererUpReleasesItInOrderAtExit) {
  // The threadsafe style runs the test in a freshly started process, so the child has its own
  // static objects and none of the parent's contexts. Its exit status tells the failures apart: 3
  // for no first context, 4 for managers that are not up, 5 from the exit check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        gExitOrderCheck.armed = true;
        if (CreateFirst() != 0) std::exit(3);
        if (!gHardwareShaderManager.IsInitialised() || !gFSEffectManager.IsInitialised()) std::exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RenderContext, DeleteBeforeAnyContextDoesNothing) {
  int index = 4;
  DeleteGLContext(index);
  // The index keeps its 4, whereas deleting a slot in use would have set it to -1.
  EXPECT_EQ(index, 4);
  ShutdownRenderer();  // nothing to shut down
  EXPECT_FALSE(IsRendererInitialised());
}

TEST_F(RenderContext, ShutdownDeletesTheSharedContextAndANewFirstContextStartsAgain) {
  ASSERT_EQ(CreateFirst(), 0);
  ShutdownRenderer();
  EXPECT_FALSE(IsRendererInitialised());
  EXPECT_EQ(GetSharedGLContext(), nullptr);
  EXPECT_EQ(gRenderingContexts[0].inUse, 0);  // no slot keeps the deleted context
  EXPECT_EQ(gCurrentRenderingContext, -1);
  EXPECT_EQ(CountLines("Deleting rendering context: done in "), 1);

  ASSERT_EQ(CreateFirst(), 0);
  EXPECT_TRUE(IsRendererInitialised());
  // The console lines of both starts are counted together: a restarted renderer logs its
  // information again, one line for each start.
  EXPECT_EQ(CountLines("Renderer"), 2);
}

TEST_F(RenderContext, FirstContextOfTheEditorBuildsItsDisplayLists) {
  gEngineMode = ENGINE_LOCAL_EDITOR;
  ASSERT_EQ(CreateFirst(), 0);
  EXPECT_TRUE(glIsList(gPickingGridList));
  EXPECT_TRUE(glIsList(gAxesList));
  // The shutdown takes the context with it, so afterwards glIsList has nothing to ask and only the
  // stored names can be compared with 0.
  ShutdownRenderer();
  EXPECT_EQ(gPickingGridList, 0u);
  EXPECT_EQ(gAxesList, 0u);
}

TEST_F(RenderContext, CreateWithoutAWindowFailsWithTheBox) {
  std::string box;
  // The handler writes to the local string by reference, so it has to be taken off again before
  // the test returns.
  platform::SetMessageBoxHandler([&](const char* text, const char* caption, uint32_t) {
    box = std::string(caption) + ": " + text;
    return platform::IDOK;
  });
  EXPECT_EQ(CreateGLContext(nullptr, 0, 0, 0, 0, false), -1);
  platform::SetMessageBoxHandler({});
  EXPECT_EQ(box, "Error: ChoosePixelFormat failed!");
  EXPECT_FALSE(IsRendererInitialised());
}

TEST_F(RenderContext, CurrentFormatMeetsTheWindowsRequest) {
  ASSERT_EQ(CreateFirst(), 0);
  CPixelFormat format = GetCurrentPixelFormat();
  // 15 is the colour depth of a 5-5-5 format, the least that passes.
  EXPECT_GE(format.colourBits, 15);
  EXPECT_GT(format.depthBits, 0);
  // The offscreen driver's buffer is single by nature and counts as double-buffered.
  if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") format.doubleBuffer = true;
  EXPECT_TRUE(PixelFormatMeetsRequest(format, CPixelFormat{}));
  EXPECT_EQ(CountLines("Pixel format "), 0);  // no warning
}

struct FormatCase {
  CPixelFormat format;
  CPixelFormat request;
  bool meets;
};

// A zero in the request leaves colour, alpha, depth or stencil open, as the first row shows.
// Accumulation is not open: 64 bits against a request of 0 are refused.
TEST(PixelFormat, TestsOfTheFormatChoice) {
  // The defaults describe a double-buffered format without accumulation, so a row spells out those
  // two only when it tests them.
  const auto make = [](int colour, int alpha, int depth, int stencil, int accum = 0, bool doubled = true) {
    CPixelFormat f;
    f.colourBits = colour;
    f.alphaBits = alpha;
    f.depthBits = depth;
    f.stencilBits = stencil;
    f.accumBits = accum;
    f.doubleBuffer = doubled;
    return f;
  };
  const FormatCase cases[] = {
      {make(24, 8, 24, 8), make(0, 0, 0, 0), true},
      {make(24, 8, 24, 8), make(32, 8, 24, 8), true},  // 8-8-8 in 32-bit pixels
      {make(24, 8, 24, 8), make(16, 0, 0, 0), false},
      {make(24, 8, 24, 8), make(0, 0, 16, 0), false},  // depth must match
      {make(24, 0, 24, 8), make(0, 8, 0, 0), false},   // alpha must match
      {make(24, 8, 24, 8), make(0, 0, 0, 4), true},    // stencil is a minimum
      {make(24, 8, 24, 0), make(0, 0, 0, 1), false},
      {make(24, 8, 24, 8, 64), make(0, 0, 0, 0), false},  // accumulation buffer
      {make(24, 8, 24, 8, 0, false), make(0, 0, 0, 0), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(PixelFormatMeetsRequest(cases[i].format, cases[i].request), cases[i].meets) << i;
  }
}

// Each text is copied into a string within the callback, so the result does not depend on how long
// the splitter keeps its buffer.
std::vector<std::string> Split(const char* names) {
  std::vector<std::string> lines;
  SplitExtensionLines(
      names,
      [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
      &lines);
  return lines;
}

TEST(ExtensionLines, ThreeNamesALineAndTheRestOnALastLine) {
  EXPECT_EQ(Split("a b c d e f g"), (std::vector<std::string>{"a b c", "d e f", "g"}));
  // The space after the sixth name must not start a third, empty line.
  EXPECT_EQ(Split("a b c d e f "), (std::vector<std::string>{"a b c", "d e f"}));
  EXPECT_EQ(Split("a b c d e"), (std::vector<std::string>{"a b c", "d e"}));
  EXPECT_TRUE(Split("").empty());
  EXPECT_TRUE(Split(nullptr).empty());
  // The two names would share one line of 3002 characters. It is cut to 1023, and the rest, with
  // the "y", is dropped and not carried over to a second line.
  const std::string longName(3000, 'x');
  const std::vector<std::string> cut = Split((longName + " y").c_str());
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].size(), 1023u);
}

}  // namespace
