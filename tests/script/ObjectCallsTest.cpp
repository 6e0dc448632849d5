// Script methods raised by name on scene objects: the call forms, statements, the lookup through the
// access rules while classes and fields change, nested calls, the guards of the pushed-argument forms,
// what a destroyed object leaves behind, "GameClose", member references and GetTemplateName.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene/templates/BaseTemplate.h"
#include "script/TickScheduler.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

using ObjectScripts = test::SceneScriptFixture;

// Each call appends "<self is door> <argument count> <arguments...>" to the global `seen`.
constexpr const char* kRecorder =
    "gLua:RegisterClass('Door', 'CBaseObject')\n"
    "seen = ''\n"
    "local function show(v)\n"
    "  if type(v) == 'userdata' then return 'object:' .. v.Name end\n"
    "  return tostring(v)\n"
    "end\n"
    "function Door:Record(...)\n"
    "  local parts = {tostring(self == door), select('#', ...)}\n"
    "  for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end\n"
    "  seen = table.concat(parts, ' ')\n"
    "end\n";

TEST_F(ObjectScripts, EachCallFormPassesSelfAndItsArguments) {
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* crate = Make("Crate");
  Run(kRecorder);
  SetGlobal("door", door);
  const struct {
    std::function<void()> call;
    const char* seen;
  } cases[] = {
      {[&] { gLua.CallObjectMethod(door, "Record"); }, "true 0"},
      {[&] { gLua.CallObjectMethodNumber(door, "Record", 2.5f); }, "true 1 2.5"},
      {[&] { gLua.CallObjectMethodBool(door, "Record", true); }, "true 1 1"},
      {[&] { gLua.CallObjectMethodBool(door, "Record", false); }, "true 1 nil"},
      {[&] { gLua.CallObjectMethodObject(door, "Record", crate); }, "true 1 object:Crate"},
      {[&] { gLua.CallObjectMethodString(door, "Record", "hello"); }, "true 1 hello"},
      {[&] {
         gLua.PushNumber(1);
         gLua.PushString("two");
         gLua.PushObject(crate);
         gLua.PushObject(nullptr);
         gLua.CallObjectMethodArgs(4, door, "Record");
       },
       "true 4 1 two object:Crate nil"},
  };
  const int top = lua_gettop(L());
  for (const auto& c : cases) {
    Run("seen = ''");
    c.call();
    EXPECT_EQ(Global("seen"), c.seen);
    EXPECT_EQ(lua_gettop(L()), top) << c.seen;
  }
  // An object without a class of its own is pushed as its template's class: CBaseObject.
  gLua.PushObject(crate);
  EXPECT_STREQ(tolua_type(L(), -1), "CBaseObject");
  gLua.PushObject(door);
  EXPECT_STREQ(tolua_type(L(), -1), "Door");
  lua_pop(L(), 2);
}

TEST_F(ObjectScripts, AMissingMethodIsReportedAndTheNextCallWorks) {
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* ghost = Make("Ghost", "Ghost");  // a class no script declared
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  NewLines();
  const int top = lua_gettop(L());
  gLua.CallObjectMethod(door, "OnInit");
  auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in 'OnInit'"));
  EXPECT_TRUE(Has(lines, "LUA: error while running the chunk."));
  EXPECT_EQ(lua_gettop(L()), top);
  Run("function Door:OnInit() inits = (inits or 0) + 1 end");
  gLua.CallObjectMethod(door, "OnInit");
  gLua.CallObjectMethod(door, "OnInit");
  EXPECT_EQ(Global("inits"), "2");

  NewLines();
  gLua.CallObjectMethod(ghost, "OnInit");
  lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: no script type 'Ghost' for 'OnInit'"));
  EXPECT_TRUE(Has(lines, "LUA: error in 'OnInit'"));
  EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(ObjectScripts, ANameWithAParenthesisOrAnEqualsSignRunsAsAStatement) {
  CBaseObject* door = Make("Door", "Door");
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "function Open() opened = 'Door' end\n"
      "function Door:Open() openedBy = self.Name end");
  gLua.CallObjectMethod(door, "Open()");
  EXPECT_EQ(Global("opened"), "Door");
  gLua.CallObjectMethod(door, "self:Open()");
  EXPECT_EQ(Global("openedBy"), "Door");
  gLua.CallObjectMethod(door, "marked = self.Name .. '!'");
  EXPECT_EQ(Global("marked"), "Door!");
  // Only the plain form takes statements.
  NewLines();
  gLua.CallObjectMethodNumber(door, "Open()", 1);
  EXPECT_TRUE(Has(NewTexts(), "LUA: error in 'Open()'"));

  // A failing statement is reported with its text.
  gLua.CallObjectMethod(door, "Missing()");
  const std::string text =
      "do local self = gObjectManager:FindObjectByID(" + std::to_string(door->GetId()) + "); Missing() end";
  auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in '" + text + "'"));
  EXPECT_TRUE(Has(lines, "LUA: error while running the chunk."));

  // A statement that does not fit 4,096 bytes with the fixed text is refused, not cut.
  const std::string fits(4096 - text.size() + std::string("Missing()").size() - 1 - 9, ' ');
  Run("opened = nil");
  gLua.CallObjectMethod(door, (fits + "Open()   ").c_str());
  EXPECT_EQ(Global("opened"), "Door");
  Run("opened = nil");
  gLua.CallObjectMethod(door, (fits + "Open()    ").c_str());
  EXPECT_EQ(Global("opened"), "nil");
  lines = NewTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("refused"), std::string::npos) << lines[0];
}

