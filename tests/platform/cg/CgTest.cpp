// The shader runtime on a real GL context: SDL's offscreen video with Mesa's software rasteriser.
#include "platform/cg/Cg.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "platform/window/Display.h"
#include "platform/window/GLDriverModules.h"
#include "platform/window/MainWindow.h"

namespace {

using Rgb = std::array<int, 3>;

// Scales the incoming positions to half size and passes the colour on.
const char* const kHalfSizeVertex =
    "void main() {\n"
    "  gl_Position = vec4(gl_Vertex.xy * 0.5, 0.0, 1.0);\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";
// The output is a constant that ignores the incoming colour, so a blue pixel proves the fragment
// program ran and a red one that fixed function did.
const char* const kBlueFragment = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";

// Gives each test a fresh window, GL context and Cg context. Stage enables are switched through
// calls that take no context, so the fixture resets them itself rather than relying on the context
// being destroyed.
class CgRuntime : public ::testing::Test {
 protected:
  // Window side in pixels. At 64, a quad scaled to half size covers pixels 16 to 47 on both axes,
  // so pixel 32 lies inside it and pixel 2 well outside.
  static constexpr int kSize = 64;

  void SetUp() override {
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"cg", kSize, kSize, false, 32}, nullptr))
        << platform::GetVideoError();
    gl_ = SDL_GL_CreateContext(window_.GetSDLWindow());
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    platform::KeepGLDriverModulesLoaded();
    ASSERT_EQ(SDL_GL_MakeCurrent(window_.GetSDLWindow(), gl_), 0);
    context_ = cgCreateContext();
    // Reading the error also clears it, so the tests that expect CG_NO_ERROR start from a clean
    // state.
    cgGetError();
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
  }
  // GoogleTest calls this even when an ASSERT in SetUp or in the test body failed, hence the null
  // checks. The Cg context goes first, while the GL context that holds its programs is still
  // current; the GL context goes before its window.
  void TearDown() override {
    cgGLDisableProfile(CG_PROFILE_GLSLV);
    cgGLDisableProfile(CG_PROFILE_GLSLF);
    if (context_) cgDestroyContext(context_);
    cgGetError();
    SDL_GL_MakeCurrent(nullptr, nullptr);
    if (gl_) SDL_GL_DeleteContext(gl_);
    window_.Destroy();
  }

  // Compiles with the entry "main" and loads the result. On failure it returns null without
  // loading, and the caller has to assert on that.
  CGprogram Loaded(const char* source, CGprofile profile) {
    CGprogram program = cgCreateProgram(context_, CG_SOURCE, source, profile, "main", nullptr);
    if (program) cgGLLoadProgram(program);
    return program;
  }

  // A red quad over the whole view (clip coordinates under identity matrices), then the pixel.
  static void DrawRedQuad() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The current colour feeds fixed function directly and also arrives in a vertex shader as
    // gl_Color, so red can come through either path.
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }
  // Coordinates count from the bottom left, as GL does. Nothing swaps the buffers after drawing,
  // so the image is still in the back buffer. Alpha is read, because the format is RGBA, and then
  // dropped.
  static Rgb Pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  platform::CMainWindow window_;
  SDL_GLContext gl_ = nullptr;
  CGcontext context_ = nullptr;
};

