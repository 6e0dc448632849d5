// The game package's open and close on a Lua state of its own: the usertypes and the names in their
// order, the constants, the engine mode and program folder globals and the free functions, with the
// settings groups behind the gamma value.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "bindings/ScriptPackages.h"
#include "character/GameControl.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameFeel.h"
#include "physics/PhysicsDetail.h"
#include "platform/tolua/ToLua.h"
#include "scene/ObjectManager.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/core/settings/SettingsFixture.h"

namespace {

// The numeric globals of the state, by name.
std::vector<std::string> NumericGlobals(lua_State* L) {
  std::vector<std::string> names;
  // lua_next needs the previous key on top of the stack, so the step pops the value and leaves the
  // key. When the table is exhausted lua_next pushes nothing, and the stack is back where it
  // began.
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
    // The key's type is checked before lua_tostring touches it: converting a numeric key changes
    // it in place on the stack and would confuse the next lua_next.
    if (lua_type(L, -1) == LUA_TNUMBER && lua_type(L, -2) == LUA_TSTRING)
      names.push_back(lua_tostring(L, -2));
  }
  return names;
}

// Fixture that opens the package on a fresh Lua state over the base fixture's settings. The state
// is private to the test, while the engine values that the package exposes are process-wide, so
// the fixture has to restore what scripts may change there.
class GamePackage : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    // Counted after the standard libraries are open and before the package is, so the difference
    // later is what the package itself added.
    numbersBefore_ = NumericGlobals(L_).size();
    ASSERT_EQ(OpenGameScriptPackage(L_), 1);
    // gEngineMode lives in the engine and not in the Lua state, so a script's write outlasts
    // lua_close. TearDown puts this value back.
    savedMode_ = gEngineMode;
  }
  void TearDown() override {
    // The script state goes first, while the settings that its bindings reach are still there.
    lua_close(L_);
    gEngineMode = savedMode_;
    SettingsFixture::TearDown();
  }
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L_, chunk); }

  lua_State* L_ = nullptr;
  size_t numbersBefore_ = 0;
  int savedMode_ = 0;
};

TEST_F(GamePackage, TheOpenRegistersTheTypesInOrderAndFortyNineConstants) {
  // The order is relative: a type registered between two of these would not fail the test, but
  // swapping two of them would.
  const char* const order[] = {"CVector3",
                               "CVehicleObject",
                               "CTargetter",
                               "CMeshObject",
                               "CGameTime",
                               "CVector2",
                               "CBaseObject",
                               "CCameraSettings",
                               "CPhysicsSettings",
                               "CCameraObject",
                               "CLuaSystem",
                               "CLEUserInterfaceScreen",
                               "CEnvironmentMaterialManager",
                               "CFontManager",
                               "CSoundEngine",
                               "CGameControl",
                               "CGame",
                               "CGlobalTimer",
                               "CPhysicsDetail",
                               "CTextureManager",
                               "CSceneLoader",
                               "CPathObject",
                               "CDebug",
                               "Vector"};
  // Starts below the valid tags, so the first type passes with whichever tag it gets.
  int previous = -1;
  for (const char* type : order) {
    const int tag = tolua_tag(L_, type);
    // A strictly rising tag shows that the type was registered after the one before it. An
    // unregistered or repeated name would not rise.
    EXPECT_GT(tag, previous) << type;
    // The const form of the type just has to be registered as a user type; its place in the order
    // is not checked.
    EXPECT_GE(tolua_tag(L_, ("const " + std::string(type)).c_str()), TOLUA_FIRST_USERTAG) << type;
    previous = tag;
  }
  // The count is exact, so a numeric constant added to the package or removed from it means
  // changing this number.
  EXPECT_EQ(NumericGlobals(L_).size() - numbersBefore_, 49u);
  EXPECT_EQ(Eval("return DISABLE_ANIMBUF, AVS_REFRESH_FSE, ENGINE_LOCAL_GAME, CAMERA_INTERPOLATION_SINE, "
                 "NRA_NODRAW, RSTC_DETAILED, SM_SWITCH_TO_SAVEGAME"),
            "2048 16 2 4 32 1 3");
  for (const char* cls :
       {"CLuaSystem", "CGameTime", "CGlobalTimer", "CTargetter", "CCameraSettings", "CGameControl", "CGame",
        "CSoundEngine", "CDebug", "CSceneLoader", "CFontManager", "CTextureManager",
        "CEnvironmentMaterialManager", "CPhysicsSettings", "CPhysicsDetail"})
    EXPECT_EQ(Eval(std::string("return type(") + cls + ")"), "table") << cls;
  EXPECT_EQ(Eval("return type(gLua), type(gGlobalTimer), type(gGame), type(gSoundEngine), type(gDebug), "
                 "type(gSceneLoader), type(gPhysicsDetail)"),
            "userdata userdata userdata userdata userdata userdata userdata");
}

