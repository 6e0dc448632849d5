// Hardware-shader effects from shader files on a real GL context (SDL offscreen, Mesa): loading with
// includes and directives, compile failures, parameter bindings drawn through the programs, and render
// targets on framebuffer objects.
#include "render/shaders/HardwareShaderEffect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/reflection/PropertyDesc.h"
#include "core/reflection/PropertyList.h"
#include "core/settings/Feel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "math/Vector3.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderTexture.h"
#include "render/lights/LightSource.h"
#include "tests/render/RenderFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(ENGINE_FIXTURES_DIR) / "shaders";

// Each test sees only the shader files it puts into its own temporary folder. The globals point at
// members of the fixture, so they are set before the registry is reopened and reset before those
// members are destroyed.
class ShaderEffects : public test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    previous_ = gFileSystem;
    gFileSystem = &fs_;
    ClearNativePathCache();
    fs::create_directories(Folder());
    ASSERT_TRUE(fs_.MountDirectory("globals", (dir_ / "globals").string().c_str()));
    gRenderingFeel = &rendering_;
    gGameDebugFeel = &debug_;
    debug_.Report_hardware_shaders = 1;
    // The registry was opened by the first context, before the settings and the folder existed.
    gHardwareShaderManager.Close();
    // Opening again has to come after the mount and the settings above, so that the registry
    // starts with this test's folder and flags.
    gHardwareShaderManager.Init();
  }
  void TearDown() override {
    // The effects are given back before the base teardown, while the fixture they were loaded
    // under is still up. The settings and the file system stay in place until that teardown has
    // finished.
    for (CHardwareShaderEffect* effect : held_) gHardwareShaderManager.ReleaseEffect(effect);
    RenderFixture::TearDown();
    gRenderingFeel = nullptr;
    gGameDebugFeel = nullptr;
    gFileSystem = previous_;
  }
  fs::path Folder() const { return dir_ / "globals" / "HardwareShaders"; }
  void Put(const std::string& name) { fs::copy_file(kFixtures / name, Folder() / name); }
  void Write(const std::string& name, const std::string& text) { test::WriteFile(Folder() / name, text); }
  // The effect of a file, loaded by the registry.
  CHardwareShaderEffect* Effect(const std::string& name) {
    auto* effect =
        dynamic_cast<CHardwareShaderEffect*>(gHardwareShaderManager.FindEffect(name.c_str(), true));
    if (effect) held_.push_back(effect);
    return effect;
  }
  // A quad over the whole view (identity matrices), drawn from a vertex buffer through the effect.
  void DrawQuad(CHardwareShaderEffect& effect, CRenderItem& item) {
    const CVector3 positions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const CVector3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const CVector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    CVertexBuffer buffer(true);
    buffer.SetArrays(4, positions, normals, uvs, nullptr, nullptr, nullptr);
    buffer.Upload(false);
    item.vertexBuffer = &buffer;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ASSERT_TRUE(effect.BeginPass(item, 0));
    glDrawArrays(GL_QUADS, 0, 4);
    effect.EndPass(item);
    // The buffer is local to this function, so the item must not keep its address after the
    // return.
    item.vertexBuffer = nullptr;
  }
  // The first text matches the messages of both the vertex and the fragment stage, so one count
  // covers either failing.
  int CountErrors() { return CountContaining("compile error") + CountContaining("CG error"); }

  CFileSystem fs_;
  CFileSystem* previous_ = nullptr;
  CRenderingFeel rendering_{FEEL_SCOPE_LOCAL, nullptr};
  CGameDebugFeel debug_{FEEL_SCOPE_LOCAL, nullptr};
  std::vector<CHardwareShaderEffect*> held_;
};

