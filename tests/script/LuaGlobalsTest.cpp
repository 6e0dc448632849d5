// The saved script globals file: its bytes, what is written and skipped, reading back, damaged files,
// and the clearing of references to objects that do not survive a scene change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "math/Vector3.h"
#include "script/LuaSystem.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

using LuaGlobals = test::SceneScriptFixture;

// The lines without the mate check's frame, which every load writes first.
std::vector<std::string> WithoutMateCheck(const std::vector<std::string>& lines) {
  std::vector<std::string> rest;
  for (const std::string& line : lines) {
    if (line.rfind("----=====", 0) != 0) rest.push_back(line);
  }
  return rest;
}

// Single record bytes. In the format used below, 13 comes before a name used as a key, 14 before a
// number used as a key, 11 before a number value and 10 before a string; 12 opens a table, 9 names
// an object, 15 opens an object's fields, 16 means no value, and 17 closes a table, a field list
// or the file.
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

// A record with text: the record byte, a four-byte length that counts the closing zero, the text
// and the zero. Text(13, "gT") is 13, the length 3, then g, T and 0, eight bytes together.
std::string Text(int record, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size() + 1);
  std::string s(1, static_cast<char>(record));
  s.append(reinterpret_cast<const char*>(&length), 4);
  // The zero is added as a char; as a string literal it would count as an empty string and add
  // nothing.
  return s + text + '\0';
}

TEST_F(LuaGlobals, SavesGlobalsThatBeginWithGAndSkipsTheRest) {
  // gSave begins with g as well, yet it is left out, like the function value and the MAX_ITEMS
  // entry inside gT. The key with a quote is no Lua identifier, so it has to be reached through
  // _G.
  Run("gCount = 5; notg = 1; gT = {MAX_ITEMS = 2, a = 1}; gSave = {x = 1}; gFunc = print\n"
      "_G[\"gO'Brien\"] = 'quoted'");
  const std::string path = (dir_ / "slot.savegame").string();
  ASSERT_TRUE(gLua.SaveGlobals(path.c_str()));
  // SaveGlobals puts .lb after the path it is given, and LoadGlobals takes the same path without
  // it.
  const std::string file = test::ReadFile(path + ".lb");
  // Four bytes of tag, four of size and at least the closing record. The size counts only what
  // follows those first eight bytes.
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
  // The last argument hands the vector to the script's collector, so the test does not delete it.
  gLua.PushObject(position, "CVector3", true);
  lua_setglobal(L(), "gPosition");
  // CONST stands in gNested.inner, where it is skipped, and in gObjects, where it is written. The
  // byte search below therefore cannot look for it; the values after loading tell the two apart.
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
  // With gPosition dropped, collecting frees the first vector, so the one read later has to come
  // from the load.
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
  // The saved table is merged into the live one: kept comes from the file, tag was there before
  // the load.
  EXPECT_EQ(Global("merged"), "old+live");
  lua_getglobal(L(), "gPosition");
  ASSERT_STREQ(tolua_type(L(), -1), "CVector3");
  const auto* loaded = static_cast<const CVector3*>(tolua_getusertype(L(), -1, nullptr));
  lua_pop(L(), 1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(*loaded, CVector3(1.5f, -2.0f, 3.25f));
  Run("r = deleteclone(gPosition)");  // a new copy that the collector owned
  EXPECT_EQ(Global("r"), "1");
  // deleteclone took the copy from the collector without freeing it, so the test has to.
  delete loaded;
}

TEST_F(LuaGlobals, DamagedFilesAreRefusedWholeAndChangeNothing) {
  // A payload without tag and size, as LoadGlobalsFromBytes takes it: gCount = 9, gName = 'x' and
  // the end record.
  const std::string good =
      Text(13, "gCount") + Bytes({11}) + Double(9.0) + Text(13, "gName") + Text(10, "x") + Bytes({17});
  // The long string has 2048 characters plus the zero, so its length field says 2049. Record 15 is
  // valid after an object but is refused here, where a global's value has to start. The logged 0x2
  // and 0x1 tell a bad key from a bad value; they are not the byte that was read.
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
    // In several cases gCount = 9 is complete before the damage, so a loader that applied values
    // while reading would leave 9 here.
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
    const auto lines = WithoutMateCheck(NewTexts());
    ASSERT_EQ(lines.size(), 1u) << path;
    EXPECT_NE(lines[0].find("none restored"), std::string::npos);
  }
  Run("after = 'usable'");
  EXPECT_EQ(Global("after"), "usable");
}