// Checks the lookup from name to profile and back, and that support depends on a current GL
// context.
TEST_F(CgRuntime, ProfilesAreTheContextsGlslStagesByName) {
  struct Case {
    const char* name;
    CGprofile profile;
    bool supported;
  };
  // The last three rows must all come back as CG_PROFILE_UNKNOWN: a name outside the supported
  // set, a known name in the wrong case, which shows that matching is case sensitive, and an empty
  // name.
  const Case cases[] = {
      {"arbvp1", CG_PROFILE_ARBVP1, true}, {"arbfp1", CG_PROFILE_ARBFP1, true},
      {"glslv", CG_PROFILE_GLSLV, true},   {"glslf", CG_PROFILE_GLSLF, true},
      {"vp40", CG_PROFILE_UNKNOWN, false}, {"GLSLV", CG_PROFILE_UNKNOWN, false},
      {"", CG_PROFILE_UNKNOWN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cgGetProfile(c.name), c.profile);
    EXPECT_EQ(cgGLIsProfileSupported(c.profile), c.supported ? CG_TRUE : CG_FALSE);
    // Unknown names do not survive the round trip: "vp40" maps to CG_PROFILE_UNKNOWN, whose string
    // is "unknown".
    if (c.profile != CG_PROFILE_UNKNOWN) {
      EXPECT_STREQ(cgGetProfileString(c.profile), c.name);
    }
  }
  EXPECT_STREQ(cgGetProfileString(CG_PROFILE_UNKNOWN), "unknown");
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_VERTEX), CG_PROFILE_GLSLV);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_FRAGMENT), CG_PROFILE_GLSLF);
  // Looking up an unknown name is an ordinary answer and must not set the last error.
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);

  // Without a current context nothing is supported.
  SDL_GL_MakeCurrent(nullptr, nullptr);
  EXPECT_EQ(cgGLIsProfileSupported(CG_PROFILE_ARBFP1), CG_FALSE);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_FRAGMENT), CG_PROFILE_UNKNOWN);
  // Makes the context current again, because TearDown destroys the Cg context and expects GL to be
  // usable.
  SDL_GL_MakeCurrent(window_.GetSDLWindow(), gl_);
}