TEST_F(GamePackage, ThePhysicsWorldTakesAStatisticsRequestAndStaysTheEnginesOne) {
  ASSERT_NE(gPhysicsDetail, nullptr);
  CPhysicsDetail* detail = gPhysicsDetail;
  // The chunk asks for the statistics first and fails on the nil assignment afterwards. The
  // request still counts, as the IsStatsRequested check below shows, although the chunk as a whole
  // ends in an error.
  EXPECT_NE(Eval("gPhysicsDetail:PrintPhysicsStats() gPhysicsDetail = nil").find(
                "invalid type in variable assignment"),
            std::string::npos)
      << "the engine never runs without its physics world";
  // Assigning the global to itself is accepted and must leave the engine's pointer as it was.
  EXPECT_EQ(Eval("gPhysicsDetail = gPhysicsDetail return type(gPhysicsDetail)"), "userdata");
  EXPECT_EQ(gPhysicsDetail, detail);
  EXPECT_TRUE(detail->IsStatsRequested());
  EXPECT_NE(Eval("gPhysicsDetail = 5").find("invalid type in variable assignment"), std::string::npos);
  // Called with a dot and nil in place of the object, the method has to raise an error that names
  // it and not run on a null pointer.
  EXPECT_NE(Eval("gPhysicsDetail.PrintPhysicsStats(nil)").find("PrintPhysicsStats"), std::string::npos);
}

TEST_F(GamePackage, TheCloseRemovesItsNamesAndLeavesTheTypes) {
  // The Lua state stays open after the close, so the checks below see what the package leaves
  // behind; TearDown closes the state later.
  CloseGameScriptPackage(L_);
  EXPECT_EQ(NumericGlobals(L_).size(), numbersBefore_);
  EXPECT_EQ(Eval("return TS_MANUAL, CGame, gSoundEngine, gLua, program_dir, gEngineMode, getGamma, "
                 "ReportMemmoryAllocation, CPhysicsDetail, gPhysicsDetail"),
            "nil nil nil nil nil nil nil nil nil nil");
  // Type registrations are not among the names that the close takes back, so the tag is still a
  // user tag.
  EXPECT_GE(tolua_tag(L_, "const CGameTime"), TOLUA_FIRST_USERTAG);
  EXPECT_EQ(Eval("gSoundEngine = 5 return gSoundEngine"), "5") << "a plain global again, no setter";
}

TEST_F(GamePackage, TheEngineModeAndProgramFolderGlobals) {
  // The folder is set after the package was opened, so the script's read shows that the global
  // fetches the current value and not one copied at the open.
  SetProgramDirectory("/srv/game/");
  EXPECT_EQ(Eval("return program_dir"), "/srv/game/");
  EXPECT_EQ(Eval("program_dir = 'x'"), "error: value of const variable cannot be changed");
  // The refused write has to leave the folder as it was.
  EXPECT_EQ(Eval("return program_dir"), "/srv/game/");
  SetProgramDirectory("");
  // The mode is cut towards zero: 2.9 gives 2 and -1.5 gives -1. Negative modes are taken without
  // a range check.
  EXPECT_EQ(Eval("gEngineMode = 2.9 return gEngineMode"), "2");
  EXPECT_EQ(gEngineMode, 2);
  EXPECT_EQ(Eval("gEngineMode = -1.5 return gEngineMode"), "-1");
  EXPECT_NE(Eval("gEngineMode = 'editor'").find("invalid type in variable assignment"), std::string::npos);
  // The refused text leaves the -1 from the assignment before it.
  EXPECT_EQ(gEngineMode, -1);
}

