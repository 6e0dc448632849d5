// The character window on a GL context of SDL's offscreen video (Mesa llvmpipe), with the demo box
// mesh loaded through a template that carries an associated camera: what the window sets up around its
// drawing (its own viewport, light, the template's shadow setting), that it draws only with object,
// screen and camera, and that a box deleted from a script leaves it safely; a lit box built here read
// back from the frame: inside the window's rectangle only, each face as bright as the window's light
// and ambient make it, turned by the window's rotation, the same wherever the object stands; and the
// shader element on the renderer's effect registry.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderContext.h"
#include "render/lights/LightSource.h"
#include "render/textures/RenderStatistics.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "script/LuaSystem.h"
#include "tests/core/settings/SettingsFixture.h"
#include "ui/UserInterfaceCharacterWindow.h"
#include "ui/UserInterfaceElementShader.h"
#include "ui/UserInterfaceScreen.h"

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
    RegisterMeshLayer();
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

namespace {

// Grey levels of a white box: ambient 0.3 alone, and ambient plus a white light head-on (saturated).
constexpr int kDark = 77;
constexpr int kLit = 255;

struct Rgb {
  int r, g, b;
};

// A box of the given half extents about the origin with a normal per face (24 corners, 12 triangles,
// counter-clockwise seen from outside), drawn lit with one white texture.
void MakeLitBox(CMeshData& mesh, const CVector3& half) {
  struct Face {
    CVector3 n, u, v;  // u x v = n
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  mesh.AllocateVertices(24, false, false);
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; ++f) {
    const Face& face = faces[f];
    for (int k = 0; k < 4; ++k) {
      const float su = signs[k][0], sv = signs[k][1];
      const float x = (face.n.x + su * face.u.x + sv * face.v.x) * half.x;
      const float y = (face.n.y + su * face.u.y + sv * face.v.y) * half.y;
      const float z = (face.n.z + su * face.u.z + sv * face.v.z) * half.z;
      mesh.vertices[static_cast<size_t>(f * 4 + k)] = {
          x, y, z, face.n.x, face.n.y, face.n.z, (su + 1) / 2, (sv + 1) / 2};
    }
    const uint16_t base = static_cast<uint16_t>(f * 4);
    mesh.triangles.push_back({{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}});
    mesh.triangles.push_back({{base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)}});
  }
  mesh.boundingBox = CBoundingBox(CVector3(-half.x, -half.y, -half.z), half);
  CMeshMaterial material;
  material.textureName = "white.tga";
  material.shaderName = "#Texture&Light";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = 12;
  mesh.materials.push_back(material);
}