TEST_F(ShaderEffects, LoadingReportsTheStagesIncludesAndDefaults) {
  Put("Test.cg");
  Put("common.cginc");
  CHardwareShaderEffect* effect = Effect("Test");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(CountContaining("Loading CG pixel shader: Test"), 1);
  EXPECT_EQ(CountContaining("Vertex program successfully compiled, id: "), 1);
  EXPECT_EQ(CountContaining("Fragment program successfully compiled, id: "), 1);
  EXPECT_EQ(CountContaining("Warning! File common already included"), 1);
  EXPECT_EQ(CountContaining("Default param: Speed = 2"), 1);
  // The same directive without the equals sign is refused with a message, which is why only one
  // default is stored below.
  EXPECT_EQ(CountContaining("Invalid default param def: #default Speed 2"), 1);
  EXPECT_EQ(CountErrors(), 0);
  EXPECT_TRUE(effect->IsValid());
  EXPECT_TRUE(effect->HasVertexProgram());
  EXPECT_FALSE(effect->NeedsGLLights());
  EXPECT_TRUE(effect->UsesPositions());
  EXPECT_TRUE(effect->IsListed());

  // "Speed" is declared as the package's float 0 and its default reaches a package.
  void* object = nullptr;
  ASSERT_NE(effect->GetParameterList()->Find("Speed", object), nullptr);
  ASSERT_EQ(effect->GetDefaults().size(), 1u);
  CHardwareShaderParamPackage package;
  package.SetShader(effect);
  // Speed lives in slot 40 of the block, and attaching the effect to the package was enough to put
  // the default 2 there.
  EXPECT_FLOAT_EQ(package.block.values[40], 2.0f);
  package.SetShader(nullptr);

  // The default drives the colour: 2 x 0.25 red.
  CRenderItem item;
  // The item has a parameter block of its own, not linked to the package, so the value is set here
  // by hand.
  item.params.values[40] = 2.0f;
  Clear(0, 0, 0);
  DrawQuad(*effect, item);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(0.5f, 0, 0), 2));

  // A reload keeps the same effect object, so pointers to it stay usable. It logs one unload and a
  // second load.
  gHardwareShaderManager.ReloadEffect(effect);
  EXPECT_EQ(CountContaining("Unloading CG pixel shader: Test"), 1);
  EXPECT_EQ(CountContaining("Loading CG pixel shader: Test"), 2);
  EXPECT_TRUE(effect->IsValid());
}

TEST_F(ShaderEffects, DirectivesAndEntriesFollowTheFileText) {
  struct Case {
    const char* what;
    const char* text;
    bool vertex, fragment, valid, listed, inverts;
    // Counted before and after loading, since several cases can log the same text.
    const char* line;  // a line the log must hold
  };
  const Case cases[] = {
      {"fragment only", "// #hidden\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, true, true, false,
       false, "No vertex program found"},
      {"neither", "// #invertalpha\nfloat f() { return 1.0; }\n", false, false, true, true, true,
       "No fragment program found"},
      {"unknown default", "// #default Nothing = 1\nvoid main() { gl_FragColor = vec4(1.0); }\n", false, true,
       true, true, false, "Parameter Nothing not found in the variable manager"},
      {"fragment error", "void main() { gl_FragColor = vec4(1.0) + missing; }\n", false, false, false, true,
       false, "Fragment shader compile error: "},
      // The vertex entry's header is not on the first line, so the fragment source comments it out.
      {"vertex error",
       "// one\nvoid vertex() { gl_Position = nothing; }\nvoid main() { gl_FragColor = vec4(1.0); }\n", false,
       true, false, true, false, "Vertex shader compile error: "},
  };
  // Gives each case a file name of its own, so the registry cannot answer with an effect loaded
  // for an earlier case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Case" + std::to_string(n++);
    Write(name + ".cg", c.text);
    const int lines = CountContaining(c.line);
    CHardwareShaderEffect* effect = Effect(name);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->HasVertexProgram(), c.vertex);
    EXPECT_EQ(effect->GetFragmentProgram() != nullptr, c.fragment);
    // GL's own lights are needed exactly when no vertex program was built, whether it is absent or
    // failed to compile.
    EXPECT_EQ(effect->NeedsGLLights(), !c.vertex);
    // Validity is not the same as having programs: the case with neither entry is valid with none,
    // while the vertex error case is invalid although its fragment program compiled.
    EXPECT_EQ(effect->IsValid(), c.valid);
    EXPECT_EQ(effect->IsListed(), c.listed);
    EXPECT_EQ(effect->InvertsAlpha(), c.inverts);
    EXPECT_EQ(CountContaining(c.line), lines + 1);
  }
  // A failed compile logs the source and the driver's log.
  EXPECT_GE(CountContaining("Src: "), 2);
  // This is the undeclared name in the fragment error case. It shows up once in the logged source
  // and again in the driver's complaint about it, hence at least two.
  EXPECT_GE(CountContaining("missing"), 2);
}

