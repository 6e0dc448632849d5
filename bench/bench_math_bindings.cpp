// One bound operator through the binding runtime against a raw lua_CFunction, in the same run: m * n
// on two collected Matrix values of the math package (the "mul" event, the operator chain's type
// tests, the product, a collected result) against m * n on two light userdata whose metatable's __mul
// is a plain C function that forms the same product into a new full userdata.
//
// The two loops alternate in paired rounds, so that both see the same load of a shared machine; the
// ratio is the median of the rounds' ratios, the nanoseconds per product each loop's median. The
// collector runs in both loops as it comes (each result is garbage at once).
//   bench_math_bindings [products per round] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <lua.hpp>

#include "bench/LuaBenchSupport.h"
#include "bindings/ScriptPackages.h"
#include "math/Matrix.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int RawProduct(lua_State* L) {
  const auto* a = static_cast<const Matrix*>(lua_touserdata(L, 1));
  const auto* b = static_cast<const Matrix*>(lua_touserdata(L, 2));
  auto* result = static_cast<Matrix*>(lua_newuserdata(L, sizeof(Matrix)));
  *result = *a * *b;
  return 1;
}

constexpr const char* kLoop =
    "local a, b, n = ...\n"
    "local p\n"
    "for i = 1, n do p = a * b end\n"
    "return p\n";

// Runs the loop chunk (at the stack index) on a and b; the seconds it took.
double Time(lua_State* L, int chunk, int a, int b, int products) {
  return bench::TimeLoop(L, chunk, a, b, products, Now, "bench_math_bindings");
}

}  // namespace

int main(int argc, char** argv) {
  const int products = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  OpenMathScriptPackage(L);

  // The runtime's values.
  if (luaL_dostring(L,
                    "return Matrix:instance(1, 2, 3, 0, 0, 1, -4, 0, 5, 6, 0, 0.5, -3, 1, 2, 2),"
                    " Matrix:instance(2, 1, 0, 0.5, -1, 3, 2, 0, 0.25, 0, 1, 1, 4, -2, 7, 1)") != 0) {
    std::fprintf(stderr, "bench_math_bindings: %s\n", lua_tostring(L, -1));
    return 1;
  }
  const int boundA = lua_gettop(L) - 1, boundB = lua_gettop(L);
  // The raw values: light userdata, whose one shared metatable holds __mul.
  Matrix rawA(1, 2, 3, 0, 0, 1, -4, 0, 5, 6, 0, 0.5f, -3, 1, 2, 2);
  Matrix rawB(2, 1, 0, 0.5f, -1, 3, 2, 0, 0.25f, 0, 1, 1, 4, -2, 7, 1);
  lua_pushlightuserdata(L, &rawA);
  lua_newtable(L);
  lua_pushcfunction(L, RawProduct);
  lua_setfield(L, -2, "__mul");
  lua_setmetatable(L, -2);
  const int lightA = lua_gettop(L);
  lua_pushlightuserdata(L, &rawB);
  const int lightB = lua_gettop(L);
  luaL_loadstring(L, kLoop);
  const int chunk = lua_gettop(L);

  std::vector<double> bound, raw, ratios;
  Time(L, chunk, boundA, boundB, products / 10);  // warm up both
  Time(L, chunk, lightA, lightB, products / 10);
  for (int round = 0; round < rounds; ++round) {
    const bool boundFirst = round % 2 == 0;
    double tBound = 0, tRaw = 0;
    if (boundFirst) tBound = Time(L, chunk, boundA, boundB, products);
    tRaw = Time(L, chunk, lightA, lightB, products);
    if (!boundFirst) tBound = Time(L, chunk, boundA, boundB, products);
    bound.push_back(tBound / products * 1e9);
    raw.push_back(tRaw / products * 1e9);
    ratios.push_back(tBound / tRaw);
  }
  std::printf("m * n through the binding runtime: %.1f ns per product\n", bench::Median(bound));
  std::printf("m * n raw on light userdata:       %.1f ns per product\n", bench::Median(raw));
  std::printf("ratio (median of %d paired rounds): %.2f (goal at most 3)\n", rounds, bench::Median(ratios));
  lua_close(L);
  return 0;
}