// The character window of the fixture (screen pixels 64..192 by 48..144 with y up) showing a white lit
// box built here, seen through the template's camera "front": at the box's origin, angles (0, 0, 0),
// framing size 2 (half the window's height shows two units at the orbit's centre).
class CharacterWindowPicture : public CharacterWindow {
 protected:
  void SetUp() override {
    CharacterWindow::SetUp();
    if (HasFatalFailure()) return;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    if (window) window->InvalidateObject(lit_.get());
    lit_.reset();
    litTemplate_.reset();
    if (texture_) glDeleteTextures(1, &texture_);
    CharacterWindow::TearDown();
  }
  // Shows a new box of the given half extents in the window, the camera set.
  CMeshObject& Show(const CVector3& half) {
    if (lit_) window->InvalidateObject(lit_.get());
    lit_.reset();
    litTemplate_ = std::make_unique<CMeshTemplate>(18, "LitBox", "templates\\props\\litbox.tmpdata");
    litTemplate_->SetDefaults();
    MakeLitBox(litTemplate_->GetMesh(), half);
    CMeshTemplate::AssociatedCamera camera;
    camera.framingSize = 2.0f;
    camera.id = 0;
    std::snprintf(camera.name, sizeof camera.name, "front");
    litTemplate_->AddAssociatedCamera(camera);
    // A second camera whose orbit centre is one unit along the box's x axis, turned 45 degrees.
    camera.position = Vector(1, 0, 0, 1);
    camera.target = Vector(0, 45, 0, 1);
    camera.id = 1;
    std::snprintf(camera.name, sizeof camera.name, "offset");
    litTemplate_->AddAssociatedCamera(camera);
    litTemplate_->PrepareData();
    for (int i = 0; i < litTemplate_->GetRenderItemCount(); ++i)
      litTemplate_->GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(texture_);
    lit_ = std::make_unique<CMeshObject>();
    lit_->SetTemplate(litTemplate_.get());
    lit_->SetPosition(0.0f, 0.0f, 0.0f);
    window->SetCharacter(lit_.get());
    window->SetAssociatedCamera("front");
    EXPECT_TRUE(window->HasCamera());
    return *lit_;
  }
  // One frame of the screen.
  void Frame() {
    ++gGame.CurrentFrame;
    Draw();
  }
  static Rgb Pixel(int x, int y) {
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static ::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected) {
    if (std::abs(actual.r - expected.r) <= 3 && std::abs(actual.g - expected.g) <= 3 &&
        std::abs(actual.b - expected.b) <= 3)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not (" << expected.r << ", "
           << expected.g << ", " << expected.b << ")";
  }
  static Rgb Grey(int level) { return {level, level, level}; }

  static constexpr int kCentreX = 128, kCentreY = 96;
  GLuint texture_ = 0;
  std::unique_ptr<CMeshTemplate> litTemplate_;
  std::unique_ptr<CMeshObject> lit_;
};

TEST_F(CharacterWindowPicture, ABoxLargerThanTheViewFillsTheWindowsRectangleAndNothingElse) {
  ASSERT_NE(window, nullptr);
  Show(CVector3(10, 10, 0.5f));  // its front face covers the whole view
  Frame();
  EXPECT_EQ(window->GetDrawCount(), 1);
  // Just inside each edge of the rectangle the lit face shows; just outside the frame stays black.
  const int inside[][2] = {
      {kCentreX, kCentreY}, {65, kCentreY}, {190, kCentreY}, {kCentreX, 49}, {kCentreX, 142}};
  for (const auto& p : inside) EXPECT_TRUE(Near(Pixel(p[0], p[1]), Grey(kLit))) << p[0] << ", " << p[1];
  const int outside[][2] = {{62, kCentreY},  {194, kCentreY}, {kCentreX, 46},
                            {kCentreX, 146}, {2, 2},          {250, 186}};
  for (const auto& p : outside) EXPECT_TRUE(Near(Pixel(p[0], p[1]), Grey(0))) << p[0] << ", " << p[1];
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CharacterWindowPicture, TheFrontFaceTakesTheWindowsAmbientAndItsLightByTheLightsDirection) {
  ASSERT_NE(window, nullptr);
  struct Case {
    CVector3 direction;  // the light's angles; (0, 0, 0) lights from the camera's side
    Rgb colour;          // of the light, in hundredths
    Rgb ambient;         // in hundredths; 30 is the window's own
    Rgb expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {100, 100, 100}, {30, 30, 30}, Grey(kLit)},
      {{0, 0, 0}, {50, 50, 50}, {30, 30, 30}, Grey(204)},         // 0.3 + 0.5
      {{0, 60, 0}, {50, 50, 50}, {30, 30, 30}, Grey(140)},        // 0.3 + 0.5 cos 60
      {{0, 90, 0}, {100, 100, 100}, {30, 30, 30}, Grey(kDark)},   // grazing: ambient alone
      {{0, 180, 0}, {100, 100, 100}, {30, 30, 30}, Grey(kDark)},  // from behind
      {{90, 0, 0}, {100, 100, 100}, {30, 30, 30}, Grey(kDark)},
      {{0, 180, 0}, {100, 100, 100}, {10, 20, 30}, {26, 51, 77}},
      {{0, 0, 0}, {40, 20, 0}, {10, 20, 30}, {128, 102, 77}},
  };
  Show(CVector3(10, 10, 0.5f));
  for (const Case& c : cases) {
    window->SetLightDir(c.direction.x, c.direction.y, c.direction.z);
    window->SetLightColor(c.colour.r / 100.0f, c.colour.g / 100.0f, c.colour.b / 100.0f);
    window->SetAmbient(c.ambient.r / 100.0f, c.ambient.g / 100.0f, c.ambient.b / 100.0f);
    Frame();
    EXPECT_TRUE(Near(Pixel(kCentreX, kCentreY), c.expected))
        << c.direction.x << " " << c.direction.y << " " << c.direction.z << " light " << c.colour.r;
  }
}

TEST_F(CharacterWindowPicture, TurningTheWindowsRotationTurnsTheBoxOnScreen) {
  ASSERT_NE(window, nullptr);
  // 2.4 wide, 1.8 high, 0.8 deep. From the front it shows 2.4 by 1.8 (33 by 25 pixels either way of the
  // centre), from a side 0.8 by 1.8 (15 by 33 pixels), from below 2.4 by 0.8 (38 by 13 pixels).
  struct Case {
    CVector3 rotation, light;
    int centre, right, up;  // grey levels at the centre, 24 pixels right of it and 29 pixels above it
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, kLit, kLit, 0},
      {{0, 0, 0}, {0, 180, 0}, kDark, kDark, 0},
      {{0, 90, 0}, {0, 90, 0}, kLit, 0, kLit},  // the side the light falls on
      {{0, 90, 0}, {0, 0, 0}, kDark, 0, kDark},
      {{0, 270, 0}, {0, 90, 0}, kDark, 0, kDark},  // the other side, away from the light
      {{0, 180, 0}, {0, 180, 0}, kLit, kLit, 0},   // the back
      {{90, 0, 0}, {90, 0, 0}, kLit, kLit, 0},     // from below
      {{90, 0, 0}, {0, 0, 0}, kDark, kDark, 0},
  };
  CMeshObject& box = Show(CVector3(1.2f, 0.9f, 0.4f));
  for (int placed = 0; placed < 2; ++placed) {
    // Camera and light follow the object: moved and turned in the scene it looks the same.
    if (placed) {
      box.SetPosition(4000.0f, 5.0f, 4000.0f);
      box.SetRotation(CVector3(0, 150, 0));
    }
    for (const Case& c : cases) {
      window->SetCameraRotation(c.rotation);
      window->SetLightDir(c.light.x, c.light.y, c.light.z);
      Frame();
      const std::string where = std::to_string(placed) + ": rotation " + std::to_string(c.rotation.x) + " " +
                                std::to_string(c.rotation.y) + " light " + std::to_string(c.light.x) + " " +
                                std::to_string(c.light.y);
      EXPECT_TRUE(Near(Pixel(kCentreX, kCentreY), Grey(c.centre))) << where;
      EXPECT_TRUE(Near(Pixel(kCentreX + 24, kCentreY), Grey(c.right))) << where;
      EXPECT_TRUE(Near(Pixel(kCentreX - 24, kCentreY), Grey(c.right))) << where;
      EXPECT_TRUE(Near(Pixel(kCentreX, kCentreY + 29), Grey(c.up))) << where;
      EXPECT_TRUE(Near(Pixel(kCentreX, kCentreY - 29), Grey(c.up))) << where;
    }
  }
}

