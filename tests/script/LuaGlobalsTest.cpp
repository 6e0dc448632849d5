// The saved script globals file: its bytes, what is written and skipped, reading back, damaged files,
// and the clearing of references to objects that do not survive a scene change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/settings/GameDebugFeel.h"
#include "math/Vector3.h"
#include "tests/script/ScriptFixture.h"

namespace {

using LuaGlobals = test::ScriptFixture;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string Double(double value) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &value, 8);
  return s;
}

std::string Text(int record, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size() + 1);
  std::string s(1, static_cast<char>(record));
  s.append(reinterpret_cast<const char*>(&length), 4);
  return s + text + '\0';
}

TEST_F(LuaGlobals, SavesGlobalsThatBeginWithGAndSkipsTheRest) {
  Run("gCount = 5; notg = 1; gT = {MAX_ITEMS = 2, a = 1}; gSave = {x = 1}; gFunc = print\n"
      "_G[\"gO'Brien\"] = 'quoted'");
  const std::string path = (dir_ / "slot.savegame").string();
  ASSERT_TRUE(gLua.SaveGlobals(path.c_str()));
  const std::string file = test::ReadFile(path + ".lb");
  ASSERT_GE(file.size(), 9u);
  EXPECT_EQ(file.substr(0, 4), "LuaE");
  uint32_t size = 0;
  std::memcpy(&size, file.data() + 4, 4);
  EXPECT_EQ(size + 8, file.size());
  EXPECT_EQ(file.back(), '\x11');
  EXPECT_NE(file.find(Text(13, "gCount") + Bytes({11}) + Double(5.0)), std::string::npos);
  EXPECT_NE(file.find(Text(13, "gT") + Bytes({12})), std::string::npos);
  EXPECT_NE(file.find(Text(13, "a") + Bytes({11}) + Double(1.0)), std::string::npos);
  for (const char* absent : {"notg", "gSave", "MAX_ITEMS", "gFunc"})
    EXPECT_EQ(file.find(absent), std::string::npos) << absent;

  Run("gCount = 7; gT = nil; _G[\"gO'Brien\"] = nil");
  ASSERT_TRUE(gLua.LoadGlobals(path.c_str()));
  EXPECT_EQ(Global("gCount"), "5");
  Run("ta = gT.a; tmax = gT.MAX_ITEMS; quoted = _G[\"gO'Brien\"]");
  EXPECT_EQ(Global("ta"), "1");
  EXPECT_EQ(Global("tmax"), "nil");
  EXPECT_EQ(Global("quoted"), "quoted");
}