TEST_F(GamePackage, TheFreeFunctions) {
  ASSERT_NE(gGameFeel, nullptr);
  // The gamma is kept in single precision, so 1.2 comes back as 1.2000000476837158. The format
  // asks for 17 digits because fewer could hide the rounding.
  EXPECT_EQ(Eval("setGamma(1.2) return string.format('%.17g', getGamma())"), "1.2000000476837158");
  EXPECT_FLOAT_EQ(gGameFeel->Gamma_correction, 1.2f);
  // Without an object manager, selectTerrain and ReportMemmoryAllocation must still return
  // normally; this assertion makes sure that the next line tests that case.
  ASSERT_EQ(gObjectManager, nullptr);
  EXPECT_EQ(Eval("selectTerrain() ReportMemmoryAllocation() return type(getLoadSaveProgress())"), "number");
  // Covers surplus arguments, a missing one and text that is no number. In all of these cases the
  // error must name the function that was called.
  const struct {
    const char* call;
    const char* name;
  } refused[] = {
      {"getGamma(1)", "getGamma"},
      {"setGamma('bright')", "setGamma"},
      {"setGamma()", "setGamma"},
      {"selectTerrain(1)", "selectTerrain"},
      {"getLoadSaveProgress(0)", "getLoadSaveProgress"},
      {"ReportMemmoryAllocation(nil, 1)", "ReportMemmoryAllocation"},
  };
  for (const auto& c : refused) {
    const std::string result = Eval(c.call);
    EXPECT_NE(result.find(std::string("error in function '") + c.name + "'"), std::string::npos)
        << c.call << ": " << result;
  }
  EXPECT_FLOAT_EQ(gGameFeel->Gamma_correction, 1.2f) << "a refused call changes nothing";
}

TEST_F(GamePackage, ScriptsBuildCameraSettingsAndHandThemToTheGameControl) {
  ASSERT_NE(gGameControl, nullptr);
  // A record from instance is zeroed; the control takes it as handed over.
  EXPECT_EQ(Eval("local s = CCameraSettings:instance() local d = s.CameraDistance\n"
                 "s.ID = 7 s.IsometricCameraXRotation = -10 s.EnableCameraCollisions = false\n"
                 "s.ChangeCameraTime = 0 gGameControl:UseNewSettings(s, 0, true) return d"),
            "0");
  // The script read CameraDistance before it set anything, hence the 0 it returned; these checks
  // look at what UseNewSettings copied into the control.
  EXPECT_EQ(gGameControl->CameraSettingsActual.ID, 7);
  EXPECT_FLOAT_EQ(gGameControl->CameraSettingsActual.IsometricCameraXRotation, -10);
  EXPECT_EQ(gGameControl->CameraSettingsActual.EnableCameraCollisions, 0);
  EXPECT_EQ(Eval("return gGameControl:IsFreeCamera()"), "1");
  // Numbers that are not finite reach neither a record nor a camera pose.
  EXPECT_NE(Eval("local s = CCameraSettings:instance() s.CameraDistance = 0/0").find("not finite"),
            std::string::npos);
  EXPECT_NE(Eval("gGameControl:ApplyCamera(1/0, 1)").find("not finite"), std::string::npos);
  // The refused ApplyCamera must not have started a camera movement before it raised its error.
  EXPECT_FALSE(gGameControl->IsInterpolating());
  // This fixture's TearDown does not reset the control, so the test does it itself.
  gGameControl->Reset();
}

}  // namespace
