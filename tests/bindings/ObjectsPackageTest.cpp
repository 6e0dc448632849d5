// The objects package's open and close on a Lua state of its own after the math package: the usertypes,
// the constants, the class tree and what the close removes.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "bindings/ScriptPackages.h"
#include "platform/tolua/ToLua.h"
#include "tests/bindings/ScriptEval.h"

namespace {

// Counts globals that have a text key and a number value. Popping one slot per round removes the
// value and leaves the key that lua_next needs, and the final lua_next removes that key, so the
// stack ends as it began. lua_type only looks at the key; converting it in place could break the
// traversal.
size_t NumericGlobals(lua_State* L) {
  size_t count = 0;
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1))
    count += lua_type(L, -1) == LUA_TNUMBER && lua_type(L, -2) == LUA_TSTRING;
  return count;
}

// Each test gets a fresh Lua state with both packages open. The tags and the number count are
// taken between the two opens, so tests can tell what the objects package added and what it had to
// leave alone.
class ObjectsPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    // The math package is opened first because its CVector3 and Matrix tags must exist before they
    // can be compared with the tags after the second open.
    OpenMathScriptPackage(L_);
    vectorTag_ = tolua_tag(L_, "CVector3");
    matrixTag_ = tolua_tag(L_, "Matrix");
    numbersBefore_ = NumericGlobals(L_);
    ASSERT_EQ(OpenObjectsScriptPackage(L_), 1);
  }
  void TearDown() override { lua_close(L_); }
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L_, chunk); }
  // Sets the global to a userdata of the type over a stand-in block (only the type matters here).
  void SetTyped(const char* global, const char* type) {
    // The first letter of the global picks a slot, and the mask keeps the index within 0 to 7: 'c'
    // is 99, and 99 & 7 is 3. No real object lies there, so tests may look methods up on the value
    // but must not run bound ones.
    tolua_pushusertype(L_, &block_[global[0] & 7], tolua_tag(L_, type));
    lua_setglobal(L_, global);
  }

  lua_State* L_ = nullptr;
  int vectorTag_ = -1, matrixTag_ = -1;
  size_t numbersBefore_ = 0;
  double block_[8] = {};
};

TEST_F(ObjectsPackage, TheOpenAddsTheConstantsAndKeepsTheMathTypes) {
  // The difference is used because other packages may have numeric globals of their own. Adding or
  // removing a constant in the package changes this number.
  EXPECT_EQ(NumericGlobals(L_) - numbersBefore_, 232u);
  EXPECT_EQ(Eval("return TYPE_SCENE, MOVE_ATTACK, SFXM_MAXMESHMOUNTS, MM_USER, PF_RANDOMPOSITION, ON_RIGHT, "
                 "MESHCONTACT_COMPUTE_STATIC, VEHICLE_TYPE_SCOOTER, HIERARCHY_PROCEDURAL_CHANNEL, "
                 "FLAG_SEARCH_BACKWARD, BO_AUTOMATIC_CAMERA_BLENDING, TYPE_SCENE_PARAMETERS_BOX"),
            "4 1073741824 14 19 4 3 240 2 2 2 2 536870912");
  EXPECT_EQ(tolua_tag(L_, "CVector3"), vectorTag_);
  EXPECT_EQ(tolua_tag(L_, "Matrix"), matrixTag_);
  // These types need a tag for argument checks even where, as the next check shows, no global
  // class table exists.
  for (const char* type : {"BOOL", "eventtype", "ePlayerAction", "const CBodyRotationTable", "CFreeSpaceMap"})
    EXPECT_GE(tolua_tag(L_, type), TOLUA_FIRST_USERTAG) << type;
  EXPECT_EQ(Eval("return type(BOOL), type(CGameTime), type(CBaseCharacterObject), type(CFreeSpaceMap)"),
            "nil nil table table")
      << "argument types get no class; the game time is the game package's";
  // The shortest way round: 350 to 30 passes 0, and a result of exactly 360 is not wrapped.
  EXPECT_EQ(Eval("return interpolateRotation(10, 50, 0.5), interpolateRotation(350, 30, 0.25)"), "30 360");
}

TEST_F(ObjectsPackage, MethodsAreFoundUpTheClassTreeAndNotOnClassesWithoutBase) {
  SetTyped("car", "CCarObject");
  // Listed from the nearest base to the root. Each class gets its own Probe that returns the
  // class's name.
  const struct { const char* definedOn; } levels[] = {{"CVehicleObject"}, {"CMeshObject"}, {"CBaseObject"}};
  for (const auto& level : levels) {
    ASSERT_EQ(Eval(std::string(level.definedOn) + ".Probe = function() return '" + level.definedOn + "' end"),
              "");
  }
  // The nearest definition must win. Removing it after each check uncovers the next:
  // CVehicleObject, then CMeshObject, then CBaseObject, and finally nil.
  for (const auto& level : levels) {
    EXPECT_EQ(Eval("return car:Probe()"), level.definedOn);
    ASSERT_EQ(Eval(std::string(level.definedOn) + ".Probe = nil"), "");
  }
  EXPECT_EQ(Eval("return car.Probe"), "nil");
  // These types stand outside the CBaseObject tree, so its methods must not show up on them.
  for (const char* type : {"CBodyRotationTable", "LOSData", "CSceneIterator", "sPreciseHitWrp"}) {
    SetTyped("loner", type);
    EXPECT_EQ(Eval("return loner.GetId, loner.TestClass"), "nil nil") << type;
  }
  for (const char* derived :
       {"CTestSphereObject", "CHelicopterObject", "CCameraObject", "CMotorcycleObject"}) {
    SetTyped("kind", derived);
    EXPECT_EQ(Eval("return type(kind.GetPosition)"), "function") << derived;
  }
}

TEST_F(ObjectsPackage, TheCloseRemovesItsNamesAndLeavesTheTypes) {
  CloseObjectsScriptPackage(L_);
  // Back to the count taken after the math package opened: the close removes its own constants and
  // none of the earlier ones.
  EXPECT_EQ(NumericGlobals(L_), numbersBefore_);
  EXPECT_EQ(
      Eval("return TYPE_SCENE, CBaseObject, gObjectManager, distance, CFreeSpaceMap, FLAG_SEARCH_FORWARD, "
           "interpolateRotation"),
      "nil nil nil nil nil nil nil");
  EXPECT_EQ(Eval("return type(CVector3)"), "table") << "the math package's classes stay";
  // The type tag outlives the close even though the class's global table is gone.
  EXPECT_GE(tolua_tag(L_, "const CCarObject"), TOLUA_FIRST_USERTAG);
  EXPECT_EQ(Eval("gObjectManager = 1 return gObjectManager"), "1") << "a plain global again";
}

}  // namespace
