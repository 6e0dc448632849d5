// The script events' raise helpers: what the script receives for each kind of argument list, and an
// absent optional tail that shortens the list instead of passing nil.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/ScriptEvents.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

using ScriptEvents = test::SceneScriptFixture;

// Checked at compile time. Each letter stands for one argument: n takes a float or an int, v a
// CVector3, o an object pointer. The '[' marks where the optional tail starts and takes no
// argument itself, so "nn[o" needs three.
static_assert(script_events::Matches<float, float, CBaseObject*>("nn[o"));
static_assert(script_events::Matches<int, CVector3, CVector3, CBaseObject*>("nvv[o"));
static_assert(!script_events::Matches<float, float>("nn[o"), "an optional argument is passed, null or not");
static_assert(!script_events::Matches<const char*>("n"));
// In Lua the number 0 counts as true. A false passed as n would therefore reach the script as a
// true value; passed as a flag it arrives as nil.
static_assert(!script_events::Matches<bool>("n"), "a flag is not a number");

// A minimal element to receive events. The same name appears as its tag, as the class that
// kEventRecorder registers and gives handlers, and as the type the test pushes it under.
class CScreen : public CLuaElement {
 public:
  CScreen() { SetTag("CScreen"); }
};

// typeof(value): the tolua type name.
int TypeOf(lua_State* L) {
  // Lua's own type() answers 'userdata' for objects, screens and vectors alike; show() needs the
  // tolua name to pick a text for each.
  lua_pushstring(L, tolua_type(L, 1));
  return 1;
}

// Every recorded call sets `seen` to "<event> <self is receiver> <count> <arguments...>".
constexpr const char* kEventRecorder =
    "gLua:RegisterClass('Door', 'CBaseObject')\n"
    "gLua:RegisterClass('CScreen', 'CLuaElement')\n"
    "local function show(v)\n"
    "  local t = typeof(v)\n"
    "  if t == 'Door' or t == 'CBaseObject' then return 'object:' .. v.Name end\n"
    "  if t == 'CScreen' then return 'screen' end\n"
    "  if t == 'CVector3' then vectors[#vectors + 1] = v; return 'vector' end\n"
    "  return tostring(v)\n"
    "end\n"
    "local function recorder(name)\n"
    "  return function(self, ...)\n"
    "    local parts = {name, tostring(self == receiver), select('#', ...)}\n"
    "    for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end\n"
    "    seen = table.concat(parts, ' ')\n"
    "  end\n"
    "end\n"
    "for _, name in ipairs({'OnHitByWave', 'OnAttackRollMiss', 'GameStart', 'ContactHitCallback',\n"
    "    'ContactsCallback', 'OnNoiseHeard', 'DeadTimeCallback', 'OnSwitchLevel', 'OnHit', "
    "'WaterSplashCallback'})\n"
    "  do Door[name] = recorder(name) end\n"
    "for _, name in ipairs({'OnBecomeActive', 'OnObjectDeleted', 'OnLClick'}) do\n"
    "  CScreen[name] = recorder(name)\n"
    "end\n";

