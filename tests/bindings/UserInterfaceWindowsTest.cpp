// The character window, the map window, the shader element, the unicode helper and the sound material
// as scripts reach them, on a real Lua 5.1 state without GL: their bindings with defaults, overloads and
// messages, the window's camera and light matrices, the indicator alpha, token walks and the material's
// variables, and the combined opening of the packages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bindings/ScriptPackages.h"
#include "core/data/GameStrings.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/SceneHooks.h"
#include "sound/EAXPresets.h"
#include "tests/script/ScriptFixture.h"
#include "ui/UserInterfaceCharacterWindow.h"
#include "ui/UserInterfaceElementShader.h"
#include "ui/UserInterfaceMapWindow.h"
#include "ui/UserInterfaceText.h"

namespace {

class Windows : public test::ScriptFixture {
 protected:
  // The objects go to scripts typed by their class, through the scene's hooks (no object manager here).
  void SetUp() override {
    ScriptFixture::SetUp();
    InstallSceneObjectHooks();
  }
  void TearDown() override {
    gGameStrings.Clear();
    ScriptFixture::TearDown();
  }
  template <typename T>
  T* Object(const char* global) {
    lua_getglobal(L(), global);
    void* p = tolua_getusertype(L(), -1, nullptr);
    lua_pop(L(), 1);
    return static_cast<T*>(static_cast<CLuaElement*>(p));
  }
  std::string Error(const std::string& text) {
    Run("local ok, message = pcall(function() " + text +
        " end)\n"
        "result = ok and 'ok' or tostring(message)");
    return Global("result");
  }
  ::testing::AssertionResult Fails(const std::string& code, const std::string& part) {
    const std::string message = Error(code);
    if (message.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << code << " -> " << message;
  }
  // Sets the global to a script-owned copy of the value.
  template <typename T>
  void SetValue(const char* name, const T& value, const char* type) {
    gLua.PushObject(new T(value), type, true);
    lua_setglobal(L(), name);
  }
  void SetObject(const char* name, CBaseObject* object) {
    gLua.PushObject(object);
    lua_setglobal(L(), name);
  }
};

void ExpectNear(const CVector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-3);
  EXPECT_NEAR(v.y, y, 1e-3);
  EXPECT_NEAR(v.z, z, 1e-3);
}

// ---- character window

// A mesh object whose template holds one associated camera, "front": at (0, 5, 0), angles (10, 0, 0),
// framing size 40.
struct CShownBox {
  CShownBox() {
    CMeshTemplate::AssociatedCamera camera;
    camera.position = Vector(0, 5, 0, 1);
    camera.target = Vector(10, 0, 0, 1);
    camera.framingSize = 40;
    camera.id = 1;
    std::snprintf(camera.name, sizeof camera.name, "front");
    meshTemplate.AddAssociatedCamera(camera);
    box.baseTemplate = &meshTemplate;
    // Mesh objects have no script class of their own yet.
    box.LUA_class.Set("CBaseObject");
  }
  ~CShownBox() { box.baseTemplate = nullptr; }
  CMeshTemplate meshTemplate;
  CMeshObject box;
};

TEST_F(Windows, ACharacterWindowKeepsOnlyMeshObjectsAndTakesItsCameraFromTheirTemplate) {
  CShownBox shown;
  CBaseObject plain;
  SetObject("box", &shown.box);
  SetObject("plain", &plain);
  Run("w = CLEUserInterfaceCharacterWindow:new() w:SetCharacter(plain)");
  auto* window = Object<CLEUserInterfaceCharacterWindow>("w");
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->GetTag(), "CLEUserInterfaceCharacterWindow");
  EXPECT_EQ(window->GetObject(), nullptr);
  // Without object no camera is found.
  Run("w:SetAssociatedCamera('front')");
  EXPECT_FALSE(window->HasCamera());