TEST_F(CharacterWindowPicture, TheTemplatesCameraPositionAndAnglesAddToTheWindowsRotation) {
  ASSERT_NE(window, nullptr);
  Show(CVector3(1.2f, 0.9f, 0.4f));
  window->SetAssociatedCamera("offset");
  ASSERT_TRUE(window->HasCamera());
  struct Case {
    float rotation;  // the window's, about y; with the camera's 45 the view from the front or the back
    int x;           // a pixel column the box covers (33 pixels either way of its middle)
    int clear;       // a column it would cover if it stood at the orbit's centre
  };
  // The box's middle is 27 pixels left of the centre seen from the front, right of it from the back.
  const Case cases[] = {{-45, kCentreX - 45, kCentreX + 15}, {135, kCentreX + 45, kCentreX - 15}};
  for (const Case& c : cases) {
    window->SetCameraRotation(0, c.rotation, 0);
    window->SetLightDir(0, c.rotation + 45, 0);
    Frame();
    EXPECT_TRUE(Near(Pixel(c.x, kCentreY), Grey(kLit))) << c.rotation;
    EXPECT_TRUE(Near(Pixel(c.clear, kCentreY), Grey(0))) << c.rotation;
  }
}

// A character shown with its current weapon: the weapon, held one and a half units to the side by its hand
// offset, is drawn in the window too, and not while the character holds none.
TEST_F(CharacterWindowPicture, ACharactersCurrentWeaponIsDrawnWithIt) {
  ASSERT_NE(window, nullptr);
  RegisterCharacterLayer();
  InitPropertyLists();
  const auto lit = [this](CMeshTemplate& tmpl, const CVector3& half) {
    MakeLitBox(tmpl.GetMesh(), half);
    tmpl.PrepareData();
    for (int i = 0; i < tmpl.GetRenderItemCount(); ++i)
      tmpl.GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(texture_);
  };
  CBaseCharacterTemplate heroTemplate(19, "Hero", "templates\\people\\hero.tmpdata");
  heroTemplate.SetDefaults();
  lit(heroTemplate, CVector3(0.3f, 0.3f, 0.3f));
  CMeshTemplate::AssociatedCamera camera;
  camera.framingSize = 2.0f;
  camera.id = 0;
  std::snprintf(camera.name, sizeof camera.name, "front");
  heroTemplate.AddAssociatedCamera(camera);
  CWeaponTemplate gun(20, "Gun", "templates\\props\\gun.tmpdata");
  gun.SetDefaults();
  gun.OnGoToHandOffset = Vector(1.5f, 0.0f, 0.0f, 1.0f);
  lit(gun, CVector3(0.3f, 0.3f, 0.3f));
  {
    auto hero = std::make_unique<CBaseCharacterObject>();
    hero->SetTemplate(&heroTemplate);
    auto* pistol = new CWeaponObject();
    pistol->SetTemplate(&gun);
    hero->AddChild(pistol);
    hero->TakeItem(pistol, true);
    window->SetCharacter(hero.get());
    window->SetAssociatedCamera("front");
    ASSERT_TRUE(window->HasCamera());
    const auto weaponShows = [] {
      return !Near(Pixel(kCentreX + 36, kCentreY), Grey(0)) || !Near(Pixel(kCentreX - 36, kCentreY), Grey(0));
    };
    Frame();
    EXPECT_FALSE(Near(Pixel(kCentreX, kCentreY), Grey(0)));  // the character
    EXPECT_FALSE(weaponShows());
    hero->SetCurrentWeapon(pistol, false);
    Frame();
    EXPECT_TRUE(weaponShows());
    window->InvalidateObject(hero.get());
  }
}

}  // namespace