TEST_F(ShaderEffects, AReloadKeepsInvertAlphaButListsAgain) {
  Write("Flags.cg", "// #hidden #invertalpha\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  CHardwareShaderEffect* effect = Effect("Flags");
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->IsListed());
  EXPECT_TRUE(effect->InvertsAlpha());
  // The new text has neither directive. Loading sets the listed state afresh, but the alpha flag
  // from the first load is not cleared, so the two getters differ afterwards.
  Write("Flags.cg", "void main() { gl_FragColor = vec4(1.0); }\n");
  gHardwareShaderManager.ReloadEffect(effect);
  EXPECT_TRUE(effect->IsListed());
  EXPECT_TRUE(effect->InvertsAlpha());
}

TEST_F(ShaderEffects, PackageParametersChangeTheDrawnColour) {
  Put("Colour.cg");
  CHardwareShaderEffect* effect = Effect("Colour");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsValid());
  EXPECT_FALSE(effect->IsListed());
  CHardwareShaderParamPackage package;
  package.SetShader(effect);
  void* object = nullptr;
  CPropertyDesc* tint = effect->GetParameterList()->Find("Tint", object);
  CPropertyDesc* gain = effect->GetParameterList()->Find("Gain", object);
  ASSERT_NE(tint, nullptr);
  ASSERT_NE(gain, nullptr);
  // Attaching the effect has already copied the default into slot 42, before any text is parsed.
  EXPECT_FLOAT_EQ(package.block.values[42], 1.0f);  // the file's default gain

  struct Case {
    const char* tint;
    const char* gain;
    test::Rgba expected;
  };
  const Case cases[] = {
      {"0 1 0 1", "1", Bytes(0, 1, 0)},
      {"0 1 0 1", "0.5", Bytes(0, 0.5f, 0)},
      {"1 0 1 1", "1", Bytes(1, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tint) + " x " + c.gain);
    // Parsing writes into the package's block through the property, so it must come before the
    // block is copied into the item. For tint 0 1 0 1 and gain 0.5 the drawn green is 1 x 0.5.
    tint->ParseText(&package, c.tint);
    gain->ParseText(&package, c.gain);
    CRenderItem item;
    item.params = package.block;
    // Black between cases, so a draw that failed could not pass on the colour of the case before.
    Clear(0, 0, 0);
    DrawQuad(*effect, item);
    EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), c.expected, 2));
  }
  package.SetShader(nullptr);
  EXPECT_EQ(CountErrors(), 0);
}

