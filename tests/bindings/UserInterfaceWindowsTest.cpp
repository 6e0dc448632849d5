// The character window, the map window, the shader element, the unicode helper and the sound material
// as scripts reach them, on a real Lua 5.1 state without GL: their bindings with defaults, overloads and
// messages, the window's camera and light matrices, the indicator alpha, token walks and the material's
// variables, the combined opening of the packages, and the range check of every number a script hands
// the interface package.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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
#include "ui/UserInterfaceBioRadar.h"
#include "ui/UserInterfaceCharacterWindow.h"
#include "ui/UserInterfaceDialogPlayer.h"
#include "ui/UserInterfaceElementShader.h"
#include "ui/UserInterfaceMapWindow.h"
#include "ui/UserInterfacePicture.h"
#include "ui/UserInterfaceScreen.h"
#include "ui/UserInterfaceText.h"

namespace {

// Fixture for the windows and helpers: it can hand real scene objects and copies of plain values
// to a script as globals. Nothing here sets a clock or a display size.
class Windows : public test::ScriptFixture {
 protected:
  // The objects go to scripts typed by their class, through the scene's hooks (no object manager here).
  void SetUp() override {
    ScriptFixture::SetUp();
    InstallSceneObjectHooks();
  }
  void TearDown() override {
    // The string table is global and must be empty again before the next test looks for a missing
    // key.
    gGameStrings.Clear();
    ScriptFixture::TearDown();
  }
  template <typename T>
  T* Object(const char* global) {
    // What was pushed is popped again, so the stack stays level. The object remains with the
    // script, and the pointer is of no use after its delete().
    lua_getglobal(L(), global);
    void* p = tolua_getusertype(L(), -1, nullptr);
    lua_pop(L(), 1);
    return static_cast<T*>(static_cast<CLuaElement*>(p));
  }
  std::string Error(const std::string& text) {
    // The code runs as a function body under pcall, so an error ends up in "result" and the test
    // goes on. Globals set before the error keep their new values.
    Run("local ok, message = pcall(function() " + text +
        " end)\n"
        "result = ok and 'ok' or tostring(message)");
    return Global("result");
  }
  ::testing::AssertionResult Fails(const std::string& code, const std::string& part) {
    const std::string message = Error(code);
    // The part may stand anywhere in the message, since texts such as "out of range" need not come
    // first. Success gives "ok" and so does not match.
    if (message.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << code << " -> " << message;
  }
  // Sets the global to a script-owned copy of the value.
  template <typename T>
  void SetValue(const char* name, const T& value, const char* type) {
    // The type name and T are given separately and nothing compares them, so they must agree or
    // the script would read the memory as another class. Setting the same global again leaves the
    // earlier copy to the collector.
    gLua.PushObject(new T(value), type, true);
    lua_setglobal(L(), name);
  }
  void SetObject(const char* name, CBaseObject* object) {
    // The object itself is pushed, not a copy, which is why the window can be compared with the
    // address of the C++ object. Its lifetime stays with the test.
    gLua.PushObject(object);
    lua_setglobal(L(), name);
  }
};

// The tolerance suits degrees that have been through float sines and arc tangents; exact equality
// would fail on rounding.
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
    // The object points at the member next to it, so a CShownBox must not be copied or moved while
    // in use: the copy would still point at the old template.
    box.baseTemplate = &meshTemplate;
    // Mesh objects have no script class of their own yet.
    box.LUA_class.Set("CBaseObject");
  }
  // This body runs before the members are destroyed, so the mesh object goes away without a
  // template and cannot touch one that it does not own.
  ~CShownBox() { box.baseTemplate = nullptr; }
  // Members are destroyed in reverse order, so declaring the template first lets it outlive the
  // object that refers to it.
  CMeshTemplate meshTemplate;
  CMeshObject box;
};

