// Calls per second of a script method raised by name through the script system, against a raw
// lua_pcall of the same Lua function with the same argument in the same run; prints the ratio.
//   bench_script_calls [calls per run] [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/tolua/ToLua.h"
#include "script/LuaElement.h"
#include "script/LuaSystem.h"

namespace {

class CBenchElement : public CLuaElement {
 public:
  CBenchElement() { SetTag("CBenchElement"); }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::atol(argv[1]) : 2'000'000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  gLua.Start(0);
  lua_State* L = gLua.GetState();
  if (gLua.DoString("gLua:RegisterClass('CBenchElement', 'CLuaElement')\n"
                    "function CBenchElement:Ping() end") != 0)
    return 1;
  CBenchElement element;
  // The raw call: the same function and the same userdata, already at hand.
  lua_getglobal(L, "CBenchElement");
  lua_getfield(L, -1, "Ping");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  gLua.PushObject(&element, "CBenchElement", false);
  const int self = luaL_ref(L, LUA_REGISTRYINDEX);

  std::printf("%-6s %16s %16s %8s\n", "run", "by name calls/s", "raw calls/s", "ratio");
  for (int run = 1; run <= runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) gLua.CallElementMethod(&element, "Ping");
    const double byName = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, function);
      lua_rawgeti(L, LUA_REGISTRYINDEX, self);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    const double raw = Seconds(start);
    std::printf("%-6d %16.0f %16.0f %8.2f\n", run, calls / byName, calls / raw, byName / raw);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, self);
  luaL_unref(L, LUA_REGISTRYINDEX, function);
  gLua.Close();
  return 0;
}