TEST_F(LuaGlobals, ValidationClearsReferencesToObjectsThatDoNotSurvive) {
  CBaseObject* kept = Make("Kept");
  CBaseObject* child = Make("Child", nullptr, kept);
  CBaseObject* gone = Make("Gone");
  SetGlobal("kept", kept);
  SetGlobal("child", child);
  SetGlobal("gone", gone);
  // gone is reached through a name, a name with a quote, a number, a nested table and a survivor's
  // field. kept.self makes a cycle, which the walk has to get through without looping.
  Run("gRefs = {a = kept, c = child, b = gone, [\"it's\"] = gone, [3] = gone, n = 1, inner = {gone}}\n"
      "kept.partner = gone; kept.self = kept");
  CGameDebugFeel debug(1, nullptr);
  debug.Report_LUA_validation = 1;
  // Needed for the validate lines checked at the end. The global points at a local, so it is reset
  // right after the call.
  gGameDebugFeel = &debug;
  NewLines();
  // The list names the objects that survive; child is not in it and stays through its parent.
  gLua.ValidateState({kept});
  gGameDebugFeel = nullptr;
  Run("a = gRefs.a == kept; c = gRefs.c == child; b = gRefs.b; q = gRefs[\"it's\"]; three = gRefs[3]\n"
      "n = gRefs.n; inner = gRefs.inner[1]; partner = kept.partner; self = kept.self == kept");
  EXPECT_EQ(Global("a"), "true");
  EXPECT_EQ(Global("c"), "true");  // a descendant of a transferred object survives
  EXPECT_EQ(Global("b"), "nil");
  EXPECT_EQ(Global("q"), "nil");
  EXPECT_EQ(Global("three"), "nil");
  EXPECT_EQ(Global("n"), "1");
  EXPECT_EQ(Global("inner"), "nil");
  EXPECT_EQ(Global("partner"), "nil");  // the survivors' own fields are walked too
  EXPECT_EQ(Global("self"), "true");
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs']['it's']"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs'][3]"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gRefs']['inner'][1]"));
  EXPECT_TRUE(Has(lines, "validate: globals()['gone']"));
  EXPECT_TRUE(Has(lines, "validate: obj('Kept')['partner']"));
}

TEST_F(LuaGlobals, ObjectsAreWrittenByNameWithTheirFieldsAndFoundAgainByName) {
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* lamp = Make("Lamp");
  CBaseObject* ghost = Make("Ghost");
  SetGlobal("door", door);
  SetGlobal("lamp", lamp);
  SetGlobal("ghost", ghost);
  // The helper globals are cleared at the end because ghost begins with g and would otherwise be
  // saved by itself. The objects are then in the file only through gDoor, gGhost and gObjects.
  Run("gDoor = door; gGhost = ghost\n"
      "gObjects = {door, [lamp] = 'key'}\n"
      "door.state = 'open'; lamp.lit = 1\n"
      "door = nil; lamp = nil; ghost = nil");
  Delete(ghost);  // a reference to a deleted object is written as no value
  const std::string path = (dir_ / "objects.savegame").string();
  ASSERT_TRUE(gLua.SaveGlobals(path.c_str()));
  const std::string file = test::ReadFile(path + ".lb");
  EXPECT_NE(file.find(Text(13, "gDoor") + Text(9, "Door")), std::string::npos);
  EXPECT_NE(file.find(Text(13, "gGhost") + Bytes({16})), std::string::npos);
  EXPECT_NE(file.find(Text(9, "Door") + Bytes({15}) + Text(13, "state") + Text(10, "open") + Bytes({17})),
            std::string::npos);
  // For an object used as a key, the value comes first and the object's fields after it. For one
  // used as a value, like the door above, the fields follow the name directly.
  EXPECT_NE(file.find(Text(9, "Lamp") + Text(10, "key") + Bytes({15}) + Text(13, "lit")), std::string::npos);
  EXPECT_EQ(file.find(Text(9, "Ghost")), std::string::npos);

  // The next scene: new objects of the same names; the lamp came over with its fields, the new door
  // already has one of its own.
  Delete(door);
  CBaseObject* newDoor = Make("Door", "Door");
  SetGlobal("door", newDoor);
  SetGlobal("lamp", lamp);
  // These values show what a load does to existing ones: the file has no preset, and it holds lit
  // = 1 against the 2 set here.
  Run("gDoor = nil; gObjects = nil; gGhost = 1; door.preset = 1; lamp.lit = 2");
  NewLines();
  // The list holds the objects carried over from the old scene, whose fields the file must not
  // overwrite.
  ASSERT_TRUE(gLua.LoadGlobals(path.c_str(), {lamp}));
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "----=====Checking mates=====----"));
  bool reported = false;
  for (const std::string& line : lines) reported |= line.rfind("Nontransferable Door (", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(Has(lines, "    field preset"));
  EXPECT_TRUE(Has(lines, "warning: found mate in non-transferable Door"));
  EXPECT_TRUE(Has(lines, "info: omitting mate for transferable Lamp"));
  Run("same = gDoor == door; state = door.state; preset = door.preset; first = gObjects[1] == door\n"
      "key = gObjects[lamp]; lit = lamp.lit; ghostly = gGhost");
  EXPECT_EQ(Global("same"), "true");
  EXPECT_EQ(Global("state"), "open");
  // The new door's fields are replaced, not merged: the one that is not in the file is gone.
  EXPECT_EQ(Global("preset"), "nil");
  EXPECT_EQ(Global("first"), "true");
  EXPECT_EQ(Global("key"), "key");
  EXPECT_EQ(Global("lit"), "2");      // the transferred lamp kept its live fields
  EXPECT_EQ(Global("ghostly"), "1");  // no value written: the global is left alone

  // A scene without the door: its value comes back nil and its fields are skipped.
  Delete(newDoor);
  // With a value in gDoor, the nil below has to come from the load. A name that finds no object
  // sets nil, whereas the no-value record of gGhost left its global alone.
  Run("gDoor = 5");
  NewLines();
  ASSERT_TRUE(gLua.LoadGlobals(path.c_str(), {lamp}));
  EXPECT_TRUE(Has(NewTexts(), "info: omitting mate for unknown transferable (Door)"));
  EXPECT_EQ(Global("gDoor"), "nil");
}

