// The bindings over the physics world and the mesh objects, through a real Lua 5.1 state and real ODE
// worlds: the line-of-sight record, the base object's second half (selection, disabling, noise, the
// impulse chain, the callback switches), the mesh object's mounts, axes and extra ambient colour, the
// physics settings and world globals, and the scene loader's requests with its refusal of unsafe save
// names.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/ProcessInfo.h"
#include "math/Matrix.h"
#include "physics/LOSData.h"
#include "physics/PhysicsSettings.h"
#include "platform/tolua/ToLua.h"
#include "render/fonts/FontManager.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"
#include "scene/loader/SceneLoader.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

// Evaluates short Lua chunks against engine objects and checks both the text they return and the
// C++ fields behind them. Within a test the chunks share one Lua state, so a global set by
// SetGlobal or by one chunk is there for the next. Tests that swap an engine global for a local
// manager put the old pointer back before the local one dies. The loader tests run on a second
// fixture that points the program directory at the test's own folder.
class PhysicsBindings : public test::PhysicsFixture {
 protected:
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return test::EvalFailsWith(L(), chunk, part); }
  // The engine pointer a global of the script holds (null for anything else).
  template <typename T>
  T* Held(const char* name) {
    // The push is undone by the pop, so the Lua stack keeps its height. The cast is unchecked, so
    // T has to match what the script stored, and the raw pointer does not keep the value alive.
    lua_getglobal(L(), name);
    T* value = static_cast<T*>(tolua_getusertype(L(), -1, nullptr));
    lua_pop(L(), 1);
    return value;
  }
  // Compares cell by cell with gtest's float tolerance and prints the row and column of a cell
  // that differs.
  static void ExpectMatrix(const Matrix& actual, const Matrix& expected) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(actual.m[r][c], expected.m[r][c]) << r << "," << c;
  }
};

// ---- LOSData ----

TEST_F(PhysicsBindings, ALineOfSightRecordsFieldsAreReadWrittenAndItsPointIsAView) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  // A clear ray: nothing hit.
  const LOSData clear = CPhysicsWorld::LineOfSight(CVector3(500, 50, 500), CVector3(600, 50, 500), 0, nullptr,
                                                   nullptr, nullptr);
  // The script works on a heap copy, so the writes below do not reach the const local record.
  gLua.PushObject(new LOSData(clear), "LOSData", true);
  lua_setglobal(L(), "r");
  // The two glass fields read as nil for false and 1 for true, not as Lua booleans; EvalChunk
  // prints nil by its type name.
  EXPECT_EQ(Eval("return r.Type, r.Target, r.GlassOnTheWay, r.HitGlass"), "0 nil nil nil");

  // TriangleFlags keeps the low eight bits, so 300 becomes 300 - 256 = 44. Type and Material drop
  // the fraction towards zero: 2.9 gives 2 and -3.7 gives -3, where rounding down would give -4.
  EXPECT_EQ(Eval("r.TriangleFlags = 300 r.Type = 2.9 r.Material = -3.7 return r.TriangleFlags, r.Type, "
                 "r.Material"),
            "44 2 -3");
  EXPECT_EQ(Eval("r.GlassOnTheWay = 1 r.HitGlass = 0 return r.GlassOnTheWay, r.HitGlass"), "1 nil");
  // The write goes through p into the record itself; a copy would leave r.Point.x at its old
  // value.
  EXPECT_EQ(Eval("local p = r.Point p.x = 7 return r.Point.x"), "7");
  EXPECT_EQ(Eval("r.Normal = CVector3:instance(0, 1, 0) return r.Normal.y"), "1");
  EXPECT_TRUE(Fails("r.Point = nil", "invalid type in variable assignment"));
  EXPECT_TRUE(Fails("r.Type = 'x'", "invalid type in variable assignment"));
  EXPECT_EQ(Eval("return r.Point.x"), "7") << "a refused write keeps the field";
  EXPECT_TRUE(Fails("r:delete()", "error in function 'delete'.")) << "no record of a script's own";

  // The target reads nil once its object is gone, though the record keeps the pointer.
  SetGlobal("crate", crate);
  EXPECT_EQ(Eval("r.Target = crate return r.Target.Name"), "Crate");
  manager_->DeleteObject(crate);
  EXPECT_EQ(Eval("return r.Target"), "nil");
  // Target is a pointer field, so nil is a legal value that clears it, whereas Point is a value
  // inside the record and refuses nil.
  EXPECT_EQ(Eval("r.Target = nil return r.Target"), "nil");

  // A kept point keeps its record alive after the script lets go of the record.
  EXPECT_EQ(Eval("kept = r.Point r = nil collectgarbage() collectgarbage() return kept.x"), "7");
}