  Run("w:SetCharacter(box) w:SetAssociatedCamera('nothing')");
  EXPECT_EQ(window->GetObject(), &shown.box);
  EXPECT_FALSE(window->HasCamera());
  Run("w:SetAssociatedCamera('FRONT')");
  ASSERT_TRUE(window->HasCamera());
  EXPECT_FLOAT_EQ(window->GetFieldOfView(), 60);  // the default field of view
  EXPECT_FLOAT_EQ(window->GetZoom(), 40);         // the camera's own framing size
  Run("w:SetAssociatedCamera('front', 45, 7)");
  EXPECT_FLOAT_EQ(window->GetFieldOfView(), 45);
  EXPECT_FLOAT_EQ(window->GetZoom(), 7);
  // A nil name changes nothing.
  EXPECT_EQ(Error("w:SetAssociatedCamera(nil)"), "ok");
  EXPECT_TRUE(window->HasCamera());

  // Nothing is drawn without a screen (and no GL is touched).
  window->RenderContent();
  EXPECT_EQ(window->GetDrawCount(), 0);

  // Another object leaves it shown; the shown object is forgotten, by script and by its destruction.
  Run("w:InvalidateObject(plain)");
  EXPECT_EQ(window->GetObject(), &shown.box);
  Run("w:InvalidateObject(box)");
  EXPECT_EQ(window->GetObject(), nullptr);
  {
    CShownBox doomed;
    SetObject("doomed", &doomed.box);
    Run("w:SetCharacter(doomed)");
    EXPECT_EQ(window->GetObject(), &doomed.box);
  }
  EXPECT_EQ(window->GetObject(), nullptr);
  Run("w:SetCharacter(box) w:SetCharacter(nil)");
  EXPECT_EQ(window->GetObject(), nullptr);
  Run("w:delete()");
}