TEST_F(ShaderEffects, ALightInTheFirstSlotLightsLikeTheFixedFunctionPipeline) {
  Put("Lit.cg");
  CHardwareShaderEffect* effect = Effect("Lit");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsValid());
  EXPECT_TRUE(effect->UsesNormals());

  CLightSource light;
  // The matrices are identity, so this is also the eye-space position. For the corner (1, 1, 0)
  // the squared distance is 0.49 + 1.44 + 2.25 = 4.18, and the attenuation is 1 / (0.5 + 0.2 x
  // 2.04 + 0.1 x 4.18), about 0.75.
  light.position = Vector(0.3f, -0.2f, 1.5f, 1.0f);
  light.currentColour = Vector(0.8f, 0.6f, 0.4f, 1.0f);
  light.constantAttenuation = 0.5f;
  light.linearAttenuation = 0.2f;
  light.quadraticAttenuation = 0.1f;
  CRenderItem item;
  item.lights.BeginLights();
  item.lights.AddLight(&light);
  item.lights.SetAmbient(Vector(0.1f, 0.15f, 0.2f, 1.0f));

  // The centre and two places near opposite corners lie at different distances and angles from the
  // light, so a wrong falloff or direction shows up in at least one of them.
  const int points[][2] = {{kWidth / 2, kHeight / 2}, {20, 20}, {kWidth - 20, kHeight - 30}};
  Clear(0, 0, 0);
  DrawQuad(*effect, item);
  test::Rgba shaded[3];
  // Read back now, because the second drawing overwrites the same view.
  for (int i = 0; i < 3; ++i) shaded[i] = Pixel(points[i][0], points[i][1]);

  // The same quad lit by GL from the same light set.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  SetDefaultGLState();
  // With culling and the depth test off, neither the winding of the quad nor its depth can hide
  // it.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  // GL transforms a light's position by the modelview matrix current at the time of the call, so
  // the identity matrix has to be loaded before this.
  item.lights.Apply();
  glEnable(GL_LIGHTING);
  Clear(0, 0, 0);
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glVertex3f(-1, 1, 0);
  glEnd();
  glDisable(GL_LIGHTING);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const test::Rgba fixed = Pixel(points[i][0], points[i][1]);
    // Guards against two black pictures agreeing with each other.
    EXPECT_GT(fixed[0], 20);  // lit at all
    EXPECT_TRUE(Near(shaded[i], fixed, 2));
  }
}

TEST_F(ShaderEffects, ARenderTargetClearedRedDrawsRedAsATexture) {
  Put("Sampled.cg");
  CHardwareShaderEffect* effect = Effect("Sampled");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsValid());
  EXPECT_EQ(effect->GetBaseTexCoordSet(), 0);

  CRenderTexture target;
  ASSERT_TRUE(target.Create(256, 256, false, true, false, true, false));
  EXPECT_EQ(CountContaining("Pbuffer successfully created. The actual size is 256x256"), 1);
  EXPECT_EQ(target.GetWidth(), 256);
  const uint32_t texture = target.GetTexture();
  ASSERT_NE(texture, 0u);

  // Remembered before the switch, because the global becomes -1 while a render target is current
  // and could not tell the way back.
  const int slot = gCurrentRenderingContext;
  ASSERT_TRUE(target.MakeCurrent());
  EXPECT_EQ(gCurrentRenderingContext, -1);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Making the target current also sets the viewport to its size, which is why the view's own
  // viewport is set again by hand after switching back.
  EXPECT_EQ(viewport[2], 256);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(MakeGLContextCurrent(slot, false));
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);

  EXPECT_EQ(target.BindAsTexture(false), texture);
  EXPECT_TRUE(target.IsBoundAsTexture());
  CRenderItem item;
  // The effect finds its texture through the GL name in slot 0 of the item's block.
  item.params.textureNames[0] = static_cast<int32_t>(texture);
  // Blue behind the quad means that red can only have come from the target's texture.
  Clear(0, 0, 1);
  DrawQuad(*effect, item);
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(1, 0, 0), 2));
  // Drawing into it again lets the texture go first.
  ASSERT_TRUE(target.MakeCurrent());
  // GL leaves the result undefined when a texture is sampled while it is attached to the
  // framebuffer being drawn, so the binding has to end before drawing starts.
  EXPECT_FALSE(target.IsBoundAsTexture());
  ASSERT_TRUE(MakeGLContextCurrent(slot, false));

  // A second creation keeps the texture name.
  ASSERT_TRUE(target.Create(128, 64, false, true, true, false, false));
  // A name already stored in an item's textureNames therefore stays usable after the target
  // changes size.
  EXPECT_EQ(target.GetTexture(), texture);
  EXPECT_EQ(CountContaining("Pbuffer successfully created. The actual size is 128x64"), 1);
  target.Destroy();
  EXPECT_EQ(target.GetWidth(), 0);
  // After Destroy the result is 0 and not the old name.
  EXPECT_EQ(target.BindAsTexture(true), 0u);
}

