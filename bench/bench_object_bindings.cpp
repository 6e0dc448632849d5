// A bound scene-object method against the cheapest call into C, in the same run: o:GetPosition() from a
// Lua loop on a base object of the objects package (the method found through the class table, the self
// test, the position pushed as a live reference into the object) against lua_pcall of an empty
// lua_CFunction from C.
//
// The loops alternate in paired rounds, so that both see the same load of a shared machine, and are timed
// in the thread's CPU time; the ratio is the median of the rounds' ratios, the nanoseconds per call each
// loop's median.
//   bench_object_bindings [calls per round] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <lua.hpp>

#include "bench/LuaBenchSupport.h"
#include "bindings/ScriptPackages.h"
#include "platform/tolua/ToLua.h"
#include "scene/BaseObject.h"

namespace {

int Empty(lua_State*) {
  return 0;
}

constexpr const char* kLoop =
    "local o, unused, n = ...\n"
    "local p\n"
    "for i = 1, n do p = o:GetPosition() end\n"
    "return p.x\n";

double TimeRaw(lua_State* L, int calls) {
  const double start = bench::ThreadCpuSeconds();
  for (int i = 0; i < calls; ++i) {
    lua_pushcfunction(L, Empty);
    if (lua_pcall(L, 0, 0, 0) != 0) std::exit(1);
  }
  return bench::ThreadCpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  OpenMathScriptPackage(L);
  OpenObjectsScriptPackage(L);
  auto* object = new CBaseObject();
  object->Position = Vector(1, 2, 3, 1);
  tolua_pushusertype(L, object, tolua_tag(L, "CBaseObject"));
  const int bound = lua_gettop(L);
  lua_pushnil(L);
  const int unused = lua_gettop(L);
  luaL_loadstring(L, kLoop);
  const int chunk = lua_gettop(L);

  const auto timeBound = [&](int n) {
    return bench::TimeLoop(L, chunk, bound, unused, n, bench::ThreadCpuSeconds, "bench_object_bindings");
  };
  std::vector<double> boundTimes, rawTimes, ratios;
  timeBound(calls / 10);  // warm up both
  TimeRaw(L, calls / 10);
  for (int round = 0; round < rounds; ++round) {
    const bool boundFirst = round % 2 == 0;
    double tBound = 0, tRaw = 0;
    if (boundFirst) tBound = timeBound(calls);
    tRaw = TimeRaw(L, calls);
    if (!boundFirst) tBound = timeBound(calls);
    boundTimes.push_back(tBound / calls * 1e9);
    rawTimes.push_back(tRaw / calls * 1e9);
    ratios.push_back(tBound / tRaw);
  }
  std::printf("o:GetPosition() through the binding runtime: %.1f ns per call\n", bench::Median(boundTimes));
  std::printf("lua_pcall of an empty C function:            %.1f ns per call\n", bench::Median(rawTimes));
  std::printf("ratio (median of %d paired rounds): %.2f (goal at most 3)\n", rounds, bench::Median(ratios));
  lua_close(L);
  delete object;
  return 0;
}