TEST_F(Windows, TheCameraRotationOverloadsTheLightAndTheTimeFlag) {
  Run("w = CLEUserInterfaceCharacterWindow:new() w:SetCameraRotation(1, 2, 3)");
  auto* window = Object<CLEUserInterfaceCharacterWindow>("w");
  ExpectNear(window->GetCameraRotation(), 1, 2, 3);
  SetValue("v", CVector3(4, 5, 6), "CVector3");
  Run("w:SetCameraRotation(v)");
  ExpectNear(window->GetCameraRotation(), 4, 5, 6);
  EXPECT_TRUE(Fails("w:SetCameraRotation(nil)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("w:SetCameraRotation(1, 2)", "error in function 'SetCameraRotation'."));
  EXPECT_TRUE(Fails("CLEUserInterfaceCharacterWindow.SetCameraRotation(nil, 1, 2, 3)",
                    "invalid 'self' in function 'SetCameraRotation'"));
  ExpectNear(window->GetCameraRotation(), 4, 5, 6);

  // Ambient 0.3 grey until set; colours take alpha 1.
  EXPECT_FLOAT_EQ(window->GetAmbient().x, 0.3f);
  EXPECT_FLOAT_EQ(window->GetAmbient().w, 1.0f);
  Run("w:SetAmbient(0.1, 0.2, 0.4) w:SetLightColor(1, 0.5, 0.25) w:SetLightDir(0, 90, 0) "
      "w:UseGameSystemTime(1)");
  EXPECT_FLOAT_EQ(window->GetAmbient().z, 0.4f);
  EXPECT_FLOAT_EQ(window->GetLight().currentColour.y, 0.5f);
  EXPECT_FLOAT_EQ(window->GetLight().currentColour.w, 1.0f);
  EXPECT_TRUE(window->UsesSystemTime());
  Run("w:UseGameSystemTime(nil)");
  EXPECT_FALSE(window->UsesSystemTime());
  EXPECT_TRUE(Fails("w:SetAmbient(1, 2)", "error in function 'SetAmbient'."));
  Run("w:delete()");
}

TEST_F(Windows, EulerMatricesSplitBackIntoTheirAnglesAndTheCameraFollowsTheObject) {
  // A table of angle triples that come back unchanged (within [0, 360)).
  const CVector3 triples[] = {{30, 40, 50}, {0, 0, 0}, {350, 20, 10}, {10, 300, 5}};
  for (const CVector3& t : triples) {
    CVector3 position, angles;
    CLEUserInterfaceCharacterWindow::SplitMatrix(
        CLEUserInterfaceCharacterWindow::EulerMatrix(t.x, t.y, t.z, CVector3(1, 2, 3)), position, angles);
    ExpectNear(position, 1, 2, 3);
    ExpectNear(angles, t.x, t.y, t.z);
  }
  // Straight up the Y axis: b is 90 degrees.
  CVector3 position, angles;
  CLEUserInterfaceCharacterWindow::SplitMatrix(
      CLEUserInterfaceCharacterWindow::EulerMatrix(0, 90, 0, CVector3(0, 0, 0)), position, angles);
  EXPECT_NEAR(angles.y, 90, 1e-3);
  // A roll of 180 turns into the equivalent triple with c 0 or 360.
  CLEUserInterfaceCharacterWindow::SplitMatrix(
      CLEUserInterfaceCharacterWindow::EulerMatrix(0, 0, 180, CVector3(0, 0, 0)), position, angles);
  ExpectNear(angles, 180, 180, 0);

  // The camera of the window rides on the object: rotation (0, 90, 0) on a camera looking along the
  // object's axis turns it to the side, at the camera's offset moved by the object.
  CShownBox shown;
  shown.box.renderMatrix = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 50, 1);
  CLEUserInterfaceCharacterWindow window;
  window.SetCharacter(&shown.box);
  window.SetAssociatedCamera("front");
  window.SetCameraRotation(-10, 90, 0);  // cancels the camera's own pitch of 10
  CLEUserInterfaceCharacterWindow::SplitMatrix(window.CameraWorldMatrix(), position, angles);
  ExpectNear(position, 100, 5, 50);
  EXPECT_NEAR(angles.y, 90, 1e-3);
  // The light points along its rotated Z axis, as a direction (w 0).
  window.SetLightDir(0, 90, 0);
  const Matrix light = window.LightMatrix();
  EXPECT_NEAR(light.m[3][0], 1, 1e-5);
  EXPECT_NEAR(light.m[3][2], 0, 1e-5);
  EXPECT_EQ(light.m[3][3], 0.0f);
}

// ---- map window

TEST_F(Windows, TheIndicatorAlphaFadesWithDistanceAndNearTheMapsEdges) {
  const CVector2 map(200, 200);
  const struct {
    float x, y, distance, fade, margin, nearRange, farRange, alpha;
  } rows[] = {
      {100, 100, 15, 0, 0, 10, 20, 0.5f},   // halfway between near and far
      {100, 100, 25, 0, 0, 10, 20, 0.0f},   // beyond far: not drawn
      {100, 100, 5, 0, 0, 10, 20, 1.0f},    // inside near
      {100, 100, 500, 0, 0, 20, 20, 1.0f},  // far not above near: no distance fade
      {1.5f, 100, 0, 3, 0, 0, 0, 0.5f},     // half the fade band in from the edge
      {100, 198.5f, 0, 3, 0, 0, 0, 0.5f},   // the same at the bottom edge
      {1.5f, 100, 0, 3, 2, 0, 0, 0.0f},     // inside the margin
      {3.5f, 100, 0, 3, 2, 0, 0, 0.5f},     // half the band past the margin
      {1.0f, 100, 0, 0, 0, 0, 0, 1.0f},     // no band, no margin
  };
  for (const auto& r : rows) {
    const float a = CLEUserInterfaceHWMapWindow::IndicatorAlpha(r.x, r.y, r.distance, map, r.fade, r.margin,
                                                                r.nearRange, r.farRange);
    EXPECT_NEAR(std::max(a, 0.0f), r.alpha, 1e-5) << r.x << " " << r.y << " " << r.distance;
  }
  const CVector2 p = CLEUserInterfaceHWMapWindow::MapPoint(CVector2(100, 100), 0, 1, 2, 10, 5);
  EXPECT_FLOAT_EQ(p.x, 110);  // 2 x (0 x 10 + 1 x 5) + 100
  EXPECT_FLOAT_EQ(p.y, 80);   // 2 x (0 x 5 - 1 x 10) + 100
}

TEST_F(Windows, RenderEnemyIndicatorsDrawsNoneWithoutCharactersOrIndicatorAndRefusesNilVectors) {
  SetValue("c", CVector2(100, 100), "CVector2");
  SetValue("s", CVector2(200, 200), "CVector2");
  SetValue("o", CVector3(0, 0, 0), "CVector3");
  Run("m = CLEUserInterfaceHWMapWindow:new() pic = CLEUserInterfacePicture:new(nil)");
  auto* map = Object<CLEUserInterfaceHWMapWindow>("m");
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s, 0)"), "ok");
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s, 0, 3, 0, o, 10, 20)"), "ok");
  EXPECT_EQ(map->GetLastIndicatorCount(), 0);
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, nil, s, 0, 3, 0, o)"), "ok");
  EXPECT_TRUE(Fails("m:RenderEnemyIndicators(nil, 1, 0, 1, pic, s, 0)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("m:RenderEnemyIndicators(c, 1, 0, 1, pic, nil, 0)", "error (nil passed as reference)"));
  EXPECT_TRUE(
      Fails("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s)", "error in function 'RenderEnemyIndicators'."));
  EXPECT_TRUE(Fails("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s, 0, 3, 0, o, 1, 2, 3)",
                    "error in function 'RenderEnemyIndicators'."));
  Run("m:delete() pic:delete()");
}

// ---- shader element

TEST_F(Windows, AShaderElementStoresTilingAndTimeAndAnUnknownEffectDrawsNothing) {
  Run("e = CLEUserInterfaceElementShader:new()");
  auto* shader = Object<CLEUserInterfaceElementShader>("e");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetEffect(), nullptr);
  Run("e:SetTextureTiling(2, 3) e:SetTimeScale(0, 2)");
  EXPECT_FLOAT_EQ(shader->TilingU(), 2);
  EXPECT_FLOAT_EQ(shader->TilingV(), 3);
  // Time scale 0 and offset 2: the effect always sees time 2.
  EXPECT_FLOAT_EQ(shader->EffectTime(0), 2);
  EXPECT_FLOAT_EQ(shader->EffectTime(1234.5), 2);
  Run("e:SetTextureTiling() e:SetTimeScale()");
  EXPECT_FLOAT_EQ(shader->TilingU(), 1);
  EXPECT_FLOAT_EQ(shader->TilingV(), 1);
  EXPECT_FLOAT_EQ(shader->TimeScale(), 1);
  EXPECT_FLOAT_EQ(shader->TimeOffset(), 0);
  // No effect registry running: no name is found, and nothing is drawn.
  Run("e:SetShader('NoSuchEffect') e:SetShaderParameter('Color', '1 0 0 1') e:SetShaderParameter(nil, nil)");
  EXPECT_EQ(shader->GetEffect(), nullptr);
  shader->RenderContent();
  EXPECT_TRUE(Fails("e:SetTimeScale('x')", "error in function 'SetTimeScale'."));
  Run("e:delete()");
}