TEST_F(CgRuntime, EachEnabledStageDrawsWithItsBoundProgramAndTheOtherWithFixedFunction) {
  CGprogram vertex = Loaded(kHalfSizeVertex, CG_PROFILE_GLSLV);
  CGprogram fragment = Loaded(kBlueFragment, CG_PROFILE_GLSLF);
  ASSERT_NE(vertex, nullptr) << cgGetLastListing(context_);
  ASSERT_NE(fragment, nullptr) << cgGetLastListing(context_);
  // Binding alone does not switch a stage on. The first case below has both programs bound and
  // still expects the red of fixed function.
  cgGLBindProgram(vertex);
  cgGLBindProgram(fragment);
  ASSERT_EQ(cgGetError(), CG_NO_ERROR);

  const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
  struct Case {
    bool vertexOn;
    bool fragmentOn;
    Rgb centre;
    Rgb corner;  // outside the half-size quad
  };
  // The vertex program decides the corner and the fragment program the colour. With only the
  // vertex stage on, the quad shrinks, so the corner keeps the black clear colour, while the
  // centre stays red because the shader passes gl_Color on.
  const Case cases[] = {
      {false, false, red, red},
      {true, false, red, black},
      {false, true, blue, blue},
      {true, true, blue, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vertex " << c.vertexOn << ", fragment " << c.fragmentOn);
    // The stages keep their state from one case to the next, so each case sets both. The last one
    // leaves both enabled, which the check after the loop depends on.
    c.vertexOn ? cgGLEnableProfile(CG_PROFILE_GLSLV) : cgGLDisableProfile(CG_PROFILE_GLSLV);
    c.fragmentOn ? cgGLEnableProfile(CG_PROFILE_GLSLF) : cgGLDisableProfile(CG_PROFILE_GLSLF);
    EXPECT_EQ(CgGetActiveGLProgram() != 0, c.vertexOn || c.fragmentOn);
    DrawRedQuad();
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2), c.centre);
    EXPECT_EQ(Pixel(2, 2), c.corner);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);

  // A bound program that is destroyed leaves its stage to the fixed-function pipeline.
  cgDestroyProgram(fragment);
  EXPECT_EQ(CgGetBoundProgram(CG_GL_FRAGMENT), nullptr);
  // The vertex stage is still enabled and bound, so the quad stays half size: red from fixed
  // function in the centre, black in the corner.
  DrawRedQuad();
  EXPECT_EQ(Pixel(kSize / 2, kSize / 2), red);
  EXPECT_EQ(Pixel(2, 2), black);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CgRuntime, FailuresSetTheLastErrorOnceAndKeepTheCompilerListing) {
  struct Case {
    const char* what;
    const char* source;
    CGprofile profile;
    const char* entry;
    CGerror error;
  };
  // Only the first row gets as far as a compiler error; its vec4 statement lacks the semicolon.
  // The other three are refused for their arguments, so the listing checked after the loop must
  // still be the one from the first row.
  const Case cases[] = {
      {"syntax error", "void main() { gl_FragColor = vec4(0.0) }\n", CG_PROFILE_GLSLF, "main",
       CG_COMPILER_ERROR},
      {"unknown profile", kBlueFragment, CG_PROFILE_UNKNOWN, "main", CG_INVALID_PROFILE_ERROR},
      {"entry not main", kBlueFragment, CG_PROFILE_GLSLF, "vertex", CG_INVALID_PARAMETER_ERROR},
      {"no source", nullptr, CG_PROFILE_GLSLF, "main", CG_INVALID_PARAMETER_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cgCreateProgram(context_, CG_SOURCE, c.source, c.profile, c.entry, nullptr), nullptr);
    EXPECT_EQ(cgGetError(), c.error);
    // The second read must find nothing, since the first one cleared the error.
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    EXPECT_STRNE(cgGetErrorString(c.error), cgGetErrorString(CG_NO_ERROR));
  }
  EXPECT_NE(std::string(cgGetLastListing(context_)).find("error"), std::string::npos)
      << cgGetLastListing(context_);

  // A program that is not loaded cannot be bound; a null one is not a program.
  CGprogram unloaded =
      cgCreateProgram(context_, CG_SOURCE, kBlueFragment, CG_PROFILE_ARBFP1, nullptr, nullptr);
  // Creation accepts a null entry name, and the ARB fragment profile takes the same GLSL source.
  // The program is valid here and only lacks the load step.
  ASSERT_NE(unloaded, nullptr);
  cgGLBindProgram(unloaded);
  EXPECT_EQ(cgGetError(), CG_PROGRAM_BIND_ERROR);
  EXPECT_EQ(CgGetBoundProgram(CG_GL_FRAGMENT), nullptr);
  cgGLBindProgram(nullptr);
  EXPECT_EQ(cgGetError(), CG_INVALID_PROGRAM_HANDLE_ERROR);

  // Stages that do not link together: the pair draws with no program, and the link log is the listing.
  CGprogram vertex = Loaded("void main() { gl_Position = gl_Vertex; }\n", CG_PROFILE_GLSLV);
  CGprogram fragment = Loaded("varying vec4 tint;\nvoid main() { gl_FragColor = tint; }\n", CG_PROFILE_GLSLF);
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(fragment, nullptr);
  // Drops any earlier error, so that the one read below can come only from binding and enabling
  // the pair.
  cgGetError();
  cgGLBindProgram(vertex);
  cgGLBindProgram(fragment);
  cgGLEnableProfile(CG_PROFILE_GLSLV);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  // Each stage compiles by itself, but the fragment stage reads the varying "tint", which the
  // vertex stage never declares or writes. The failure therefore appears only once the two are
  // combined.
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  EXPECT_EQ(CgGetActiveGLProgram(), 0u);
  EXPECT_NE(std::string(cgGetLastListing(context_)).find("tint"), std::string::npos)
      << cgGetLastListing(context_);
}

TEST_F(CgRuntime, DestroyingTheContextDestroysItsProgramsAndUnbindsThem) {
  CGprogram fragment = Loaded(kBlueFragment, CG_PROFILE_GLSLF);
  ASSERT_NE(fragment, nullptr);
  cgGLBindProgram(fragment);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  EXPECT_NE(CgGetActiveGLProgram(), 0u);
  cgDestroyContext(context_);
  // Keeps TearDown from destroying the same context a second time.
  context_ = nullptr;
  EXPECT_EQ(CgGetBoundProgram(CG_GL_FRAGMENT), nullptr);
  EXPECT_EQ(CgGetActiveGLProgram(), 0u);
  // The fragment profile was never disabled, yet the quad must come out red: an enabled stage with
  // no bound program falls back to fixed function.
  DrawRedQuad();
  EXPECT_EQ(Pixel(kSize / 2, kSize / 2), (Rgb{255, 0, 0}));
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// Both stages in one source: the vertex entry reads the attribute inputs, the fragment entry a tint, a
// float array and a struct-array member.
const char* const kTwoStageSource =
    "#version 120\n"
    "struct Light { vec4 Position; vec4 Color; };\n"
    "uniform Light Lights[2];\n"
    "uniform mat4 ModelViewProjMatrix;\n"
    "uniform vec4 VectorParam1_Tint;\n"
    "uniform float FloatParams[3];\n"
    "varying vec4 colour;\n"
    "#ifdef CG_VERTEX\n"
    "attribute vec4 IN_position;\n"
    "attribute vec4 IN_color;\n"
    "#endif\n"
    "void vertex() { gl_Position = ModelViewProjMatrix * IN_position; colour = IN_color; }\n"
    "void main() {\n"
    "  gl_FragColor = colour * VectorParam1_Tint + vec4(FloatParams[2], 0.0, 0.0, 0.0) + Lights[1].Color;\n"
    "}\n";

}  // namespace

