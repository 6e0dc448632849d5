// One bound method through the binding runtime against a raw lua_CFunction, in the same run: a:dot(b)
// on two collected CVector3 values of the math package (the method found through the class chain, the
// argument tests, the type tags by name, the getters) against a:dot(b) on two light userdata whose
// metatable's __index table holds a plain C function reading the two pointers.
//
// The two loops alternate in paired rounds, so that both see the same load of a shared machine; the
// ratio is the median of the rounds' ratios, the nanoseconds per call each loop's median.
//   bench_bindings [calls per round] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <lua.hpp>

#include "bindings/ScriptPackages.h"
#include "math/Vector3.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int RawDot(lua_State* L) {
  const auto* a = static_cast<const CVector3*>(lua_touserdata(L, 1));
  const auto* b = static_cast<const CVector3*>(lua_touserdata(L, 2));
  lua_pushnumber(L, static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y +
                        static_cast<double>(a->z) * b->z);
  return 1;
}

constexpr const char* kLoop =
    "local a, b, n = ...\n"
    "local s = 0\n"
    "for i = 1, n do s = s + a:dot(b) end\n"
    "return s\n";

// Runs the loop chunk (at the stack index) on a and b; the seconds it took.
double Time(lua_State* L, int chunk, int a, int b, int calls) {
  lua_pushvalue(L, chunk);
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  lua_pushnumber(L, calls);
  const double start = Now();
  if (lua_pcall(L, 3, 1, 0) != 0) {
    std::fprintf(stderr, "bench_bindings: %s\n", lua_tostring(L, -1));
    std::exit(1);
  }
  const double seconds = Now() - start;
  lua_pop(L, 1);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  OpenMathScriptPackage(L);

  // The runtime's values.
  if (luaL_dostring(L, "return CVector3:instance(1, 2, 3), CVector3:instance(4, 5, 6)") != 0) {
    std::fprintf(stderr, "bench_bindings: %s\n", lua_tostring(L, -1));
    return 1;
  }
  const int boundA = lua_gettop(L) - 1, boundB = lua_gettop(L);
  // The raw values: light userdata, whose one shared metatable finds "dot" in a table.
  CVector3 rawA(1, 2, 3), rawB(4, 5, 6);
  lua_pushlightuserdata(L, &rawA);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushcfunction(L, RawDot);
  lua_setfield(L, -2, "dot");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  const int lightA = lua_gettop(L);
  lua_pushlightuserdata(L, &rawB);
  const int lightB = lua_gettop(L);
  luaL_loadstring(L, kLoop);
  const int chunk = lua_gettop(L);

  std::vector<double> bound, raw, ratios;
  Time(L, chunk, boundA, boundB, calls / 10);  // warm up both
  Time(L, chunk, lightA, lightB, calls / 10);
  for (int round = 0; round < rounds; ++round) {
    const bool boundFirst = round % 2 == 0;
    double tBound = 0, tRaw = 0;
    if (boundFirst) tBound = Time(L, chunk, boundA, boundB, calls);
    tRaw = Time(L, chunk, lightA, lightB, calls);
    if (!boundFirst) tBound = Time(L, chunk, boundA, boundB, calls);
    bound.push_back(tBound / calls * 1e9);
    raw.push_back(tRaw / calls * 1e9);
    ratios.push_back(tBound / tRaw);
  }
  std::printf("a:dot(b) through the binding runtime: %.1f ns per call\n", Median(bound));
  std::printf("a:dot(b) raw on light userdata:       %.1f ns per call\n", Median(raw));
  std::printf("ratio (median of %d paired rounds): %.2f (goal at most 2.5)\n", rounds, Median(ratios));
  lua_close(L);
  return 0;
}
