#include "render/effects/HardwareShaderManager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/reflection/PropertyList.h"
#include "core/settings/Feel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "platform/cg/Cg.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/RenderEffect.h"
#include "render/fullscreen/FSEffectManager.h"
#include "tests/render/gl/GLFixture.h"
#include "tests/support/TempDir.h"

namespace {

// A GL window, the Rendering and Game debug groups, and "globals" mounted on a fresh folder; the first
// context (which initialises the registry) is made by Start, after a test has set things up.
class EffectRegistry : public test::GLFixture {
 protected:
  void SetUp() override {
    requestAlphaBits_ = 8;
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    previous_ = gFileSystem;
    gFileSystem = &fs_;
    ClearNativePathCache();
    std::filesystem::create_directories(dir_ / "globals");
    ASSERT_TRUE(fs_.MountDirectory("globals", (dir_ / "globals").string().c_str()));
    gRenderingFeel = &rendering_;
    gGameDebugFeel = &debug_;
  }
  void TearDown() override {
    GLFixture::TearDown();  // shuts the renderer down, closing the registry
    gRenderingFeel = nullptr;
    gGameDebugFeel = nullptr;
    gFileSystem = previous_;
  }

  void Start() { ASSERT_EQ(CreateFirst(), 0); }
  // Closes and opens the registry again, as a new renderer lifetime would: the full-screen effects,
  // whose items hold counted effects of the registry, close first, as in the renderer's shutdown.
  void Restart() {
    gFSEffectManager.Close();
    gHardwareShaderManager.Close();
    gHardwareShaderManager.Init();
  }
  void PutShader(const std::string& name) {
    std::filesystem::create_directories(dir_ / "globals" / "HardwareShaders");
    test::WriteFile(dir_ / "globals" / "HardwareShaders" / name, "// " + name + "\n");
  }
  void RemoveShader(const std::string& name) {
    std::filesystem::remove(dir_ / "globals" / "HardwareShaders" / name);
  }
  // The names of the file effects in their sorted order (the built-ins, whose names begin with "#", sort
  // before them and are left out, and so are the full-screen glow's two shaders, which the glow
  // registers at the first context whether their files exist or not).
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < gHardwareShaderManager.GetEffectCount(); ++i) {
      if (gHardwareShaderManager.GetEffect(i)->IsBuiltIn()) continue;
      const char* name = gHardwareShaderManager.GetEffect(i)->GetName();
      const std::string text = name ? name : "";
      if (text == "FSE_Gauss" || text == "FSE_GlowDetection") continue;
      names.push_back(text);
    }
    return names;
  }
  int CountContaining(const std::string& text) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  CFileSystem fs_;
  CFileSystem* previous_ = nullptr;
  CRenderingFeel rendering_{FEEL_SCOPE_LOCAL, nullptr};
  CGameDebugFeel debug_{FEEL_SCOPE_LOCAL, nullptr};
};

