// CGameTime, CGlobalTimer and CLuaSystem as scripts see them through the started script system: the
// constructors' overloads, the conversions of seconds (double against single precision), wrapping sums,
// saturating products, the string form, the comparisons, and the static-object globals.
#include <gtest/gtest.h>

#include <string>

#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

// A counter of 1 GHz, fine enough that a float's rounding of a number of seconds shows in the ticks.
constexpr int64_t kFrequency = 1'000'000'000;

// Fixture that runs the script system on a counter of a known frequency, so that expected times
// can be written as exact tick counts. A test lists chunks with their expected text, ExpectCases
// passes them to Eval, and Eval turns the Lua results into text.
class GameTimeBindings : public test::ScriptFixture {
 protected:
  void SetUp() override {
    savedFrequency_ = gCounterFrequency;
    // The frequency is kept as an integer and as a double, and the two must agree. Both change
    // before the base SetUp, so times computed while the script system starts already use the new
    // rate. TearDown restores them in the reverse order.
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    test::ScriptFixture::SetUp();
  }
  void TearDown() override {
    test::ScriptFixture::TearDown();
    gCounterFrequency = savedFrequency_;
    gCounterFrequencyD = static_cast<double>(savedFrequency_);
  }

  // Runs the chunk in a protected call: its results joined by blanks (times as their tick counts), or
  // "error: <message>".
  std::string Eval(const std::string& chunk) {
    lua_State* L = this->L();
    // Results are counted from this height, and both ways out restore it, so one chunk leaves
    // nothing on the stack for the next.
    const int top = lua_gettop(L);
    // A chunk that does not compile and one that fails while running end here alike, with the
    // message on top of the stack.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, top);
      return message;
    }
    std::string result;
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
      std::string value;
      // The userdata is read as a CGameTime without a type check, so a chunk may return times but
      // no other objects.
      if (lua_isuserdata(L, i)) {
        const auto* time = static_cast<const CGameTime*>(tolua_getusertype(L, i, nullptr));
        // The ticks are printed from the 64-bit integer. Passed through a Lua number, which is a
        // double, values above 2^53 would lose their last digits.
        value = time ? std::to_string(time->Ticks()) : "null";
      } else if (lua_isboolean(L, i)) {
        value = lua_toboolean(L, i) ? "true" : "false";
      } else if (lua_type(L, i) == LUA_TNUMBER) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", lua_tonumber(L, i));
        value = number;
      } else {
        // Strings come out as they are; nil has no string form, so its type name "nil" is used.
        value = lua_tostring(L, i) ? lua_tostring(L, i) : lua_typename(L, lua_type(L, i));
      }
      // The blank goes in front of later values, so there is none at the end, and a chunk without
      // results gives an empty string.
      result += (result.empty() ? "" : " ") + value;
    }
    lua_settop(L, top);
    return result;
  }

  void ExpectCases(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [chunk, expected] : cases) {
      const std::string result = Eval(chunk);
      // An expected error is searched for as a part of the result, because Lua may put the chunk's
      // position in front of the message. The 7 skips the "error: " prefix; other results must
      // match in full.
      if (std::string(expected).rfind("error: ", 0) == 0) {
        EXPECT_NE(result.find(expected + 7), std::string::npos) << chunk << "\n -> " << result;
      } else {
        EXPECT_EQ(result, expected) << chunk;
      }
    }
  }

 private:
  int64_t savedFrequency_ = 1;
};

