// One bound method through the binding runtime against a raw lua_CFunction, in the same run: a:dot(b)
// on two collected CVector3 values of the math package (the method found through the class chain, the
// argument tests, the pointers fetched) against a:dot(b) on two light userdata whose metatable's __index
// table holds a plain C function reading the two pointers.
//
// The loops alternate in paired rounds, so that both see the same load of a shared machine, and are timed
// in the thread's CPU time; the ratio is the median of the rounds' ratios, the nanoseconds per call each
// loop's median. A third loop in each round shows what Lua 5.1 itself asks of any binding whose userdata
// read fields through a C function: a:dot(b) on two full userdata whose __index is a C closure doing one
// raw read of a table (no argument tests); its ratio to the raw loop bounds what the runtime can reach.
//   bench_bindings [calls per round] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <lua.hpp>

#include "bench/LuaBenchSupport.h"
#include "bindings/ScriptPackages.h"
#include "math/Vector3.h"

namespace {

// __index of the reference loop: the method from the table in upvalue 1.
int PlainIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  return 1;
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
  return bench::TimeLoop(L, chunk, a, b, calls, bench::ThreadCpuSeconds, "bench_bindings");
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
  // The reference values: full userdata holding the pointers, one metatable with the C __index.
  lua_newtable(L);
  const int plainMeta = lua_gettop(L);
  lua_newtable(L);
  lua_pushcfunction(L, RawDot);
  lua_setfield(L, -2, "dot");
  lua_pushcclosure(L, PlainIndex, 1);
  lua_setfield(L, plainMeta, "__index");
  int plain[2];
  for (int i = 0; i < 2; ++i) {
    *static_cast<CVector3*>(lua_newuserdata(L, sizeof(CVector3))) = i == 0 ? rawA : rawB;
    lua_pushvalue(L, plainMeta);
    lua_setmetatable(L, -2);
    plain[i] = lua_gettop(L);
  }
  luaL_loadstring(L, kLoop);
  const int chunk = lua_gettop(L);

  std::vector<double> bound, raw, ratios, floorRatios;
  Time(L, chunk, boundA, boundB, calls / 10);  // warm up all three
  Time(L, chunk, lightA, lightB, calls / 10);
  Time(L, chunk, plain[0], plain[1], calls / 10);
  for (int round = 0; round < rounds; ++round) {
    const bool boundFirst = round % 2 == 0;
    double tBound = 0, tRaw = 0;
    if (boundFirst) tBound = Time(L, chunk, boundA, boundB, calls);
    tRaw = Time(L, chunk, lightA, lightB, calls);
    if (!boundFirst) tBound = Time(L, chunk, boundA, boundB, calls);
    const double tPlain = Time(L, chunk, plain[0], plain[1], calls);
    bound.push_back(tBound / calls * 1e9);
    raw.push_back(tRaw / calls * 1e9);
    ratios.push_back(tBound / tRaw);
    floorRatios.push_back(tPlain / tRaw);
  }
  std::printf("a:dot(b) through the binding runtime: %.1f ns per call\n", bench::Median(bound));
  std::printf("a:dot(b) raw on light userdata:       %.1f ns per call\n", bench::Median(raw));
  std::printf("ratio (median of %d paired rounds): %.2f (goal at most 2.5)\n", rounds, bench::Median(ratios));
  std::printf("reference: full userdata, C __index with one raw read: %.2f of raw\n",
              bench::Median(floorRatios));
  lua_close(L);
  return 0;
}
