// The binding runtime on a real Lua 5.1 state.
#include <gtest/gtest.h>

#include <string>

#include "platform/tolua/ToLua.h"

namespace {

struct CThing {
  int value = 0;
};

int gDeleted = 0;

int DeleteThing(lua_State* L) {
  delete static_cast<CThing*>(tolua_getusertype(L, 1, nullptr));
  ++gDeleted;
  return 0;
}

int GetValue(lua_State* L) {
  auto* thing = static_cast<CThing*>(tolua_getusertype(L, 1, nullptr));
  lua_pushnumber(L, thing->value);
  return 1;
}

int SetValue(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment.");
  static_cast<CThing*>(tolua_getusertype(L, 1, nullptr))->value = static_cast<int>(lua_tonumber(L, 2));
  return 0;
}

int Twice(lua_State* L) {
  if (!tolua_istype(L, 1, tolua_tag(L, "Base"), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0) ||
      !tolua_isnoobj(L, 3))
    tolua_error(L, "#ferror in function 'Twice'.");
  lua_pushnumber(L, 2 * lua_tonumber(L, 2));
  return 1;
}

class ToLua : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    tolua_open(L);
    tolua_usertype(L, "Base");
    tolua_usertype(L, "Derived");
    tolua_usertype(L, "Other");
    tolua_cclass(L, "Base", "");
    tolua_cclass(L, "Derived", "Base");
    tolua_cclass(L, "Other", "");
    tolua_function(L, "Base", "Twice", Twice);
    tolua_function(L, "Derived", "tolua_raw_delete", DeleteThing);
    tolua_tablevar(L, "Base", "Value", GetValue, SetValue);
    gDeleted = 0;
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  // Runs the chunk; "" on success, else the error message.
  std::string Run(const char* code) {
    if (luaL_dostring(L, code) == 0) return "";
    std::string message = lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }

  void SetGlobalObject(const char* name, void* object, const char* type) {
    tolua_pushusertype(L, object, tolua_tag(L, type));
    lua_setglobal(L, name);
  }

  lua_State* L = nullptr;
};

TEST_F(ToLua, OnePointerAndTypeIsOneUserdataAndNullIsNil) {
  CThing thing;
  tolua_pushusertype(L, &thing, tolua_tag(L, "Derived"));
  tolua_pushusertype(L, &thing, tolua_tag(L, "Derived"));
  tolua_pushusertype(L, &thing, tolua_tag(L, "Base"));
  tolua_pushusertype(L, nullptr, tolua_tag(L, "Derived"));
  EXPECT_TRUE(lua_rawequal(L, -4, -3));
  EXPECT_FALSE(lua_rawequal(L, -4, -2));
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_STREQ(tolua_type(L, -4), "Derived");
  EXPECT_STREQ(tolua_type(L, -2), "Base");
}