// An accessor named like a method: its value is the method.
int SayAccessor(lua_State* L) {
  lua_pushliteral(L, "accessor");
  lua_setglobal(L, "said");
  return 0;
}
int HelloGetter(lua_State* L) {
  lua_pushcfunction(L, SayAccessor);
  return 1;
}

TEST_F(ObjectScripts, TheLookupFollowsEveryChangeOfTheClassesAndTheObjectsFields) {
  CBaseObject* door = Make("Door", "Door");
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "function CBaseObject:Hello() said = 'base' end");
  SetGlobal("door", door);
  const struct {
    const char* change;
    const char* said;
  } steps[] = {
      {"", "base"},
      {"function Door:Hello() said = 'door' end", "door"},              // a new key of the derived class
      {"function Door:Hello() said = 'door again' end", "door again"},  // a redefinition
      {"door.Hello = function() said = 'own' end", "own"},              // a field of the object itself
      {"door.Hello = nil", "door again"},
      {"Door.Hello = nil", "base"},
      {"function CBaseObject:Hello() said = 'new base' end", "new base"},
  };
  for (const auto& step : steps) {
    Run(step.change);
    Run("said = nil");
    gLua.CallObjectMethod(door, "Hello");
    EXPECT_EQ(Global("said"), step.said) << step.change;
  }
  tolua_tablevar(L(), "Door", "Hello", HelloGetter, nullptr);
  gLua.CallObjectMethod(door, "Hello");
  EXPECT_EQ(Global("said"), "accessor");
}

// An object that already has fields of its own, whose method the calls found in its class: a field of
// the method's name that it gets afterwards comes first, however it is given (assigned to the object, or
// written into its field table read from the registry), and a field of that name on another object
// changes nothing for it. So does a field of a table of the script's own that it made an object's fields.
TEST_F(ObjectScripts, AFieldOfTheMethodsNameComesFirstHoweverTheObjectGetsIt) {
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* gate = Make("Gate", "Door");
  CBaseObject* hatch = Make("Hatch", "Door");
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "for _, name in ipairs({'Knock', 'Ring', 'Open'}) do\n"
      "  Door[name] = function() said = 'class' end\n"
      "end");
  SetGlobal("door", door);
  SetGlobal("gate", gate);
  SetGlobal("hatch", hatch);
  Run("door.state = 1 gate.state = 1");
  const struct {
    CBaseObject* receiver;
    const char* method;
    const char* given;
    const char* said;
  } cases[] = {
      {door, "Knock", "gate.Knock = function() said = 'gate' end", "class"},
      {door, "Knock", "door.Knock = function() said = 'own' end", "own"},
      {door, "Ring", "getregistry().tolua_tbl_mate[door].Ring = function() said = 'own' end", "own"},
      {hatch, "Open",
       "local fields = {}\n"
       "getregistry().tolua_tbl_mate[hatch] = fields\n"
       "fields.Open = function() said = 'own' end",
       "own"},
      {door, "Open", "", "class"},
  };
  for (const auto& c : cases) {
    Run("said = nil");
    gLua.CallObjectMethod(c.receiver, c.method);
    ASSERT_EQ(Global("said"), "class") << c.given;
    Run(c.given);
    Run("said = nil");
    gLua.CallObjectMethod(c.receiver, c.method);
    EXPECT_EQ(Global("said"), c.said) << c.given;
  }
  // A field that goes leaves the class's method.
  Run("door.Knock = nil said = nil");
  gLua.CallObjectMethod(door, "Knock");
  EXPECT_EQ(Global("said"), "class");
}