// ---- texts, the unicode helper and the sound material

TEST_F(Windows, SetGameTextOfAMissingKeyReturnsNilAndShowsTheMessage) {
  Run("t = CLEUserInterfaceText:new('x') r = t:SetGameText('nokey')");
  EXPECT_EQ(Global("r"), "nil");
  EXPECT_EQ(Object<CLEUserInterfaceText>("t")->GetText(), u"String: nokey not found");
  Run("t:delete()");
}

TEST_F(Windows, TheUnicodeHelperBindingsWalkTokensAndCutALongTokenToItsBuffer) {
  gGameStrings.Add("pair", u"a\t\tb\r\n");
  gGameStrings.Add("long", std::u16string(1500, u'x').c_str());
  Run("h = CLEUIUnicodeHelper:new() n0 = h:NextToken()\n"
      "opened = h:OpenGameString('pair') t1 = h:NextToken() t2 = h:NextToken() t3 = h:NextToken()\n"
      "t4 = h:NextToken() missing = h:OpenGameString('absent') none = h:OpenGameString(nil)");
  EXPECT_EQ(Global("n0"), "nil");
  EXPECT_EQ(Global("opened"), "1");
  EXPECT_EQ(Global("t1"), "a");
  EXPECT_EQ(Global("t2"), "b");
  EXPECT_EQ(Global("t3"), "nil");
  EXPECT_EQ(Global("t4"), "nil");
  EXPECT_EQ(Global("missing"), "nil");
  EXPECT_EQ(Global("none"), "nil");

  // A token beyond the 1,024-byte buffer comes back cut, with the whole token still shown in a text.
  Run("h:OpenGameString('long') big = h:NextToken() text = CLEUserInterfaceText:new('old')\n"
      "h:PushCurrentTokenToUITextWindow(text) h:PushCurrentTokenToUITextWindow(nil)\n"
      "h:SetTag('Walker') tag = 1");
  EXPECT_EQ(Global("big"), std::string(1023, 'x'));
  EXPECT_EQ(Object<CLEUserInterfaceText>("text")->GetText().size(), 1500u);
  EXPECT_TRUE(Fails("h:NextToken(1)", "error in function 'NextToken'."));
  EXPECT_TRUE(Fails("CLEUIUnicodeHelper.Clear(nil)", "invalid 'self' in function 'Clear'"));
  Run("i = CLEUIUnicodeHelper:instance() i:OpenGameString('pair') it = i:NextToken()");
  EXPECT_EQ(Global("it"), "a");
  Run("h:delete() text:delete()");
}

