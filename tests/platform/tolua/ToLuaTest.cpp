// The binding runtime on a real Lua 5.1 state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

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
  if (!thing) tolua_error(L, "invalid 'self' in accessing variable 'Value'");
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

// The collector frees a clone once, through the class's own free entry, whatever a script put in the
// class table; a clone a finalizer keeps past its collection is empty, and so is every userdata of it.
TEST_F(ToLua, TheCollectorFreesACloneOnceAndLeavesWhatAFinalizerKeepsEmpty) {
  const int tag = tolua_tag(L, "Derived");
  const auto clone = [&](const char* global) {
    auto* thing = new CThing;
    thing->value = 3;
    tolua_doclone(L, thing, tag);
    tolua_pushusertype(L, thing, tag);
    tolua_pushusertype(L, thing, tolua_tag(L, "Base"));  // another userdata of the same clone
    lua_setglobal(L, "asBase");
    lua_setglobal(L, global);
  };
  // A replaced entry that frees twice is never what the collector calls.
  clone("hijacked");
  ASSERT_EQ(Run("local free = Derived.tolua_raw_delete\n"
                "Derived.tolua_raw_delete = function(v) calls = (calls or 0) + 1 free(v) free(v) end\n"
                "hijacked = nil"),
            "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 1);
  EXPECT_EQ(Run("assert(calls == nil)\nlocal ok, e = pcall(function() return asBase.Value end)\nassert(not ok, 'read')"),
            "");
  // A finalizer of another value brings the clone back: it reads "invalid 'self'".
  clone("kept");
  ASSERT_EQ(Run("do\n"
                "  local p, k = newproxy(true), kept\n"
                "  getmetatable(p).__gc = function() back = k end\n"
                "end\n"
                "kept, asBase = nil, nil"),
            "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 2);
  EXPECT_NE(Run("return back.Value").find("invalid 'self'"), std::string::npos);
  EXPECT_NE(Run("Derived.tolua_raw_delete(back)").find("tolua_raw_delete"), std::string::npos);
  EXPECT_EQ(gDeleted, 2);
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

TEST_F(ToLua, AValueLivesInItsUserdataAndGoesWithIt) {
  const int derived = tolua_tag(L, "Derived");
  // The same reads once on another value first, so that the lookups the classes keep are made.
  new (tolua_newvalue(L, derived, sizeof(CThing))) CThing{1};
  lua_pushvalue(L, -1);
  lua_setglobal(L, "w");
  tolua_pushreference(L, tolua_getusertype(L, -1, nullptr), tolua_tag(L, "Base"), -1);
  lua_setglobal(L, "wref");
  lua_settop(L, 0);
  ASSERT_EQ(Run("r = w.Value; w.extra = 'mine'; twice = w:Twice(4); wref.Value = 2; r = wref.Value; "
                "w, wref, r, twice = nil, nil, nil, nil"),
            "");
  for (int i = 0; i < 3; ++i) lua_gc(L, LUA_GCCOLLECT, 0);
  const auto bytes = [this] { return lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0); };
  const int before = bytes();
  auto* thing = new (tolua_newvalue(L, derived, sizeof(CThing))) CThing{7};
  EXPECT_EQ(reinterpret_cast<uintptr_t>(thing) % 16, 0u);
  lua_setglobal(L, "v");
  ASSERT_EQ(Run("r = v.Value; v.extra = 'mine'; twice = v:Twice(4)"), "");
  EXPECT_EQ(Run("assert(r == 7 and v.extra == 'mine' and twice == 8)"), "");
  tolua_pushusertype(L, thing, derived);  // its address under its tag is the same userdata
  lua_getglobal(L, "v");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  EXPECT_EQ(tolua_releaseclone(L, thing), -1) << "a value is no clone";
  EXPECT_FALSE(tolua_hasclones(L));
  // A reference to its first field, under another type, keeps it alive.
  lua_getglobal(L, "v");
  tolua_pushreference(L, &thing->value, tolua_tag(L, "Base"), -1);
  lua_setglobal(L, "ref");
  ASSERT_EQ(Run("v = nil"), "");
  lua_settop(L, 0);
  for (int i = 0; i < 3; ++i) lua_gc(L, LUA_GCCOLLECT, 0);
  ASSERT_EQ(Run("ref.Value = 3; r = ref.Value"), "");
  EXPECT_EQ(Run("assert(r == 3)"), "");
  ASSERT_EQ(Run("ref = nil"), "");
  for (int i = 0; i < 3; ++i) lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 0) << "a value has nothing to delete";
  EXPECT_LE(bytes() - before, 1024) << "the value went with its userdata";
  EXPECT_EQ(tolua_newvalue(L, 99999, 8), nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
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

TEST_F(ToLua, CachedLookupsFollowEveryChangeOfTheClasses) {
  CThing thing, other;
  SetGlobalObject("obj", &thing, "Derived");
  SetGlobalObject("base", &other, "Base");
  ASSERT_EQ(Run("r = {obj:Twice(2), base:Twice(2)}\n"
                // Replacing and removing keys the classes hold are no registrations.
                "function Base.Twice(self, n) return 3 * n end\n"
                "r[3], r[4] = obj:Twice(2), base:Twice(2)\n"
                "function Derived:Twice(n) return 4 * n end\n"
                "function Derived:Only() return 1 end\n"
                "r[5], r[6], r[7] = obj:Twice(2), base:Twice(2), obj:Only()\n"
                "Derived.Twice = nil\n"
                "r[8] = obj:Twice(2)\n"
                "Base.Twice = nil\n"
                "gone, only = obj.Twice, base.Only\n"),
            "");
  lua_getglobal(L, "r");
  const double expected[] = {4, 4, 6, 6, 8, 6, 1, 6};
  for (int i = 0; i < 8; ++i) {
    lua_rawgeti(L, -1, i + 1);
    EXPECT_EQ(lua_tonumber(L, -1), expected[i]) << "r[" << i + 1 << "]";
    lua_pop(L, 1);
  }
  for (const char* name : {"gone", "only"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
  // An accessor registered after the plain entry was found comes first.
  ASSERT_EQ(Run("function Derived:Named() return 'entry' end; before = obj:Named()"), "");
  tolua_tablevar(
      L, "Derived", "Named",
      [](lua_State* L) {
        lua_pushstring(L, "variable");
        return 1;
      },
      nullptr);
  ASSERT_EQ(Run("after = obj.Named"), "");
  lua_getglobal(L, "before");
  EXPECT_STREQ(lua_tostring(L, -1), "entry");
  lua_getglobal(L, "after");
  EXPECT_STREQ(lua_tostring(L, -1), "variable");
}

TEST_F(ToLua, MatesMadeByAssignmentOrPutBackAfterClearingAreRead) {
  CThing given, restored;
  SetGlobalObject("given", &given, "Derived");
  SetGlobalObject("restored", &restored, "Derived");
  ASSERT_EQ(Run("debug.getregistry().tolua_tbl_mate[given] = {note = 'given'}\n"
                "a = given.note"),
            "");
  // The saved-globals code takes a change back by clearing the mate and writing the earlier one raw.
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_mate");
  lua_getglobal(L, "restored");
  tolua_clearmate(L, -1);
  lua_newtable(L);
  lua_pushstring(L, "back");
  lua_setfield(L, -2, "note");
  lua_rawset(L, -3);
  lua_pop(L, 1);
  ASSERT_EQ(Run("b = restored.note"), "");
  lua_getglobal(L, "a");
  EXPECT_STREQ(lua_tostring(L, -1), "given");
  lua_getglobal(L, "b");
  EXPECT_STREQ(lua_tostring(L, -1), "back");
}

// The names of the fields mates were given, for callers that look in a mate only when a field of the
// name can be there.
TEST_F(ToLua, TheNamesOfMateFieldsAreKept) {
  CThing first, second, third;
  SetGlobalObject("first", &first, "Derived");
  SetGlobalObject("second", &second, "Derived");
  SetGlobalObject("third", &third, "Derived");
  const uint32_t* version = tolua_matekeysversionaddress(L);
  ASSERT_NE(version, nullptr);
  const auto maybe = [&](const char* name) {
    lua_pushstring(L, name);
    const bool answer = tolua_maybematekey(L, -1);
    lua_pop(L, 1);
    return answer;
  };
  EXPECT_FALSE(maybe("note"));
  uint32_t seen = *version;
  ASSERT_EQ(Run("first.note = 1 first.note = 2 first[3] = 'three'"), "");
  EXPECT_TRUE(maybe("note"));
  EXPECT_FALSE(maybe("later"));
  EXPECT_NE(*version, seen);
  seen = *version;
  // An assignment to a field the mate has, or of nil, names nothing new.
  ASSERT_EQ(Run("first.note = 3 second.later = nil"), "");
  EXPECT_EQ(*version, seen);
  EXPECT_FALSE(maybe("later"));
  // A field written into the mate itself.
  ASSERT_EQ(Run("debug.getregistry().tolua_tbl_mate[first].later = true"), "");
  EXPECT_TRUE(maybe("later"));
  lua_pushnumber(L, 3);
  EXPECT_TRUE(tolua_maybematekey(L, -1));
  lua_pop(L, 1);
  // A table of the script's own as a mate: any name may be one of its fields from now on.
  seen = *version;
  EXPECT_FALSE(maybe("anything"));
  ASSERT_EQ(Run("debug.getregistry().tolua_tbl_mate[third] = {}"), "");
  EXPECT_TRUE(maybe("anything"));
  EXPECT_NE(*version, seen);
}

TEST_F(ToLua, MetamethodsCalledByHandAreRefusedOrLeaveAnEmptyUserdata) {
  CThing thing;
  SetGlobalObject("obj", &thing, "Derived");
  EXPECT_NE(Run("getmetatable(obj).__index(5, 'x')").find("attempt to index a number value"),
            std::string::npos);
  EXPECT_NE(Run("getmetatable(obj).__newindex({}, 'x', 1)").find("attempt to index a table value"),
            std::string::npos);
  EXPECT_EQ(Run("getmetatable(obj).__gc(4)"), "");
  // The finalizer of a live clone deletes it once; its userdata is then empty, as a released one.
  auto* clone = new CThing;
  tolua_doclone(L, clone, tolua_tag(L, "Derived"));
  SetGlobalObject("clone", clone, "Derived");
  ASSERT_EQ(Run("getmetatable(clone).__gc(clone)"), "");
  EXPECT_EQ(gDeleted, 1);
  lua_getglobal(L, "clone");
  EXPECT_EQ(tolua_getusertype(L, -1, nullptr), nullptr);
  lua_settop(L, 0);
  ASSERT_EQ(Run("clone = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 1);
}

// probe(a, b): the usertypes "Base" and "const Base" in one test; the pointers come back as light userdata.
int Probe(lua_State* L) {
  static constexpr const char* kTypes[] = {"Base", "const Base"};
  void* out[2];
  if (!tolua_checkusertypes(L, 1, kTypes, 2, out)) tolua_error(L, "#ferror in function 'probe'.");
  for (void* pointer : out) lua_pushlightuserdata(L, pointer);
  return 2;
}

TEST_F(ToLua, CheckingUsertypesInOneCallTestsAndFailsAsEachTestDoes) {
  CThing thing;
  SetGlobalObject("derived", &thing, "Derived");
  SetGlobalObject("constbase", &thing, "const Base");
  SetGlobalObject("other", &thing, "Other");
  lua_register(L, "probe", Probe);
  struct CCase {
    const char* args;
    const char* failure;  // null when the test passes
  } cases[] = {
      {"derived, constbase", nullptr},
      {"derived, nil", nullptr},
      {"nil, derived", nullptr},
      {"constbase, derived", "argument #1 is 'const Base'; 'Base' expected."},
      {"other, derived", "argument #1 is 'Other'; 'Base' expected."},
      {"derived, 3", "argument #2 is 'number'; 'const Base' expected."},
      {"derived", "argument #2 is 'no value'; 'const Base' expected."},
      {"derived, derived, 1", "argument #3 is 'number'; 'no value' expected."},
  };
  for (const CCase& c : cases) {
    const std::string message = Run((std::string("a, b = probe(") + c.args + ")").c_str());
    if (!c.failure) {
      EXPECT_EQ(message, "") << c.args;
      continue;
    }
    EXPECT_NE(message.find(std::string("error in function 'probe'.\n     ") + c.failure), std::string::npos)
        << c.args << ": " << message;
  }
  ASSERT_EQ(Run("a, b = probe(derived, nil)"), "");
  lua_getglobal(L, "a");
  lua_getglobal(L, "b");
  EXPECT_EQ(lua_touserdata(L, -2), &thing);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
}

TEST_F(ToLua, ATypeNameInAReusedBufferIsLookedUpByItsText) {
  char name[16];
  const std::pair<const char*, int> names[] = {{"Base", tolua_tag(L, "Base")},
                                               {"Other", tolua_tag(L, "Other")},
                                               {"number", LUA_TNUMBER},
                                               {"None", -1}};
  for (const auto& [text, tag] : names) {
    std::snprintf(name, sizeof name, "%s", text);
    EXPECT_EQ(tolua_tag(L, name), tag) << text;
  }
}

}  // namespace

struct CTwoThings {
  CThing first, second;
};
int gTwoThingsDeleted = 0;
int DeleteTwoThings(lua_State* L) {
  delete static_cast<CTwoThings*>(tolua_getusertype(L, 1, nullptr));
  ++gTwoThingsDeleted;
  return 0;
}

// A script's own call of "tolua_raw_delete" frees only what scripts own, an object of the class or of one
// derived from it; everything else is refused with the call's error and stays as it was.
TEST_F(ToLua, AScriptsRawDeleteFreesOnlyWhatScriptsOwn) {
  const int derived = tolua_tag(L, "Derived");
  tolua_cclass(L, "Pair", "");
  tolua_function(L, "Pair", "tolua_raw_delete", DeleteTwoThings);
  const int pair = tolua_tag(L, "Pair");
  gTwoThingsDeleted = 0;
  CThing engine;
  SetGlobalObject("engine", &engine, "Derived");
  new (tolua_newvalue(L, derived, sizeof(CThing))) CThing{};
  lua_setglobal(L, "value");
  auto* owner = new CTwoThings;
  tolua_doclone(L, owner, pair);
  tolua_pushusertype(L, owner, pair);
  tolua_pushreference(L, &owner->second, tolua_tag(L, "Base"), -1);
  lua_setglobal(L, "field");
  lua_setglobal(L, "owner");
  CTwoThings host;
  tolua_pushusertype(L, &host, pair);
  tolua_pushreference(L, &host.second, derived, -1);
  lua_setglobal(L, "engineField");
  lua_settop(L, 0);
  auto* foreign = new CThing;
  tolua_doclone(L, foreign, derived);
  SetGlobalObject("foreign", foreign, "Derived");
  const char* const refused[] = {
      "Derived.tolua_raw_delete(engine)",    // an engine object
      "Derived.tolua_raw_delete(value)",     // a value living in its userdata
      "Pair.tolua_raw_delete(engineField)",  // a field of an engine object
      "Pair.tolua_raw_delete(field)",        // a field of a collected object
      "Pair.tolua_raw_delete(foreign)",      // a clone of a class that is not derived from this one
      "Pair.tolua_raw_delete(owner, 1)",     // something after it
      "Derived.tolua_raw_delete(nil)",      "Derived.tolua_raw_delete(3)", "Derived.tolua_raw_delete()",
  };
  for (const char* call : refused) {
    const std::string message = Run(call);
    EXPECT_NE(message.find("error in function 'tolua_raw_delete'."), std::string::npos)
        << call << ": " << message;
    EXPECT_EQ(gDeleted + gTwoThingsDeleted, 0) << call;
  }
  EXPECT_NE(Run("Derived.tolua_raw_delete(engine)").find("'object owned by the script' expected"),
            std::string::npos);

  // A clone of the class goes, once: its userdata and the reference into it are emptied.
  ASSERT_EQ(Run("Pair.tolua_raw_delete(owner)"), "");
  EXPECT_EQ(gTwoThingsDeleted, 1);
  for (const char* name : {"owner", "field"}) {
    lua_getglobal(L, name);
    EXPECT_EQ(tolua_getusertype(L, -1, nullptr), nullptr) << name;
    lua_pop(L, 1);
  }
  EXPECT_NE(Run("Pair.tolua_raw_delete(owner)").find("'tolua_raw_delete'"), std::string::npos);
  ASSERT_EQ(Run("owner, field = nil, nil"), "");
  for (int i = 0; i < 3; ++i) lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gTwoThingsDeleted, 1) << "the collector does not delete it again";

  // What "new" made goes too, through the base class's entry of a derived object.
  tolua_function(L, "Base", "tolua_raw_delete", DeleteThing);
  auto* made = new CThing;
  tolua_donew(L, made, derived);
  SetGlobalObject("made", made, "Derived");
  ASSERT_EQ(Run("Base.tolua_raw_delete(made)"), "");
  EXPECT_EQ(gDeleted, 1);
  EXPECT_EQ(tolua_releasenew(L, made), -1);
  // The collector still deletes the clones it owns.
  ASSERT_EQ(Run("foreign = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gDeleted, 2);
}

int ThrowBadAlloc(lua_State*) {
  throw std::bad_alloc();
}
int ThrowRuntimeError(lua_State*) {
  throw std::runtime_error("the list is full");
}

// No C++ exception crosses the Lua C API: one that leaves a function or an accessor is a script error
// naming it, which a script catches, and the state goes on.
TEST_F(ToLua, AnExceptionLeavingABindingIsAScriptErrorThatScriptsCatch) {
  tolua_function(L, "Base", "Grow", ThrowBadAlloc);
  tolua_function(L, nullptr, "Fill", ThrowRuntimeError);
  tolua_tablevar(L, "Base", "Size", ThrowBadAlloc, ThrowRuntimeError);
  tolua_globalvar(L, "gSize", ThrowBadAlloc, ThrowRuntimeError);
  CThing thing;
  SetGlobalObject("obj", &thing, "Derived");
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      {"obj:Grow()", "error in function 'Grow': not enough memory"},
      {"Fill()", "error in function 'Fill': the list is full"},
      {"local n = obj.Size", "error in function 'Size': not enough memory"},
      {"obj.Size = 4", "error in function 'Size': the list is full"},
      {"local n = gSize", "error in function 'gSize': not enough memory"},
      {"gSize = 1", "error in function 'gSize': the list is full"},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("ok, message = pcall(function() ") + c.call + " end)";
    ASSERT_EQ(Run(script.c_str()), "") << c.call;
    lua_getglobal(L, "message");
    EXPECT_NE(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "").find(c.message), std::string::npos)
        << c.call;
    lua_pop(L, 1);
  }
  EXPECT_EQ(Run("assert(obj:Twice(2) == 4)"), "");
}

namespace {

// More bindings than the runtime has guards without upvalues (4096): every one runs its own function
// and names itself in an error, the first ones as the ones past the last guard.
TEST_F(ToLua, EveryBindingOfManyRunsItselfAndNamesItselfInErrors) {
  constexpr int kBindings = 5000;
  for (int i = 0; i < kBindings; ++i) {
    const std::string name = "Fill" + std::to_string(i);
    tolua_function(L, nullptr, name.c_str(), ThrowRuntimeError);
  }
  tolua_function(L, nullptr, "Late", Twice);
  for (int i : {0, kBindings / 2, kBindings - 1}) {
    const std::string script = "ok, message = pcall(Fill" + std::to_string(i) + ")";
    ASSERT_EQ(Run(script.c_str()), "") << i;
    lua_getglobal(L, "message");
    const std::string expected = "error in function 'Fill" + std::to_string(i) + "': the list is full";
    EXPECT_NE(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "").find(expected), std::string::npos)
        << i;
    lua_pop(L, 1);
  }
  CThing thing;
  SetGlobalObject("obj", &thing, "Derived");
  EXPECT_EQ(Run("assert(Late(obj, 2) == 4)"), "");
}

}  // namespace