// The calls know a receiver's class name by its text: a class changed twice between calls (its new name
// may take the freed text's place) is the class of the next call.
TEST_F(ObjectScripts, AChangedClassIsTheClassOfTheNextCall) {
  CBaseObject* door = Make("Door", "Door");
  Run("for _, name in ipairs({'Door', 'Gate', 'Ramp'}) do\n"
      "  gLua:RegisterClass(name, 'CBaseObject')\n"
      "  _G[name].Hello = function() said = name end\n"
      "end");
  const char* const classes[] = {"Door", "Gate", "Ramp"};
  for (size_t i = 0; i < 6; ++i) {
    const char* now = classes[i % 3];
    door->LUA_class.Set(now);
    Run("said = nil");
    gLua.CallObjectMethod(door, "Hello");
    EXPECT_EQ(Global("said"), now);
    // Two changes: the second text may land where the first call's text was.
    const char* next = classes[(i + 1) % 3];
    door->LUA_class.Set(classes[(i + 2) % 3]);
    door->LUA_class.Set(next);
    Run("said = nil");
    gLua.CallObjectMethod(door, "Hello");
    EXPECT_EQ(Global("said"), next);
  }
}

// A method name in memory that the caller writes again (a buffer, a string) is read by its text on every
// call: the same address with another name raises the other method.
TEST_F(ObjectScripts, ANameAtAnAddressThatHoldsAnotherNameLaterIsReadByItsText) {
  CBaseObject* door = Make("Door", "Door");
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "function Door:Knock() said = 'Knock' end\n"
      "function Door:Close() said = 'Close' end");
  char name[8];
  for (const char* method : {"Knock", "Close", "Knock"}) {
    std::strcpy(name, method);
    Run("said = nil");
    gLua.CallObjectMethod(door, name);
    EXPECT_EQ(Global("said"), method);
  }
}

CBaseObject* gNestedDoor = nullptr;

// raise(name [, n [, text]]): raises the method on the door from inside a script call.
int Raise(lua_State* L) {
  if (lua_isstring(L, 3)) {
    gLua.PushNumber(lua_tonumber(L, 2));
    gLua.PushString(lua_tostring(L, 3));
    gLua.CallObjectMethodArgs(2, gNestedDoor, lua_tostring(L, 1));
  } else if (lua_isnumber(L, 2)) {
    gLua.CallObjectMethodNumber(gNestedDoor, lua_tostring(L, 1), static_cast<float>(lua_tonumber(L, 2)));
  } else {
    gLua.CallObjectMethod(gNestedDoor, lua_tostring(L, 1));
  }
  return 0;
}

TEST_F(ObjectScripts, CallsNestAndAFailingInnerCallLeavesTheOuterOneRunning) {
  gNestedDoor = Make("Door", "Door");
  lua_register(L(), "raise", Raise);
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "function Door:Outer() raise('Inner'); after = 'outer done' end\n"
      "function Door:Inner() inner = 1; error('inner fails') end\n"
      "function Door:Deep(n) deepest = n; if n > 0 then raise('Deep', n - 1) end end\n"
      "function Door:Pair(n, text) pair = n .. text; raise('Deep', 2) end");
  NewLines();
  const int top = lua_gettop(L());
  gLua.CallObjectMethod(gNestedDoor, "Outer");
  EXPECT_EQ(Global("inner"), "1");
  EXPECT_EQ(Global("after"), "outer done");
  EXPECT_TRUE(Has(NewTexts(), "LUA: error in 'Inner'"));
  gLua.CallObjectMethodNumber(gNestedDoor, "Deep", 60);
  EXPECT_EQ(Global("deepest"), "0");
  // A script run as text raises too, with pushed arguments as well.
  Run("raise('Deep', 3)");
  EXPECT_EQ(Global("deepest"), "0");
  Run("deepest = nil; raise('Pair', 5, 'x')");
  EXPECT_EQ(Global("pair"), "5x");
  EXPECT_EQ(Global("deepest"), "0");
  // Pushed arguments inside a call, and the cached path again after all that.
  Run("function Door:Outer() raise('Pair', 1, 'y'); after = 'outer again' end");
  gLua.CallObjectMethod(gNestedDoor, "Outer");
  EXPECT_EQ(Global("pair"), "1y");
  EXPECT_EQ(Global("after"), "outer again");
  EXPECT_EQ(lua_gettop(L()), top);
  gNestedDoor = nullptr;
}