TEST_F(EffectRegistry, ProfilesComeFromTheRenderingSettingsOrTheLatestOfTheirKind) {
  Start();
  struct Case {
    const char* what;
    int vertexOn;
    const char* vertexName;
    int pixelOn;
    const char* pixelName;
    const char* line;      // the profile line
    const char* rejected;  // a "Switching to default." line, or null
    bool vertexEnabled;
    bool pixelEnabled;
  };
  const Case cases[] = {
      {"defaults", 1, nullptr, 1, nullptr, "HSM profiles - vertex: glslv, fragment: glslf", nullptr, true,
       true},
      {"named", 1, "arbvp1", 1, "arbfp1", "HSM profiles - vertex: arbvp1, fragment: arbfp1", nullptr, true,
       true},
      {"unknown vertex name", 1, "vs_3_0", 1, nullptr, "HSM profiles - vertex: glslv, fragment: glslf",
       "Vertex profile: vs_3_0 not supported. Switching to default.", true, true},
      {"unknown pixel name", 1, nullptr, 1, "ps_3_0", "HSM profiles - vertex: glslv, fragment: glslf",
       "Pixel profile: ps_3_0 not supported. Switching to default.", true, true},
      {"pixel shaders off", 1, nullptr, 0, nullptr, "HSM profiles - vertex: unknown, fragment: unknown",
       nullptr, false, false},
      {"vertex shaders off", 0, nullptr, 1, nullptr, "HSM profiles - vertex: unknown, fragment: glslf",
       nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rendering_.Enable_vertex_shaders = c.vertexOn;
    rendering_.Enable_pixel_shaders = c.pixelOn;
    rendering_.Vertex_shader_profile.Set(c.vertexName);
    rendering_.Pixel_shader_profile.Set(c.pixelName);
    const int lines = CountContaining(c.line);
    const int switches = CountContaining("Switching to default.");
    Restart();
    EXPECT_EQ(CountContaining(c.line), lines + 1);
    EXPECT_EQ(CountContaining("Switching to default."), switches + (c.rejected ? 1 : 0));
    if (c.rejected) {
      EXPECT_EQ(CountContaining(c.rejected), 1);
    }
    EXPECT_EQ(gHardwareShaderManager.VertexShadersEnabled(), c.vertexEnabled);
    EXPECT_EQ(gHardwareShaderManager.PixelShadersEnabled(), c.pixelEnabled);
    EXPECT_EQ(gHardwareShaderManager.GetFallbackVertexProgram() != nullptr, c.vertexEnabled);
    EXPECT_EQ(gHardwareShaderManager.GetFallbackFragmentProgram() != nullptr, c.pixelEnabled);
  }
  // A setting switched off later turns its programs off too.
  rendering_.Enable_vertex_shaders = 1;
  rendering_.Enable_pixel_shaders = 1;
  Restart();
  rendering_.Enable_pixel_shaders = 0;
  EXPECT_FALSE(gHardwareShaderManager.PixelShadersEnabled());
  EXPECT_EQ(CountContaining("CG error"), 0);
}

TEST_F(EffectRegistry, TheFallbackProgramsStayBoundWithBothProfilesDisabled) {
  Start();
  gHardwareShaderManager.BindFallbackPrograms();
  EXPECT_EQ(CgGetBoundProgram(CG_GL_VERTEX), gHardwareShaderManager.GetFallbackVertexProgram());
  EXPECT_EQ(CgGetBoundProgram(CG_GL_FRAGMENT), gHardwareShaderManager.GetFallbackFragmentProgram());
  EXPECT_FALSE(CgIsStageEnabled(CG_GL_VERTEX));
  EXPECT_FALSE(CgIsStageEnabled(CG_GL_FRAGMENT));
  EXPECT_EQ(CgGetActiveGLProgram(), 0u);

  // What they draw: the position as given (no transform) and zero colour.
  glViewport(0, 0, 320, 240);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(5, 5, 0);  // moves the quad out of view unless the vertex program ignores it
  cgGLEnableProfile(gHardwareShaderManager.GetVertexProfile());
  cgGLEnableProfile(gHardwareShaderManager.GetFragmentProfile());
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glVertex2f(-0.5f, -0.5f);
  glVertex2f(0.5f, -0.5f);
  glVertex2f(0.5f, 0.5f);
  glVertex2f(-0.5f, 0.5f);
  glEnd();
  unsigned char centre[4] = {}, corner[4] = {};
  glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{0, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(corner[i], 128, 1) << "channel " << i;
  gHardwareShaderManager.BindFallbackPrograms();
  EXPECT_EQ(CgGetActiveGLProgram(), 0u);
  EXPECT_EQ(CountContaining("CG error"), 0);
}

TEST_F(EffectRegistry, LookupsCountEachHolderAndReleasesNeverDelete) {
  PutShader("Water.cg");
  Start();
  ASSERT_EQ(Names(), (std::vector<std::string>{"Water"}));
  CRenderEffect* water = gHardwareShaderManager.FindEffect("Water", false);
  gHardwareShaderManager.ReleaseEffect(water);
  EXPECT_EQ(water->GetReferenceCount(), 0);
  EXPECT_TRUE(water->IsProgrammable());
  EXPECT_FALSE(water->IsBuiltIn());

  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"Water", true}, {"water", true},        {"WATER.CG", true}, {"Water.Cg", true},
      {"Wate", false}, {"Water.cg.cg", false}, {"", false},
  };
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(no name)");
    CRenderEffect* effect = gHardwareShaderManager.FindEffect(c.name, false);
    EXPECT_EQ(effect, c.found ? water : nullptr);
    count += c.found ? 1 : 0;
    EXPECT_EQ(water->GetReferenceCount(), count);
  }
  for (int i = 0; i < count; ++i) gHardwareShaderManager.ReleaseEffect(water);
  EXPECT_EQ(water->GetReferenceCount(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Water"}));

  // No name finds "#Texture&Light"; built-in indices outside 0..16 have no effect; an empty name finds
  // the default effect only when asked to create.
  CRenderEffect* unnamed = gHardwareShaderManager.FindEffect(nullptr, false);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_STREQ(unnamed->GetName(), "#Texture&Light");
  gHardwareShaderManager.ReleaseEffect(unnamed);
  EXPECT_EQ(gHardwareShaderManager.GetBuiltInEffect(-1), nullptr);
  EXPECT_EQ(gHardwareShaderManager.GetBuiltInEffect(17), nullptr);
  EXPECT_EQ(gHardwareShaderManager.FindEffect("", true), gHardwareShaderManager.GetDefaultEffect());

  // An unknown name with the create flag becomes a counted file effect in its sorted place.
  CRenderEffect* fresh = gHardwareShaderManager.FindEffect("sky.CG", true);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->GetName(), "sky");
  EXPECT_EQ(fresh->GetReferenceCount(), 1);
  EXPECT_FALSE(fresh->IsValid());
  EXPECT_EQ(Names(), (std::vector<std::string>{"sky", "Water"}));
  EXPECT_EQ(gHardwareShaderManager.FindEffect("SKY", true), fresh);
  EXPECT_EQ(fresh->GetReferenceCount(), 2);
}