// ---- the base object's second half ----

TEST_F(PhysicsBindings, SelectionTogglesRefreshesTheColourAndSkipsAFrozenObject) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  SetGlobal("c", crate);
  const Vector wire = crate->GetTemplate()->Wireframe_color;
  // A colour unlike the template's wireframe colour, so that the refresh by mode 0 shows.
  crate->drawColour = Vector(0.25f, 0.5f, 0.75f, 1.0f);
  Run("c:Select(0)");
  EXPECT_FALSE(crate->IsSelected());
  EXPECT_FLOAT_EQ(crate->drawColour.x, wire.x) << "mode 0 only refreshes the colour";
  // The first toggle selects and the second deselects, so the crate is unselected again when the
  // freeze below is tested.
  EXPECT_EQ(Eval("c:Select(SELMODE_TOGGLE) local once = c.isSelected c:Select(SELMODE_TOGGLE) "
                 "return once, c.isSelected"),
            "1 nil");
  // The script's Freeze wants an object by reference: nil and a boolean are refused with different
  // messages. The crate is therefore frozen from C++ below.
  EXPECT_TRUE(Fails("c:Freeze(nil)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("c:Freeze(true)", "error in function 'Freeze'."));
  crate->Freeze(true);
  EXPECT_EQ(Eval("c:Select(SELMODE_SELECT) return c.isSelected"), "nil");
  EXPECT_FLOAT_EQ(crate->drawColour.y, wire.y);
  // Setting the draw colour directly still works on the frozen crate; the freeze holds back the
  // selection.
  EXPECT_EQ(Eval("c:SetDrawColor(Vector:instance(1, 0, 0, 1)) return 0"), "0");
  EXPECT_FLOAT_EQ(crate->drawColour.x, 1.0f);
  EXPECT_FLOAT_EQ(crate->drawColour.y, 0.0f);
}

TEST_F(PhysicsBindings, TotalDisableAnswersFromTheUpdateListAndFreezesThePhysics) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  ASSERT_NE(crate->physicsInst, nullptr);
  // With the crate already off the update list the disabling call answers nil, yet it still has to
  // freeze the physics instance.
  manager_->RemoveObjectFromUpdateList(crate);
  SetGlobal("c", crate);
  // Drains the lines logged so far, so the loop below sees just those of TotalDisable.
  NewLines();
  EXPECT_EQ(Eval("return c:TotalDisable()"), "nil");
  EXPECT_TRUE(crate->physicsInst->IsFrozen());
  bool logged = false;
  // Looks for a line of type 2 that starts with the text; rfind from position 0 matches a prefix
  // and nothing further in.
  for (const auto& [type, text] : NewLines())
    logged = logged || (type == 2 && text.rfind("Total disable: Crate", 0) == 0);
  EXPECT_TRUE(logged);
  EXPECT_EQ(Eval("return c:TotalDisable(false)"), "1");
  EXPECT_FALSE(crate->physicsInst->IsFrozen());
}

TEST_F(PhysicsBindings, NoiseOfRangeZeroRaisesNoEvent) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  SetGlobal("c", crate);
  // The handler goes on the Crate table and notes its range, so calls shows whether the event was
  // raised and with what value.
  Run("function Crate:OnGenerateNoise(range) note(self, 'noise=' .. range) end");
  Run("calls = '' c:GenerateNoise(NOISE_DOOR, 0) c:GenerateNoiseV(NOISE_DOOR, CVector3:instance(0, 0, 0), 0)");
  EXPECT_EQ(Global("calls"), "");
  // The same handler does answer a range of 12, which proves that the empty result above comes
  // from the zero range and not from a handler that was never connected.
  Run("c:GenerateNoise(NOISE_DOOR, 12)");
  EXPECT_EQ(Global("calls"), "Crate:noise=12 ");
}