// A 1 x 1 texture of one colour, without mip maps.
GLuint SolidTexture(GLubyte r, GLubyte g, GLubyte b) {
  const GLubyte texel[4] = {r, g, b, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mip maps; with only level 0 present the texture would be
  // incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  // Left unbound, so a later draw shows this colour only if the effect binds the texture itself.
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

TEST_F(ShaderEffects, EachStagesSamplerReadsItsOwnTexture) {
  // Texture0 is read only by the vertex stage and Texture1 only by the fragment stage. The
  // attribute sits behind CG_VERTEX because GLSL allows attributes in vertex shaders alone.
  Write("TwoStages.cg",
        "uniform mat4 ModelViewProjMatrix;\n"
        "uniform sampler2D Texture0;\n"
        "uniform sampler2D Texture1;\n"
        "varying vec4 fromVertex;\n"
        "#ifdef CG_VERTEX\n"
        "attribute vec4 IN_position;\n"
        "#endif\n"
        "void vertex()\n"
        "{\n"
        "  fromVertex = texture2DLod(Texture0, vec2(0.5, 0.5), 0.0);\n"
        "  gl_Position = ModelViewProjMatrix * IN_position;\n"
        "}\n"
        "void main()\n"
        "{\n"
        "  gl_FragColor = vec4(fromVertex.r, texture2D(Texture1, vec2(0.5, 0.5)).g, 0.0, 1.0);\n"
        "}\n");
  CHardwareShaderEffect* effect = Effect("TwoStages");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsValid());
  ASSERT_TRUE(effect->HasVertexProgram());
  ASSERT_NE(effect->GetFragmentProgram(), nullptr);
  const GLuint red = SolidTexture(255, 0, 0), green = SolidTexture(0, 255, 0);
  CRenderItem item;
  // Red and green are chosen so that a mix-up shows: if both samplers read the red texture the
  // pixel would be red, and if both read the green one it would be green. Only the right pairing
  // gives yellow.
  item.params.textureNames[0] = static_cast<int32_t>(red);
  item.params.textureNames[1] = static_cast<int32_t>(green);
  Clear(0, 0, 1);
  DrawQuad(*effect, item);
  // The vertex stage's red and the fragment stage's green.
  EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Bytes(1, 1, 0), 2));
  EXPECT_EQ(CountErrors(), 0);
  glDeleteTextures(1, &red);
  glDeleteTextures(1, &green);
}

TEST_F(ShaderEffects, AProgramThatWritesItsPointSizeDrawsPointSprites) {
  // The file offers two vertex entries: vertexPS writes the point size and is preferred while
  // point sprites are enabled, and vertex is the plain one. Version 120 is the first GLSL version
  // with gl_PointCoord.
  Write("Sprite.cg",
        "#version 120\n"
        "uniform mat4 ModelViewProjMatrix;\n"
        "#ifdef CG_VERTEX\n"
        "attribute vec4 IN_position;\n"
        "#endif\n"
        "void vertex()\n"
        "{\n"
        "  gl_Position = ModelViewProjMatrix * IN_position;\n"
        "}\n"
        "void vertexPS()\n"
        "{\n"
        "  gl_Position = ModelViewProjMatrix * IN_position;\n"
        "  gl_PointSize = 32.0;\n"
        "}\n"
        "void main()\n"
        "{\n"
        "  gl_FragColor = vec4(gl_PointCoord.x, 1.0, 0.0, 1.0);\n"
        "}\n");
  CHardwareShaderEffect* effect = Effect("Sprite");
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsValid());
  EXPECT_TRUE(effect->ComputesPointSize());
  EXPECT_EQ(CountContaining("Vertex program computes point size"), 1);

  // One point in the middle of the view, 32 pixels wide, its sprite coordinates rising left to right.
  const CVector3 position(0, 0, 0);
  CVertexBuffer buffer(true);
  buffer.SetArrays(1, &position, nullptr, nullptr, nullptr, nullptr, nullptr);
  buffer.Upload(false);
  CRenderItem item;
  item.vertexBuffer = &buffer;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Clear(0, 0, 0);
  ASSERT_TRUE(effect->BeginPass(item, 0));
  glDrawArrays(GL_POINTS, 0, 1);
  effect->EndPass(item);
  item.vertexBuffer = nullptr;
  // The sprite reaches 16 pixels to each side of the centre. Ten pixels left of it the coordinate
  // is about 6 / 32, a red of some 48, and ten pixels right about 26 / 32, some 207, so the margin
  // of 60 is easily met.
  const test::Rgba left = Pixel(kWidth / 2 - 10, kHeight / 2), right = Pixel(kWidth / 2 + 10, kHeight / 2);
  EXPECT_EQ(left[1], 255);
  EXPECT_EQ(right[1], 255);
  EXPECT_LT(left[0] + 60, right[0]);
  EXPECT_EQ(Pixel(kWidth / 2 + 20, kHeight / 2)[1], 0);  // beyond the sprite
  EXPECT_EQ(CountErrors(), 0);

  // With point sprites switched off by the setting, the plain entry is compiled.
  gEnableNvPointSpriteExtension = false;
  gHardwareShaderManager.ReloadEffect(effect);
  // Put back straight after the reload, because the flag is global and would otherwise carry over
  // into later tests.
  gEnableNvPointSpriteExtension = true;
  EXPECT_TRUE(effect->IsValid());
  EXPECT_FALSE(effect->ComputesPointSize());
}