// A file whose values cannot all be applied applies none of them: a number key that is not a number is
// refused with the file, and a value the globals refuse while it is applied takes back every other one,
// merged tables and object fields included.
TEST_F(LuaGlobals, AFileThatCannotBeAppliedWholeChangesNothing) {
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  CBaseObject* door = Make("Door", "Door");
  SetGlobal("door", door);
  // This is gA = 1 and gT = {[NaN] = 2}. Lua does not accept NaN as a table key, so such a table
  // cannot be built.
  const std::string nan = Text(13, "gA") + Bytes({11}) + Double(1.0) + Text(13, "gT") + Bytes({12, 14}) +
                          Double(std::nan("")) + Bytes({11}) + Double(2.0) + Bytes({17, 17});
  // This is gA = 1, gAttackManager = {added = 'new'}, gObjects = {Door} with the field state =
  // 'open', and gB = 2. gB comes last, behind a plain global, a merged table and an object's field
  // that must all be back to their old values after the failure.
  const std::string refused = Text(13, "gA") + Bytes({11}) + Double(1.0) + Text(13, "gAttackManager") +
                              Bytes({12}) + Text(13, "added") + Text(10, "new") + Bytes({17}) +
                              Text(13, "gObjects") + Bytes({12, 14}) + Double(1.0) + Text(9, "Door") +
                              Bytes({15}) + Text(13, "state") + Text(10, "open") + Bytes({17, 17}) +
                              Text(13, "gB") + Bytes({11}) + Double(2.0) + Bytes({17});
  const struct {
    const char* what;
    std::string payload;
    const char* logged;
  } cases[] = {
      {"a NaN key", nan, "damaged file"},
      {"a global that refuses its value", refused, "none restored"},
  };
  // gB refuses a new value; every other global is set as usual.
  Run("local meta = getmetatable(_G); plainNewIndex = meta.__newindex\n"
      "meta.__newindex = function(t, k, v) if k == 'gB' then error('gB is read-only') end "
      "plainNewIndex(t, k, v) end");
  // gB has to stay absent throughout the loop, since Lua calls __newindex only for a key the table
  // lacks.
  for (const auto& c : cases) {
    // Puts the starting state back before each case: gAttackManager is a live table to merge into,
    // and state differs from the 'open' in the file.
    Run("gA = nil; gT = nil; gObjects = nil; gAttackManager = {kept = 'old'}; door.state = 'shut'");
    NewLines();
    EXPECT_FALSE(
        gLua.LoadGlobalsFromBytes(reinterpret_cast<const uint8_t*>(c.payload.data()), c.payload.size()))
        << c.what;
    bool logged = false;
    for (const std::string& line : NewTexts()) logged |= line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.what;
    Run("a = gA; t = gT; objects = gObjects; kept = gAttackManager.kept; added = gAttackManager.added\n"
        "state = door.state");
    EXPECT_EQ(Global("a"), "nil") << c.what;
    EXPECT_EQ(Global("t"), "nil") << c.what;
    EXPECT_EQ(Global("objects"), "nil") << c.what;
    EXPECT_EQ(Global("kept"), "old") << c.what;
    EXPECT_EQ(Global("added"), "nil") << c.what;
    EXPECT_EQ(Global("state"), "shut") << c.what;
  }
  // Once the globals take every value, the same file applies whole.
  Run("getmetatable(_G).__newindex = plainNewIndex");
  ASSERT_TRUE(gLua.LoadGlobalsFromBytes(reinterpret_cast<const uint8_t*>(refused.data()), refused.size()));
  Run("a = gA; b = gB; added = gAttackManager.added; kept = gAttackManager.kept; state = door.state\n"
      "first = gObjects[1] == door");
  EXPECT_EQ(Global("a"), "1");
  EXPECT_EQ(Global("b"), "2");
  EXPECT_EQ(Global("added"), "new");
  EXPECT_EQ(Global("kept"), "old");
  EXPECT_EQ(Global("state"), "open");
  EXPECT_EQ(Global("first"), "true");
}

}  // namespace