TEST_F(Windows, ACharacterWindowKeepsOnlyMeshObjectsAndTakesItsCameraFromTheirTemplate) {
  CShownBox shown;
  CBaseObject plain;
  SetObject("box", &shown.box);
  SetObject("plain", &plain);
  // A plain object is turned down silently: no error is raised, and the window simply holds
  // nothing.
  Run("w = CLEUserInterfaceCharacterWindow:new() w:SetCharacter(plain)");
  auto* window = Object<CLEUserInterfaceCharacterWindow>("w");
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->GetTag(), "CLEUserInterfaceCharacterWindow");
  EXPECT_EQ(window->GetObject(), nullptr);
  // Without object no camera is found.
  Run("w:SetAssociatedCamera('front')");
  EXPECT_FALSE(window->HasCamera());

  // The object has to come before the camera, because the name is looked up in the object's
  // template. An unknown name leaves the window without a camera.
  Run("w:SetCharacter(box) w:SetAssociatedCamera('nothing')");
  EXPECT_EQ(window->GetObject(), &shown.box);
  EXPECT_FALSE(window->HasCamera());
  // The template spells the name in lower case, so the search has to ignore case.
  Run("w:SetAssociatedCamera('FRONT')");
  ASSERT_TRUE(window->HasCamera());
  EXPECT_FLOAT_EQ(window->GetFieldOfView(), 60);  // the default field of view
  EXPECT_FLOAT_EQ(window->GetZoom(), 40);         // the camera's own framing size
  // Both numbers are given this time and replace the default of 60 and the camera's framing size
  // of 40.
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
    // The inner block ends the object's life while the window still shows it. The window has to
    // let go of the pointer by itself, or the next use would read a dead object.
    CShownBox doomed;
    SetObject("doomed", &doomed.box);
    Run("w:SetCharacter(doomed)");
    EXPECT_EQ(window->GetObject(), &doomed.box);
  }
  EXPECT_EQ(window->GetObject(), nullptr);
  // Setting nil is the third way to empty the window, next to InvalidateObject and the object's
  // destruction.
  Run("w:SetCharacter(box) w:SetCharacter(nil)");
  EXPECT_EQ(window->GetObject(), nullptr);
  Run("w:delete()");
}

