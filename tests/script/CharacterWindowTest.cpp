// The character window on a GL context of SDL's offscreen video (Mesa llvmpipe), with the demo box
// mesh loaded through a template that carries an associated camera: what the window sets up around its
// drawing (its own viewport, light, the template's shadow setting), that it draws only with object,
// screen and camera, and that a box deleted from a script leaves it safely; and the shader element on
// the renderer's effect registry.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/time/GlobalTimer.h"
#include "mesh/MeshTemplate.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderContext.h"
#include "render/lights/LightSource.h"
#include "render/textures/RenderStatistics.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "script/LuaSystem.h"
#include "script/ui/UserInterfaceCharacterWindow.h"
#include "script/ui/UserInterfaceElementShader.h"
#include "script/ui/UserInterfaceScreen.h"
#include "tests/app/settings/SettingsFixture.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

std::string DataBoxMesh() {
  std::ifstream in(std::string(ENGINE_DATA_DIR) + "/templates/props/box.mesh", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CharacterWindow : public test::SettingsFixture {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    SettingsFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"windows", kWidth, kHeight, false, 32}, nullptr))
        << platform::GetVideoError();
    gGame.glContext = CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false);
    ASSERT_EQ(gGame.glContext, 0);
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    glViewport(0, 0, kWidth, kHeight);

    Put("templates/props/box.mesh", DataBoxMesh());
    Put("templates/props/box.tmpdata",
        "template\n    Type 8\n    Name Box\n    Version 1\n    Format_version 6\n  end-variables\n"
        "animations\nend-animations\n\n"
        "meshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\nmeshes-end\n\n"
        "material-params\nend-material-params\n"
        "num-of-associated-cameras 1\n"
        "  associated_camera front 0 0 0 0 0 0 60 1\n");
    ASSERT_TRUE(fs_.MountDirectory("templates", Path("templates").c_str()));
    Put("globals/scripts/.keep", "");
    Put("scenes/.keep", "");
    fs_.MountDirectory("scenes", Path("scenes").c_str());
    RegisterScenePropertyLists();
    InitPropertyLists();
    objects_ = std::make_unique<CObjectManager>();
    objects_->CreateSceneRoot();
    tmpl_ = std::make_unique<CMeshTemplate>(17, "Box", "templates\\props\\box.tmpdata");
    tmpl_->SetDefaults();
    tmpl_->ReadData();
    ASSERT_TRUE(tmpl_->IsLoaded());
    box_ = tmpl_->CreateObject();
    ASSERT_NE(box_, nullptr);
    objects_->AddObject(box_, nullptr);
    box_->Rename("DemoBox");
    // Mesh objects have no script class of their own yet.
    box_->LUA_class.Set("CBaseObject");
    gLua.Start(0);
    gLua.PushObject(box_);
    lua_setglobal(gLua.GetState(), "box");
    Run("screen = CLEUserInterfaceScreen:new() w = CLEUserInterfaceCharacterWindow:new()\n"
        "w:SetPosition(256, 192) w:SetSize(512, 384) screen:Add(w)");
    window = Object<CLEUserInterfaceCharacterWindow>("w");
    screen = Object<CLEUserInterfaceScreen>("screen");
  }
  void TearDown() override {
    if (gLua.GetState()) Run("screen:delete()");
    gLua.Close();
    gLua.SetRunFlag(false);
    objects_.reset();
    tmpl_.reset();
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    gGame.glContext = -1;
    gGame.displayWidth = gGame.displayHeight = 0;
    SettingsFixture::TearDown();
    platform::SetPerformanceClock(nullptr);
  }
  void Run(const std::string& text) { ASSERT_EQ(gLua.DoString(text.c_str()), 0) << text; }
  template <typename T>
  T* Object(const char* global) {
    lua_getglobal(gLua.GetState(), global);
    void* p = tolua_getusertype(gLua.GetState(), -1, nullptr);
    lua_pop(gLua.GetState(), 1);
    return static_cast<T*>(static_cast<CLuaElement*>(p));
  }
  void Draw() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen->Render();
  }

  platform::CManualClock clock_{1'000'000, 1'000'000};
  platform::CMainWindow window_;
  std::unique_ptr<CObjectManager> objects_;
  std::unique_ptr<CMeshTemplate> tmpl_;
  CBaseObject* box_ = nullptr;
  CLEUserInterfaceCharacterWindow* window = nullptr;
  CLEUserInterfaceScreen* screen = nullptr;
};

TEST_F(CharacterWindow, DrawsOnlyWithObjectAndCameraAndRestoresWhatItChanges) {
  ASSERT_NE(window, nullptr);
  // No object, then no camera: nothing reaches the object.
  Draw();
  Run("w:SetCharacter(box)");
  Draw();
  EXPECT_EQ(window->GetDrawCount(), 0);

  Run("w:SetAssociatedCamera('front') w:SetAmbient(0.5, 0.25, 0.125) w:SetLightDir(0, 90, 0)");
  ASSERT_TRUE(window->HasCamera());
  EXPECT_FLOAT_EQ(window->GetZoom(), 60);
  tmpl_->Dynamic_shadow = 2;
  Draw();
  EXPECT_EQ(window->GetDrawCount(), 1);
  // The template's shadow setting is back; the box did not stay on the visible list.
  EXPECT_EQ(tmpl_->Dynamic_shadow, 2);
  EXPECT_FALSE(objects_->GetVisibleList().Contains(box_));
  // The window's light is directional along its rotated Z axis.
  EXPECT_EQ(window->GetLight().position.w, 0.0f);
  EXPECT_NEAR(window->GetLight().position.x, 1.0f, 1e-5);
  // The screen's viewport is the whole window again.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  // Nothing was drawn outside the window's rectangle (a corner of the window stays black).
  std::vector<uint8_t> pixel(4);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CharacterWindow, ABoxDeletedFromAScriptLeavesTheWindowAndDrawingGoesOn) {
  ASSERT_NE(window, nullptr);
  Run("w:SetCharacter(box) w:SetAssociatedCamera('front')");
  Draw();
  EXPECT_EQ(window->GetDrawCount(), 1);
  Run("gObjectManager:DeleteObject(box)");
  EXPECT_EQ(window->GetObject(), nullptr);
  EXPECT_FALSE(window->HasCamera());
  box_ = nullptr;
  Draw();
  Draw();
  EXPECT_EQ(window->GetDrawCount(), 1);
}

TEST_F(CharacterWindow, AShaderElementFindsItsEffectByNameAndDrawsOneQuadWithIt) {
  Run("e = CLEUserInterfaceElementShader:new() e:SetSize(512, 384) screen:Add(e) e:SetShader(nil)");
  auto* shader = Object<CLEUserInterfaceElementShader>("e");
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->GetEffect(), nullptr);
  EXPECT_STREQ(shader->GetEffect()->GetName(), "#Texture&Light");
  Run("e:SetShader('NoSuchEffect')");
  EXPECT_EQ(shader->GetEffect(), nullptr);
  const int before = gRenderStatistics.primitives;
  Draw();
  EXPECT_EQ(gRenderStatistics.primitives - before, 0);  // the window draws nothing either
  Run("e:SetShader('#Texture&ConstantColor') e:SetShaderParameter('NoSuchParameter', '1')");
  ASSERT_NE(shader->GetEffect(), nullptr);
  const int drawn = gRenderStatistics.primitives;
  Draw();
  EXPECT_EQ(gRenderStatistics.primitives - drawn, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