TEST_F(ObjectScripts, PushedArgumentsArePoppedWhenTheCallCannotRun) {
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* ghost = Make("Ghost", "Ghost");
  Run("gLua:RegisterClass('Door', 'CBaseObject')\nfunction Door:Take(a, b) took = a end");
  const int top = lua_gettop(L());
  const struct {
    const char* what;
    CBaseObject* object;
    const char* name;
    bool run;
  } cases[] = {
      {"not started", door, "Take", false}, {"no object", nullptr, "Take", true},
      {"no name", door, nullptr, true},     {"no script type", ghost, "Take", true},
      {"no method", door, "Missing", true},
  };
  for (const auto& c : cases) {
    gLua.SetRunFlag(c.run);
    gLua.PushNumber(7);
    gLua.PushString("x");
    gLua.CallObjectMethodArgs(2, c.object, c.name);
    gLua.SetRunFlag(true);
    EXPECT_EQ(lua_gettop(L()), top) << c.what;
    EXPECT_EQ(Global("took"), "nil") << c.what;
  }
  // A count larger than what was pushed takes nothing that is not there.
  gLua.CallObjectMethodArgs(1000, door, "Take");
  EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(ObjectScripts, ADestroyedObjectLeavesNoFieldsAndNoScheduledEntries) {
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* crate = Make("Crate");
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  SetGlobal("door", door);
  Run("door.note = 'remember me'\n"
      "door:AddTimerCall('Tick', 5)");
  gTickScheduler.AddTimedEvent(crate, CGameTime(10), gStringPool.FindOrAdd("OPEN"), 0, MakeObjectValue(door),
                               CValue(), 0, 0);
  gTickScheduler.AddTimerCall(crate, CGameTime(20), "Tick", 0, 1);
  ASSERT_EQ(gTickScheduler.GetPending().size(), 3u);
  auto mates = [&] {
    Run("count = 0; for k in pairs(getregistry().tolua_tbl_mate) do count = count + 1 end");
    return Global("count");
  };
  EXPECT_EQ(mates(), "1");
  Run("door = nil");
  Delete(door);
  EXPECT_EQ(mates(), "0");
  // The door's call and the crate's event that names the door went; the crate's own call stays.
  ASSERT_EQ(gTickScheduler.GetPending().size(), 1u);
  EXPECT_EQ(gTickScheduler.GetPending()[0]->owner.object, crate);
  EXPECT_TRUE(gTickScheduler.GetPending()[0]->IsScriptCall());
  gTickScheduler.RemoveAll();
}

// A script's reference to a destroyed object, under any type it was pushed with, no longer reaches the
// object or another one at its address: its fields and methods raise the binding's "invalid 'self'".
TEST_F(ObjectScripts, AReferenceToADestroyedObjectRaisesInvalidSelf) {
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  CBaseObject* door = Make("Door", "Door");
  SetGlobal("door", door);
  gLua.PushObject(door, "CBaseObject", false);
  lua_setglobal(L(), "base");
  Run("door.note = 'old'; name = door.Name .. base.Name");
  EXPECT_EQ(Global("name"), "DoorDoor");
  Delete(door);
  CBaseObject* next = Make("Next", "Door");  // may take the door's address
  SetGlobal("next", next);
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"name = door.Name", "invalid 'self' in accessing variable 'Name'"},
      {"name = base.Name", "invalid 'self' in accessing variable 'Name'"},
      {"door:AddTimerCall('Tick', 1)", "invalid 'self' in function 'AddTimerCall'"},
      {"name = door:GetTemplateName()", "invalid 'self' in function 'CBaseObject:GetTemplateName'"},
  };
  for (const auto& c : cases) {
    NewLines();
    EXPECT_EQ(gLua.DoString(c.text), 1) << c.text;
    bool logged = false;
    for (const std::string& line : NewTexts()) logged |= line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.text;
  }
  Run("same = rawequal(door, next); note = next.note; nextName = next.Name");
  EXPECT_EQ(Global("same"), "false");
  EXPECT_EQ(Global("note"), "nil");
  EXPECT_EQ(Global("nextName"), "Next");
  EXPECT_TRUE(gTickScheduler.GetPending().empty());
}

