// A script method raised by name through the script system against a raw lua_pcall of the same Lua
// function with the same self, in the same run: CallObjectMethod on a scene object of a script class,
// the same on an object that has script fields of its own (looked up first), and CallElementMethod on
// an element.
//
// The scene's object hooks are installed as the object manager installs them in the game, so that a
// scene object's script class is found. Every Ping counts its calls; each batch of each loop must have
// run the Lua function once per call, or the program stops with exit status 2 before the batch's figures
// are printed.
//
// The two loops alternate in short batches, so that both see the same load of a shared machine, and are
// timed in the thread's CPU time (a batch is timed while it runs, not while the machine runs others). A
// run's ratio is the median of its batch pairs' ratios; the nanoseconds per call are each loop's fastest
// batch. The last lines give the minimum and the median of the runs' ratios.
//   bench_script_calls [calls per batch] [batches per run] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/LuaBenchSupport.h"
#include "bindings/ScriptPackages.h"
#include "platform/tolua/ToLua.h"
#include "scene/BaseObject.h"
#include "scene/SceneHooks.h"
#include "script/LuaElement.h"
#include "script/LuaSystem.h"

namespace {

class CBenchElement : public CLuaElement {
 public:
  CBenchElement() { SetTag("CBenchElement"); }
};

// The number of Ping calls that ran so far.
long PingCalls(lua_State* L) {
  lua_getglobal(L, "BenchPingCalls");
  lua_call(L, 0, 1);
  const long calls = static_cast<long>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return calls;
}

// Ends the program when the loop of `what` did not run Ping `expected` times.
void CheckCalls(lua_State* L, long& seen, long expected, const char* name, const char* what) {
  const long calls = PingCalls(L);
  if (calls - seen != expected) {
    std::fprintf(stderr, "bench_script_calls: %s: %ld of %ld %s calls ran the Lua function\n", name,
                 calls - seen, expected, what);
    gLua.Close();
    std::exit(2);
  }
  seen = calls;
}

// A registry reference of Class.field.
int Reference(lua_State* L, const char* table, const char* field) {
  lua_getglobal(L, table);
  lua_getfield(L, -1, field);
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  return reference;
}

// The by-name side: an object call or an element call, on its receiver.
struct CCase {
  const char* name;
  CBaseObject* object;  // null for the element case
  CLuaElement* element;
  int function;  // registry references for the raw call
  int self;
  std::vector<double> runRatios;
};

// A batch of by-name calls, the loop as plain as the raw side's (no call through a function object).
void CallByName(const CCase& c, long count) {
  if (c.object) {
    for (long i = 0; i < count; ++i) gLua.CallObjectMethod(c.object, "Ping");
  } else {
    for (long i = 0; i < count; ++i) gLua.CallElementMethod(c.element, "Ping");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long batch = argc > 1 ? std::max(1L, std::atol(argv[1])) : 20'000;
  const int batches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  InstallScriptPackages();
  // What the object manager installs when the game makes it: without them a scene object has no script
  // class and a call by name is refused before it reaches Lua.
  InstallSceneObjectHooks();
  gLua.Start(0);
  lua_State* L = gLua.GetState();
  if (gLua.DoString("gLua:RegisterClass('CBenchElement', 'CLuaElement')\n"
                    "gLua:RegisterClass('CBenchObject', 'CBaseObject')\n"
                    "local calls = 0\n"
                    "function BenchPingCalls() return calls end\n"
                    "function CBenchElement:Ping() calls = calls + 1 end\n"
                    "function CBenchObject:Ping() calls = calls + 1 end") != 0)
    return 1;
  CBenchElement element;
  CBaseObject object, fielded;
  object.LUA_class.Set("CBenchObject");
  fielded.LUA_class.Set("CBenchObject");
  gLua.PushObject(&fielded);
  lua_setglobal(L, "fielded");
  gLua.DoString("fielded.state = 1");

  auto self = [&](auto push) {
    push();
    return luaL_ref(L, LUA_REGISTRYINDEX);
  };
  CCase cases[] = {
      {"CallObjectMethod",
       &object,
       nullptr,
       Reference(L, "CBenchObject", "Ping"),
       self([&] { gLua.PushObject(&object); }),
       {}},
      {"CallObjectMethod, own fields",
       &fielded,
       nullptr,
       Reference(L, "CBenchObject", "Ping"),
       self([&] { gLua.PushObject(&fielded); }),
       {}},
      {"CallElementMethod",
       nullptr,
       &element,
       Reference(L, "CBenchElement", "Ping"),
       self([&] { gLua.PushObject(&element, "CBenchElement", false); }),
       {}},
  };

  // One call of each side of each case must reach Lua before anything is timed.
  long seen = PingCalls(L);
  for (CCase& c : cases) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.function);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.self);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    CheckCalls(L, seen, 1, c.name, "raw");
    CallByName(c, 1);
    CheckCalls(L, seen, 1, c.name, "by-name");
  }

  std::printf("%-30s %4s %10s %10s %7s\n", "call", "run", "ns/call", "raw ns", "ratio");
  for (int run = 1; run <= runs; ++run) {
    for (CCase& c : cases) {
      std::vector<double> ratios;
      double fastest = 1e9, fastestRaw = 1e9;
      for (int b = 0; b < batches; ++b) {
        const double t0 = bench::ThreadCpuSeconds();
        for (long i = 0; i < batch; ++i) {
          lua_rawgeti(L, LUA_REGISTRYINDEX, c.function);
          lua_rawgeti(L, LUA_REGISTRYINDEX, c.self);
          if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        }
        const double t1 = bench::ThreadCpuSeconds();
        CheckCalls(L, seen, batch, c.name, "raw");
        const double t2 = bench::ThreadCpuSeconds();
        CallByName(c, batch);
        const double t3 = bench::ThreadCpuSeconds();
        CheckCalls(L, seen, batch, c.name, "by-name");
        ratios.push_back((t3 - t2) / (t1 - t0));
        fastestRaw = std::min(fastestRaw, t1 - t0);
        fastest = std::min(fastest, t3 - t2);
      }
      const double ratio = bench::Median(ratios);
      c.runRatios.push_back(ratio);
      std::printf("%-30s %4d %10.1f %10.1f %7.2f\n", c.name, run, fastest / batch * 1e9,
                  fastestRaw / batch * 1e9, ratio);
    }
  }
  for (const CCase& c : cases) {
    std::printf("%s ratio: min %.2f, median %.2f\n", c.name,
                *std::min_element(c.runRatios.begin(), c.runRatios.end()), bench::Median(c.runRatios));
    luaL_unref(L, LUA_REGISTRYINDEX, c.function);
    luaL_unref(L, LUA_REGISTRYINDEX, c.self);
  }
  gLua.Close();
  RemoveSceneObjectHooks();
  return 0;
}