TEST_F(EffectRegistry, ARescanInsertsNewFilesSortedAndDeletesVanishedOnesNobodyHolds) {
  for (const char* name : {"delta.cg", "Bravo.cg", "notes.txt", "common.cginc"}) PutShader(name);
  Start();
  ASSERT_EQ(Names(), (std::vector<std::string>{"Bravo", "delta"}));
  CRenderEffect* bravo = gHardwareShaderManager.FindEffect("bravo", false);
  ASSERT_NE(bravo, nullptr);

  for (const char* name : {"alpha.cg", "Charlie.CG", "echo.cg"}) PutShader(name);
  RemoveShader("Bravo.cg");
  RemoveShader("delta.cg");
  gHardwareShaderManager.RefreshShaderFiles();
  // Bravo is held and stays; delta is gone; the new ones sit between the names around them.
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "echo"}));
  EXPECT_EQ(bravo->GetReferenceCount(), 1);
  CRenderEffect* echo = gHardwareShaderManager.FindEffect("echo", false);
  gHardwareShaderManager.RefreshShaderFiles();
  EXPECT_EQ(echo->GetReferenceCount(), 1);

  gHardwareShaderManager.ReleaseEffect(bravo);
  gHardwareShaderManager.RefreshShaderFiles();
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Charlie", "echo"}));
  EXPECT_EQ(CountContaining("No shader folder"), 0);
}

TEST_F(EffectRegistry, AMissingShaderFolderIsLoggedOnceAndLeavesNoFileEffect) {
  Start();
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(CountContaining("No shader folder globals\\HardwareShaders\\"), 1);
  // An empty folder is not missing.
  std::filesystem::create_directories(dir_ / "globals" / "HardwareShaders");
  gHardwareShaderManager.RefreshShaderFiles();
  EXPECT_EQ(CountContaining("No shader folder"), 1);
}

TEST_F(EffectRegistry, EffectsDeclareTheAlphaTestLevelAndWriteItsDefault) {
  PutShader("glow.cg");
  Start();
  CRenderEffect* glow = gHardwareShaderManager.FindEffect("glow", false);
  ASSERT_NE(glow, nullptr);
  CPropertyList* list = glow->GetParameterList();
  ASSERT_NE(list, nullptr);
  const CPropertyDesc* first = list->GetFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "Alpha_test_level");
  EXPECT_EQ(first->GetKindCode(), CPropertyDesc::KIND_FLOAT);
  EXPECT_EQ(first->GetNext(), nullptr);

  CHardwareShaderParamPackage package;
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.5f);
  first->ParseText(&package, "0.75");
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.75f);
  // A file effect writes only its file's defaults (none without them); the root writes 0.2.
  glow->InitParameterDefaults(package);
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.75f);
  glow->CRenderEffect::InitParameterDefaults(package);
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.2f);
  gHardwareShaderManager.ReleaseEffect(glow);
}

TEST_F(EffectRegistry, ShutdownClosesTheRegistryBeforeDeletingTheContext) {
  PutShader("Water.cg");
  Start();
  EXPECT_TRUE(gHardwareShaderManager.IsInitialised());
  ShutdownRenderer();
  EXPECT_FALSE(gHardwareShaderManager.IsInitialised());
  EXPECT_EQ(gHardwareShaderManager.GetEffectCount(), 0);
  const std::vector<std::string> lines = Lines();
  int closing = -1, deleting = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].rfind("Closing Hardware shader manager: done in ", 0) == 0) closing = i;
    if (lines[i].rfind("Deleting rendering context: done in ", 0) == 0) deleting = i;
  }
  EXPECT_GE(closing, 0);
  EXPECT_GT(deleting, closing);
}

}  // namespace