TEST_F(ObjectScripts, ClosingRaisesGameCloseOnTheObjectManager) {
  Run("function CObjectManager:GameClose() gConsole:print('closing ' .. tostring(self == gObjectManager)) "
      "end");
  NewLines();
  gLua.Close();
  EXPECT_TRUE(Has(NewTexts(), "closing true"));
  // Without the method the failure is reported and the state still closes.
  gLua.Start(0);
  NewLines();
  gLua.Close();
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in 'GameClose'"));
  EXPECT_EQ(gLua.GetState(), nullptr);
}

TEST_F(ObjectScripts, AMemberReferenceKeepsTheValueTheAccessRulesGive) {
  CBaseObject* door = Make("Door", "Door");
  Run("gLua:RegisterClass('Door', 'CBaseObject')");
  SetGlobal("door", door);
  Run("door.Damage = 12");
  const struct {
    const char* field;
    const char* value;
  } cases[] = {{"Damage", "12"}, {"Name", "Door"}, {"Missing", "nil"}};
  for (const auto& c : cases) {
    const int reference = gLua.GetObjectMemberRef(door, c.field);
    lua_rawgeti(L(), LUA_REGISTRYINDEX, reference);
    const char* text = lua_isnil(L(), -1) ? "nil" : lua_tostring(L(), -1);
    EXPECT_STREQ(text, c.value) << c.field;
    lua_pop(L(), 1);
    gLua.Unref(reference);
  }
  gLua.SetRunFlag(false);
  EXPECT_EQ(gLua.GetObjectMemberRef(door, "Damage"), LUA_NOREF);
  gLua.SetRunFlag(true);
}

TEST_F(ObjectScripts, GetTemplateNameGivesTheTemplatesDisplayName) {
  CBaseTemplate plain(0, "Crate", nullptr);
  CBaseTemplate filed(1, "crate_big", "templates\\crates\\Big Crate.tmp");
  CBaseObject* a = Make("A");
  CBaseObject* b = Make("B");
  CBaseObject* none = Make("None");
  a->SetTemplate(&plain);
  b->SetTemplate(&filed);
  SetGlobal("a", a);
  SetGlobal("b", b);
  SetGlobal("none", none);
  Run("na = a:GetTemplateName(); nb = b:GetTemplateName(); nn = none:GetTemplateName()\n"
      "ok1, e1 = pcall(CBaseObject.GetTemplateName, a, 1)\n"
      "ok2, e2 = pcall(CBaseObject.GetTemplateName, nil)\n"
      "ok3, e3 = pcall(CBaseObject.GetTemplateName, gConsole)");
  EXPECT_EQ(Global("na"), "Crate");
  EXPECT_EQ(Global("nb"), "Big Crate");
  EXPECT_EQ(Global("nn"), "");
  EXPECT_EQ(Global("ok1"), "false");
  EXPECT_NE(Global("e1").find("error in function 'CBaseObject:GetTemplateName'."), std::string::npos);
  EXPECT_NE(Global("e2").find("invalid 'self' in function 'CBaseObject:GetTemplateName'"), std::string::npos);
  EXPECT_NE(Global("e3").find("error in function 'CBaseObject:GetTemplateName'."), std::string::npos);
  // The objects go before their templates.
  Delete(a);
  Delete(b);
}

TEST_F(ObjectScripts, TheLocationCallbackRunsOnEveryObjectThatAsksChildrenFirst) {
  CBaseObject* parent = Make("Parent", "Mover");
  CBaseObject* child = Make("Child", "Mover", parent);
  CBaseObject* quiet = Make("Quiet", "Mover", parent);
  Run("gLua:RegisterClass('Mover', 'CBaseObject')\n"
      "moved = ''\n"
      "function Mover:LocationUpdateCallback(...)\n"
      "  moved = moved .. self.Name .. select('#', ...) .. ' '\n"
      "end\n");
  parent->stateFlags |= CBaseObject::STATE_LOCATION_CALLBACK;
  child->stateFlags |= CBaseObject::STATE_LOCATION_CALLBACK;
  parent->SetPosition(CVector3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(Global("moved"), "Child0 Parent0 ");
  // The same position again is no change: no update, no call.
  Run("moved = ''");
  parent->SetPosition(CVector3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(Global("moved"), "");
  quiet->SetPosition(CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(Global("moved"), "");
}

}  // namespace