TEST_F(LuaGlobals, NestedKeysMathValuesTheObjectsTreeAndTheMergedTable) {
  auto* position = new CVector3(1.5f, -2.0f, 3.25f);
  gLua.PushObject(position, "CVector3", true);
  lua_setglobal(L(), "gPosition");
  Run("gNested = {inner = {deep = 'yes', ['.hidden'] = 1, Categ1_x = 2, CONST = 3, fn = print}, [4] = "
      "'four'}\n"
      "gObjects = {CONST = 'kept'}\n"
      "gSelf = {}; gSelf.again = gSelf\n"
      "gAttackManager = {kept = 'old'}");
  const std::string path = (dir_ / "nested.savegame").string();
  ASSERT_TRUE(gLua.SaveGlobals(path.c_str()));
  const std::string file = test::ReadFile(path + ".lb");
  float components[3] = {1.5f, -2.0f, 3.25f};
  EXPECT_NE(
      file.find(Text(13, "gPosition") + Bytes({2}) + std::string(reinterpret_cast<char*>(components), 12)),
      std::string::npos);
  for (const char* absent : {".hidden", "Categ1_x", "fn"})
    EXPECT_EQ(file.find(absent), std::string::npos) << absent;

  Run("gPosition = nil; gNested = nil; gObjects = nil; gSelf = nil; gAttackManager = {tag = 'live'}");
  gLua.CallGC();
  ASSERT_TRUE(gLua.LoadGlobals(path.c_str()));
  Run("deep = gNested.inner.deep; four = gNested[4]; const = gNested.inner.CONST; tree = gObjects.CONST\n"
      "cycle = gSelf.again\n"
      "merged = gAttackManager.kept .. '+' .. gAttackManager.tag");
  EXPECT_EQ(Global("deep"), "yes");
  EXPECT_EQ(Global("four"), "four");
  EXPECT_EQ(Global("const"), "nil");
  EXPECT_EQ(Global("tree"), "kept");
  EXPECT_EQ(Global("cycle"), "nil");  // a table met again on its own path is not written
  EXPECT_EQ(Global("merged"), "old+live");
  lua_getglobal(L(), "gPosition");
  ASSERT_STREQ(tolua_type(L(), -1), "CVector3");
  const auto* loaded = static_cast<const CVector3*>(tolua_getusertype(L(), -1, nullptr));
  lua_pop(L(), 1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(*loaded, CVector3(1.5f, -2.0f, 3.25f));
  Run("r = deleteclone(gPosition)");  // a new copy that the collector owned
  EXPECT_EQ(Global("r"), "1");
  delete loaded;
}

TEST_F(LuaGlobals, DamagedFilesAreRefusedWholeAndChangeNothing) {
  const std::string good =
      Text(13, "gCount") + Bytes({11}) + Double(9.0) + Text(13, "gName") + Text(10, "x") + Bytes({17});
  const struct {
    const char* what;
    std::string payload;
    const char* logged;
  } cases[] = {
      {"cut in a number", good.substr(0, 12), "damaged file"},
      {"cut before the end record", good.substr(0, good.size() - 1), "damaged file"},
      {"unknown key record", Bytes({3}) + Bytes({17}), "invalid file format 0x2"},
      {"unknown value record", Text(13, "gX") + Bytes({15}) + Bytes({17}), "invalid file format 0x1"},
      {"string over 2048 bytes", Text(13, "gX") + Text(10, std::string(2048, 'a')) + Bytes({17}),
       "damaged file"},
      {"length past the file", Text(13, "gX") + Bytes({10, 0x40, 0, 0, 0, 'a', 0, 17}), "damaged file"},
      {"text without its zero", Text(13, "gX") + Bytes({10, 2, 0, 0, 0, 'a', 'b', 17}), "damaged file"},
      {"bytes after the end", good + "x", "damaged file"},
      {"empty", "", "damaged file"},
  };
  for (const auto& c : cases) {
    Run("gCount = 7; gName = nil");
    NewLines();
    EXPECT_FALSE(
        gLua.LoadGlobalsFromBytes(reinterpret_cast<const uint8_t*>(c.payload.data()), c.payload.size()))
        << c.what;
    EXPECT_EQ(Global("gCount"), "7") << c.what;
    EXPECT_EQ(Global("gName"), "nil") << c.what;
    const auto lines = NewTexts();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << c.what << ": " << lines[0];
  }
  ASSERT_TRUE(gLua.LoadGlobalsFromBytes(reinterpret_cast<const uint8_t*>(good.data()), good.size()));
  EXPECT_EQ(Global("gCount"), "9");

  // A missing file, and a file without the globals chunk, are logged once and restore nothing.
  const std::string missing = (dir_ / "never.savegame").string();
  test::WriteFile(dir_ / "other.savegame.lb", std::string("XXXX") + Bytes({1, 0, 0, 0}) + "y");
  const std::string other = (dir_ / "other.savegame").string();
  for (const std::string& path : {missing, other}) {
    NewLines();
    EXPECT_FALSE(gLua.LoadGlobals(path.c_str()));
    const auto lines = NewTexts();
    ASSERT_EQ(lines.size(), 1u) << path;
    EXPECT_NE(lines[0].find("none restored"), std::string::npos);
  }
  Run("after = 'usable'");
  EXPECT_EQ(Global("after"), "usable");
}

// A script-visible engine type whose class reads a "Name": the kind of value the validation clears.
struct CNamed {
  const char* name;
};

int NamedName(lua_State* L) {
  lua_pushstring(L, static_cast<CNamed*>(tolua_getusertype(L, 1, nullptr))->name);
  return 1;
}

TEST_F(LuaGlobals, ValidationClearsReferencesToObjectsThatDoNotSurvive) {
  tolua_usertype(L(), "CNamed");
  tolua_cclass(L(), "CNamed", "");
  tolua_tablevar(L(), "CNamed", "Name", NamedName, nullptr);
  CNamed kept{"kept"}, gone{"gone"};
  gLua.PushObject(&kept, "CNamed", false);
  lua_setglobal(L(), "kept");
  gLua.PushObject(&gone, "CNamed", false);
  lua_setglobal(L(), "gone");
  Run("gRefs = {a = kept, b = gone, [\"it's\"] = gone, [3] = gone, n = 1, inner = {gone}}");
  CGameDebugFeel debug(1, nullptr);
  debug.Report_LUA_validation = 1;
  gGameDebugFeel = &debug;
  NewLines();
  gLua.ValidateState({reinterpret_cast<CBaseObject*>(&kept)});
  gGameDebugFeel = nullptr;
  Run("a = gRefs.a == kept; b = gRefs.b; q = gRefs[\"it's\"]; three = gRefs[3]; n = gRefs.n; inner = "
      "gRefs.inner[1]");
  EXPECT_EQ(Global("a"), "true");
  EXPECT_EQ(Global("b"), "nil");
  EXPECT_EQ(Global("q"), "nil");
  EXPECT_EQ(Global("three"), "nil");
  EXPECT_EQ(Global("n"), "1");
  EXPECT_EQ(Global("inner"), "nil");
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs']['it's']"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs'][3]"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs']['inner'][1]"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gone']"));
}

}  // namespace
