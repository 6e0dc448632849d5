// The saved script globals reader: the bytes as a whole "<savegame>.lb" file into CLuaSystem::LoadGlobals
// on a started script state, then the state must still run script text.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "bindings/ScriptPackages.h"
#include "script/LuaSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_lua_globals_" + std::to_string(getpid());
  static bool started = false;
  if (!started) {
    InstallScriptPackages();
    gLua.Start(0);
    started = true;
  }
  const std::string file = base + ".lb";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  gLua.LoadGlobals(base.c_str());
  if (gLua.DoString("fuzz_probe = 1") != 0) __builtin_trap();
  // Drop what the file brought so that the state does not grow from input to input.
  gLua.DoString(
      "for k in pairs(_G) do if type(k) == 'string' and k:sub(1, 1) == 'g' and k ~= 'gConsole' and k ~= "
      "'gLua' and k ~= 'globals' and k ~= 'getregistry' then _G[k] = nil end end");
  gLua.CallGC();
  return 0;
}