TEST_F(ToLua, FieldsGoToTheMateAndMethodsComeFromTheClassHierarchy) {
  CThing thing;
  thing.value = 7;
  SetGlobalObject("obj", &thing, "Derived");
  ASSERT_EQ(Run("obj.note = 'hi'\n"
                "function Derived:Greet() return self.note .. self:Twice(3) end\n"
                "result = obj:Greet() .. ' ' .. obj.Value\n"
                "obj.Value = 12\n"
                "static = Derived.Twice(obj, 5)\n"
                "mate = debug.getregistry().tolua_tbl_mate[obj].note\n"),
            "");
  lua_getglobal(L, "result");
  EXPECT_STREQ(lua_tostring(L, -1), "hi6 7");
  EXPECT_EQ(thing.value, 12);
  lua_getglobal(L, "static");
  EXPECT_EQ(lua_tonumber(L, -1), 10);
  lua_getglobal(L, "mate");
  EXPECT_STREQ(lua_tostring(L, -1), "hi");
  // The hierarchy table links the class tables.
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_hierarchy");
  lua_getglobal(L, "Derived");
  lua_rawget(L, -2);
  lua_getglobal(L, "Base");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(ToLua, ArgumentChecksFollowTheBindingRules) {
  CThing thing;
  struct CCase {
    const char* value;  // a Lua expression, or null for an absent argument
    const char* type;
    int def;
    bool expected;
  } cases[] = {
      {"nil", "string", 0, true},         {"nil", "number", 0, false},    {"'x'", "number", 0, false},
      {"3", "number", 0, true},           {"3", "bool", 0, true},         {"true", "bool", 0, true},
      {"nil", "bool", 0, true},           {"'x'", "bool", 0, false},      {"derived", "Base", 0, true},
      {"derived", "const Base", 0, true}, {"base", "Derived", 0, false},  {"constbase", "Base", 0, false},
      {"other", "Base", 0, false},        {"nil", "Base", 0, true},       {nullptr, "number", 1, true},
      {"'3'", "number", 0, true},         {"' 2.5 '", "number", 0, true}, {"'3x'", "number", 0, false},
      {"'3'", "bool", 0, false},          {nullptr, "number", 0, false},  {"{}", "table", 0, true},
      {"derived", "table", 0, false},
  };
  SetGlobalObject("derived", &thing, "Derived");
  SetGlobalObject("base", &thing, "Base");
  SetGlobalObject("constbase", &thing, "const Base");
  SetGlobalObject("other", &thing, "Other");
  for (const CCase& c : cases) {
    lua_settop(L, 0);
    if (c.value) {
      ASSERT_EQ(Run((std::string("probe = ") + c.value).c_str()), "");
      lua_getglobal(L, "probe");
    }
    EXPECT_EQ(tolua_istype(L, 1, tolua_tag(L, c.type), c.def), c.expected)
        << (c.value ? c.value : "(absent)") << " as " << c.type;
  }
}

TEST_F(ToLua, FlagsGoOutAsOneOrNilAndComeInAsNumbersOrBooleans) {
  tolua_pushbool(L, true);
  tolua_pushbool(L, false);
  EXPECT_EQ(lua_tonumber(L, -2), 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
  ASSERT_EQ(Run("a, b, c, d, e = nil, 0, 2, true, false"), "");
  const char* names[] = {"a", "b", "c", "d", "e"};
  const bool expected[] = {false, false, true, true, false};
  for (int i = 0; i < 5; ++i) {
    lua_getglobal(L, names[i]);
    EXPECT_EQ(tolua_getbool(L, -1, true), expected[i]) << names[i];
    lua_pop(L, 1);
  }
  EXPECT_TRUE(tolua_getbool(L, 5, true));  // absent: the default
}

TEST_F(ToLua, ErrorsNameTheFunctionTheArgumentAndTheTypes) {
  CThing thing;
  SetGlobalObject("obj", &thing, "Derived");
  EXPECT_NE(Run("obj:Twice('x')")
                .find("error in function 'Twice'.\n     argument #2 is 'string'; 'number' expected."),
            std::string::npos);
  EXPECT_NE(Run("obj:Twice(1, 2)").find("argument #3 is 'number'; 'no value' expected."), std::string::npos);
  EXPECT_NE(Run("obj.Value = 'x'")
                .find("invalid type in variable assignment.\n     value is 'string'; 'number' expected."),
            std::string::npos);
  EXPECT_EQ(thing.value, 0);
}

TEST_F(ToLua, TheCollectorDeletesClonesUnlessTheEngineTookThemBack) {
  const int tag = tolua_tag(L, "Derived");
  EXPECT_FALSE(tolua_hasclones(L));
  auto* kept = new CThing;
  tolua_doclone(L, kept, tag);
  EXPECT_TRUE(tolua_hasclones(L));
  tolua_pushusertype(L, kept, tag);
  EXPECT_EQ(tolua_releaseclone(L, kept), tag);
  EXPECT_EQ(tolua_releaseclone(L, kept), -1);
  auto* owned = new CThing;
  tolua_doclone(L, owned, tag);
  tolua_pushusertype(L, owned, tag);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 1);  // the owned one only
  auto* left = new CThing;
  tolua_doclone(L, left, tag);
  tolua_pushusertype(L, left, tag);
  lua_setglobal(L, "left");
  lua_close(L);  // closing the state deletes what scripts still own
  L = nullptr;
  EXPECT_EQ(gDeleted, 2);
  delete kept;
}

TEST_F(ToLua, AReleasedPointerLeavesEmptyUserdataUnderEveryTypeAndNewOnesForItsAddress) {
  auto* thing = new CThing;
  SetGlobalObject("derived", thing, "Derived");
  SetGlobalObject("base", thing, "Base");
  SetGlobalObject("again", thing, "Derived");
  ASSERT_EQ(Run("derived.note = 'old'; base.note = 'base'"), "");
  tolua_doclone(L, thing, tolua_tag(L, "Derived"));
  EXPECT_EQ(tolua_release(L, thing), 2);  // "derived" and "again" are one userdata
  for (const char* name : {"derived", "base", "again"}) {
    lua_getglobal(L, name);
    EXPECT_EQ(tolua_getusertype(L, -1, nullptr), nullptr) << name;
    EXPECT_STREQ(tolua_type(L, -1), name[0] == 'b' ? "Base" : "Derived") << name;
    lua_pop(L, 1);
  }
  EXPECT_EQ(Run("note = derived.note or base.note"), "");
  lua_getglobal(L, "note");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // The address gets a userdata of its own, and the collector deletes nothing that was released.
  tolua_pushusertype(L, thing, tolua_tag(L, "Derived"));
  lua_getglobal(L, "derived");
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(tolua_getusertype(L, -2, nullptr), thing);
  lua_settop(L, 0);
  ASSERT_EQ(Run("derived = nil; base = nil; again = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 0);
  // A pointer whose userdata the collector freed, or that scripts never saw, releases nothing.
  EXPECT_EQ(tolua_release(L, thing), 0);
  CThing unseen;
  EXPECT_EQ(tolua_release(L, &unseen), 0);
  delete thing;
}

TEST_F(ToLua, GlobalVariablesReadAndWriteThroughTheirAccessors) {
  static CThing thing;
  thing.value = 4;
  tolua_globalvar(
      L, "gThing",
      [](lua_State* L) {
        lua_pushnumber(L, thing.value);
        return 1;
      },
      [](lua_State* L) {
        thing.value = static_cast<int>(lua_tonumber(L, 2));
        return 0;
      });
  ASSERT_EQ(Run("read = gThing; gThing = 9; other = 3"), "");
  lua_getglobal(L, "read");
  EXPECT_EQ(lua_tonumber(L, -1), 4);
  EXPECT_EQ(thing.value, 9);
  lua_getglobal(L, "other");
  EXPECT_EQ(lua_tonumber(L, -1), 3);
}

// Element access and the operators of a class "Pair" of two numbers: operator_get/operator_set by index,
// operator_add with a Pair or a number, operator_lt on the first number.
struct CPair {
  double v[2] = {0, 0};
};

int PairGet(lua_State* L) {
  auto* pair = static_cast<CPair*>(tolua_getusertype(L, 1, nullptr));
  lua_pushnumber(L, pair->v[static_cast<int>(lua_tonumber(L, 2)) & 1]);
  return 1;
}

int PairSet(lua_State* L) {
  auto* pair = static_cast<CPair*>(tolua_getusertype(L, 1, nullptr));
  pair->v[static_cast<int>(lua_tonumber(L, 2)) & 1] = lua_tonumber(L, 3);
  return 0;
}

int PairAdd(lua_State* L) {
  if (!tolua_istype(L, 1, tolua_tag(L, "const Pair"), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0))
    tolua_error(L, "#ferror in function 'operator_add'.");
  auto* pair = static_cast<CPair*>(tolua_getusertype(L, 1, nullptr));
  lua_pushnumber(L, pair->v[0] + lua_tonumber(L, 2));
  return 1;
}

int PairLess(lua_State* L) {
  auto* a = static_cast<CPair*>(tolua_getusertype(L, 1, nullptr));
  auto* b = static_cast<CPair*>(tolua_getusertype(L, 2, nullptr));
  // 0 for false, as the engine's flags are: the event turns it into false.
  lua_pushnumber(L, a->v[0] < b->v[0] ? 1 : 0);
  return 1;
}

class ToLuaPairs : public ToLua {
 protected:
  void SetUp() override {
    ToLua::SetUp();
    tolua_cclass(L, "Pair", "");
    tolua_cclass(L, "Sub", "Pair");
    tolua_function(L, "Pair", "operator_get", PairGet);
    tolua_function(L, "Pair", "operator_set", PairSet);
    tolua_function(L, "Pair", "operator_add", PairAdd);
    tolua_function(L, "Pair", "operator_lt", PairLess);
  }
};

TEST_F(ToLuaPairs, NumericKeysGoThroughTheClassChainsOperatorGetAndSet) {
  CPair pair, other;
  pair.v[1] = 7;
  SetGlobalObject("p", &pair, "Sub");
  SetGlobalObject("o", &other, "Other");
  ASSERT_EQ(Run("a = p[1]; p[0] = 5; p.name = 'n'; o[1] = 'kept'; b = o[1]"), "");
  lua_getglobal(L, "a");
  EXPECT_EQ(lua_tonumber(L, -1), 7);
  EXPECT_EQ(pair.v[0], 5);
  // A class without the operators keeps numeric keys in the mate as any other field.
  lua_getglobal(L, "b");
  EXPECT_STREQ(lua_tostring(L, -1), "kept");
}

TEST_F(ToLuaPairs, ArithmeticAndOrderCallTheLeftOperandsClass) {
  CPair small, large;
  small.v[0] = 1;
  large.v[0] = 9;
  SetGlobalObject("s", &small, "Pair");
  SetGlobalObject("l", &large, "const Pair");
  ASSERT_EQ(Run("sum = s + 4\n"
                "lt, gt, le = s < l, s > l, l <= s\n"
                "same = s < s\n"),
            "");
  lua_getglobal(L, "sum");
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  // "const Pair" and "Pair" compare: one lt closure for all; the 0 of operator_lt is false.
  for (const auto& [name, expected] :
       {std::pair{"lt", true}, {"gt", false}, {"le", false}, {"same", false}}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isboolean(L, -1)) << name;
    EXPECT_EQ(lua_toboolean(L, -1) != 0, expected) << name;
    lua_pop(L, 1);
  }
  // The number on the left reaches the class function, whose self test refuses it.
  EXPECT_NE(Run("x = 4 + s").find("error in function 'operator_add'.\n     argument #1 is 'number'"),
            std::string::npos);
  EXPECT_NE(Run("x = s < 5").find("attempt to compare"), std::string::npos);
  EXPECT_NE(Run("x = s * 2").find("operator_mul"), std::string::npos);
}

TEST_F(ToLua, AGlobalWithoutSetterRefusesAssignmentAndStillReads) {
  tolua_globalvar(
      L, "program_dir",
      [](lua_State* L) {
        lua_pushstring(L, "dir");
        return 1;
      },
      nullptr);
  EXPECT_NE(Run("program_dir = 'elsewhere'").find("value of const variable cannot be changed"),
            std::string::npos);
  ASSERT_EQ(Run("read = program_dir; free = 1"), "");
  lua_getglobal(L, "read");
  EXPECT_STREQ(lua_tostring(L, -1), "dir");
  // Removed without its setter being called, the name is free again.
  tolua_removeglobalvar(L, "program_dir");
  ASSERT_EQ(Run("gone = program_dir; program_dir = 2"), "");
  lua_getglobal(L, "gone");
  EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(ToLua, OnlyWhatNewMadeIsRecordedAndReleaseForgetsIt) {
  const int tag = tolua_tag(L, "Base");
  CThing made, clone, engine;
  tolua_donew(L, &made, tag);
  tolua_doclone(L, &clone, tag);
  tolua_pushusertype(L, &made, tag);
  tolua_pushusertype(L, &clone, tag);
  tolua_pushusertype(L, &engine, tag);
  EXPECT_TRUE(tolua_isnew(L, 1));
  EXPECT_FALSE(tolua_isnew(L, 2));
  EXPECT_FALSE(tolua_isnew(L, 3));
  EXPECT_EQ(tolua_releasenew(L, &made), tag);
  EXPECT_FALSE(tolua_isnew(L, 1));
  tolua_donew(L, &made, tag);
  tolua_release(L, &made);
  EXPECT_EQ(tolua_releasenew(L, &made), -1);
  tolua_releaseclone(L, &clone);
}

TEST_F(ToLua, AReferenceKeepsItsCollectedOwnerAliveAndDiesWithAnEngineOwner) {
  // The field is the owner's first member, viewed under another type: a userdata of its own.
  const int derived = tolua_tag(L, "Derived");
  const int base = tolua_tag(L, "Base");
  auto* collected = new CThing;
  tolua_doclone(L, collected, derived);
  tolua_pushusertype(L, collected, derived);
  tolua_pushreference(L, &collected->value, base, -1);
  lua_setglobal(L, "ref");
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 0) << "the reference keeps the value";
  ASSERT_EQ(Run("ref.Value = 3"), "");
  EXPECT_EQ(collected->value, 3);
  ASSERT_EQ(Run("ref = nil"), "");
  // The reference is finalised in one collection and freed in the next; the value goes in the third.
  for (int i = 0; i < 3; ++i) lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 1) << "the last reference gone, the value goes";

  struct COwner {
    CThing first, second;
  } engine;
  tolua_pushusertype(L, &engine, derived);
  tolua_pushreference(L, &engine.second, base, -1);
  lua_setglobal(L, "ref");
  lua_settop(L, 0);
  EXPECT_EQ(tolua_release(L, &engine), 2);
  lua_getglobal(L, "ref");
  EXPECT_EQ(tolua_getusertype(L, -1, nullptr), nullptr);
}

}  // namespace