TEST_F(PhysicsBindings, TheImpulseChainReachesEachFormAndACrateMoves) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  // Template 4 gives an object without a physics instance, as the assertion below confirms;
  // template 0 gives one that can be pushed.
  CMeshObject* still = Object("Still", Template(4), {100, 50, 0});
  SetGlobal("c", crate);
  SetGlobal("s", still);
  ASSERT_EQ(still->physicsInst, nullptr);
  Run("c:ApplyImpulse(40, 0, 0)");
  Run(0.3);
  // Row 3 of the matrix holds the translation, so [3][0] is x and [3][2] is z. The crate started
  // at 0 on both axes.
  const float x = crate->renderMatrix.m[3][0];
  EXPECT_GT(x, 0.5f) << "the three-number form pushes along x";
  // Still no movement along z, so the later growth of z can be credited to the vector form.
  EXPECT_NEAR(crate->renderMatrix.m[3][2], 0.0f, 0.01f);
  Run("c:ApplyImpulse(CVector3:instance(0, 0, 40))");
  Run(0.3);
  EXPECT_GT(crate->renderMatrix.m[3][2], 0.5f) << "the vector form pushes along z";
  // A nil hit is an empty one.
  EXPECT_EQ(Eval("c:ApplyImpulse(nil, 5) return 1"), "1");
  // The argument count picks the form: nil with a number passes as a hit and a force, while nil
  // alone is taken for the vector and refused as a reference.
  EXPECT_TRUE(Fails("c:ApplyImpulse('x')", "error in function 'ApplyImpulse'."));
  EXPECT_TRUE(Fails("c:ApplyImpulse(nil)", "error (nil passed as reference)"));
  EXPECT_TRUE(Fails("c:AddPhysicsForceVector(1, 2)", "error in function 'AddPhysicsForceVector'."));
  EXPECT_TRUE(Fails("c:SteerIntoDirection(1, 2)", "error in function 'SteerIntoDirection'."));
  // Without physics: zero flags, zero velocity, and setting the flags does nothing.
  EXPECT_EQ(Eval("s:SetPhysicsIgnoreFlags(PHYSICS_IGNORE_EXPLOSION_WAVE) local v = s:GetPhysicsVelocityVector() "
                 "return s:GetPhysicsIgnoreFlags(), v.x, v.y, v.z, s:IsPhysicsActive()"),
            "0 0 0 0 nil");
  // The same call on an object with physics keeps the flag, in contrast to the 0 read from the
  // object without it.
  EXPECT_EQ(Eval("c:SetPhysicsIgnoreFlags(PHYSICS_IGNORE_EXPLOSION_WAVE) return c:GetPhysicsIgnoreFlags()"), "1");
}

TEST_F(PhysicsBindings, TheCallbackSwitchesAndTimedCallFlags) {
  CMeshObject* crate = Object("Crate", Template(0), {0, 50, 0});
  SetGlobal("c", crate);
  // One switch is given a boolean and the other a number; both have to be accepted.
  Run("c:EnableLUALocationUpdateCallback(true) c:EnableLUAPhysicsUpdateCallback(1)");
  EXPECT_NE(crate->stateFlags & CBaseObject::STATE_LOCATION_CALLBACK, 0);
  EXPECT_NE(crate->stateFlags & CBaseObject::STATE_PHYSICS_CALLBACK, 0);
  // Each switch has its own bit in stateFlags: clearing the location bit must leave the physics
  // bit set.
  Run("c:EnableLUALocationUpdateCallback(false)");
  EXPECT_EQ(crate->stateFlags & CBaseObject::STATE_LOCATION_CALLBACK, 0);
  EXPECT_NE(crate->stateFlags & CBaseObject::STATE_PHYSICS_CALLBACK, 0);
  // The flags of a timed call are a number: TICK_REPEAT, not a boolean.
  EXPECT_EQ(Eval("c:AddTimerCall('Tick', 1, TICK_REPEAT) return 1"), "1");
  EXPECT_TRUE(Fails("c:AddTimerCall('Tick', 1, true)", "error in function 'AddTimerCall'."));
}

// ---- the mesh object ----