TEST_F(Windows, ASoundMaterialHasItsDefaultsTruncatesItsLevelAndTakesOnlyTypeReferences) {
  Run("m = CEAXMaterial:new() level = m.Level lf = m.LFRatio room = m.RoomRatio kind = type(m.MaterialType)\n"
      "m.Level = 12.9 up = m.Level m.Level = -12.9 down = m.Level m.LFRatio = 0.75 lf2 = m.LFRatio");
  EXPECT_EQ(Global("level"), "0");
  EXPECT_EQ(Global("lf"), "0.25");
  EXPECT_EQ(Global("room"), "0.5");
  EXPECT_EQ(Global("kind"), "userdata");
  EXPECT_EQ(Global("up"), "12");
  EXPECT_EQ(Global("down"), "-12");
  EXPECT_EQ(Global("lf2"), "0.75");
  auto* first = Object<CEAXMaterial>("m");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetTag(), "CEAXMaterial");

  EXPECT_TRUE(Fails("m.MaterialType = EAX_MATERIAL_OBSTRUCT", "invalid type in variable assignment."));
  EXPECT_TRUE(Fails("m.MaterialType = EAX_MATERIAL_OCCLUDE", "invalid type in variable assignment."));
  EXPECT_TRUE(Fails("m.Level = 'high'", "invalid type in variable assignment."));
  EXPECT_EQ(first->Level, -12.0f);

  // One material's type copies into another.
  first->MaterialType = CEAXMaterial::EAX_MATERIAL_OBSTRUCT;
  Run("n = CEAXMaterial:new() n.MaterialType = m.MaterialType");
  EXPECT_EQ(Object<CEAXMaterial>("n")->MaterialType, CEAXMaterial::EAX_MATERIAL_OBSTRUCT);
  // A reference kept past its material's deletion is refused instead of read.
  Run("kept = m.MaterialType m:delete()");
  EXPECT_TRUE(Fails("n.MaterialType = kept", "MaterialType reference of a deleted material"));
  Run("c = CEAXMaterial:instance() cl = c.LFRatio n:delete()");
  EXPECT_EQ(Global("cl"), "0.25");
}

TEST_F(Windows, TheCombinedOpeningReturnsOneAndTheCloseClearsTheNewClasses) {
  EXPECT_EQ(gLua.OpenGameAndUserInterfaceScriptPackages(), 1);
  for (const char* name :
       {"CLEUserInterfaceDialogPlayer", "CLEUserInterfaceCharacterWindow", "CLEUserInterfaceHWMapWindow",
        "CLEUserInterfaceElementShader", "CLEUIUnicodeHelper", "CEAXMaterial"}) {
    EXPECT_NE(Global(name), "nil") << name;
  }
  CloseUserInterfaceScriptPackage(L());
  for (const char* name :
       {"CLEUserInterfaceDialogPlayer", "CLEUserInterfaceCharacterWindow", "CLEUserInterfaceHWMapWindow",
        "CLEUserInterfaceElementShader", "CLEUIUnicodeHelper", "CEAXMaterial", "EAX_MATERIAL_OCCLUDE",
        "EAX_MATERIAL_OBSTRUCT"}) {
    EXPECT_EQ(Global(name), "nil") << name;
  }
}

}  // namespace