TEST_F(ScriptEvents, TheScriptReceivesTheRowsArgumentsAndAnAbsentTailShortensThem) {
  // show() looks this global up when a handler runs, so it has to exist before the first raise.
  lua_register(L(), "typeof", TypeOf);
  CBaseObject* door = Make("Door", "Door");
  CBaseObject* crate = Make("Crate");
  CBaseObject* none = nullptr;
  // Both would be shown as 'screen'; it is the self comparison that proves the call reached
  // `screen` and not `other`.
  CScreen screen, other;
  Run(kEventRecorder);
  const CVector3 point(1, 2, 3), normal(0, 1, 0);
  const struct {
    // Deferred, so the loop can set the receiver and clear the globals first. The fractions used
    // are exact in binary and print as written; 0.1f would print as 0.10000000149012.
    std::function<void()> raise;
    bool onScreen;
    // The count comes from select('#'), which includes nils. That separates a null in a required
    // place (OnHit: 4 arguments, the first nil) from an absent tail (DeadTimeCallback with false:
    // 0 arguments).
    const char* seen;
  } cases[] = {
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_HIT_BY_WAVE>(door, 0.5f, 0.25f, crate); }, false,
       "OnHitByWave true 3 0.5 0.25 object:Crate"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_HIT_BY_WAVE>(door, 0.5f, 0.25f, none); }, false,
       "OnHitByWave true 2 0.5 0.25"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_ATTACK_ROLL_MISS>(door, crate); }, false,
       "OnAttackRollMiss true 1 object:Crate"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_ATTACK_ROLL_MISS>(door, none); }, false,
       "OnAttackRollMiss true 0"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_GAME_START>(door, false); }, false, "GameStart true 1 nil"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_GAME_START>(door, true); }, false, "GameStart true 1 1"},
      {[&] {
         RaiseObjectEvent<SCRIPT_EVENT_CONTACT_HIT_CALLBACK>(door, 7.5f, 1, point, normal, "Body", crate,
                                                             "Lid");
       },
       false, "ContactHitCallback true 7 7.5 1 vector vector Body object:Crate Lid"},
      {[&] {
         // A null object and an empty text both count as absent, so the seven arguments of the row
         // above shrink to five.
         RaiseObjectEvent<SCRIPT_EVENT_CONTACT_HIT_CALLBACK>(door, 7.5f, 0, point, normal, "Body", none, "");
       },
       false, "ContactHitCallback true 5 7.5 0 vector vector Body"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_CONTACTS_CALLBACK>(door, 1, point, normal, crate); }, false,
       "ContactsCallback true 4 1 vector vector object:Crate"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_CONTACTS_CALLBACK>(door, 0, point, normal, none); }, false,
       "ContactsCallback true 3 0 vector vector"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_NOISE_HEARD>(door, 2, point, 30.0f, 0.5f, none); }, false,
       "OnNoiseHeard true 4 2 vector 30 0.5"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_DEAD_TIME_CALLBACK>(door, false); }, false,
       "DeadTimeCallback true 0"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_DEAD_TIME_CALLBACK>(door, true); }, false,
       "DeadTimeCallback true 1 1"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_SWITCH_LEVEL>(door, "level2"); }, false,
       "OnSwitchLevel true 1 level2"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_ON_HIT>(door, none, 12.0f, 255, 0); }, false,
       "OnHit true 4 nil 12 255 0"},
      {[&] { RaiseObjectEvent<SCRIPT_EVENT_WATER_SPLASH_CALLBACK>(door, point, normal, "water"); }, false,
       "WaterSplashCallback true 3 vector vector water"},
      {[&] { RaiseElementEvent<SCRIPT_EVENT_SCREEN_ON_BECOME_ACTIVE>(&screen, &other); }, true,
       "OnBecomeActive true 1 screen"},
      {[&] { RaiseElementEvent<SCRIPT_EVENT_ELEMENT_ON_OBJECT_DELETED>(&screen, crate); }, true,
       "OnObjectDeleted true 1 object:Crate"},
      {[&] { RaiseElementEvent<SCRIPT_EVENT_ELEMENT_ON_L_CLICK>(&screen); }, true, "OnLClick true 0"},
  };
  const int top = lua_gettop(L());
  for (const auto& c : cases) {
    if (c.onScreen) {
      // The false keeps ownership in C++: `screen` is a local variable that the script's collector
      // must not delete.
      gLua.PushObject(&screen, "CScreen", false);
    } else {
      gLua.PushObject(door);
    }
    // Also pops the pushed receiver, which brings the stack back to `top` before the raise.
    lua_setglobal(L(), "receiver");
    // Without the reset, a raise that reaches no handler would pass on the text of an earlier row
    // with the same expectation. show() appends to `vectors`, so the table must exist by now.
    Run("seen = nil; vectors = {}");
    c.raise();
    EXPECT_EQ(Global("seen"), c.seen);
    EXPECT_EQ(lua_gettop(L()), top) << c.seen;
  }
  // Vectors arrive as the script's own copies of the values.
  Run("vectors = {}");
  RaiseObjectEvent<SCRIPT_EVENT_CONTACTS_CALLBACK>(door, 0, point, normal, none);
  // deleteclone leaves the vector itself alive: it is still read below and deleted at the end.
  Run("v1 = vectors[1]; v2 = vectors[2]; r = deleteclone(v1)");
  EXPECT_EQ(Global("r"), "1");
  lua_getglobal(L(), "v1");
  auto* first = static_cast<CVector3*>(tolua_getusertype(L(), -1, nullptr));
  lua_getglobal(L(), "v2");
  const auto* second = static_cast<const CVector3*>(tolua_getusertype(L(), -1, nullptr));
  // The pointers stay valid after the pop because the globals v1 and v2 still hold the values.
  lua_pop(L(), 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, &point);
  EXPECT_EQ(*first, point);
  EXPECT_EQ(*second, normal);
  // Only v1 went through deleteclone, so only its vector is deleted here; v2's stays with the
  // script.
  delete first;
}

}  // namespace