TEST_F(CgRuntime, OneSourceGivesBothStagesWithTheirParametersUnderCgNames) {
  // Each stage compiles the whole text; the other stage's entry must be out of the way, as the effect
  // leaves it commented out.
  std::string vertexSource = kTwoStageSource;
  // A replace of length zero is an insertion. The fragment entry spans several lines and ends the
  // text, so an #if 0 before it and an #endif at the very end remove exactly that function. Left
  // in, it would clash with the vertex entry, which becomes the stage's main.
  vertexSource.replace(vertexSource.find("void main()"), 0, "#if 0\n");
  vertexSource += "#endif\n";
  CGprogram vertex =
      cgCreateProgram(context_, CG_SOURCE, vertexSource.c_str(), CG_PROFILE_GLSLV, "vertex", nullptr);
  ASSERT_NE(vertex, nullptr) << cgGetLastListing(context_);
  cgGLLoadProgram(vertex);
  std::string fragmentSource = kTwoStageSource;
  // The whole vertex function sits on one line, so a single // removes it. It has to go because it
  // uses attributes declared only under CG_VERTEX.
  fragmentSource.insert(fragmentSource.find("void vertex()"), "//");
  CGprogram fragment =
      cgCreateProgram(context_, CG_SOURCE, fragmentSource.c_str(), CG_PROFILE_GLSLF, "main", nullptr);
  ASSERT_NE(fragment, nullptr) << cgGetLastListing(context_);
  cgGLLoadProgram(fragment);
  ASSERT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(context_);

  // Parameters form a chain that ends in null. The tests check count() before using a name,
  // because operator[] on a missing one would insert a null handle.
  std::map<std::string, CGparameter> vertexParams, fragmentParams;
  for (CGparameter p = cgGetFirstParameter(vertex, CG_PROGRAM); p; p = cgGetNextParameter(p))
    vertexParams[cgGetParameterName(p)] = p;
  for (CGparameter p = cgGetFirstParameter(fragment, CG_PROGRAM); p; p = cgGetNextParameter(p))
    fragmentParams[cgGetParameterName(p)] = p;

  // The source spells these attributes IN_position and IN_color; the runtime reports them with a
  // dot and derives the semantic from the name.
  ASSERT_TRUE(vertexParams.count("IN.position"));
  ASSERT_TRUE(vertexParams.count("IN.color"));
  EXPECT_STREQ(cgGetParameterSemantic(vertexParams["IN.position"]), "POSITION");
  EXPECT_STREQ(cgGetParameterSemantic(vertexParams["IN.color"]), "COLOR0");
  EXPECT_EQ(cgGetParameterVariability(vertexParams["IN.color"]), CG_VARYING);
  ASSERT_TRUE(vertexParams.count("ModelViewProjMatrix"));
  EXPECT_EQ(cgGetParameterType(vertexParams["ModelViewProjMatrix"]), CG_FLOAT4x4);
  EXPECT_EQ(cgGetParameterVariability(vertexParams["ModelViewProjMatrix"]), CG_UNIFORM);
  // An array of floats is a single parameter that has an element type and a size, while an array
  // of structs is listed by member, as in "Lights[1].Color".
  ASSERT_TRUE(fragmentParams.count("FloatParams"));
  EXPECT_EQ(cgGetParameterType(fragmentParams["FloatParams"]), CG_ARRAY);
  EXPECT_EQ(cgGetArrayType(fragmentParams["FloatParams"]), CG_FLOAT);
  EXPECT_EQ(cgGetArraySize(fragmentParams["FloatParams"], 0), 3);
  ASSERT_TRUE(fragmentParams.count("Lights[1].Color"));
  EXPECT_EQ(cgGetParameterType(fragmentParams["Lights[1].Color"]), CG_FLOAT4);
  ASSERT_TRUE(fragmentParams.count("VectorParam1_Tint"));
  EXPECT_FALSE(fragmentParams.count("IN.position"));

  // Values set before and after the programs go in use both arrive.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(0.5f, 0.5f, 1.0f);  // the quad covers the middle half only
  // Comes after the glScalef, so that the modelview-projection product includes the half scale.
  cgGLSetStateMatrixParameter(vertexParams["ModelViewProjMatrix"], CG_GL_MODELVIEW_PROJECTION_MATRIX,
                              CG_GL_MATRIX_IDENTITY);
  cgGLSetParameter4f(fragmentParams["VectorParam1_Tint"], 0.0f, 1.0f, 0.0f, 1.0f);
  const float floats[3] = {0.0f, 0.0f, 0.5f};
  cgGLSetParameterArray1f(fragmentParams["FloatParams"], 0, 3, floats);
  cgGLBindProgram(vertex);
  cgGLBindProgram(fragment);
  cgGLEnableProfile(CG_PROFILE_GLSLV);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  // Set once both stages are enabled, unlike the tint and the float array, to cover the path where
  // the program is already in use.
  cgGLSetParameter4f(fragmentParams["Lights[1].Color"], 0.0f, 0.0f, 1.0f, 0.0f);

  const float positions[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
  const unsigned char colours[] = {255, 255, 255, 255, 255, 255, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255};
  // A stride of 0 means tightly packed, four components per vertex. The arrays are locals and must
  // stay alive until glDrawArrays has read them.
  cgGLSetParameterPointer(vertexParams["IN.position"], 4, GL_FLOAT, 0, positions);
  cgGLSetParameterPointer(vertexParams["IN.color"], 4, GL_UNSIGNED_BYTE, 0, colours);
  cgGLEnableClientState(vertexParams["IN.position"]);
  cgGLEnableClientState(vertexParams["IN.color"]);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_QUADS, 0, 4);
  cgGLDisableClientState(vertexParams["IN.position"]);
  cgGLDisableClientState(vertexParams["IN.color"]);
  cgGLDisableProfile(CG_PROFILE_GLSLV);
  cgGLDisableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);

  // White times the tint (0, 1, 0) gives (0, 1, 0). FloatParams[2] adds 0.5 to red and
  // Lights[1].Color adds 1 to blue, making (0.5, 1, 1), or about (128, 255, 255). The tolerance of
  // 2 absorbs rounding of the half value.
  const Rgb middle = Pixel(kSize / 2, kSize / 2);
  EXPECT_NEAR(middle[0], 128, 2);
  EXPECT_NEAR(middle[1], 255, 2);
  EXPECT_NEAR(middle[2], 255, 2);
  EXPECT_EQ(Pixel(2, 2), (Rgb{0, 0, 0}));  // outside the scaled quad
}

TEST_F(CgRuntime, AnEntryOtherThanMainBecomesTheStagesMain) {
  // There is no main here, and the entry is not the first function, so it has to be found by name.
  const char* source =
      "void helper() {}\n"
      "void vertex() { gl_Position = gl_Vertex; }\n";
  CGprogram program = cgCreateProgram(context_, CG_SOURCE, source, CG_PROFILE_GLSLV, "vertex", nullptr);
  ASSERT_NE(program, nullptr) << cgGetLastListing(context_);
  // A name that is only the tail of another function is not the entry.
  EXPECT_EQ(cgCreateProgram(context_, CG_SOURCE, "void myvertex() {}\nvoid main() {}\n", CG_PROFILE_GLSLV,
                            "vertex", nullptr),
            nullptr);
  // The missing entry is reported as a bad parameter and not as a compiler error, even though this
  // source has a main of its own.
  EXPECT_EQ(cgGetError(), CG_INVALID_PARAMETER_ERROR);
}