TEST_F(PhysicsBindings, MountsOutsideTheRangeGiveTheObjectsMatrixAndAxesAreClamped) {
  // The quarter turn and the offset make the object's matrix differ from identity, so the two
  // kinds of fallback below can be told apart.
  CMeshObject* crate = Object("Crate", Template(4), {10, 20, 30}, {0, 90, 0});
  // Brings renderMatrix up to date with the position and rotation before it serves as the expected
  // value.
  crate->UpdateLocation(true, true);
  SetGlobal("c", crate);
  // One index past the end and one below zero: both fall back to the object's matrix.
  for (const char* index : {"20", "-1"}) {
    Run(std::string("m = c:GetMountPosition(") + index + ")");
    ExpectMatrix(*Held<Matrix>("m"), crate->renderMatrix);
  }
  // The pure form leaves out the object's own placement, so its fallback is the identity matrix.
  Run("m = c:GetPureMountPosition(20)");
  ExpectMatrix(*Held<Matrix>("m"), Matrix::Identity());
  // Axis 7 is clamped to 2, so the answer is row 2 of the matrix. std::to_string writes six
  // decimals, hence the comparison within 1e-5 instead of an exact one.
  EXPECT_EQ(Eval("local z = c:GetLocalAxisInGlobalCoords(7) return z.x == " +
                 std::to_string(crate->renderMatrix.m[2][0]) + " or math.abs(z.x - (" +
                 std::to_string(crate->renderMatrix.m[2][0]) + ")) < 1e-5, math.abs(z.z - (" +
                 std::to_string(crate->renderMatrix.m[2][2]) + ")) < 1e-5"),
            "true true");
  EXPECT_EQ(Eval("local v = c:GetMountPositionVectorOnly(20) return v.x, v.y, v.z"), "10 20 30");
}

TEST_F(PhysicsBindings, TheExtraAmbientChainAndTheAnswersWithoutPhysics) {
  CMeshObject* crate = Object("Crate", Template(4), {0, 50, 0});
  ASSERT_EQ(crate->physicsInst, nullptr);
  SetGlobal("c", crate);
  Run("c:SetExtraAmbient(0.5, 0.25, 0.125)");
  EXPECT_FLOAT_EQ(crate->extraAmbient.y, 0.25f);
  // Leaves (1, 2, 3) as the last accepted colour, which is why x must still be 1 after the two
  // refused calls.
  Run("c:SetExtraAmbient(CVector3:instance(1, 2, 3))");
  EXPECT_FLOAT_EQ(crate->extraAmbient.z, 3.0f);
  EXPECT_TRUE(Fails("c:SetExtraAmbient(1, 2)", "error in function 'SetExtraAmbient'."));
  EXPECT_TRUE(Fails("c:SetExtraAmbient(nil)", "error (nil passed as reference)"));
  EXPECT_FLOAT_EQ(crate->extraAmbient.x, 1.0f) << "refused calls change nothing";
  // Without a physics instance these calls answer nil or 0 and raise no error, so a script needs
  // no check beforehand.
  EXPECT_EQ(Eval("return c:IsInWater(), c:IsUsingDoll(), c:ActivatePhysicsAnimation(), "
                 "c:GetContactProcessingFlags(), c:SetDollGhostMode(true)"),
            "nil nil nil 0 nil");
  // The material count used as an index is one past the last material, and the name there is nil.
  EXPECT_EQ(Eval("return c:ActivateAnimation(nil), c:ActivateAnimation('nowhere', 2.9), "
                 "c:GetEnvMaterialNameSlow(c:GetMaterialCount()), c:GetCollisionTypeString()"),
            "0 0 nil None");
  // A shader name, a material index and a nil parent that lead nowhere must not raise an error;
  // the failed mount answers -1.
  EXPECT_EQ(Eval("c:SetShaderByRange('x', 1, 2) c:DisableMaterial(0) return c:MountToHierarchy(nil, 'b', 0), "
                 "c:UnmountFromHierarchy(nil)"),
            "-1 nil");
}

// The distinct textures of the materials count once each, by their images' bytes.
TEST_F(PhysicsBindings, TheTotalTextureSizeCountsEachTextureOnce) {
  CMeshTemplate* tmpl = Template(4);
  // a.tga and A.TGA name one texture, since case is ignored, and the empty name adds nothing. The
  // sum is therefore 1000 + 24 = 1024 over four materials, not 2024.
  for (const char* name : {"a.tga", "b.tga", "A.TGA", ""}) {
    CMeshMaterial material;
    material.textureName = name;
    tmpl->GetMesh().materials.push_back(material);
  }
  CMeshObject* crate = Object("Crate", tmpl, {0, 50, 0});
  SetGlobal("c", crate);
  CTextureManager textures;
  // The global points at a local manager for the length of the test. The checks up to the restore
  // are EXPECTs, which do not return early, so the restore is reached even when one fails.
  CTextureManager* previous = gTextureManager;
  gTextureManager = &textures;
  EXPECT_EQ(Eval("return c:GetTotalTextureSize()"), "0") << "no texture is held";
  for (const auto& [name, bytes] : {std::pair<const char*, int32_t>{"a.tga", 1000}, {"b.tga", 24}}) {
    auto image = std::make_unique<CTextureImage>();
    image->dataSize = bytes;
    // Registering gives an index and GetTexture the texture for it; the image is moved in, so the
    // texture owns it from here on.
    textures.GetTexture(textures.RegisterTexture(name, TEXTURE_OBJECT))->AttachImage(std::move(image));
  }
  EXPECT_EQ(Eval("return c:GetTotalTextureSize(), c:GetMaterialCount()"), "1024 4");
  gTextureManager = previous;
}