// At 1 GHz one second is 1000000000 ticks. A constructor turns 0.1 into 100000000 ticks, while the
// + operator takes 0.1 in single precision, about 0.10000000149, and yields 100000001.
TEST_F(GameTimeBindings, ConstructorsConversionsAndArithmetic) {
  // TimeDifference and Difference have opposite signs for 1 and 3 seconds, -2 and 2. Saturation is
  // symmetric: the lower end is -9223372036854775807, one above the smallest 64-bit value.
  // CGameTime.ZERO is const, so Advance refuses it, while arithmetic that returns a new time
  // accepts it.
  ExpectCases({
      // Script-owned times are deleted by the script.
      {"a = CGameTime:new() b = CGameTime:new(1.5) c = CGameTime:new(CGameTime:instance(2))"
       " local r = a:tonumber() .. ' ' .. b:tonumber() .. ' ' .. c:tonumber() a:delete() b:delete() "
       "c:delete()"
       " return r",
       "0 1.5 2"},
      {"return CGameTime:new('x')", "error: error in function 'new'."},
      {"return CGameTime:new(nil)", "error: error (nil passed as reference)"},
      // Constructors take double precision, every other member single precision.
      {"a = CGameTime:new(0.1) local d = a:Difference(CGameTime:instance(0.1)) a:delete()"
       " return d, CGameTime:instance(0.1), CGameTime:instance(0) + 0.1",
       "0 100000000 100000001"},
      {"return CGameTime:instance(0.1):tonumber()", "0.10000000000000001"},
      {"a = CGameTime:instance(1) b = CGameTime:instance(3) return a:TimeDifference(b), a:Difference(b)",
       "-2 2"},
      {"return CGameTime:instance(5) - CGameTime:instance(2), CGameTime:instance(5) - 0.5",
       "3000000000 4500000000"},
      {"return CGameTime:instance(2) * 1.5, CGameTime:instance(3) / 2", "3000000000 1500000000"},
      // Products and quotients outside the 64-bit range saturate; NaN gives 0.
      {"return CGameTime:instance(1) / 0, CGameTime:instance(-1) / 0, CGameTime:instance(0) / 0",
       "9223372036854775807 -9223372036854775807 0"},
      {"return CGameTime:instance(1e300)", "9223372036854775807"},
      {"t = CGameTime:instance(1) t:Advance(0.25) return t", "1250000000"},
      {"return CGameTime.ZERO:Advance(1)", "error: error in function 'Advance'."},
      {"t = CGameTime:instance() t:Set(2) u = CGameTime:instance() u:Set(t) u:SetAdd(t, 1) return t, u",
       "2000000000 3000000000"},
      {"return CGameTime:instance():SetAdd(nil, 1)", "error: error (nil passed as reference)"},
  });
}

TEST_F(GameTimeBindings, SumsWrapAndTheStringFormRoundTrips) {
  // The string form lists the eight bytes of the tick count with the lowest first, as 16 hex
  // digits: 'ff00000000000000' is 255. MAX_TIME is 0x7fffffffffffffff, so adding one tick wraps it
  // to 0x8000000000000000, written as 0000000000000080. Sums wrap in this way, unlike products,
  // which saturate.
  ExpectCases({
      {"return CGameTime.MAX_TIME:_GetValue()", "ffffffffffffff7f"},
      {"t = CGameTime:instance() t:_SetValue('0100000000000000') return (CGameTime.MAX_TIME + t):_GetValue()",
       "0000000000000080"},
      {"t = CGameTime:instance() t:_SetValue('ff00000000000000') return t", "255"},
      {"return CGameTime:instance():_GetValue()", "0000000000000000"},
      // Text that is not 16 hex digits leaves the time as it is.
      {"t = CGameTime:instance(1) t:_SetValue('ff') t:_SetValue('zz00000000000000') t:_SetValue(nil) return "
       "t",
       "1000000000"},
      {"t = CGameTime:instance(-2.5) u = CGameTime:instance() u:_SetValue(t:_GetValue()) return u",
       "-2500000000"},
      {"return CGameTime.ZERO:_SetValue('0100000000000000')", "error: error in function '_SetValue'."},
  });
}

TEST_F(GameTimeBindings, ComparisonsGiveFlagsForEveryMixOfConstAndPlainTimes) {
  // The < and > operators give Lua booleans, because Lua converts a metamethod's result, while
  // operator_lt called by name returns 1 or nil. Lua 5.1 does not call the metamethod for a
  // userdata and a number, so ZERO < 5 fails inside Lua, although operator_lt takes the number
  // 1.5.
  ExpectCases({
      {"return CGameTime.ZERO < CGameTime:instance(1), CGameTime.ZERO:operator_lt(CGameTime:instance(1))",
       "true 1"},
      {"return CGameTime:instance(2) > CGameTime.ZERO, CGameTime.ZERO < CGameTime.ZERO", "true false"},
      {"t = CGameTime:instance(1) return t:operator_lt(t), t:operator_lt(1.5)", "nil 1"},
      {"return CGameTime.ZERO < 5", "error: attempt to compare"},
  });
}

TEST_F(GameTimeBindings, TheGlobalTimerAndTheScriptSystem) {
  // Assigning nil to gLua raises no error and leaves the object usable, whereas an object of
  // another type is refused. CallGC returns nothing, hence the empty expected text.
  ExpectCases({
      {"return gLua.Mode", "0"},
      {"return gLua:CallGC()", ""},
      {"gLua = gLua return gLua.Mode", "0"},
      {"gLua = CGameTime:instance()", "error: invalid type in variable assignment."},
      {"gLua = nil return gLua.Mode", "0"},
      {"gGlobalTimer = 1", "error: invalid type in variable assignment."},
      {"gGlobalTimer:SetTimeMultiplier(nil, 2)", "error: error (nil passed as reference)"},
      {"return gGlobalTimer:GetUniversalTime():tonumber() > 0", "true"},
  });
}

}  // namespace