TEST_F(Windows, TheCameraRotationOverloadsTheLightAndTheTimeFlag) {
  // One name serves two forms, three numbers or one vector, and the arguments decide which of them
  // runs.
  Run("w = CLEUserInterfaceCharacterWindow:new() w:SetCameraRotation(1, 2, 3)");
  auto* window = Object<CLEUserInterfaceCharacterWindow>("w");
  ExpectNear(window->GetCameraRotation(), 1, 2, 3);
  SetValue("v", CVector3(4, 5, 6), "CVector3");
  Run("w:SetCameraRotation(v)");
  ExpectNear(window->GetCameraRotation(), 4, 5, 6);
  // A nil fits the vector form by type and is refused only when the reference is needed, hence a
  // message other than the one for two numbers below.
  EXPECT_TRUE(Fails("w:SetCameraRotation(nil)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("w:SetCameraRotation(1, 2)", "error in function 'SetCameraRotation'."));
  EXPECT_TRUE(Fails("CLEUserInterfaceCharacterWindow.SetCameraRotation(nil, 1, 2, 3)",
                    "invalid 'self' in function 'SetCameraRotation'"));
  // None of the three refused calls has touched the rotation set through the vector.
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
  // A nil flag counts as false, so this switches the flag off again.
  Run("w:UseGameSystemTime(nil)");
  EXPECT_FALSE(window->UsesSystemTime());
  EXPECT_TRUE(Fails("w:SetAmbient(1, 2)", "error in function 'SetAmbient'."));
  Run("w:delete()");
}

TEST_F(Windows, EulerMatricesSplitBackIntoTheirAnglesAndTheCameraFollowsTheObject) {
  // A table of angle triples that come back unchanged (within [0, 360)).
  const CVector3 triples[] = {{30, 40, 50}, {0, 0, 0}, {350, 20, 10}, {10, 300, 5}};
  // Several triples can describe one rotation. Those in the table are chosen so that the split
  // returns the very same numbers, which makes the comparison possible.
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
  // Only b is compared. At 90 degrees the first and the last angle turn about the same axis, so
  // the rotation fixes their combination and not each one.
  EXPECT_NEAR(angles.y, 90, 1e-3);
  // A roll of 180 turns into the equivalent triple with c 0 or 360.
  CLEUserInterfaceCharacterWindow::SplitMatrix(
      CLEUserInterfaceCharacterWindow::EulerMatrix(0, 0, 180, CVector3(0, 0, 0)), position, angles);
  // Adding 180 to a and c and replacing b by 180 - b gives the same rotation: (0, 0, 180) turns
  // into (180, 180, 360), and 360 is the same as 0.
  ExpectNear(angles, 180, 180, 0);

  // The camera of the window rides on the object: rotation (0, 90, 0) on a camera looking along the
  // object's axis turns it to the side, at the camera's offset moved by the object.
  CShownBox shown;
  // No rotation, just a move by (100, 0, 50), which this matrix keeps in its last row.
  shown.box.renderMatrix = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 50, 1);
  // The window is declared after the box and so destroyed before it, which keeps the object alive
  // for as long as the window refers to it.
  CLEUserInterfaceCharacterWindow window;
  window.SetCharacter(&shown.box);
  window.SetAssociatedCamera("front");
  window.SetCameraRotation(-10, 90, 0);  // cancels the camera's own pitch of 10
  CLEUserInterfaceCharacterWindow::SplitMatrix(window.CameraWorldMatrix(), position, angles);
  // The camera's offset (0, 5, 0) plus the object's place (100, 0, 50).
  ExpectNear(position, 100, 5, 50);
  EXPECT_NEAR(angles.y, 90, 1e-3);
  // The light points along its rotated Z axis, as a direction (w 0).
  window.SetLightDir(0, 90, 0);
  const Matrix light = window.LightMatrix();
  // A quarter turn about Y carries the Z axis onto X, so the first component is 1 and the third is
  // 0.
  EXPECT_NEAR(light.m[3][0], 1, 1e-5);
  EXPECT_NEAR(light.m[3][2], 0, 1e-5);
  EXPECT_EQ(light.m[3][3], 0.0f);
}

// ---- map window

TEST_F(Windows, TheIndicatorAlphaFadesWithDistanceAndNearTheMapsEdges) {
  const CVector2 map(200, 200);
  // With distance, alpha is (far - distance) / (far - near): (20 - 15) / 10 = 0.5. At an edge it
  // is (gap - margin) / fade: 1.5 / 3 = 0.5, and with a margin of 2 a gap of 3.5 gives 0.5 again.
  // The gap counts from the nearest edge, so 198.5 on a map of 200 has the same 1.5.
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
    // The alpha may come back below zero for an indicator that is not drawn. It is raised to 0
    // here so that the table needs a single value for "not drawn".
    EXPECT_NEAR(std::max(a, 0.0f), r.alpha, 1e-5) << r.x << " " << r.y << " " << r.distance;
  }
  // The 0 and 1 make a quarter turn: the offset (10, 5) becomes (5, -10), is doubled to (10, -20)
  // and then moved by the centre (100, 100).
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
  // This is the shortest accepted form, seven arguments with the rest left to their defaults. The
  // next line gives all twelve.
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s, 0)"), "ok");
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, pic, s, 0, 3, 0, o, 10, 20)"), "ok");
  EXPECT_EQ(map->GetLastIndicatorCount(), 0);
  // The picture may be nil, and then there is nothing to draw. The two vectors that follow are
  // references and may not be.
  EXPECT_EQ(Error("m:RenderEnemyIndicators(c, 1, 0, 1, nil, s, 0, 3, 0, o)"), "ok");
  EXPECT_TRUE(Fails("m:RenderEnemyIndicators(nil, 1, 0, 1, pic, s, 0)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("m:RenderEnemyIndicators(c, 1, 0, 1, pic, nil, 0)", "error (nil passed as reference)"));
  // Six arguments are one too few, and the thirteen of the last call one too many.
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
  // The effect's time is the clock's time multiplied by the scale, plus the offset. A scale of 0
  // therefore freezes it at the offset.
  Run("e:SetTextureTiling(2, 3) e:SetTimeScale(0, 2)");
  EXPECT_FLOAT_EQ(shader->TilingU(), 2);
  EXPECT_FLOAT_EQ(shader->TilingV(), 3);
  // Time scale 0 and offset 2: the effect always sees time 2.
  EXPECT_FLOAT_EQ(shader->EffectTime(0), 2);
  EXPECT_FLOAT_EQ(shader->EffectTime(1234.5), 2);
  // Leaving the arguments out does not keep the old values, it sets the defaults: tiling 1 by 1,
  // scale 1 and offset 0.
  Run("e:SetTextureTiling() e:SetTimeScale()");
  EXPECT_FLOAT_EQ(shader->TilingU(), 1);
  EXPECT_FLOAT_EQ(shader->TilingV(), 1);
  EXPECT_FLOAT_EQ(shader->TimeScale(), 1);
  EXPECT_FLOAT_EQ(shader->TimeOffset(), 0);
  // No effect registry running: no name is found, and nothing is drawn.
  Run("e:SetShader('NoSuchEffect') e:SetShaderParameter('Color', '1 0 0 1') e:SetShaderParameter(nil, nil)");
  EXPECT_EQ(shader->GetEffect(), nullptr);
  // There is no GL context in this test, so rendering without an effect has to return before it
  // draws.
  shader->RenderContent();
  EXPECT_TRUE(Fails("e:SetTimeScale('x')", "error in function 'SetTimeScale'."));
  Run("e:delete()");
}

// ---- texts, the unicode helper and the sound material

TEST_F(Windows, SetGameTextOfAMissingKeyReturnsNilAndShowsTheMessage) {
  Run("t = CLEUserInterfaceText:new('x') r = t:SetGameText('nokey')");
  // The nil is how a script learns that the key is missing. The old text 'x' is replaced by the
  // message all the same.
  EXPECT_EQ(Global("r"), "nil");
  EXPECT_EQ(Object<CLEUserInterfaceText>("t")->GetText(), u"String: nokey not found");
  Run("t:delete()");
}

TEST_F(Windows, TheUnicodeHelperBindingsWalkTokensAndCutALongTokenToItsBuffer) {
  // Two tabs in a row separate just once, and the line break at the end adds no empty token, so
  // the walk gives a, b and then nil.
  gGameStrings.Add("pair", u"a\t\tb\r\n");
  gGameStrings.Add("long", std::u16string(1500, u'x').c_str());
  Run("h = CLEUIUnicodeHelper:new() n0 = h:NextToken()\n"
      "opened = h:OpenGameString('pair') t1 = h:NextToken() t2 = h:NextToken() t3 = h:NextToken()\n"
      "t4 = h:NextToken() missing = h:OpenGameString('absent') none = h:OpenGameString(nil)");
  // Asking for a token before any string is opened is allowed and gives nil.
  EXPECT_EQ(Global("n0"), "nil");
  EXPECT_EQ(Global("opened"), "1");
  EXPECT_EQ(Global("t1"), "a");
  EXPECT_EQ(Global("t2"), "b");
  EXPECT_EQ(Global("t3"), "nil");
  // A further call past the end still gives nil; the walk does not start over.
  EXPECT_EQ(Global("t4"), "nil");
  EXPECT_EQ(Global("missing"), "nil");
  EXPECT_EQ(Global("none"), "nil");

  // A token beyond the 1,024-byte buffer comes back cut, with the whole token still shown in a text.
  Run("h:OpenGameString('long') big = h:NextToken() text = CLEUserInterfaceText:new('old')\n"
      "h:PushCurrentTokenToUITextWindow(text) h:PushCurrentTokenToUITextWindow(nil)\n"
      "h:SetTag('Walker') tag = 1");
  // One of the 1,024 bytes is the terminator, which leaves 1,023 letters.
  EXPECT_EQ(Global("big"), std::string(1023, 'x'));
  // All 1,500 letters arrive because the text takes the wide token and not the cut buffer. Pushing
  // to nil in the same run did no harm to it.
  EXPECT_EQ(Object<CLEUserInterfaceText>("text")->GetText().size(), 1500u);
  EXPECT_TRUE(Fails("h:NextToken(1)", "error in function 'NextToken'."));
  EXPECT_TRUE(Fails("CLEUIUnicodeHelper.Clear(nil)", "invalid 'self' in function 'Clear'"));
  // A second helper has its own place in the string and starts at the first token.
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
  // The fraction is dropped towards zero. Rounding down would give -13, and rounding to the
  // nearest would give 13 for the positive value above.
  EXPECT_EQ(Global("down"), "-12");
  // Only Level loses its fraction; the ratios keep theirs.
  EXPECT_EQ(Global("lf2"), "0.75");
  auto* first = Object<CEAXMaterial>("m");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetTag(), "CEAXMaterial");

  // A script cannot assign the constants themselves. The variable accepts just the reference that
  // another material's MaterialType returns.
  EXPECT_TRUE(Fails("m.MaterialType = EAX_MATERIAL_OBSTRUCT", "invalid type in variable assignment."));
  EXPECT_TRUE(Fails("m.MaterialType = EAX_MATERIAL_OCCLUDE", "invalid type in variable assignment."));
  EXPECT_TRUE(Fails("m.Level = 'high'", "invalid type in variable assignment."));
  // Refused assignments leave the value as it was, here the -12 from before.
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

// ---- the numbers of every binding

// Every number a script hands the interface is checked against what its element can use: NaN, the
// infinities, 1e30 and (where the range ends below them) -1 and 1e9 raise a script error, the call
// changes nothing, and the script state goes on. A value inside the range passes.
TEST_F(Windows, EveryNumberOutsideItsRangeIsAScriptErrorAndChangesNothing) {
  // Declared before everything else, so that the object is still there when the window that shows
  // it is deleted at the end.
  CShownBox shown;
  SetObject("box", &shown.box);
  // One object of each kind serves all the rows. The character window gets its object now, because
  // the rows with the camera 'front' find that name only through the object's template.
  Run("s = CLEUserInterfaceScreen:new() e = CLEUserInterfaceElement:new() e2 = "
      "CLEUserInterfaceElement:new()\n"
      "e3 = CLEUserInterfaceElement:new() p = CLEUserInterfacePicture:new(nil)\n"
      "b = CLEUserInterfaceProgressBar:new() r = CLEUserInterfaceBioRadar:new() d = "
      "CLEUserInterfaceDialogPlayer:new()\n"
      "t = CLEUserInterfaceText:new('x') c = CLEUserInterfaceTimer:new() w = "
      "CLEUserInterfaceTextWindow:new()\n"
      "cw = CLEUserInterfaceCharacterWindow:new() cw:SetCharacter(box) mw = "
      "CLEUserInterfaceHWMapWindow:new()\n"
      "sh = CLEUserInterfaceElementShader:new() mat = CEAXMaterial:new()");
  auto* screen = Object<CLEUserInterfaceScreen>("s");
  auto* element = Object<CLEUserInterfaceElement>("e");
  auto* picture = Object<CLEUserInterfacePicture>("p");
  auto* bar = Object<CLEUserInterfaceProgressBar>("b");
  auto* radar = Object<CLEUserInterfaceBioRadar>("r");
  auto* player = Object<CLEUserInterfaceDialogPlayer>("d");
  auto* text = Object<CLEUserInterfaceText>("t");
  auto* timer = Object<CLEUserInterfaceTimer>("c");
  auto* window = Object<CLEUserInterfaceTextWindow>("w");
  auto* character = Object<CLEUserInterfaceCharacterWindow>("cw");
  auto* shader = Object<CLEUserInterfaceElementShader>("sh");
  ASSERT_NE(shader, nullptr);
  auto* material = Object<CEAXMaterial>("mat");
  // Everything the calls could change.
  auto state = [&] {
    std::ostringstream out;
    // The cursor is copied here, while the two pointers below lead into the live objects. That is
    // fine since they are read again on each call.
    const CVector2 cursor = screen->GetCursorPosition();
    const float* limit = screen->GetMouseLimit();
    const float* colour = element->GetColor();
    out << cursor.x << ' ' << cursor.y << ' ' << limit[0] << ' ' << limit[1] << ' ' << limit[2] << ' '
        << limit[3] << ' ' << screen->FadeTime << ' ' << screen->FadeColor[0] << ' '
        << screen->GetElementCount() << ' ' << screen->GetCurrentCursor() << " | " << element->GetPosition().x
        << ' ' << element->GetPosition().y << ' ' << element->GetCenter().x << ' ' << element->SizeX() << ' '
        << element->SizeY() << ' ' << element->GetScale() << ' ' << element->Rotation() << ' ' << colour[0]
        << ' ' << colour[3] << ' ' << element->BlendMode() << ' ' << element->GetClipFlags() << ' '
        << element->GetElementCount() << ' ' << element->relativeCursorPosition.x << " | " << picture->SizeX()
        << ' ' << picture->SizeY() << ' ' << picture->FrameCount() << ' ' << picture->CurrentFrame() << ' '
        << picture->TextureRect()[2] << " | " << bar->MinValue() << ' ' << bar->MaxValue() << ' '
        << bar->CurrentValue() << ' ' << bar->GetBackgroundColor()[0] << " | " << radar->GetScale() << ' '
        << radar->SizeX() << ' ' << radar->SizeY() << ' ' << radar->spawnTime << ' ' << radar->pixelSize
        << ' ' << radar->GetTrackerLength() << ' ' << radar->Project(CVector2(1, 1)).x << " | "
        << text->HorizontalAlignment() << ' ' << text->VerticalAlignment() << ' ' << text->CharSpace() << ' '
        << text->GetExtraXScale() << ' ' << timer->GetStartTime() << ' ' << window->LineSpacing() << ' '
        << player->GetEntryCount() << " | " << character->HasCamera() << ' ' << character->GetFieldOfView()
        << ' ' << character->GetZoom() << ' ' << character->GetAmbient().x << ' '
        << character->GetCameraRotation().x << ' ' << character->GetLightDirection().z << " | "
        << shader->TilingU() << ' ' << shader->TimeOffset() << " | " << material->Level << ' '
        << material->LFRatio << ' ' << material->RoomRatio;
    return out.str();
  };

  const double inf = std::numeric_limits<double>::infinity();
  // Each number is given twice, as Lua text for the # and as a C++ value for the vectors. Lua has
  // no literal for the infinities or NaN, so they are written as divisions. 1e30 is still finite
  // as a float, so a check for infinity alone would let it through.
  const struct {
    const char* text;
    double value;
  } extremes[] = {{"1/0", inf}, {"-1/0", -inf}, {"0/0", std::nan("")}, {"1e30", 1e30}, {"-1e30", -1e30}},
    more[] = {{"-1", -1}, {"1e9", 1e9}};
  // # stands for the number; V2, V3 and V4 are vectors with it as their first component, S2 a plain one.
  const struct {
    // The row for SetCursorPosition(#, 1) runs with the five extremes and with 1e9, each of which
    // must be refused, and then with -1, which must pass.
    const char* code;
    // An empty text makes no claim about -1 and 1e9: they are simply not tried as refused values.
    const char* alsoRefused;  // "-1", "1e9" or both, where the range ends below them
    // Rows that create an object with new() have none, so that no object is left over that nobody
    // deletes.
    const char* accepted;     // a value the call takes, or none
  } rows[] = {
      {"s:Insert(e2, #)", "", nullptr},
      {"x = s:GetElementByIndex(#)", "", "-1"},
      {"s:SetCurrentCursor(#)", "", "-1"},
      {"s:LoadMouseCursor(#, nil)", "", nullptr},
      {"s:RemoveMouseCursor(#)", "", "3"},
      {"s:SetCursorPosition(#, 1)", "1e9", "-1"},
      {"s:SetCursorPosition(1, #)", "1e9", nullptr},
      {"s:SetCursorPositionV(V2)", "1e9", "-1"},
      {"s:SetMouseLimit(#, 0, 100, 100)", "1e9", "-1"},
      {"s:SetMouseLimit(0, 0, 100, #)", "1e9", nullptr},
      {"s:SetMouseLimitV(V4)", "1e9", "-1"},
      {"x = s:KeyPressed(#)", "", "-1"},
      {"x = s:KeyPressedForTheFirstTime(#)", "", "-1"},
      {"x = s:KeyReleasedForTheFirstTime(#)", "", "-1"},
      {"s.FadeTime = #", "-1 1e9", "2"},
      {"s.FadeColor = V4", "1e9", "-1"},
      {"CLEUserInterfaceScreen:UIToScreen(V2)", "1e9", "-1"},
      {"x = CLEUserInterfaceElement:new(#, 0, 10, 10)", "1e9", nullptr},
      {"x = CLEUserInterfaceElement:instance(0, 0, 10, #)", "1e9", nullptr},
      {"e:SetDepth(#)", "1e9", "-1"},
      {"e:InsertChild(e3, #)", "", nullptr},
      {"x = e:GetElementByIndex(#)", "", "-1"},
      {"e:SetPosition(#, 0)", "1e9", "-1"},
      {"e:SetPosition(0, #)", "1e9", nullptr},
      {"e:SetPositionV(V2)", "1e9", "-1"},
      {"e:SetCenter(#, 0)", "1e9", "-1"},
      {"e:SetCenterV(V2)", "1e9", nullptr},
      {"e:SetSize(#, 10)", "1e9", "-1"},
      {"e:SetSize(10, #)", "1e9", nullptr},
      {"e:SetSizeV(V2)", "1e9", nullptr},
      {"e:SetScale(#)", "1e9", "-1"},
      {"e:SetRotation(#)", "1e9", "-1"},
      {"e:SetColor(1, 1, 1, #)", "1e9", "-1"},
      {"e:SetColorV(V4)", "1e9", "-1"},
      {"e:SetBlendMode(#)", "-1 1e9", "1"},
      {"x = e:SetClipFlags(#)", "", "-1"},
      {"e:SetDataSource(e2, #)", "-1 1e9", "1"},
      {"e:SetDataSource(e2, 1, #)", "", "9"},
      {"e.relativeCursorPosition = V2", "1e9", "-1"},
      {"x = CLEUserInterfacePicture:new(nil, #)", "1e9", nullptr},
      {"x = CLEUserInterfacePicture:instance(nil, 0, 0, #)", "-1 1e9", nullptr},
      {"p:SetTexture(nil, #)", "", nullptr},
      {"p:SetTexture(nil, 0, #)", "-1 1e9", "7"},
      {"p:SetTexCoordMode(0, #)", "-1 1e9", "1"},
      {"p:SetTexCoordMode(0, 0, #)", "1e9", "-1"},
      {"p:SetTexCoordMode(0, 0, 0, 0, 1, 1, #)", "-1 1e9", "2"},
      {"p:SetTexCoordMode(0, 0, 0, 0, 1, 1, 2, #)", "1e9", "-1"},
      {"p:Crop(0, 0, #, 1)", "1e9", "-1"},
      {"p:CropV(V4)", "1e9", "-1"},
      {"p:OverridePictureSize(#, 10)", "1e9", "-1"},
      {"p:DefineAnimation(#, 16, 4)", "1e9", "-1"},
      {"p:DefineAnimation(16, 16, #)", "", "-1"},
      {"p:SetAnimationFrame(#)", "", "-1"},
      {"x = CLEUserInterfaceProgressBar:new(nil, nil, 0, 0, 0, #)", "", nullptr},
      {"x = CLEUserInterfaceProgressBar:instance(nil, nil, #)", "1e9", nullptr},
      {"b:SetMaxValue(#)", "", "1e9"},
      {"b:SetMinValue(#)", "", "-1"},
      {"b:SetCurrentValue(#)", "", "-1"},
      {"b:SetBackgroundColor(#, 0, 0, 1)", "1e9", "-1"},
      {"b:SetBackgroundColorV(V4)", "1e9", "-1"},
      {"r.spawnTime = #", "-1 1e9", "0.5"},
      {"r.pixelSize = #", "1e9", "-1"},
      {"r:SetMapExtents(V2, S2)", "1e9", "-1"},
      {"r:SetMapSize(#, 64)", "1e9", "-1"},
      {"r:SetTrackerLength(#)", "1e9", "-1"},
      {"r:SetScale(#)", "1e9", "-1"},
      {"d:AddWave('w', #)", "-1 1e9", "2"},
      {"d:LoadCutscene('a', 'b', #)", "-1 1e9", nullptr},
      {"t:SetAlignment(#)", "-1 1e9", "1"},
      {"t:SetAlignment(0, #)", "-1 1e9", "2"},
      {"t:SetCharSpace(#)", "1e9", "-1"},
      {"t:SetExtraXScale(#)", "1e9", "-1"},
      {"c:SetGameStartTime(#)", "1e9", "-1"},
      {"w:SetLineSpacing(#)", "1e9", "2"},
      {"cw:SetAssociatedCamera('front', #)", "-1 1e9", "45"},
      {"cw:SetAssociatedCamera('front', 0, #)", "1e9", "-1"},
      {"cw:SetCameraRotation(#, 0, 0)", "1e9", "-1"},
      {"cw:SetCameraRotation(V3)", "1e9", "-1"},
      {"cw:SetAmbient(#, 0, 0)", "1e9", "-1"},
      {"cw:SetLightColor(0, #, 0)", "1e9", "-1"},
      {"cw:SetLightDir(0, 0, #)", "1e9", "-1"},
      {"mw:RenderEnemyIndicators(V2, 1, 0, 1, nil, S2, 0)", "1e9", "-1"},
      {"mw:RenderEnemyIndicators(S2, #, 0, 1, nil, S2, 0)", "1e9", "-1"},
      {"mw:RenderEnemyIndicators(S2, 1, 0, 1, nil, S2, 0, 3, 0, V3)", "1e9", "-1"},
      {"mw:RenderEnemyIndicators(S2, 1, 0, 1, nil, S2, 0, 3, 0, nil, 0, #)", "1e9", "-1"},
      {"sh:SetTextureTiling(#)", "1e9", "2"},
      {"sh:SetTimeScale(1, #)", "1e9", "-1"},
      {"x = CLEUIAction:new(#)", "-1 1e9", nullptr},
      {"x = CLEUIAction:instance(1, true, #)", "-1 1e9", nullptr},
      {"x = CLEUIAction:new(1, true, 0, false, #)", "1e9", nullptr},
      {"x = CLEUIActionScale:new(1, #)", "1e9", nullptr},
      {"x = CLEUIActionRotation:new(1, #)", "1e9", nullptr},
      {"x = CLEUIActionProgress:new(1, #)", "", nullptr},
      {"x = CLEUIActionExtraFontXScale:instance(#, 1)", "-1 1e9", nullptr},
      {"x = CLEUIActionShowHide:new(#, true)", "-1 1e9", nullptr},
      {"x = CLEUIActionColor:new(1, 1, 1, 1, #)", "1e9", nullptr},
      {"x = CLEUIActionColor:instance(1, V4)", "1e9", nullptr},
      {"x = CLEUIActionPosition:new(1, #, 0)", "1e9", nullptr},
      {"x = CLEUIActionPosition:new(1, 0, 0, true, 0, false, 0, #)", "1e9", nullptr},
      {"x = CLEUIActionPosition:instance(1, V2)", "1e9", nullptr},
      {"x = CLEUIActionSize:instance(1, 0, #)", "1e9", nullptr},
      {"x = CLEUIActionSize:new(1, V2)", "1e9", nullptr},
      {"mat.Level = #", "1e9", "-1"},
      {"mat.LFRatio = #", "1e9", "-1"},
      {"mat.RoomRatio = #", "1e9", "-1"},
  };
  // S2 is set once, outside the helper below, because it is the valid vector in calls where
  // another argument carries the bad number.
  SetValue("S2", CVector2(1, 1), "CVector2");
  // Prepares one call: the vectors are built anew with the value in front, then the line is
  // returned for the caller to run. It must be used before that line is executed, as the line
  // refers to the globals set here.
  auto call = [&](const char* code, const char* text, double value) {
    SetValue("V2", CVector2(static_cast<float>(value), 1), "CVector2");
    SetValue("V3", CVector3(static_cast<float>(value), 1, 1), "CVector3");
    SetValue("V4", Vector(static_cast<float>(value), 1, 1, 1), "Vector");
    std::string line = code;
    // Only the first # is replaced, which is enough because a row has one at most. Rows that use a
    // vector have none and are returned unchanged.
    if (const size_t at = line.find('#'); at != std::string::npos) line.replace(at, 1, text);
    return line;
  };
  for (const auto& row : rows) {
    std::vector<std::pair<const char*, double>> refused;
    for (const auto& x : extremes) refused.emplace_back(x.text, x.value);
    for (const auto& x : more) {
      // A plain search in the text is enough, since neither "-1" nor "1e9" is contained in the
      // other.
      if (std::string(row.alsoRefused).find(x.text) != std::string::npos)
        refused.emplace_back(x.text, x.value);
    }
    for (const auto& [text, value] : refused) {
      const std::string line = call(row.code, text, value);
      // Cleared so that an x left by an accepted call cannot pass for the result of a refused one.
      Run("x = nil");
      // Taken afresh for each call, because the accepted values are never undone and the state
      // drifts from row to row.
      const std::string before = state();
      EXPECT_TRUE(Fails(line, "out of range")) << line;
      EXPECT_EQ(state(), before) << line;
      EXPECT_EQ(Global("x"), "nil") << line;
    }
    // The accepted value comes after the refused ones, which also shows that the binding still
    // works after its errors.
    if (row.accepted) {
      const std::string line = call(row.code, row.accepted, std::stod(row.accepted));
      EXPECT_EQ(Error(line), "ok") << line;
    }
  }
  // The script state goes on.
  Run("probe = 1 + 1");
  EXPECT_EQ(Global("probe"), "2");
  // The character window lets go of the box before it is deleted. The elements e2 and e3 are
  // deleted on their own, because each call that would have made them children was refused. The
  // walk with ipairs would stop at the first nil, so every name in the list has to be set.
  Run("cw:SetCharacter(nil) for _, o in ipairs({s, e, e2, e3, p, b, r, d, t, c, w, cw, mw, sh, mat}) do "
      "o:delete() end");
}

TEST_F(Windows, TheCombinedOpeningReturnsOneAndTheCloseClearsTheNewClasses) {
  // The one call opens both packages and returns 1, the number the script side expects of it.
  EXPECT_EQ(gLua.OpenGameAndUserInterfaceScriptPackages(), 1);
  for (const char* name :
       {"CLEUserInterfaceDialogPlayer", "CLEUserInterfaceCharacterWindow", "CLEUserInterfaceHWMapWindow",
        "CLEUserInterfaceElementShader", "CLEUIUnicodeHelper", "CEAXMaterial"}) {
    // Every class has to be reachable as a global first, or the nil checks after the close would
    // prove nothing.
    EXPECT_NE(Global(name), "nil") << name;
  }
  // Only the interface package is closed here, and by hand, so that its globals can be looked at
  // while the script state is still open.
  CloseUserInterfaceScriptPackage(L());
  for (const char* name :
       {"CLEUserInterfaceDialogPlayer", "CLEUserInterfaceCharacterWindow", "CLEUserInterfaceHWMapWindow",
        "CLEUserInterfaceElementShader", "CLEUIUnicodeHelper", "CEAXMaterial", "EAX_MATERIAL_OCCLUDE",
        "EAX_MATERIAL_OBSTRUCT"}) {
    // The close also has to remove the two material constants, which are plain globals and not
    // classes.
    EXPECT_EQ(Global(name), "nil") << name;
  }
}

}  // namespace