// ---- the physics settings and the physics world ----

TEST_F(PhysicsBindings, TheSettingsCopyNothingOntoThemselvesAndThePointerGlobalsRefuseNil) {
  ASSERT_NE(gPhysicsSettings, nullptr);
  // A copy by value, because the script writes straight into the settings behind the global; they
  // are written back once the checks are done.
  const CPhysicsSettings saved = *gPhysicsSettings;
  // Assigning the settings to themselves must keep the 12.5 just written.
  EXPECT_EQ(Eval("gPhysicsSettings.Gravity = 12.5 gPhysicsSettings = gPhysicsSettings "
                 "return gPhysicsSettings.Gravity"),
            "12.5");
  EXPECT_TRUE(Fails("gPhysicsSettings = 3", "invalid type in variable assignment"));
  *gPhysicsSettings = saved;

  CEnvironmentMaterialManager materials;
  for (const char* name : {"wood", "metal", "stone"}) materials.AddMaterial(name);
  // Removal empties slot 1 without moving the others up: stone stays at 2 and the count at 3, so
  // indexes held elsewhere still fit.
  materials.RemoveMaterial("metal");
  CEnvironmentMaterialManager* previous = gMaterialManager;
  gMaterialManager = &materials;
  // 2.7 is cut to 2 and finds stone; -1 and 3 lie outside the three slots, and slot 1 is the
  // emptied one.
  EXPECT_EQ(Eval("return gMaterialManager:_GetMaterialName(2.7), gMaterialManager:_GetMaterialName(-1), "
                 "gMaterialManager:_GetMaterialName(3), gMaterialManager:_GetMaterialName(1)"),
            "stone nil nil nil");
  EXPECT_EQ(Eval("gMaterialManager = gMaterialManager return gMaterialManager:_GetMaterialName(0)"), "wood");
  EXPECT_EQ(materials.GetCount(), 3);
  gMaterialManager = previous;

  // The pointers are noted first, so the test can show that the refused assignments left the
  // globals as they were.
  CPhysicsDetail* detail = gPhysicsDetail;
  CFontManager fonts;
  CTextureManager* textures = gTextureManager;
  CFontManager* previousFonts = gFontManager;
  gFontManager = &fonts;
  for (const char* global : {"gFontManager", "gTextureManager", "gPhysicsDetail"})
    EXPECT_TRUE(Fails(std::string(global) + " = nil", "invalid type in variable assignment.")) << global;
  EXPECT_EQ(gFontManager, &fonts);
  EXPECT_EQ(gTextureManager, textures);
  EXPECT_EQ(gPhysicsDetail, detail);
  EXPECT_TRUE(Fails("gFontManager = gPhysicsDetail", "invalid type in variable assignment"));
  gFontManager = previousFonts;
}

TEST_F(PhysicsBindings, CanCreateDollCountsTheLastFiveDollTimes) {
  for (int i = 0; i < 4; ++i) detail_->RecordDollCreation();
  EXPECT_EQ(Eval("return gPhysicsDetail:CanCreateDoll()"), "1") << "four times";
  detail_->RecordDollCreation();
  // The fifth time fills the last place, and as the oldest of the five is less than a second old,
  // a doll is refused.
  EXPECT_EQ(Eval("return gPhysicsDetail:CanCreateDoll()"), "nil") << "five, the first under a second old";
  // The game clock a second and a half on.
  gGlobalTimer.SetFixedStep(CGameTime(static_cast<int64_t>(1.5 * gCounterFrequencyD)));
  gGlobalTimer.AdvanceFixedStep();
  // The last frame time has to follow the advanced clock, so that code reading the frame time also
  // sees the later moment.
  gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  // The answer is taken while the clock is ahead and checked after the fixed step is back at 0.
  const std::string later = Eval("return gPhysicsDetail:CanCreateDoll()");
  gGlobalTimer.SetFixedStep(CGameTime(0));
  EXPECT_EQ(later, "1");
}

