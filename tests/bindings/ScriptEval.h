#pragma once
// Runs a chunk of script text in a protected call and shows what it gave: its results joined by blanks
// (booleans as true/false, numbers and strings as Lua's tostring gives them, other values by their type
// name), or "error: <message>".

#include <string>

#include <lua.hpp>

namespace test {

inline std::string EvalChunk(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, top);
    return message;
  }
  std::string text;
  for (int i = top + 1; i <= lua_gettop(L); ++i) {
    const char* value = lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false") : lua_tostring(L, i);
    text += (text.empty() ? "" : " ") + std::string(value ? value : lua_typename(L, lua_type(L, i)));
  }
  lua_settop(L, top);
  return text;
}

// Whether the chunk fails with a message that holds the part.
inline bool EvalFailsWith(lua_State* L, const std::string& chunk, const std::string& part) {
  const std::string result = EvalChunk(L, chunk);
  return result.rfind("error: ", 0) == 0 && result.find(part) != std::string::npos;
}

}  // namespace test