// A mipmapped target's smaller levels follow what was drawn into it: read after each drawing, the 4 x 4
// level holds the colour of the last clear.
TEST_F(ShaderEffects, AMipmappedTargetRebuildsItsLevelsAfterEachDrawing) {
  CRenderTexture target;
  ASSERT_TRUE(target.Create(64, 64, true, true, false, false, false));
  EXPECT_TRUE(target.IsMipmapped());
  const int slot = gCurrentRenderingContext;
  // Reads from whatever texture is bound, so the target must be bound before the call. Level 4 of
  // a 64-pixel texture is 64 / 16 = 4 pixels wide, which at four bytes per pixel fills the 64-byte
  // buffer.
  const auto level4 = [&]() {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    glGetTexImage(GL_TEXTURE_2D, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return std::vector<int>{pixels[0], pixels[1], pixels[2]};
  };
  // The second colour is the real check: levels built once and then kept would still read red in
  // the second round.
  for (const auto& colour : {std::vector<int>{255, 0, 0}, std::vector<int>{0, 255, 0}}) {
    ASSERT_TRUE(target.MakeCurrent());
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(MakeGLContextCurrent(slot, false));
    ASSERT_NE(target.BindAsTexture(false), 0u);
    const std::vector<int> read = level4();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(read[c], colour[c], 2) << c;
    // Ends the binding before the next round draws into the same target.
    target.ReleaseTexture(false);
  }
  // The target's viewport was 64 x 64, so the view's own size is set again.
  glViewport(0, 0, kWidth, kHeight);
}

TEST_F(ShaderEffects, AFailedTargetCreationReturnsFalseAndLogsTheStatus) {
  CRenderTexture target;
  GLint largest = 0;
  // The limit is asked from the driver, so doubling it below gives a width that is too large on
  // whatever machine runs the test.
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  // Larger than any image the driver can attach.
  EXPECT_FALSE(target.Create(largest * 2, 16, false, true, false, true, false));
  // A failed creation leaves the target empty, with no framebuffer and no width, so it looks the
  // same as one that was never created.
  EXPECT_EQ(target.GetFramebuffer(), 0u);
  EXPECT_EQ(target.GetWidth(), 0);
  EXPECT_EQ(CountContaining("Render texture error: framebuffer of"), 1);
  EXPECT_EQ(CountContaining("Pbuffer successfully created"), 0);
  // Without a framebuffer the switch is refused with false, so callers have to check the result
  // before drawing.
  EXPECT_FALSE(target.MakeCurrent());
}

}  // namespace