TEST_F(PhysicsBindings, AnExplosionWithTheOuterRadiusBelowTheInnerTakesTheInnerForBoth) {
  Object("Near", Template(0), {6, 50, 0});
  Object("Far", Template(0), {30, 50, 0});
  // The inner radius is 10 and the outer 2, so both count as 10. Near, 6 from the centre, gets the
  // full wave of 1.00, which an outer radius of 2 would have denied it; Far, at 30, gets none.
  Run("calls = '' gPhysicsDetail:GenerateExplosionWave(CVector3:instance(0, 50, 0), 100, 10, 2, false)");
  EXPECT_EQ(Global("calls"), "Near:wave=1.00 ");
  EXPECT_TRUE(Fails("gPhysicsDetail:GenerateExplosionWave(nil, 100, 10, 2, false)", "nil passed as reference"));
  // The notification list holds the new instances; emptied, it answers nil.
  EXPECT_EQ(Eval("return gPhysicsDetail:PhInstListRenderNotification().Name"), "Near");
  EXPECT_EQ(Eval("gPhysicsDetail:ClearPhysicsInstList() return gPhysicsDetail:PhInstListRenderNotification()"),
            "nil");
  gPhysicsDetail->RenderNotificationStarted(true);
}

// ---- the scene loader ----

class LoaderBindings : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    // The base comes first, because Path and Put work in the folder it prepares.
    ObjectScriptFixture::SetUp();
    SetProgramDirectory(Path("") + "/");
    Put("canary.txt", "alive");
  }
  void TearDown() override {
    // The program directory outlives the test, so it is reset before the base cleans up.
    SetProgramDirectory("");
    ObjectScriptFixture::TearDown();
  }
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  // A missing file leaves the text empty, so a deleted canary and an overwritten one both count as
  // dead.
  bool CanaryAlive() {
    std::ifstream in(Path("canary.txt"));
    std::string text;
    std::getline(in, text);
    return text == "alive";
  }
};

TEST_F(LoaderBindings, UnsafeSaveNamesAreRefusedAndLeaveTheProgramFolderAlone) {
  const std::string outside = Path("x");
  // The names are pasted into a Lua string, so the backslash is escaped twice: Lua reads two and
  // keeps one. The last name is that of a file which already lies in the program folder.
  for (const std::string& name : {std::string(""), std::string(".."), std::string("a\\\\b"), outside,
                                  std::string("canary.txt")}) {
    NewLines();
    // Mode 0 means that the refused call left no request pending.
    EXPECT_EQ(Eval("return gSceneLoader:SaveGame('" + name + "'), gSceneLoader.Mode"), "nil 0") << name;
    bool refused = false;
    for (const auto& [type, text] : NewLines()) refused = refused || (type == 1 && text.find("refused") != std::string::npos);
    EXPECT_TRUE(refused) << name;
    // The empty name is left out here, because for loading it means a reload; that case follows
    // after the loop.
    if (!name.empty()) {
      EXPECT_EQ(Eval("return gSceneLoader:LoadGame('" + name + "'), gSceneLoader.Mode"), "nil 0") << name;
    }
    EXPECT_TRUE(CanaryAlive()) << name;
  }
  // Without a level there is nothing to reload: the empty name asks for nothing else.
  EXPECT_EQ(Eval("return gSceneLoader:LoadGame(), gSceneLoader.Mode"), "nil 0");
  EXPECT_TRUE(CanaryAlive());
}

TEST_F(LoaderBindings, ASwitchIsPendingAtOnceAndASecondOneInTheFrameIsIgnored) {
  EXPECT_EQ(Eval("gSceneLoader:SwitchLevel('First', 'Door', true) return gSceneLoader.Mode, gSceneLoader.NewGame"),
            "2 1");
  EXPECT_EQ(Eval("gSceneLoader:SwitchLevel('Second') return gSceneLoader.Mode"), "2");
  // Mode is 2 for either request, so the target path and the destination point show that the first
  // one was kept.
  EXPECT_EQ(gSceneLoader.GetTargetScenePath().find("Second"), std::string::npos);
  EXPECT_EQ(gSceneLoader.GetDestinationPoint(), "Door");
  // The brackets round pcall cut its results to the first, which is true when the self-assignment
  // raised no error.
  EXPECT_EQ(Eval("return gSceneLoader == gSceneLoader, (pcall(function() gSceneLoader = gSceneLoader end))"),
            "true true");
  EXPECT_EQ(gSceneLoader.GetDestinationPoint(), "Door") << "a loader assigned to itself keeps its request";
}

}  // namespace
